#include "raster/cell_colors.h"

#include "platform/errors.h"
#include "platform/vector_target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kartiva {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

template <class Cell>
std::vector<std::uint8_t> Bytes(const std::vector<Cell>& cells)
{
    std::vector<std::uint8_t> bytes(cells.size() * sizeof(Cell));
    std::memcpy(bytes.data(), cells.data(), bytes.size());
    return bytes;
}

// What a painter makes of a row: the colors 0x00BBGGRR read back from the 24-bit pixels it
// wrote (checked against its preview colors), or the error that stopped it, after the colors
// of the cells before that one.
template <class Cell>
std::vector<std::string> Painted(DataType type, const RampSettings& settings, const std::vector<Cell>& cells,
                                 std::size_t cellBytes = sizeof(Cell))
{
    const auto painter = MakeCellPainter(type, settings);
    const std::vector<std::uint8_t> bytes = Bytes(cells);
    const std::size_t count = bytes.size() / cellBytes;
    std::vector<std::uint8_t> pixels(count * 3);
    const std::size_t good = painter->Paint(bytes.data(), count, pixels.data());
    std::vector<std::uint32_t> preview(good);
    painter->Colors(bytes.data(), good, preview.data());
    std::vector<std::string> out;
    char text[16];
    for (std::size_t x = 0; x < good; ++x) {
        const std::uint32_t rgb = MakeRgb(pixels[3 * x + 2], pixels[3 * x + 1], pixels[3 * x]);
        EXPECT_EQ(rgb, preview[x]) << "cell " << x;
        std::snprintf(text, sizeof text, "%06X", rgb);
        out.push_back(text);
    }
    if (good < count) {
        try {
            painter->RaiseFailure();
        } catch (const KartivaError& e) {
            out.push_back(e.what());
        }
    }
    return out;
}

std::string Hex(std::int32_t color)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", ColorToRgb(color));
    return text;
}

RampSettings Ramp(TColor c1, TColor c2, float maxValue)
{
    RampSettings s;
    s.c1 = c1;
    s.c2 = c2;
    s.maxValue = maxValue;
    return s;
}

using Strings = std::vector<std::string>;

TEST(RealRampColor, EqualsTheIntegerRampForEveryIntegerValue)
{
    const RampSettings ramps[] = {Ramp(0xFFFFFF, 0x000000, 255), Ramp(0x0000FF, 0xFF0000, 100),
                                  Ramp(0x000000, 0xFFFFFF, 3), Ramp(0x123456, 0xFEDCBA, 0.7f)};
    for (const RampSettings& r : ramps)
        for (std::int32_t v = -32768; v <= 32767; v += 7)
            ASSERT_EQ(RealRampColor(float(v), r.c1, r.c2, r.maxValue), RampColor(std::int16_t(v), r.c1, r.c2, r.maxValue))
                << v << " " << r.maxValue;
}

TEST(CellPainter, IntegerTableHoldsTheExtendedRampOfEveryValue)
{
    // The table is worked out in double precision where that is sure; every 16-bit value must
    // still get the extended-precision color, also where a channel's quotient is a half or lies
    // a hair beside one, carries into the next channel, or is too large for the double path.
    const RampSettings ramps[] = {Ramp(0xFFFFFF, 0x000000, 3000), Ramp(0x000000, 0x0000FD, 2),
                                  Ramp(0x123456, 0xFEDCBA, 0.7f),  Ramp(0x000000, 0xFFFFFF, 1e-3f),
                                  Ramp(0x7F7F7F, 0x808080, 0.1f),  Ramp(0x00FF00, 0x0000FF, 3.0e7f)};
    std::vector<std::int16_t> values;
    for (std::int32_t v = -32768; v <= 32767; ++v)
        values.push_back(std::int16_t(v));
    for (const RampSettings& r : ramps) {
        Strings expected;
        for (const std::int16_t v : values)
            expected.push_back(Hex(RampColor(v, r.c1, r.c2, r.maxValue)));
        ASSERT_EQ(Painted(DataType::Integer, r, values), expected) << r.maxValue;
    }
}

// The real-cell ramp has a vector kernel: its tests run on every vector target this processor
// has, each capped as KARTIVA_CPU would cap it.
class RealCells : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        LimitVectorTarget(GetParam());
        ASSERT_EQ(VectorTarget(), GetParam());
    }
    void TearDown() override { LimitVectorTarget(""); }
};

INSTANTIATE_TEST_SUITE_P(EveryVectorTarget, RealCells, testing::ValuesIn(AvailableVectorTargets()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_P(RealCells, TakeTheExtendedPrecisionRamp)
{
    // The painter works in double precision where it can; whatever it paints must be what
    // the extended-precision formula gives, ties and carries included.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> spread(-2000, 2000);
    const RampSettings ramps[] = {Ramp(0xFFFFFF, 0x000000, 255), Ramp(0x0000FF, 0xFF0000, 100),
                                  Ramp(0x000000, 0x0000FD, 2), Ramp(0x000000, 0xFFFFFF, 1e-3f),
                                  Ramp(0x00FF00, 0x0000FF, 3.0e7f), Ramp(0x7F7F7F, 0x808080, 0.1f)};
    for (const RampSettings& r : ramps) {
        std::vector<float> values = {0.0f, -0.0f, 1.0f, 0.5f, r.maxValue, -r.maxValue, r.maxValue / 2};
        for (int i = 0; i < 2000; ++i)
            values.push_back(spread(random));
        // Values whose quotient lies exactly on, or a hair beside, a half.
        for (int k = -600; k <= 600; ++k) {
            const float tie = float((k + 0.5) * double(r.maxValue) / 255.0);
            values.push_back(tie);
            values.push_back(std::nextafter(tie, kInf));
            values.push_back(std::nextafter(tie, -kInf));
        }
        Strings expected;
        for (const float v : values)
            expected.push_back(Hex(RealRampColor(v, r.c1, r.c2, r.maxValue)));
        EXPECT_EQ(Painted(DataType::Real, r, values), expected) << r.maxValue;
    }
}

TEST_P(RealCells, RowsOfEveryLengthMatchTheExactRampAtEachChannelsHalves)
{
    // Rows are painted many cells at a time in single precision, the cells too close to a half
    // for that by the exact path: each channel's own halves, a hair on either side, the largest
    // quotients taken in single precision, negative colors (system colors), and rows of every
    // length up to a few blocks, so that each cell sits in every place of a block.
    const RampSettings ramps[] = {Ramp(0x123456, 0xFEDCBA, 3000), Ramp(0x000000, 0x01FF7F, 0.7f),
                                  Ramp(0xFFFFFF, 0x000000, 12345.678f), Ramp(0x80FF00, 0x00FF80, 1e-3f),
                                  Ramp(0x000000, 0xFF0000, 1e9f),
                                  Ramp(0x10E0F0, 0x1FEFFF, 7.5f)}; // one span for all channels, its own base each
    for (const RampSettings& r : ramps) {
        std::vector<float> values = {0.0f, -0.0f, 0x1p-149f, -0x1p-140f, 1e-30f, r.maxValue, 2 * r.maxValue, -r.maxValue};
        for (int shift : {0, 8, 16}) {
            const int span = int((r.c2 >> shift) & 0xFF) - int((r.c1 >> shift) & 0xFF);
            if (span == 0)
                continue;
            for (double k : {0.0, 1.0, 2.0, 126.0, 127.0, 254.0, 255.0, 256.0, 300.0, -1.0, -2.0, -129.0, 4194302.0,
                             4194303.0, 4194304.0, 8388607.0}) {
                const float tie = float((k + 0.5) * double(r.maxValue) / span);
                float v = tie;
                for (int step = 0; step < 3; ++step)
                    v = std::nextafter(v, -kInf);
                for (int step = 0; step < 7; ++step, v = std::nextafter(v, kInf))
                    values.push_back(v);
            }
        }
        Strings expected;
        for (const float v : values)
            expected.push_back(Hex(RealRampColor(v, r.c1, r.c2, r.maxValue)));
        for (std::size_t length = 1; length <= 50; ++length) {
            const std::size_t start = (length * 7) % values.size();
            std::vector<float> row;
            Strings want;
            for (std::size_t i = 0; i < length; ++i) {
                row.push_back(values[(start + i) % values.size()]);
                want.push_back(expected[(start + i) % values.size()]);
            }
            ASSERT_EQ(Painted(DataType::Real, r, row), want) << r.maxValue << " length " << length;
        }
        EXPECT_EQ(Painted(DataType::Real, r, values), expected) << r.maxValue;
    }

    // A failing cell stops the row where it is, whatever its place in a block.
    for (std::size_t at : {0u, 5u, 15u, 16u, 17u, 40u}) {
        const RampSettings r = Ramp(0, 0xFF, 1e-30f);
        std::vector<float> row(45, 0.0f);
        row[at] = 1e30f;
        row[44] = 1e30f;
        Strings want(at, "000000");
        want.push_back("Invalid floating point operation");
        EXPECT_EQ(Painted(DataType::Real, r, row), want) << at;
    }
}

TEST_P(RealCells, WithoutAPlaceOnTheRampAreWhite)
{
    RampSettings s = Ramp(0x000000, 0x0000FF, 100);
    EXPECT_EQ(Painted(DataType::Real, s, std::vector<float> {kNaN, 50, kInf, -kInf, 200}),
              (Strings {"FFFFFF", "000080", "FFFFFF", "FFFFFF", "0001FE"})); // 510 red carries into green

    // The failures of the formula are raised at the cell that meets them, after those before it.
    EXPECT_EQ(Painted(DataType::Real, Ramp(0, 0xFF, 0), std::vector<float> {kNaN, 3, 4}),
              (Strings {"FFFFFF", "Floating point division by zero"}));
    EXPECT_EQ(Painted(DataType::Real, Ramp(0, 0xFF, 0), std::vector<float> {0}),
              (Strings {"Invalid floating point operation"}));
    EXPECT_EQ(Painted(DataType::Real, Ramp(0, 0xFF, 1e-30f), std::vector<float> {1, 1e30f}),
              (Strings {"Invalid floating point operation"})); // a quotient beyond 64 bits
}

TEST(CellPainter, ByteCellsTakeTheIntegerRamp)
{
    const RampSettings s = Ramp(0x0000FF, 0xFF0000, 100);
    std::vector<std::uint8_t> values;
    Strings expected;
    for (int v = 0; v < 256; ++v) {
        values.push_back(std::uint8_t(v));
        expected.push_back(Hex(RampColor(std::int16_t(v), s.c1, s.c2, s.maxValue)));
    }
    EXPECT_EQ(Painted(DataType::Byte, s, values), expected);
    EXPECT_EQ(Painted(DataType::Byte, Ramp(0, 0xFF, 0), std::vector<std::uint8_t> {0, 1}),
              (Strings {"Invalid floating point operation"}));
}

TEST(CellPainter, IntegerAndByteRowsOfEveryLengthTakeTheirTable)
{
    // Rows are painted many cells at a time; each length up to a few blocks puts the last cells
    // in every place of a block.
    const RampSettings s = Ramp(0x10E0F0, 0x1FEFFF, 7.5f);
    for (std::size_t length = 1; length <= 40; ++length) {
        std::vector<std::int16_t> integers;
        std::vector<std::uint8_t> bytes;
        Strings integerColors, byteColors;
        for (std::size_t i = 0; i < length; ++i) {
            integers.push_back(std::int16_t(std::int32_t(i * 2654435761u % 65536u) - 32768));
            bytes.push_back(std::uint8_t(i * 97 + length));
            integerColors.push_back(Hex(RampColor(integers.back(), s.c1, s.c2, s.maxValue)));
            byteColors.push_back(Hex(RampColor(std::int16_t(bytes.back()), s.c1, s.c2, s.maxValue)));
        }
        ASSERT_EQ(Painted(DataType::Integer, s, integers), integerColors) << length;
        ASSERT_EQ(Painted(DataType::Byte, s, bytes), byteColors) << length;
    }
}

TEST(CellPainter, RangeClampsAndNeverCarries)
{
    RampSettings s = Ramp(0x000000, 0x0000FF, 1); // the maximum plays no part with a range
    s.range = RampSettings::Range {100, 200};
    EXPECT_EQ(Painted(DataType::Integer, s, std::vector<std::int16_t> {-5, 100, 150, 151, 199, 200, 32767}),
              (Strings {"000000", "000000", "000080", "000082", "0000FC", "0000FF", "0000FF"})); // 127.5 -> 128
    EXPECT_EQ(Painted(DataType::Real, s, std::vector<float> {-1e30f, 100, 150, 150.5f, 1e30f, kNaN}),
              (Strings {"000000", "000000", "000080", "000081", "0000FF", "FFFFFF"}));

    // Falling channels, and a range of one value: at or below it the first color, above it the second.
    RampSettings falling = Ramp(0xFFFFFF, 0x000000, 0);
    falling.range = RampSettings::Range {0, 255};
    EXPECT_EQ(Painted(DataType::Byte, falling, std::vector<std::uint8_t> {0, 100, 255}),
              (Strings {"FFFFFF", "9B9B9B", "000000"}));
    falling.range = RampSettings::Range {7, 7};
    EXPECT_EQ(Painted(DataType::Byte, falling, std::vector<std::uint8_t> {6, 7, 8}), (Strings {"FFFFFF", "FFFFFF", "000000"}));
}

TEST_P(RealCells, NoDataColorPaintsFlaggedAndNaNCells)
{
    RampSettings s = Ramp(0x000000, 0xFFFFFF, 0); // a zero maximum: every other value fails
    s.noDataColor = 0xFF00FF;
    s.flagValue = -9999;
    EXPECT_EQ(Painted(DataType::Integer, s, std::vector<std::int16_t> {-9999, -9999, 1}),
              (Strings {"FF00FF", "FF00FF", "Floating point division by zero"}));

    s.maxValue = 10;
    EXPECT_EQ(Painted(DataType::Real, s, std::vector<float> {-9999, kNaN, kInf, 5}),
              (Strings {"FF00FF", "FF00FF", "FFFFFF", "808080"}));

    // Without a flag value only NaN cells take the color.
    s.flagValue.reset();
    EXPECT_EQ(Painted(DataType::Real, s, std::vector<float> {-9999, kNaN}),
              (Strings {Hex(RealRampColor(-9999, s.c1, s.c2, s.maxValue)), "FF00FF"}));
}

TEST(CellPainter, Rgb24CellsAreTheirOwnColorsStoredBlueGreenRed)
{
    // GDAL stores the bands of a cell blue, green, red: 0 120 60 is red 60, green 120, blue 0.
    const std::vector<std::uint8_t> cells = {0, 120, 60, 255, 0, 1};
    EXPECT_EQ(Painted(DataType::Rgb24, Ramp(0, 0, 0), cells, 3), (Strings {"00783C", "FF0001"}));
}

} // namespace
} // namespace kartiva
