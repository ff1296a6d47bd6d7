#include "overlay/overlay.h"

#include "platform/bitmap.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/errors.h"
#include "platform/label_font.h"
#include "platform/text_file.h"
#include "support/build_paths.h"
#include "support/map_extents.h"
#include "support/label_fonts.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace kartiva {
namespace {

using test::ErrorOf;
using test::LocatedErrorOf;

namespace fs = std::filesystem;

using Pixel = std::pair<std::int32_t, std::int32_t>;
using PixelSet = std::set<Pixel>;

constexpr TColor kBlue = 0x00FF0000;
constexpr TColor kGreen = 0x0000FF00;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every pixel whose color differs between two images of the same size.
PixelSet ChangedPixels(const Bitmap& before, const Bitmap& after)
{
    EXPECT_EQ(before.Width(), after.Width());
    EXPECT_EQ(before.Height(), after.Height());
    PixelSet changed;
    for (std::int32_t y = 0; y < before.Height(); ++y)
        for (std::int32_t x = 0; x < before.Width(); ++x)
            if (before.PixelRgb(x, y) != after.PixelRgb(x, y))
                changed.insert({x, y});
    return changed;
}

// Columns x0..x1 and rows y0..y1 (inclusive) that lie on a width x height image.
PixelSet Block(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t width,
               std::int32_t height)
{
    PixelSet block;
    for (std::int32_t y = std::max(y0, 0); y <= std::min(y1, height - 1); ++y)
        for (std::int32_t x = std::max(x0, 0); x <= std::min(x1, width - 1); ++x)
            block.insert({x, y});
    return block;
}

// The image that drawing each point's marker in file order gives, with the canvas and the
// marker rules written out here: the square and the circle keep the point's own pixel, the
// triangle's outline runs from its apex 2(s/3)+1 rows up to its base s/3+1 rows down and
// s/2+1 columns to either side.
Bitmap DrawnInFileOrder(Bitmap image, const std::vector<Pixel>& points, const std::string& shape, std::int32_t s,
                        TColor color)
{
    Canvas canvas(image);
    canvas.SetBrushColor(color);
    canvas.SetPenColor(color);
    for (const auto& [x0, y0] : points) {
        const std::int32_t x = std::uint16_t(x0), y = std::uint16_t(y0);
        const TColor earlier = canvas.GetPixel(x, y);
        if (shape == "Cuadrado" || shape == "Circulo") {
            if (shape == "Cuadrado")
                canvas.Rectangle(x - s, y - s, x + s, y + s);
            else
                canvas.Ellipse(x - s, y - s, x + s, y + s);
            canvas.SetPixel(x, y, earlier);
        } else if (shape == "Triangulo") {
            const std::int32_t up = 2 * (s / 3) + 1, down = s / 3 + 1, half = s / 2 + 1;
            canvas.MoveTo(x, y - up);
            canvas.LineTo(x - half, y + down);
            canvas.LineTo(x + half, y + down);
            canvas.LineTo(x, y - up);
            canvas.SetPixel(x, y, color);
        } else {
            canvas.SetPixel(x, y, color);
        }
    }
    return image;
}

// The data lines "x<TAB>y" of the points, in order.
std::string PointLines(const std::vector<Pixel>& points)
{
    std::string lines;
    for (const auto& [x, y] : points)
        lines += std::to_string(x) + "\t" + std::to_string(y) + "\n";
    return lines;
}

// How many rows of two images of the same size and format differ in any stored byte.
std::int64_t DifferingRows(const Bitmap& a, const Bitmap& b)
{
    std::int64_t differing = 0;
    for (std::int32_t y = 0; y < a.Height(); ++y)
        differing += std::memcmp(a.Row(y), b.Row(y), a.Stride()) != 0;
    return differing;
}

// Saves a 32-bit image as a file that stores the top row first: the rows reversed and the
// height negative.
void SaveTopDown(const Bitmap& image, const std::string& path)
{
    SaveBmpFile(image, path);
    std::string bytes = ReadAll(path);
    const std::size_t stride = std::size_t(image.Width()) * 4;
    std::string rows;
    for (std::int32_t r = image.Height() - 1; r >= 0; --r)
        rows += bytes.substr(54 + std::size_t(r) * stride, stride);
    const std::int32_t negative = -image.Height();
    std::memcpy(bytes.data() + 22, &negative, 4);
    std::ofstream(path, std::ios::binary) << bytes.substr(0, 54) + rows;
}

// A raster at dir/dem.rdc whose cells are 1 x 1 from the origin, so that a point "a<TAB>b<TAB>"
// lands on column a, row b. Its texts place one such cell on the map, south-east of the origin.
// Image 1 is the current image.
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.rdcName = dir + "/dem.rdc";
        state.rasterInfo.cellWidth = 1;
        state.rasterInfo.cellHeight = 1;
        test::SetExactExtents(state.rasterInfo, "0", "1", "-1", "0", "1", "1");
        state.imageNo = 1;
    }

    std::string Image(unsigned n) const { return ImageFileName(state, n); }

    Bitmap MakeImage(std::int32_t width, std::int32_t height, std::uint32_t rgb = 0x00FFFFFF)
    {
        Bitmap bitmap;
        bitmap.SetHeight(height);
        bitmap.SetWidth(width);
        for (std::int32_t y = 0; y < height; ++y)
            bitmap.FillRawSpan(y, 0, width, bitmap.Encode(rgb));
        return bitmap;
    }

    Bitmap SaveImage(unsigned n, std::int32_t width, std::int32_t height, std::uint32_t rgb = 0x00FFFFFF)
    {
        Bitmap bitmap = MakeImage(width, height, rgb);
        SaveBmpFile(bitmap, Image(n));
        return bitmap;
    }

    // A points file with a heading line and then `lines`.
    std::string Points(const std::string& lines, const std::string& heading = "X\tY\t\n")
    {
        const std::string path = dir + "/points.txt";
        std::ofstream(path, std::ios::binary) << heading << lines;
        return path;
    }

    std::string Overlay(const std::string& lines, const std::string& shape = "Puntos", std::int32_t size = 1,
                        TColor color = clRed)
    {
        return OverlayPoints(state, Points(lines), shape, size, color);
    }

    std::set<std::string> Files() const { return test::Names(dir); }

    test::TempDir tempDir;
    const std::string dir = tempDir.Root().string();
    WorkingState state;
};

TEST_F(OverlayTest, PointsFileWithoutDataLinesWritesTheImageUnchangedUnderTheNextNumber)
{
    const struct {
        const char* name;
        std::string text;
    } kCases[] = {
        {"empty file", ""},
        {"heading only", "X\tY\t\n"},
        {"valid point on the heading line", "3\t3\t\n"},
        {"heading and lines of blanks and tabs", "heading\n \t \n\n\t\t\n   "},
    };
    const Bitmap original = SaveImage(1, 8, 6, 0x00C0C0C0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        state.imageNo = 1;
        state.markColor = 0x00123456;
        state.markSize = 77;
        const std::string path = dir + "/points.txt";
        std::ofstream(path, std::ios::binary) << c.text;

        EXPECT_EQ(OverlayPoints(state, path, "Cuadrado", 3, clRed), Image(2));
        EXPECT_EQ(state.imageNo, 2);
        EXPECT_EQ(state.markColor, 0x00123456);
        EXPECT_EQ(state.markSize, 77);
        EXPECT_EQ(ChangedPixels(original, LoadBmpFile(Image(2))), PixelSet {});
        fs::remove(Image(2));
    }
}

TEST_F(OverlayTest, DataLinesAreCutIntoFields)
{
    // The first number gives the column, the second the row; the image is not square so that a
    // swap shows.
    const struct {
        const char* line;
        std::optional<Pixel> pixel;
    } kCases[] = {
        {"1\t4\t", Pixel {1, 4}},
        {"\t\t1\t4\t", Pixel {1, 4}},                // leading tabs go, so the fields stay in place
        {"  \t 1\t4\tignored\tmore", Pixel {1, 4}},  // whatever follows the second tab
        {"1 \t 4 \t", Pixel {1, 4}},                 // blanks inside a field are the number's own
        {"1\t4\t\r", Pixel {1, 4}},
        {"1\t4", Pixel {1, 4}},                      // two columns: the second runs to the end
        {"1\t4 ", Pixel {1, 4}},
        {"\t1\t4", Pixel {1, 4}},
        {"1\t4\tname\tmore", Pixel {1, 4}},
        {"1.5\t2.5\t", Pixel {2, 2}},                // ties round to even
        {"-0.5\t3.49\t", Pixel {0, 3}},
        {"0.6\t3.51\t", Pixel {1, 4}},
        {"65537\t4\t", Pixel {1, 4}},                // only the low 16 bits remain
        {"7\t65541\t", Pixel {7, 5}},
        {"2305843009213628417\t4\t", Pixel {1, 4}},    // 2^61 - 65535: every bit of the extended value counts
        {"2305843009213628417.5\t4\t", Pixel {2, 4}},  // ties round to even at any size
        {"-2305843009213628416.5\t4\t", Pixel {0, 4}},
        {"4611686018427322369\t4\t", Pixel {1, 4}},    // 2^62 - 65535
        {"4611686018427322369.5\t4\t", Pixel {2, 4}},  // ties round to even at any size
        {"-4611686018427322368.5\t4\t", Pixel {0, 4}},
        {"4611686018427387905\t4\t", Pixel {1, 4}},    // 2^62 + 1
        {"1e0\t+4E0\t", Pixel {1, 4}},
        {"-0.6\t3\t", std::nullopt},                 // column -1 becomes 65535, off the image
        {"8\t3\t", std::nullopt},
    };
    const Bitmap original = SaveImage(1, 8, 6);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        state.imageNo = 1;
        Overlay(std::string(c.line) + "\n");
        const Bitmap result = LoadBmpFile(Image(2));
        const PixelSet expected = c.pixel ? PixelSet {*c.pixel} : PixelSet {};
        EXPECT_EQ(ChangedPixels(original, result), expected);
        if (c.pixel) {
            EXPECT_EQ(result.PixelRgb(c.pixel->first, c.pixel->second), std::uint32_t(clRed));
        }
        fs::remove(Image(2));
    }
}

TEST_F(OverlayTest, FirstNumberIsMeasuredAgainstTheYExtentAndSecondAgainstTheX)
{
    state.rasterInfo.minY = 100;
    state.rasterInfo.cellHeight = 10;
    state.rasterInfo.minX = 50;
    state.rasterInfo.cellWidth = 2;
    const Bitmap original = SaveImage(1, 8, 6);

    Overlay("130\t58\t\n");
    EXPECT_EQ(ChangedPixels(original, LoadBmpFile(Image(2))), (PixelSet {{3, 4}}));
}

TEST_F(OverlayTest, FailureInADataLineWritesNothingAndKeepsTheImageNumber)
{
    const struct {
        const char* line;
        float cellWidth;
        float cellHeight;
        const char* message;
    } kCases[] = {
        {"1 4", 1, 1, "'' is not a valid floating point value"},             // no tab: empty first field
        {"1\t", 1, 1, "'' is not a valid floating point value"},             // one tab, nothing after it
        {"1\t4 y", 1, 1, "'4 y' is not a valid floating point value"},       // two columns, bad second
        {"1\t\t4\t", 1, 1, "'' is not a valid floating point value"},
        {"1.5,2\t4\t", 1, 1, "'1.5,2' is not a valid floating point value"}, // both decimal symbols
        {"x\ty\t", 1, 1, "'x' is not a valid floating point value"},         // first field first
        {"1\t4 y\t", 1, 1, "'4 y' is not a valid floating point value"},
        {"1e30\t4\t", 1, 1, "Invalid floating point operation"},             // too large to round
        {"1\t4\t", 1, 0, "Floating point division by zero"},
        {"0\t4\t", 1, 0, "Invalid floating point operation"},                // 0 / 0
        {"1\t4\t", 0, 1, "Floating point division by zero"},
        {"x\t4\t", 1, 0, "'x' is not a valid floating point value"},
    };
    SaveImage(1, 8, 6);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        state.imageNo = 1;
        state.rasterInfo.cellWidth = c.cellWidth;
        state.rasterInfo.cellHeight = c.cellHeight;
        // A good point before the fault is drawn and then lost with the working bitmap.
        const std::string before = c.cellWidth != 0 && c.cellHeight != 0 ? "2\t2\t\n" : "";
        const std::string points = before + c.line + "\n3\t3\t\n";
        // The heading is line 1, and a blank line comes before the fault.
        const std::string line = before.empty() ? "3" : "4";
        EXPECT_EQ(LocatedErrorOf([&] { Overlay("\n" + points); }), dir + "/points.txt:" + line + ": " + c.message);
        EXPECT_EQ(state.imageNo, 1);
        EXPECT_EQ(Files(), (std::set<std::string> {"dem001.bmp", "points.txt"}));
    }
}

TEST_F(OverlayTest, FaultAmongPlainLinesNamesItsLine)
{
    // Plain lines are read and mapped in runs; a fault inside a run still names its own line. A
    // 19-digit number is a plain line, but its column lies beyond the 64-bit range.
    SaveImage(1, 8, 6);
    const std::string plain = "1\t1\t\n2.5\t3,5\tname\n4\t2\n";
    for (const std::size_t before : {0u, 1u, 3u}) {
        SCOPED_TRACE(std::to_string(before) + " lines before the fault");
        std::string lines;
        for (std::size_t i = 0; i < before; ++i)
            lines += plain.substr(0, plain.find('\n') + 1);
        lines += "9999999999999999999\t1\t\n" + plain;
        state.imageNo = 1;
        EXPECT_EQ(LocatedErrorOf([&] { Overlay(lines); }),
                  dir + "/points.txt:" + std::to_string(2 + before) + ": Invalid floating point operation");
        EXPECT_EQ(state.imageNo, 1);
    }
}

TEST_F(OverlayTest, ZeroCellSizeDoesNotMatterWithoutDataLines)
{
    state.rasterInfo = RSTinfo {};
    SaveImage(1, 4, 4);
    EXPECT_EQ(Overlay(""), Image(2));
}

TEST_F(OverlayTest, ShapeTextMustMatchExactly)
{
    const Bitmap original = SaveImage(1, 8, 6);
    for (const char* shape : {"puntos", "PUNTOS", "Puntos ", " Puntos", "cuadrado", "Circle", ""}) {
        SCOPED_TRACE(shape);
        state.imageNo = 1;
        EXPECT_EQ(Overlay("2\t2\t\n", shape, 2, clRed), Image(2));
        EXPECT_EQ(state.imageNo, 2);
        EXPECT_EQ(state.markColor, clRed);  // set at each point whatever the shape
        EXPECT_EQ(ChangedPixels(original, LoadBmpFile(Image(2))), PixelSet {});
        fs::remove(Image(2));
    }
}

TEST_F(OverlayTest, CuadradoFillsTwoSByTwoSAndKeepsThePointsOwnPixel)
{
    const struct {
        const char* name;
        std::int32_t x, y, size;
        PixelSet expected;
    } kCases[] = {
        {"s = 1", 5, 5, 1, {{4, 4}, {5, 4}, {4, 5}}},
        {"size taken modulo 256", 5, 5, 257, {{4, 4}, {5, 4}, {4, 5}}},
        {"s = 10", 16, 16, 10, Block(6, 6, 25, 25, 32, 32)},
        {"clipped at column 0", 0, 8, 5, Block(0, 3, 4, 12, 32, 32)},
        {"clipped at the bottom right", 31, 31, 3, Block(28, 28, 31, 31, 32, 32)},
    };
    const Bitmap original = SaveImage(1, 32, 32);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        state.imageNo = 1;
        Overlay(std::to_string(c.x) + "\t" + std::to_string(c.y) + "\t\n", "Cuadrado", c.size, clRed);
        const Bitmap result = LoadBmpFile(Image(2));

        PixelSet expected = c.expected;
        expected.erase({c.x, c.y});
        EXPECT_EQ(ChangedPixels(original, result), expected);
        for (const auto& [x, y] : expected)
            EXPECT_EQ(result.PixelRgb(x, y), std::uint32_t(clRed));
        EXPECT_EQ(state.markSize, std::uint8_t(c.size));
        fs::remove(Image(2));
    }
}

TEST_F(OverlayTest, CirculoTrianguloAndPuntosStayWithinTheirBounds)
{
    // s = 10 at (16, 16). The triangle's corners are (16, 9), (10, 20) and (22, 20).
    const struct {
        const char* shape;
        PixelSet bounds;
        PixelSet mustChange;
        PixelSet mustKeep;
    } kCases[] = {
        {"Circulo", Block(6, 6, 25, 25, 32, 32), {{15, 16}, {16, 15}, {6, 16}, {16, 6}, {25, 16}, {16, 25}},
         {{16, 16}, {6, 6}, {25, 25}}},
        {"Triangulo", Block(10, 9, 22, 20, 32, 32), {{16, 16}, {16, 9}, {10, 20}, {22, 20}, {16, 20}},
         {{16, 18}, {16, 12}}},
        {"Puntos", PixelSet {{16, 16}}, {{16, 16}}, {}},
    };
    const Bitmap original = SaveImage(1, 32, 32);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shape);
        state.imageNo = 1;
        Overlay("16\t16\t\n", c.shape, 10, kBlue);
        const Bitmap result = LoadBmpFile(Image(2));
        for (const auto& pixel : ChangedPixels(original, result)) {
            EXPECT_TRUE(c.bounds.count(pixel)) << pixel.first << "," << pixel.second;
            EXPECT_EQ(result.PixelRgb(pixel.first, pixel.second), std::uint32_t(kBlue));
        }
        for (const auto& [x, y] : c.mustChange)
            EXPECT_EQ(result.PixelRgb(x, y), std::uint32_t(kBlue)) << x << "," << y;
        for (const auto& [x, y] : c.mustKeep)
            EXPECT_EQ(result.PixelRgb(x, y), original.PixelRgb(x, y)) << x << "," << y;
        fs::remove(Image(2));
    }
}

// Markers are not drawn in file order (see OverlayPoints); where they overlap, the image must still
// be the one that drawing them one by one in file order gives, in every pixel format, down to
// the stored value of each pixel.
// One case a marker size, so that the cases run side by side.
class OverlappingMarkers : public OverlayTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(OverlappingMarkers, ComeOutAsIfDrawnInFileOrder)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    constexpr std::int32_t kWidth = 40, kHeight = 30;
    const std::int32_t s = GetParam();
    std::uint32_t seed = 12345 + std::uint32_t(s);
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };

    PixelFormat indexed;
    indexed.bitsPerPixel = 8;
    indexed.palette = {0x00000000, 0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FF0000, 0x00808080};
    // Masks that leave bits of each pixel unused, which a color set back through a canvas loses.
    PixelFormat masked;
    masked.bitFields = true;
    masked.redMask = 0x3FF00000;
    masked.greenMask = 0x000FFC00;
    masked.blueMask = 0x000003FF;
    PixelFormat rgb;
    rgb.bitsPerPixel = 24;
    const struct {
        const char* name;
        PixelFormat format;
    } kFormats[] = {{"32 bits", PixelFormat::Device()},
                    {"32 bits with color masks", masked},
                    {"24 bits", rgb},
                    {"8 bits with a repeated color", indexed}};

    // So many points that every pixel is covered many times over, and so few that the points'
    // own pixels, and the colors they get back, mostly stay in sight (or always: a single
    // point, whose own pixel no other marker covers); dense squares are drawn
    // all at once, sparse ones one by one. Sizes from 1, where a point's own pixel is all its
    // square covers besides three others, to squares wider than the image; circles and
    // triangles up to 16 pixels wide (8) and wider (12) that fit between its edges.
    for (const int count : {3000, 12, 1})
    for (const auto& f : kFormats) {
        std::string lines;
        std::vector<Pixel> points;
        for (int i = 0; i < count; ++i) {
            const std::int32_t x = std::int32_t(next() % 50) - 5, y = std::int32_t(next() % 40) - 5;
            points.push_back({x, y});
            lines += std::to_string(x) + "\t" + std::to_string(y) + "\t\n";
        }
        Bitmap image;
        image.AllocateUninitialised(kWidth, kHeight, f.format);
        const unsigned colors = f.format.palette.empty() ? 0 : unsigned(f.format.palette.size());
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
                image.SetRawPixel(x, y, colors ? next() % colors : next() * 2654435761u);
        SaveBmpFile(image, Image(1));

        // With the label option (the lines have no labels), squares are kept in lists and a band
        // of many is drawn all at once; without it, many squares are gathered for the whole image.
        for (const char* shape : {"Cuadrado", "Circulo", "Triangulo", "Puntos"}) {
            const Bitmap expected = DrawnInFileOrder(LoadBmpFile(Image(1)), points, shape, s, kBlue);
            for (const bool labels : {false, true}) {
                SCOPED_TRACE(std::string(f.name) + ", " + shape + " of size " + std::to_string(s) + ", " +
                             std::to_string(count) + " points" + (labels ? ", label option" : ""));
                state.imageNo = 1;
                OverlayPoints(state, Points(lines), shape, s, kBlue, {.labels = labels});
                const Bitmap result = LoadBmpFile(Image(2));
                int differing = 0;
                for (std::int32_t y = 0; y < kHeight; ++y)
                    for (std::int32_t x = 0; x < kWidth; ++x)
                        differing += result.RawPixel(x, y) != expected.RawPixel(x, y);
                EXPECT_EQ(differing, 0);
                fs::remove(Image(2));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OverlayTest, OverlappingMarkers, ::testing::Values(3, 1, 8, 12, 25));

TEST_F(OverlayTest, RowPaddingIsWrittenBackAsItWas)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    // Rows of 7 pixels of 24 bits end in 3 bytes of padding, which some writers fill with
    // whatever they had. The overlay writes them back as read, also where its squares color
    // every pixel of the rows (a point on every pixel): with the label option, squares drawn from
    // lists; without it, from a cover of the whole image.
    using namespace std::string_literals;
    constexpr std::int32_t kWidth = 7, kHeight = 5;
    constexpr std::size_t kHeaderBytes = 54, kStride = 24, kRowBytes = 3 * kWidth;
    PixelFormat rgb;
    rgb.bitsPerPixel = 24;
    Bitmap image;
    image.AllocateUninitialised(kWidth, kHeight, rgb);
    for (std::int32_t y = 0; y < kHeight; ++y)
        image.FillRawSpan(y, 0, kWidth, 0x00FFFFFF);
    SaveBmpFile(image, Image(1));
    std::string bytes = ReadAll(Image(1));
    ASSERT_EQ(bytes.size(), kHeaderBytes + kHeight * kStride);
    for (std::size_t r = 0; r < kHeight; ++r)
        bytes.replace(kHeaderBytes + r * kStride + kRowBytes, kStride - kRowBytes, kStride - kRowBytes, '\xA5');
    test::WriteFile(Image(1), bytes);

    std::string lines;
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x)
            lines += std::to_string(x) + "\t" + std::to_string(y) + "\t\n";
    for (const bool labels : {false, true}) {
        SCOPED_TRACE(labels ? "label option" : "no label option");
        state.imageNo = 1;
        OverlayPoints(state, Points(lines), "Cuadrado", 2, kBlue, {.labels = labels});
        const std::string written = ReadAll(Image(2));
        ASSERT_EQ(written.size(), bytes.size());
        for (std::size_t r = 0; r < kHeight; ++r) {
            EXPECT_EQ(written.substr(kHeaderBytes + r * kStride + kRowBytes, kStride - kRowBytes), "\xA5\xA5\xA5");
            for (std::size_t b = 0; b < kRowBytes; b += 3)
                EXPECT_EQ(written.substr(kHeaderBytes + r * kStride + b, 3), "\xFF\0\0"s) << "row " << r << " byte " << b;
        }
        fs::remove(Image(2));
    }
}

TEST_F(OverlayTest, ColumnMinusOneIsFarRightNotLeftOfTheImage)
{
    // 65535 - 2 .. 65535 + 1: a coordinate taken as signed 16 bits would reach column 0.
    const Bitmap original = SaveImage(1, 8, 6);
    Overlay("-1\t2\t\n", "Cuadrado", 2);
    EXPECT_EQ(ChangedPixels(original, LoadBmpFile(Image(2))), PixelSet {});
}

TEST_F(OverlayTest, NumberingSkipsExistingImagesAndOverlaysBuildOnOneAnother)
{
    const Bitmap first = SaveImage(1, 8, 6, 0x00FFFFFF);
    SaveImage(2, 8, 6, 0x00C0C0C0);
    SaveImage(3, 8, 6, 0x00000000);
    const std::string second = ReadAll(Image(2));
    const std::string third = ReadAll(Image(3));

    EXPECT_EQ(Overlay("1\t1\t\n", "Puntos", 1, clRed), Image(4));
    EXPECT_EQ(state.imageNo, 4);
    EXPECT_EQ(Overlay("2\t3\t\n", "Puntos", 1, kGreen), Image(5));
    EXPECT_EQ(state.imageNo, 5);

    EXPECT_EQ(ChangedPixels(first, LoadBmpFile(Image(4))), (PixelSet {{1, 1}}));
    const Bitmap both = LoadBmpFile(Image(5));
    EXPECT_EQ(ChangedPixels(first, both), (PixelSet {{1, 1}, {2, 3}}));
    EXPECT_EQ(both.PixelRgb(1, 1), std::uint32_t(clRed));
    EXPECT_EQ(both.PixelRgb(2, 3), std::uint32_t(kGreen));
    EXPECT_EQ(ReadAll(Image(2)), second);
    EXPECT_EQ(ReadAll(Image(3)), third);
}

TEST_F(OverlayTest, NumberAfter255Is000)
{
    state.imageNo = 255;
    SaveImage(255, 4, 4);
    EXPECT_EQ(Overlay(""), dir + "/dem000.bmp");
    EXPECT_EQ(state.imageNo, 0);
}

#ifndef _WIN32 // a last-write time is set through utimensat
TEST_F(OverlayTest, NeverReplacesANameThatTheExistenceTestMisses)
{
    // Neither a folder nor a file with a last-write time before 1980 counts as an existing
    // file, yet both must survive: the image goes under the next name.
    SaveImage(1, 4, 4);
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } kCases[] = {
        {"folder", [](const std::string& path) { fs::create_directory(path); }},
        {"file of 1970",
         [](const std::string& path) {
             std::ofstream(path) << "not an image";
             const struct timespec times[2] = {{0, 0}, {0, 0}};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        state.imageNo = 1;
        c.make(Image(2));
        EXPECT_EQ(Overlay("1\t1\t\n"), Image(3));
        EXPECT_EQ(state.imageNo, 3);
        if (fs::is_regular_file(Image(2)))
            EXPECT_EQ(ReadAll(Image(2)), "not an image");
        else
            EXPECT_TRUE(fs::is_directory(Image(2)));
        EXPECT_EQ(Files(), (std::set<std::string> {"dem001.bmp", "dem002.bmp", "dem003.bmp", "dem003.bpw", "points.txt"}));
        fs::remove_all(Image(2));
        fs::remove(Image(3));
        fs::remove(dir + "/dem003.bpw");
    }
}
#endif

TEST_F(OverlayTest, WorldFileGoesBesideTheImageWritten)
{
    test::SetExactExtents(state.rasterInfo, "100", "140", "40", "60", "4", "4");
    SaveImage(1, 4, 4);
    std::ofstream(dir + "/dem002.bpw") << "stale";
    EXPECT_EQ(Overlay("1\t1\t\n"), Image(2));
    EXPECT_EQ(ReadAll(dir + "/dem002.bpw"), "10\n0\n0\n-5\n105\n57.5\n");

    state.writeWorldFiles = false;
    EXPECT_EQ(Overlay("1\t1\t\n"), Image(3));
    EXPECT_FALSE(fs::exists(dir + "/dem003.bpw"));
}

TEST_F(OverlayTest, AllNumbersTakenStopsAfterOneRound)
{
    SaveImage(1, 4, 4);
    for (unsigned n = 0; n < 256; ++n)
        if (n != 1)
            fs::copy_file(Image(1), Image(n));
    state.imageNo = 1;

    EXPECT_EQ(ErrorOf([&] { Overlay("1\t1\t\n"); }),
              "No quedan números de imagen libres: ya existen las 256 imágenes numeradas de este archivo IDRISI");
    EXPECT_EQ(state.imageNo, 1);
    EXPECT_EQ(Files().size(), 257u);  // the 256 images and the points file, no leftover
}

TEST_F(OverlayTest, MissingInputsFailBeforeAnythingChanges)
{
    SaveImage(1, 4, 4);

    state.imageNo = 7;
    const std::string missingPoints = dir + "/none.txt";
    EXPECT_EQ(ErrorOf([&] { OverlayPoints(state, missingPoints, "Puntos", 1, clRed); }),
              "Cannot open file " + Image(7));
    EXPECT_EQ(state.imageNo, 7);

    state.imageNo = 1;
    EXPECT_EQ(LocatedErrorOf([&] { OverlayPoints(state, missingPoints, "Puntos", 1, clRed); }),
              missingPoints + ": File not found");
    EXPECT_EQ(state.imageNo, 1);
    EXPECT_EQ(Files(), std::set<std::string> {"dem001.bmp"});
}

#ifndef _WIN32 // a limit of the file size (setrlimit)
TEST_F(OverlayTest, FailedWriteLeavesNoImageButAdvancesTheNumber)
{
    // The file size limit makes every write beyond it fail, as a full disk would: at once, and
    // in the middle of an image whose bands two threads share, while the other thread still
    // works on a band.
    std::string many;
    for (int i = 0; i < 60000; ++i)
        many += std::to_string(i * 7 % 600) + "\t" + std::to_string(i * 13 % 2000) + "\n";
    const struct {
        const char* name;
        std::int32_t width, height;
        std::string lines;
        rlim_t limit;
    } kCases[] = {
        {"at once", 32, 32, "1\t1\t\n", 100},
        {"amid the bands", 600, 2000, many, 512u << 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        state.imageNo = 1;
        SaveImage(1, c.width, c.height);
        const std::string points = Points(c.lines);
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = c.limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::string error = ErrorOf([&] { OverlayPoints(state, points, "Cuadrado", 1, clRed); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(error, "Stream write error");
        EXPECT_EQ(state.imageNo, 2);
        EXPECT_EQ(Files(), (std::set<std::string> {"dem001.bmp", "points.txt"}));
    }
}
#endif

#ifndef _WIN32 // an ordinary user and folder permissions
TEST_F(OverlayTest, UnwritableFolderReportsTheNewNameAndAdvancesTheNumber)
{
    SaveImage(1, 4, 4);
    const std::string points = Points("1\t1\t\n");
    // The superuser may write into any folder, so the command runs in a child as an ordinary
    // user who owns the folder and has taken away its own right to write there.
    const std::string got = test::InChild([&] {
        if (::geteuid() == 0) {
            for (const auto& entry : fs::recursive_directory_iterator(dir))
                if (::chown(entry.path().c_str(), 65534, 65534) != 0)
                    return std::string("chown failed");
            if (::chown(dir.c_str(), 65534, 65534) != 0)
                return std::string("chown failed");
        }
        if (!test::BecomeNobody())
            return std::string("cannot become an ordinary user");
        if (::chmod(dir.c_str(), 0500) != 0)
            return std::string("cannot take the write right");
        const std::string error = ErrorOf([&] { OverlayPoints(state, points, "Puntos", 1, clRed); });
        return error + " | imageNo " + std::to_string(state.imageNo);
    });
    EXPECT_EQ(got, "Cannot create file " + Image(2) + " | imageNo 2");
    EXPECT_EQ(Files(), (std::set<std::string> {"dem001.bmp", "points.txt"}));
}
#endif

TEST_F(OverlayTest, MapCoordinatesMarkTheCellThatHoldsThePoint)
{
    // Cells 10 wide and 5 high: 7 columns east of X 500000, 10 rows south of Y 4100050.
    test::SetExactExtents(state.rasterInfo, "500000", "500070", "4100000", "4100050", "7", "10");
    const struct {
        const char* line;
        std::optional<Pixel> pixel;
    } kCases[] = {
        {"500000\t4100050", Pixel {0, 0}},        // the north-west corner is in the first cell
        {"500009.99\t4100045.01", Pixel {0, 0}},
        {"500010\t4100045", Pixel {1, 1}},        // a boundary belongs to the cell east and south of it
        {"500035\t4100025\tmid", Pixel {3, 5}},
        {"500069.9\t4100000.1", Pixel {6, 9}},
        {"500070\t4100025", std::nullopt},        // east of the raster
        {"499999.9\t4100025", std::nullopt},      // west: column -1, not 65535 or a wrap
        {"500035\t4100050.1", std::nullopt},      // north
        {"565536\t4100025", std::nullopt},        // column 6553 + 65536 * 0: no 16-bit wrap either
    };
    const Bitmap original = SaveImage(1, 7, 10);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        state.imageNo = 1;
        const OverlayResult result =
            OverlayPoints(state, Points(std::string(c.line) + "\n"), "Puntos", 1, clRed, {.mapCoordinates = true});
        EXPECT_EQ(ChangedPixels(original, LoadBmpFile(result.path)), c.pixel ? PixelSet {*c.pixel} : PixelSet {});
        EXPECT_EQ(result.outside, c.pixel ? 0u : 1u);
        fs::remove(result.path);
    }
}

std::string Repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

TEST_F(OverlayTest, ResultCountsThePointsAndWhatLiesOffTheImage)
{
    const struct {
        const char* name;
        std::string lines;
        const char* shape;
        std::uint64_t points, outside, markers;
    } kCases[] = {
        {"no data line", "", "Puntos", 0, 0, 0},
        {"one in, one right of the image", "1\t1\t\n9\t1\t\n", "Puntos", 2, 1, 1},
        {"off the image but its square reaches in", "9\t1\n", "Cuadrado", 1, 1, 1},
        {"column -1 wraps far right", "-1\t1\n", "Cuadrado", 1, 1, 0},
        {"a shape that draws nothing", "1\t1\n", "puntos", 1, 0, 0},
        // Enough squares to be gathered in a cover, and then some at and beyond the edges.
        {"squares in a cover, at and beyond the edges",
         Repeated("1\t1\n", 100) + "8\t1\n1\t6\n7\t5\n-1\t1\n10\t1\n9\t1\n", "Cuadrado", 106, 5, 104},
    };
    SaveImage(1, 8, 6);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        state.imageNo = 1;
        const OverlayResult result = OverlayPoints(state, Points(c.lines), c.shape, 2, clRed, {});
        EXPECT_EQ(result.path, Image(2));
        EXPECT_EQ(result.points, c.points);
        EXPECT_EQ(result.outside, c.outside);
        EXPECT_EQ(result.markers, c.markers);
        fs::remove(Image(2));
    }
}

TEST_F(OverlayTest, BandsSharedByTwoThreadsComeOutAsIfDrawnInFileOrder)
{
    // Images of five bands or more, each band with thousands of markers, drawn by two threads at
    // once; in formats whose rows start at different places in the file (after a color table at
    // 8 bits), and in both row orders.
    constexpr std::int32_t kHeight = 2000;
    PixelFormat indexed;
    indexed.bitsPerPixel = 8;
    indexed.palette = {0x00000000, 0x00FF0000, 0x0000FF00, 0x000000FF, 0x00808080};
    PixelFormat rgb;
    rgb.bitsPerPixel = 24;
    const struct {
        const char* name;
        PixelFormat format;
        std::int32_t width;
        bool topDown;
    } kCases[] = {
        {"32 bits, bottom row first", PixelFormat::Device(), 600, false},
        {"32 bits, top row first", PixelFormat::Device(), 600, true},
        {"24 bits", rgb, 800, false},
        {"8 bits with a color table", indexed, 2400, false},
    };
    std::uint32_t seed = 4242;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (const auto& c : kCases) {
        Bitmap image;
        image.AllocateUninitialised(c.width, kHeight, c.format);
        const std::uint32_t colors = std::uint32_t(c.format.palette.size());
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < c.width; ++x)
                image.SetRawPixel(x, y, colors ? next() % colors : next() & 0x00FFFFFF);
        if (c.topDown)
            SaveTopDown(image, Image(1));
        else
            SaveBmpFile(image, Image(1));
        std::vector<Pixel> points;
        for (int i = 0; i < 60000; ++i) {
            const std::int32_t x = std::int32_t(next() % std::uint32_t(c.width + 4)) - 2;
            const std::int32_t y = std::int32_t(next() % (kHeight + 4)) - 2;
            points.push_back({x, y});
        }
        for (const char* shape : {"Cuadrado", "Puntos"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + shape);
            const Bitmap expected = DrawnInFileOrder(LoadBmpFile(Image(1)), points, shape, 1, kBlue);
            state.imageNo = 1;
            const Bitmap result = LoadBmpFile(Overlay(PointLines(points), shape, 1, kBlue));
            ASSERT_EQ(result.Height(), kHeight);
            EXPECT_EQ(DifferingRows(result, expected), 0);
            fs::remove(Image(2));
        }
    }
}

TEST_F(OverlayTest, MarkersTallerThanABandComeOutAsIfDrawnInFileOrder)
{
    // Rows of more than 1 MiB make bands of one row each, so every marker spans many bands.
    constexpr std::int32_t kWidth = 270000, kHeight = 12;
    Bitmap image = MakeImage(kWidth, kHeight);
    std::uint32_t seed = 31;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; x += 101)
            image.SetRawPixel(x, y, next() & 0x00FFFFFF);
    SaveBmpFile(image, Image(1));
    std::vector<Pixel> points;
    for (int i = 0; i < 300; ++i) {
        // Columns within 16 bits, where the default mapping can place them.
        const std::int32_t x = std::int32_t(next() % 65536), y = std::int32_t(next() % (kHeight + 8)) - 4;
        points.push_back({x, y});
    }
    for (const char* shape : {"Cuadrado", "Triangulo"}) {
        SCOPED_TRACE(shape);
        const Bitmap expected = DrawnInFileOrder(LoadBmpFile(Image(1)), points, shape, 3, kBlue);
        state.imageNo = 1;
        const Bitmap result = LoadBmpFile(Overlay(PointLines(points), shape, 3, kBlue));
        EXPECT_EQ(DifferingRows(result, expected), 0);
        fs::remove(Image(2));
    }
}

// Points files of several MiB, their points far apart among blank lines or behind a long heading:
// whatever the layout of the lines, the image, the counts and the faults named must be those of
// the small file.
class LargePointsFileTest : public OverlayTest {
protected:
    // Enough blank lines to take a file past many of the reader's buffers (TextFile's default).
    static std::string Padding() { return std::string(kPaddingLines, '\n'); }
    static constexpr std::size_t kPaddingLines = 16 * TextFile::kDefaultBufferSize;

    std::string Line(std::uint32_t i) const
    {
        return std::to_string(i * 7 % 211) + "." + std::to_string(i % 10) + "\t" + std::to_string(i * 13 % 163) +
               (i % 3 ? "\tP" + std::to_string(i) : "") + "\n";
    }
};

TEST_F(LargePointsFileTest, EveryLayoutGivesTheImageAndCountsOfTheSmallFile)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    // So many points that the squares of each part are gathered as a cover of the image when
    // there are no labels, and so few in one case that one part keeps a list of them.
    constexpr std::uint32_t kPoints = 2000, kFew = 100;
    SaveImage(1, 200, 150);
    std::string lines;
    for (std::uint32_t i = 0; i < kPoints; ++i)
        lines += Line(i);
    const std::string half = lines.substr(0, lines.find("\n", lines.size() / 2) + 1);
    const std::string rest = lines.substr(half.size());
    std::string few;
    for (std::uint32_t i = 0; i < kFew; ++i)
        few += Line(i);
    const std::string many = lines.substr(few.size());
    const struct {
        const char* name;
        std::string heading;
        std::string lines;
    } kLayouts[] = {
        {"small file, read in order", "X\tY\n", lines},
        {"every point far into the file", std::string(4 * TextFile::kDefaultBufferSize, 'h') + "\n", lines + Padding()},
        {"every point before the padding", "X\tY\n", lines + Padding() + Padding()},
        {"points among the padding", "X\tY\n", Padding() + half + Padding() + rest},
        {"a few points, padding, many points", "X\tY\n", Padding() + few + Padding() + many},
        {"padding, then every point, the last line unended", "X\tY\n", Padding() + lines.substr(0, lines.size() - 1)},
    };
    for (const bool labels : {true, false}) {
        std::optional<OverlayResult> expected;
        std::string expectedImage;
        for (const auto& layout : kLayouts) {
            SCOPED_TRACE(std::string(layout.name) + (labels ? ", labels" : ", no labels"));
            state.imageNo = 1;
            const OverlayResult result = OverlayPoints(state, Points(layout.lines, layout.heading), "Cuadrado", 2,
                                                       kBlue, {.labels = labels});
            const std::string image = ReadAll(result.path);
            if (!expected) {
                // Some points lie off the image, and some of those reach in with their markers.
                EXPECT_EQ(result.points, kPoints);
                EXPECT_GT(result.outside, 0u);
                EXPECT_GT(result.markers, kPoints - result.outside);
                expected = result;
                expectedImage = image;
            }
            EXPECT_EQ(result.points, expected->points);
            EXPECT_EQ(result.outside, expected->outside);
            EXPECT_EQ(result.markers, expected->markers);
            EXPECT_TRUE(image == expectedImage) << "the image differs from that of the small file";
            fs::remove(result.path);
        }
    }
}

TEST_F(LargePointsFileTest, TheFirstFaultInTheFileIsNamedWithItsLine)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    SaveImage(1, 40, 30);
    std::string earlier, later;
    for (std::uint32_t i = 0; i < 200; ++i) {
        earlier += Line(i);
        later += Line(i);
    }
    // Lines: the heading, 200 points, the padding's blank lines, 200 points.
    const std::uint64_t laterStart = 2 + 200 + kPaddingLines;
    const struct {
        const char* name;
        std::string lines;
        std::string outcome;
    } kCases[] = {
        {"a fault far into the file", earlier + Padding() + later + "1\tx\n",
         dir + "/points.txt:" + std::to_string(laterStart + 200) + ": 'x' is not a valid floating point value"},
        {"a fault early and one far into the file", earlier + "y\t1\n" + Padding() + later + "1\tx\n",
         dir + "/points.txt:202: 'y' is not a valid floating point value"},
        {"a Ctrl-Z before the padding ends the file", earlier + "\x1A" + Padding() + later + "1\tx\n",
         "(no error)"},
        {"a Ctrl-Z after the padding ends the file", earlier + Padding() + "\x1A" + Padding() + later, "(no error)"},
    };
    // Without labels the squares go into a cover, with labels into lists of markers.
    for (const bool labels : {false, true}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (labels ? ", labels" : ", no labels"));
            state.imageNo = 1;
            state.markSize = 0;
            std::uint64_t points = 0;
            EXPECT_EQ(LocatedErrorOf([&] {
                          points = OverlayPoints(state, Points(c.lines), "Cuadrado", 2, kBlue, {.labels = labels}).points;
                      }),
                      c.outcome);
            if (c.outcome == "(no error)") {
                EXPECT_EQ(points, 200u);
            }
            // Points came before each fault, so the marker size stays.
            EXPECT_EQ(state.markSize, 2);
            for (const auto& name : Files())
                if (name != "dem001.bmp" && name != "points.txt")
                    fs::remove(dir + "/" + name);
        }
    }
}

TEST_F(LargePointsFileTest, Utf16FilesAreReadAsTheirUtf8Twin)
{
    // ASCII text as UTF-16LE units, as Excel's "Unicode Text" holds it.
    const auto units = [](const std::string& ascii) {
        std::string out;
        for (const char c : ascii)
            out += std::string {c, '\0'};
        return out;
    };
    SaveImage(1, 200, 150);
    std::string lines;
    for (std::uint32_t i = 0; i < 400; ++i)
        lines += Line(i);
    const std::string twinLines = lines + Padding() + lines;
    const std::string twin = ReadAll(OverlayPoints(state, Points(twinLines), "Cuadrado", 2, kBlue, {.labels = true}).path);
    state.imageNo = 1;
    const std::string heading = "\xFF\xFE" + units("X\tY\t\n");
    const OverlayResult result =
        OverlayPoints(state, Points(units(twinLines), heading), "Cuadrado", 2, kBlue, {.labels = true});
    EXPECT_EQ(result.points, 800u);
    EXPECT_TRUE(ReadAll(result.path) == twin) << "the image differs from that of the UTF-8 text";

    // A fault far into the file is named with its line, as in the UTF-8 text.
    state.imageNo = 1;
    EXPECT_EQ(LocatedErrorOf([&] {
                  OverlayPoints(state, Points(units(twinLines + "1\tx\n"), heading), "Cuadrado", 2, kBlue, {});
              }),
              dir + "/points.txt:" + std::to_string(2 + 800 + kPaddingLines) + ": 'x' is not a valid floating point value");
}

// The pixels that a labelled overlay changes beyond those of the same overlay without labels.
PixelSet LabelPixels(const Bitmap& withLabels, const Bitmap& without)
{
    return ChangedPixels(without, withLabels);
}

TEST_F(OverlayTest, LabelsStandRightOfTheirMarkerInItsColorCentredOnIt)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    const Bitmap original = SaveImage(1, 120, 60);
    std::int32_t previousHeight = 0;
    for (const std::int32_t size : {1, 5, 20}) {
        SCOPED_TRACE(size);
        state.imageNo = 1;
        const std::string line = "30\t30\tAbgÉ\n";
        const std::string plain = OverlayPoints(state, Points(line), "Cuadrado", size, kBlue, {}).path;
        state.imageNo = 2;
        fs::rename(plain, Image(9));
        state.imageNo = 1;
        const std::string labelled = OverlayPoints(state, Points(line), "Cuadrado", size, kBlue, {.labels = true}).path;
        const Bitmap result = LoadBmpFile(labelled);
        const PixelSet label = LabelPixels(result, LoadBmpFile(Image(9)));
        ASSERT_FALSE(label.empty());

        std::int32_t left = 1 << 30, top = 1 << 30, bottom = -1;
        for (const auto& [x, y] : label) {
            EXPECT_EQ(result.PixelRgb(x, y), std::uint32_t(kBlue));
            left = std::min(left, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        // A few pixels right of the marker's last column (30 + size - 1), not touching it.
        EXPECT_GE(left, 30 + size + 1);
        EXPECT_LE(left, 30 + size + 6);
        // The capital letters' middle is at the point's row, give or take two pixels.
        const std::int32_t capsTop = top;
        EXPECT_NEAR((capsTop + bottom) / 2.0, 30.0, 4.0);
        EXPECT_GT(bottom - top, previousHeight);  // grows with the marker
        previousHeight = bottom - top;
        EXPECT_GE(bottom - top, 9);  // legible even at size 1
        fs::remove(labelled);
        fs::remove(Image(9));
    }
}

TEST_F(OverlayTest, MarkersWithoutLabelsAreUnchangedByTheLabelOption)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    // Lines without a third field, or with an empty one, draw exactly what an overlay without
    // labels draws.
    SaveImage(1, 40, 30, 0x00C0C0C0);
    const std::string lines = "5\t5\n10\t12\t\n20\t20\t\tlater\n-1\t3\tfar\n";
    for (const char* shape : {"Cuadrado", "Circulo", "Triangulo", "Puntos"}) {
        SCOPED_TRACE(shape);
        state.imageNo = 1;
        const std::string plain = OverlayPoints(state, Points(lines), shape, 4, kGreen, {}).path;
        state.imageNo = 1;
        const std::string labelled = OverlayPoints(state, Points(lines), shape, 4, kGreen, {.labels = true}).path;
        EXPECT_EQ(ReadAll(plain), ReadAll(labelled));
        fs::remove(plain);
        fs::remove(labelled);
    }
}

TEST_F(OverlayTest, LabelsAreDrawnAfterAllMarkersAndClippedAtTheEdges)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    const Bitmap original = SaveImage(1, 60, 40);
    // A's label alone, to find one of its pixels.
    state.imageNo = 1;
    const std::string alone = OverlayPoints(state, Points("10\t20\tMMMM\n"), "Cuadrado", 1, kBlue, {.labels = true}).path;
    const PixelSet labelOnly = [&] {
        PixelSet changed = ChangedPixels(original, LoadBmpFile(alone));
        for (const auto& p : Block(9, 19, 10, 20, 60, 40))
            changed.erase(p);
        return changed;
    }();
    fs::remove(alone);
    ASSERT_FALSE(labelOnly.empty());
    const auto [px, py] = *labelOnly.begin();

    // B's own pixel lies on A's label. B puts back the color it found there; drawn before the
    // labels, it finds the background and the label then covers it, in either file order.
    const std::string a = "10\t20\tMMMM\n", b = std::to_string(px) + "\t" + std::to_string(py) + "\n";
    for (const std::string& lines : {a + b, b + a}) {
        state.imageNo = 1;
        const std::string path = OverlayPoints(state, Points(lines), "Cuadrado", 1, kBlue, {.labels = true}).path;
        EXPECT_EQ(LoadBmpFile(path).PixelRgb(px, py), std::uint32_t(kBlue));
        fs::remove(path);
    }

    // Labels running off the right, top and bottom edges draw their part on the image.
    for (const char* line : {"50\t20\tlong label text\n", "20\t0\tyyy\n", "20\t39\tMMM\n"}) {
        SCOPED_TRACE(line);
        state.imageNo = 1;
        const std::string path = OverlayPoints(state, Points(line), "Puntos", 1, kBlue, {.labels = true}).path;
        const Bitmap result = LoadBmpFile(path);
        EXPECT_EQ(result.Width(), 60);
        EXPECT_GT(ChangedPixels(original, result).size(), 5u);
        fs::remove(path);
    }
}

#ifndef _WIN32 // fontconfig, which finds the label font on POSIX systems only
TEST_F(OverlayTest, MissingLabelFontIsAClearErrorAndNeededOnlyForLabels)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    SaveImage(1, 8, 6);
    const std::string points = Points("1\t1\tname\n");
    const std::string config = dir + "/fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << dir << "/no-fonts</dir><cachedir>" << dir
                          << "/cache</cachedir></fontconfig>\n";
    const std::string outcome = test::InChild([&] {
        // The font is found under the usual configuration first; it is not taken for found once
        // another configuration is named.
        { LabelFont found(11); }
        ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
        std::string text = ErrorOf([&] { OverlayPoints(state, points, "Puntos", 1, clRed, {.labels = true}); });
        text += "|" + std::to_string(state.imageNo) + "|";
        text += OverlayPoints(state, points, "Puntos", 1, clRed);
        return text;
    });
    EXPECT_EQ(outcome, "No se encuentra la fuente DejaVu Sans para las etiquetas (la instala el paquete "
                       "fonts-dejavu-core)|1|" + Image(2));
}
#endif

TEST_F(OverlayTest, ExportsDrawExactlyAsTheirUtf8Twin)
{
    // Points files as Excel and GDAL's CSV writer save them (tests/data/exports/make_fixtures.sh),
    // each with labels that only draw right when read as their program wrote them.
    const std::string exports = test::TestDataPath("exports/");
    const struct {
        const char* file;
        const char* twin;
    } kCases[] = {
        {"estaciones_unicode.txt", "estaciones_utf8.txt"},    // UTF-16LE with its mark, CRLF
        {"estaciones_unicode_be.txt", "estaciones_utf8.txt"}, // UTF-16BE with its mark
        {"estaciones_1252.txt", "estaciones_utf8.txt"},       // Windows-1252: “ ” – € ‹ › • …
        {"pozos_gdal.txt", "pozos_utf8.txt"},                  // quoted labels, one holding a tab
    };
    SaveImage(1, 160, 70, 0x00E0E0E0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        state.imageNo = 1;
        const std::string twin = OverlayPoints(state, exports + c.twin, "Cuadrado", 2, kBlue, {.labels = true}).path;
        state.imageNo = 1;
        const std::string unlabelled = OverlayPoints(state, exports + c.twin, "Cuadrado", 2, kBlue, {}).path;
        state.imageNo = 1;
        const std::string exported = OverlayPoints(state, exports + c.file, "Cuadrado", 2, kBlue, {.labels = true}).path;
        EXPECT_NE(ReadAll(twin), ReadAll(unlabelled));
        EXPECT_TRUE(ReadAll(exported) == ReadAll(twin)) << "the image differs from that of the UTF-8 twin";
        for (const std::string& path : {twin, unlabelled, exported})
            fs::remove(path);
    }
}

TEST_F(OverlayTest, LinesWithoutTabsNameTheSeparatorTheySeemToUse)
{
    const std::string semicolon =
        "Esta línea parece separar sus campos con punto y coma (;): deben ir separados por un tabulador";
    const std::string comma = "Esta línea parece separar sus campos con comas (,): deben ir separados por un tabulador";
    // A UTF-16 file says the same, of the same line, and quotes its text as UTF-8.
    const auto utf16 = [](const std::string& utf8) {
        std::string out = "\xFF\xFE";
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            const char16_t unit = c < 0x80 ? c : char16_t((c & 0x1F) << 6 | (utf8[++i] & 0x3F)); // Latin-1 letters only
            out += std::string {char(unit & 0xFF), char(unit >> 8)};
        }
        return out;
    };
    const struct {
        std::string lines;
        std::string message;
    } kCases[] = {
        {"12,5;8,25;Pozo\n", semicolon},
        {"1\t1\n\n12.5,8.25,Pozo\n", comma},
        {"1\t1\n12;Pozo\n", "'' is not a valid floating point value"},
        {"1\t1\nPeña\t8\n", "'Peña' is not a valid floating point value"},
    };
    SaveImage(1, 8, 6);
    for (const auto& c : kCases) {
        const std::string line = std::to_string(2 + std::count(c.lines.begin(), c.lines.end(), '\n') - 1);
        for (const std::string& bytes : {"X\tY\n" + c.lines, utf16("X\tY\r\n" + c.lines)}) {
            SCOPED_TRACE(testing::PrintToString(bytes));
            state.imageNo = 1;
            EXPECT_EQ(LocatedErrorOf([&] { OverlayPoints(state, Points(bytes, ""), "Puntos", 1, clRed); }),
                      dir + "/points.txt:" + line + ": " + c.message);
            EXPECT_EQ(Files(), (std::set<std::string> {"dem001.bmp", "points.txt"}));
        }
    }
}

// An image of several megabytes is drawn in several bands. Markers cut by the edges between
// bands, and labels, must come out as drawing each marker in file order on the whole image
// gives, for files that store the bottom row first and the top row first alike.
TEST_F(OverlayTest, BandsOfALargeImageJoinWithoutASeam)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    constexpr std::int32_t kWidth = 600, kHeight = 2000;
    Bitmap image = MakeImage(kWidth, kHeight);
    std::uint32_t seed = 777;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; x += 37)
            image.SetRawPixel(x, y, next());

    std::vector<Pixel> points;
    for (int i = 0; i < 4000; ++i) {
        // Rows all over the image, half of them near where bands of 2 MiB end.
        const std::int32_t row = i % 2 ? std::int32_t(next() % (kHeight + 20)) - 10
                                       : std::int32_t(873 * (1 + next() % 2)) + std::int32_t(next() % 30) - 15;
        const std::int32_t x = std::int32_t(next() % (kWidth + 20)) - 10;
        points.push_back({x, row});
    }
    for (const bool topDown : {false, true}) {
        if (topDown)
            SaveTopDown(image, Image(1));
        else
            SaveBmpFile(image, Image(1));
        for (const char* shape : {"Cuadrado", "Circulo", "Triangulo"}) {
            SCOPED_TRACE(std::string(shape) + (topDown ? ", top row first" : ", bottom row first"));
            const std::int32_t s = 9;
            const Bitmap expected = DrawnInFileOrder(LoadBmpFile(Image(1)), points, shape, s, kBlue);
            state.imageNo = 1;
            const Bitmap result = LoadBmpFile(Overlay(PointLines(points), shape, s, kBlue));
            ASSERT_EQ(result.Height(), kHeight);
            EXPECT_EQ(DifferingRows(result, expected), 0);
            fs::remove(Image(2));
        }
        // A label cut by the edge between two bands shows both of its parts.
        state.imageNo = 1;
        const std::string labelled = OverlayPoints(state, Points("300\t873\tMMMMMMMM\n"), "Puntos", 1, kBlue,
                                                   {.labels = true}).path;
        const Bitmap result = LoadBmpFile(labelled);
        const Bitmap original = LoadBmpFile(Image(1));
        int above = 0, below = 0;
        for (const auto& [x, y] : ChangedPixels(original, result))
            (y < 873 ? above : below) += 1;
        EXPECT_GT(above, 20);
        EXPECT_GT(below, 20);
        fs::remove(labelled);
    }
}

} // namespace
} // namespace kartiva
