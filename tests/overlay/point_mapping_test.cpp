#include "overlay/point_mapping.h"

#include "platform/errors.h"
#include "support/outcome.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

using test::ErrorOf;

// The pixel that a line with `text` in both fields lands on, or the message of the failure:
// with the numbers taken apart as the plain-line reader gives them, or as texts alone.
std::string Outcome(const PointMapping& mapping, const std::string& text, bool takenApart)
{
    PointFields fields;
    fields.first = fields.second = text;
    if (takenApart) {
        const char* const end = text.data() + text.size();
        if (text.empty() || ScanShortDecimal(text.data(), end, fields.firstNumber) != end)
            return "not a short decimal";
        fields.secondNumber = fields.firstNumber;
        fields.numbers = true;
    }
    std::string result;
    const std::string error = ErrorOf([&] {
        const PointPixel pixel = mapping.Map(fields);
        result = std::to_string(pixel.x) + ", " + std::to_string(pixel.y);
    });
    return error == "(no error)" ? result : error;
}

// The pixels, or failures, of lines with each of `texts` in both fields, all mapped together by
// MapAll. A failure ends a run; the lines after it are mapped in a run of their own.
std::vector<std::string> Outcomes(const PointMapping& mapping, const std::vector<std::string>& texts)
{
    std::vector<PointFields> fields(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        fields[i].first = fields[i].second = text;
        const char* const end = text.data() + text.size();
        fields[i].numbers = !text.empty() && ScanShortDecimal(text.data(), end, fields[i].firstNumber) == end;
        fields[i].secondNumber = fields[i].firstNumber;
    }
    std::vector<PointPixel> pixels(texts.size());
    std::vector<std::string> outcomes;
    for (std::size_t start = 0; start < texts.size();) {
        std::size_t mapped = 0;
        const std::string error = ErrorOf([&] {
            mapping.MapAll(fields.data() + start, texts.size() - start, pixels.data() + start, mapped);
        });
        for (std::size_t i = start; i < start + mapped; ++i)
            outcomes.push_back(std::to_string(pixels[i].x) + ", " + std::to_string(pixels[i].y));
        start += mapped;
        if (error != "(no error)") {
            outcomes.push_back(error);
            ++start;
        }
    }
    return outcomes;
}

std::string Printed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Numbers taken apart are mapped in double precision wherever that decides the pixel; everything
// else in the exact extended arithmetic. Both must give the same pixel for every number, most of
// all for those that lie within a few units of the last digit of a place where the pixel changes:
// the halves for the default mapping, whole cells for map coordinates.
TEST(PointMappingTest, NumbersTakenApartLandOnThePixelOfTheirText)
{
    const struct {
        float origin;
        float cell;
    } kExtents[] = {
        {0.0f, 1.0f},         {0.3f, 0.1f},          {-123456.7f, 30.0f}, {1e6f, 0.001f},
        {0.0f, -0.25f},       {5.5f, 1e-30f},        {0.0f, 3e38f},       {0.0f, 0.0f},
        {-41.123456f, 1.0f / 3600.0f},
    };
    std::uint64_t seed = 42;
    const auto next = [&seed] { return seed = seed * 6364136223846793005u + 1442695040888963407u, seed >> 33; };

    for (const auto& e : kExtents) {
        RSTinfo info;
        info.minX = info.minY = e.origin;
        info.maxY = e.origin;
        info.cellWidth = info.cellHeight = e.cell;
        std::vector<std::string> texts = {"0", "-0", "2.5", "3.5", "-0.5", "65535.5", "65536", "2147483648",
                                          "999999999999999", "0.000000000000001", "9007199254740993",
                                          "1234567890123456789"};
        for (int n = -400; n <= 400; ++n) {
            // Just off a half and just off a whole cell, printed with 15, 14 and 12 digits, so that
            // the decimal lies from about 2^-50 to 2^-40 (relative) away from the boundary.
            for (const double boundary : {(n + 0.5) * double(e.cell) + e.origin, n * double(e.cell) + e.origin})
                for (const char* format : {"%.15g", "%.14g", "%.12g", "%.17g"})
                    texts.push_back(Printed(format, boundary));
        }
        for (int i = 0; i < 3000; ++i) {
            // Random decimals of 1 to 16 digits with a point anywhere among them.
            const int digits = 1 + int(next() % 16);
            std::string text = next() % 2 ? "-" : "";
            const int point = int(next() % (digits + 1));
            for (int d = 0; d < digits; ++d) {
                if (d == point)
                    text += next() % 2 ? "." : ",";
                text += char('0' + next() % 10);
            }
            texts.push_back(text);
        }
        for (const bool mapCoordinates : {false, true}) {
            const PointMapping mapping(info, mapCoordinates);
            int differing = 0;
            for (const std::string& text : texts) {
                const std::string quick = Outcome(mapping, text, true);
                if (quick == "not a short decimal")
                    continue;
                const std::string exact = Outcome(mapping, text, false);
                if (quick != exact && ++differing <= 5)
                    ADD_FAILURE() << "origin " << e.origin << ", cell " << e.cell
                                  << (mapCoordinates ? ", map coordinates" : "") << ": \"" << text
                                  << "\" gives " << quick << " taken apart but " << exact << " as text";
            }
            EXPECT_EQ(differing, 0);

            // The same lines mapped together, with some that are no short decimal among them.
            std::vector<std::string> mixed;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                mixed.push_back(texts[i]);
                if (i % 37 == 0)
                    mixed.push_back(i % 2 ? "1e3" : "x");
            }
            const std::vector<std::string> together = Outcomes(mapping, mixed);
            ASSERT_EQ(together.size(), mixed.size());
            differing = 0;
            for (std::size_t i = 0; i < mixed.size(); ++i) {
                const std::string exact = Outcome(mapping, mixed[i], false);
                if (together[i] != exact && ++differing <= 5)
                    ADD_FAILURE() << "origin " << e.origin << ", cell " << e.cell
                                  << (mapCoordinates ? ", map coordinates" : "") << ": \"" << mixed[i]
                                  << "\" gives " << together[i] << " mapped with others but " << exact << " alone";
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace
} // namespace kartiva
