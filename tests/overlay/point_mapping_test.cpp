#include "overlay/point_mapping.h"

#include "platform/errors.h"
#include "support/map_extents.h"
#include "support/outcome.h"

#include <cmath>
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
// One case an extent, so that the cases run side by side.
const struct Extent {
    float origin;
    float cell;
} kExtents[] = {
    {0.0f, 1.0f},         {0.3f, 0.1f},          {-123456.7f, 30.0f}, {1e6f, 0.001f},
    {0.0f, -0.25f},       {5.5f, 1e-30f},        {0.0f, 3e38f},       {0.0f, 0.0f},
    {-41.123456f, 1.0f / 3600.0f},
};

class NumbersTakenApart : public ::testing::TestWithParam<std::size_t> {};

TEST_P(NumbersTakenApart, LandOnThePixelOfTheirText)
{
    std::uint64_t seed = 42 + GetParam();
    const auto next = [&seed] { return seed = seed * 6364136223846793005u + 1442695040888963407u, seed >> 33; };

    {
        const Extent& e = kExtents[GetParam()];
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
            // Each text as text alone, worked out once for both comparisons.
            std::vector<std::string> exacts;
            for (const std::string& text : texts)
                exacts.push_back(Outcome(mapping, text, false));
            int differing = 0;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                const std::string& text = texts[i];
                const std::string quick = Outcome(mapping, text, true);
                if (quick == "not a short decimal")
                    continue;
                const std::string& exact = exacts[i];
                if (quick != exact && ++differing <= 5)
                    ADD_FAILURE() << "origin " << e.origin << ", cell " << e.cell
                                  << (mapCoordinates ? ", map coordinates" : "") << ": \"" << text
                                  << "\" gives " << quick << " taken apart but " << exact << " as text";
            }
            EXPECT_EQ(differing, 0);

            // The same lines mapped together, with some that are no short decimal among them.
            std::vector<std::string> mixed, mixedExacts;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                mixed.push_back(texts[i]);
                mixedExacts.push_back(exacts[i]);
                if (i % 37 == 0) {
                    mixed.push_back(i % 2 ? "1e3" : "x");
                    mixedExacts.push_back(Outcome(mapping, mixed.back(), false));
                }
            }
            const std::vector<std::string> together = Outcomes(mapping, mixed);
            ASSERT_EQ(together.size(), mixed.size());
            differing = 0;
            for (std::size_t i = 0; i < mixed.size(); ++i) {
                const std::string& exact = mixedExacts[i];
                if (together[i] != exact && ++differing <= 5)
                    ADD_FAILURE() << "origin " << e.origin << ", cell " << e.cell
                                  << (mapCoordinates ? ", map coordinates" : "") << ": \"" << mixed[i]
                                  << "\" gives " << together[i] << " mapped with others but " << exact << " alone";
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PointMappingTest, NumbersTakenApart, ::testing::Range<std::size_t>(0, std::size(kExtents)));

} // namespace
} // namespace kartiva

namespace kartiva {
namespace {

// A raster whose documentation file gives these extents and counts, with Singles that would place
// it elsewhere.
RSTinfo MapRaster(const char* minX, const char* maxX, const char* minY, const char* maxY, const char* columns,
                  const char* rows)
{
    RSTinfo info;
    info.minX = info.maxY = 1;
    info.cellWidth = info.cellHeight = 1;
    test::SetExactExtents(info, minX, maxX, minY, maxY, columns, rows);
    return info;
}

// The pixel of the line "x<TAB>y", or the message of its failure, with its numbers taken apart
// where they are short decimals and as texts alone; both must agree.
std::string MapOutcome(const PointMapping& mapping, const std::string& x, const std::string& y)
{
    std::string outcomes[2];
    for (const bool takenApart : {false, true}) {
        PointFields fields;
        fields.first = x;
        fields.second = y;
        fields.numbers = takenApart && ScanShortDecimal(x.data(), x.data() + x.size(), fields.firstNumber) ==
                                           x.data() + x.size() && !x.empty() &&
                         ScanShortDecimal(y.data(), y.data() + y.size(), fields.secondNumber) == y.data() + y.size() &&
                         !y.empty();
        const std::string error = ErrorOf([&] {
            const PointPixel pixel = mapping.Map(fields);
            outcomes[takenApart] = std::to_string(pixel.x) + ", " + std::to_string(pixel.y);
        });
        if (error != "(no error)")
            outcomes[takenApart] = error;
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << x << ", " << y;
    return outcomes[0];
}

// Map coordinates land on the cell that exact decimal arithmetic on the documentation file's
// texts gives: column floor((x - minX) * columns / (maxX - minX)), row
// floor((maxY - y) * rows / (maxY - minY)).
TEST(PointMappingTest, MapCoordinatesLandOnTheCellOfExactDecimals)
{
    const std::string far = std::to_string(GridAxis::kFar);
    const RSTinfo drone = MapRaster("333333.25", "333343.25", "7465425.25", "7465432.75", "40", "30");
    const RSTinfo gdalUtm = MapRaster("583960.1230000", "583962.2230000", "4523999.2770000", "4524000.7770000", "7", "5");
    const RSTinfo latlong = MapRaster("-47.1234000", "-47.1225000", "-15.7661000", "-15.7654000", "9", "7");
    const RSTinfo tens = MapRaster("-10", "0", "0", "10", "10", "10");
    const RSTinfo thirds = MapRaster("0", "1", "0", "1", "3", "3");
    const RSTinfo flat = MapRaster("5", "5", "5", "5", "1", "1");
    const struct {
        const char* name;
        const RSTinfo& info;
        const char* x;
        const char* y;
        std::string outcome;
    } kCases[] = {
        {"north-west corner", drone, "333333.25", "7465432.75", "0, 0"},
        {"cell edges belong east and south", drone, "333333.5", "7465432.5", "1, 1"},
        {"just west and north of the edges", drone, "333333.4999999999999999999", "7465432.5000000000000000001", "0, 0"},
        {"just east and south, beyond a double", drone, "333333.5000000000000000001", "7465432.4999999999999999999", "1, 1"},
        {"the east and south edges lie outside", drone, "333343.25", "7465425.25", "40, 30"},
        {"inside the last cell", drone, "333343.2499999", "7465425.2500001", "39, 29"},
        {"west and north lie before the first cell", drone, "333333.2499999", "7465432.7500001", "-1, -1"},
        {"an exponent", drone, "3.333355E5", "7.4654295e+6", "9, 13"},
        {"a fractional origin", gdalUtm, "583960.423", "4524000.477", "1, 1"},
        {"just inside the fractional origin", gdalUtm, "583960.4229999999999", "4524000.4770000000001", "0, 0"},
        {"either decimal symbol", gdalUtm, "583962,0", "4523999,5", "6, 4"},
        {"latlong cell edges", latlong, "-47.1233", "-15.7655", "1, 1"},
        {"latlong just before them", latlong, "-47.12330000000001", "-15.76549999999999", "0, 0"},
        {"latlong far corner cell", latlong, "-47.12250001", "-15.76609999", "8, 6"},
        {"thirds: just below a third", thirds, "0.3333333333333333333333", "0.6666666666666666666667", "0, 0"},
        {"thirds: just above a third", thirds, "0.3333333333333333333334", "0.6666666666666666666666", "1, 1"},
        {"an edge at 0, met by 0", tens, "0", "10", "10, 0"},
        {"values below every double near an edge", tens, "-1e-4000", "9.9999999999999999999999999", "9, 0"},
        {"values a double cannot tell from 0", tens, "1e-99999999999", "-0", "10, 10"},
        {"a cell and a half west of an edge", tens, "-1.5", "11.5", "8, -2"},
        {"far beyond the raster", tens, "1e4000", "-1e4000", far + ", " + far},
        {"far before it", tens, "-1e300", "1e300", "-" + far + ", -" + far},
        {"no text", tens, "x", "1", "'x' is not a valid floating point value"},
        {"the first field first", tens, "1e99999", "y", "'1e99999' is not a valid floating point value"},
        {"no width", flat, "6", "5", "Floating point division by zero"},
        {"no width, at its origin", flat, "5", "5", "Invalid floating point operation"},
        {"no height", MapRaster("0", "1", "5", "5", "1", "1"), "0.5", "4", "Floating point division by zero"},
        {"nothing read yet", RSTinfo(), "0", "0", "Invalid floating point operation"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(MapOutcome(PointMapping(c.info, true), c.x, c.y), c.outcome) << c.name;
}

// The decimal text of units * 10^-scale.
std::string Decimal(std::int64_t units, int scale)
{
    std::string digits = std::to_string(units < 0 ? -units : units);
    if (scale > 0) {
        if (digits.size() <= std::size_t(scale))
            digits.insert(0, std::size_t(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - std::size_t(scale), ".");
    }
    return (units < 0 ? "-" : "") + digits;
}

// Numbers taken apart are mapped to cells in double precision wherever that decides the cell; the
// rest exactly. Both give the same cell for every number, most of all for those on an edge, or a
// unit of their last digit beside one, or printed from the double nearest an edge.
TEST(PointMappingTest, MapCoordinatesTakenApartLandOnTheCellOfTheirText)
{
    const struct {
        std::int64_t minX, minY; // in units of 10^-scale
        std::int64_t cellWidth, cellHeight;
        int columns, rows;
        int scale;
    } kRasters[] = {
        {33333325, 746542525, 25, 25, 40, 30, 2},          // UTM 23S, 0.25 m
        {583960123, 4523999277, 300, 300, 7, 5, 3},        // UTM 18N, 0.3 m, a fractional origin
        {-471234, -157661, 1, 1, 9, 7, 4},                 // latlong, 0.0001 degrees
        {-123456789, 987654321, 7, 3, 4000, 3000, 6},      // cells that are no power of ten
    };
    std::uint64_t seed = 7;
    const auto next = [&seed] { return seed = seed * 6364136223846793005u + 1442695040888963407u, seed >> 33; };
    for (const auto& r : kRasters) {
        const std::string maxX = Decimal(r.minX + r.cellWidth * r.columns, r.scale);
        const std::string maxY = Decimal(r.minY + r.cellHeight * r.rows, r.scale);
        const RSTinfo info = MapRaster(Decimal(r.minX, r.scale).c_str(), maxX.c_str(), Decimal(r.minY, r.scale).c_str(),
                                       maxY.c_str(), std::to_string(r.columns).c_str(), std::to_string(r.rows).c_str());
        const PointMapping mapping(info, true);
        std::vector<std::pair<std::string, std::string>> points;
        for (int k = -2; k <= std::max(r.columns, r.rows) + 2; ++k) {
            const std::int64_t x = r.minX + k * r.cellWidth, y = r.minY + k * r.cellHeight;
            for (const int extra : {0, 3, 6, 9}) {
                // On the edge, and one unit of a longer last digit on either side of it.
                const std::int64_t ten = extra ? std::int64_t(std::pow(10, extra)) : 1;
                for (const int side : {0, -1, 1})
                    points.push_back({Decimal(x * ten + side, r.scale + extra), Decimal(y * ten + side, r.scale + extra)});
            }
            for (const char* format : {"%.15g", "%.16g", "%.17g"})
                points.push_back({Printed(format, double(x) / std::pow(10.0, r.scale)),
                                  Printed(format, double(y) / std::pow(10.0, r.scale))});
        }
        for (int i = 0; i < 2000; ++i) {
            const std::int64_t spanX = r.cellWidth * r.columns, spanY = r.cellHeight * r.rows;
            const int extra = int(next() % 8);
            const std::int64_t ten = std::int64_t(std::pow(10, extra));
            points.push_back({Decimal((r.minX - r.cellWidth) * ten + std::int64_t(next() % std::uint64_t((spanX + 2 * r.cellWidth) * ten)), r.scale + extra),
                              Decimal((r.minY - r.cellHeight) * ten + std::int64_t(next() % std::uint64_t((spanY + 2 * r.cellHeight) * ten)), r.scale + extra)});
        }
        std::vector<PointFields> fields(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto& [x, y] = points[i];
            fields[i].first = x;
            fields[i].second = y;
            fields[i].numbers =
                ScanShortDecimal(x.data(), x.data() + x.size(), fields[i].firstNumber) == x.data() + x.size() &&
                ScanShortDecimal(y.data(), y.data() + y.size(), fields[i].secondNumber) == y.data() + y.size();
        }
        // The same lines mapped together, several at once where the processor can.
        std::vector<PointPixel> together(points.size());
        std::size_t mapped = 0;
        mapping.MapAll(fields.data(), fields.size(), together.data(), mapped);
        ASSERT_EQ(mapped, points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto& [x, y] = points[i];
            // MapOutcome checks that both ways agree; here every number must map.
            const std::string outcome = MapOutcome(mapping, x, y);
            ASSERT_NE(outcome.find(", "), std::string::npos) << x << ", " << y << ": " << outcome;
            EXPECT_EQ(std::to_string(together[i].x) + ", " + std::to_string(together[i].y), outcome) << x << ", " << y;
        }
    }
}

} // namespace
} // namespace kartiva
