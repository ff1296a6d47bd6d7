#include "raster/renderer.h"

#include "raster/rdc_reader.h"

#include "platform/errors.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>

namespace kartiva {
namespace {

using test::TempDir;

TEST(RampColor, InterpolatesEachChannelAndRoundsTiesToEven)
{
    struct Case {
        std::int16_t v;
        TColor c1, c2;
        float maxValue;
        std::int32_t expected;
    };
    const Case cases[] = {
        {0, 0xFFFFFF, 0x000000, 255, 0xFFFFFF},
        {255, 0xFFFFFF, 0x000000, 255, 0x000000},
        {100, 0xFFFFFF, 0x000000, 255, 0x9B9B9B},
        {1, 0x000000, 0x0000FD, 2, 0x00007E},   // 126.5 rounds to 126
        {1, 0x000000, 0x0000FF, 2, 0x000080},   // 127.5 rounds to 128
        {50, 0x0000FF, 0xFF0000, 100, 0x80007F}, // red -127.5 rounds to -128
        {200, 0x000000, 0x0000FF, 100, 0x0001FE}, // red 510 carries into green
        {-1, 0x000000, 0xFFFFFF, 255, -65793},    // every channel -1: 0xFFFEFEFF
        {100, 0xFFFFFF, 0x000000, 200, 0x7F7F7F},
        {200, 0xFFFFFF, 0x000000, 200, 0x000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RampColor(c.v, c.c1, c.c2, c.maxValue), c.expected) << c.v << " " << c.maxValue;
}

TEST(RampColor, ZeroMaximumRaisesByTheFirstChannelsProduct)
{
    EXPECT_THROW(
        {
            try {
                RampColor(5, 0x000000, 0x0000FF, 0.0f);
            } catch (const MathError& e) {
                EXPECT_STREQ(e.what(), "Floating point division by zero");
                throw;
            }
        },
        MathError);
    try {
        RampColor(0, 0x000000, 0xFFFFFF, 0.0f);
        FAIL();
    } catch (const MathError& e) {
        EXPECT_STREQ(e.what(), "Invalid floating point operation");
    }
}

TEST(DataFileName, ReplacesTheLastThreeCharacters)
{
    EXPECT_EQ(DataFileName("C:\\maps\\dem.rdc"), "C:\\maps\\dem.rst");
    EXPECT_EQ(DataFileName("C:\\maps\\DEM.RDC"), "C:\\maps\\DEM.rst");
    EXPECT_EQ(DataFileName("C:\\maps\\raster"), "C:\\maps\\rasrst");
    EXPECT_EQ(DataFileName("ab"), "rst");
}

// Records what the renderer previews, by surface position.
class RecordingPreview : public PreviewTarget {
public:
    explicit RecordingPreview(Frame frame) : m_frame(frame) {}
    Frame PreviewFrame() const override { return m_frame; }
    void PaintRow(std::int32_t x, std::int32_t y, std::span<const std::uint32_t> rgb) override
    {
        for (std::size_t i = 0; i < rgb.size(); ++i)
            pixels[{x + std::int32_t(i), y}] = rgb[i];
    }
    std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> pixels;

private:
    Frame m_frame;
};

// A 32-bit BMP as the renderer writes it, read back with its header fields checked.
struct Bmp32 {
    std::int32_t width = 0, height = 0;
    std::string bytes;
    std::uint32_t U32(std::size_t at) const
    {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    // 0x00BBGGRR of pixel (x, y), y from the top.
    std::uint32_t Pixel(std::int32_t x, std::int32_t y) const
    {
        const std::uint32_t p = U32(54 + (std::size_t(height - 1 - y) * width + x) * 4);
        return (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
    }
};

Bmp32 ReadBmp32(const std::string& path)
{
    Bmp32 bmp;
    bmp.bytes = TempDir::Read(path);
    EXPECT_GE(bmp.bytes.size(), 54u);
    EXPECT_EQ(bmp.bytes.substr(0, 2), "BM");
    bmp.width = std::int32_t(bmp.U32(18));
    bmp.height = std::int32_t(bmp.U32(22));
    EXPECT_EQ(bmp.U32(2), bmp.bytes.size());          // file size
    EXPECT_EQ(bmp.U32(10), 54u);                      // pixel data offset
    EXPECT_EQ(bmp.U32(14), 40u);                      // information header size
    EXPECT_EQ(bmp.U32(26), 1u | 32u << 16);           // planes, bits per pixel
    EXPECT_EQ(bmp.U32(30), 0u);                       // no compression
    EXPECT_EQ(bmp.U32(34), bmp.bytes.size() - 54);    // pixel data size
    EXPECT_EQ(std::size_t(bmp.width) * bmp.height * 4 + 54, bmp.bytes.size());
    return bmp;
}

struct Raster {
    TempDir dir;
    WorkingState state;
    std::string rdc;

    Raster(float columns, float rows, float maxValue, const std::vector<std::int16_t>& values)
    {
        rdc = dir.Write("dem.rdc", "");
        dir.WriteInt16("dem.rst", values);
        state.rdcName = rdc;
        state.rasterInfo.columns = columns;
        state.rasterInfo.rows = rows;
        state.rasterInfo.maxValue = maxValue;
    }
    std::string Render(PreviewTarget* preview = nullptr, TColor c1 = clWhite, TColor c2 = clBlack)
    {
        return RenderRstFile(state, rdc, c1, c2, preview);
    }
    // The error of a rendering, after the file it names.
    std::string Error(PreviewTarget* preview = nullptr)
    {
        const std::string error = test::LocatedErrorOf([&] { Render(preview); });
        return error == "(no error)" ? "" : error;
    }
};

TEST(RenderRstFile, PaintsValuesRowByRowFromTheTopAndSavesImageOne)
{
    Raster r(3, 2, 6, {1, 2, 3, 4, 5, 6, 99});
    r.state.imageNo = 9;
    const std::string written = r.Render(nullptr, 0x000000, 0x0000FF);
    EXPECT_EQ(written, r.dir.Path("dem001.bmp"));
    EXPECT_EQ(r.state.imageNo, 1);
    const Bmp32 bmp = ReadBmp32(written);
    ASSERT_EQ(bmp.width, 3);
    ASSERT_EQ(bmp.height, 2);
    const std::uint32_t expected[2][3] = {{42, 85, 128}, {170, 212, 255}}; // v * 255 / 6, ties to even
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bmp.Pixel(x, y), expected[y][x]) << x << "," << y;
    // Nothing but the finished image is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(r.dir.Root()), {}), 3);
}

TEST(RenderRstFile, ReplacesImageOneAndLeavesLaterImages)
{
    Raster r(1, 1, 1, {1});
    r.dir.Write("dem001.bmp", "old");
    r.dir.Write("dem002.bmp", "overlay");
    r.Render();
    EXPECT_EQ(ReadBmp32(r.dir.Path("dem001.bmp")).Pixel(0, 0), 0u);
    EXPECT_EQ(TempDir::Read(r.dir.Path("dem002.bmp")), "overlay");
}

TEST(RenderRstFile, PreviewCoversTheFrameLessTwoPixelsOnEachSide)
{
    // Frame 7 x 6: columns with x + 4 < 7 and rows with y + 4 < 6 are previewed.
    Raster r(5, 4, 20, std::vector<std::int16_t>(20, 20));
    RecordingPreview preview({100, 50, 7, 6});
    r.Render(&preview);
    std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> expected;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            expected[{102 + x, 52 + y}] = 0x000000;
    EXPECT_EQ(preview.pixels, expected);
}

TEST(RenderRstFile, ShortDataFileFailsAtTheFirstMissingValue)
{
    Raster r(3, 2, 6, {6, 6, 6, 6});
    r.dir.Write("dem.rst", std::string("\x06\x00\x06\x00\x06\x00\x06\x00\x06\x00\x06", 11)); // one byte short
    r.dir.Write("dem001.bmp", "earlier image");
    RecordingPreview preview({0, 0, 100, 100});
    EXPECT_EQ(r.Error(&preview), r.dir.Path("dem.rst") + ": Read beyond end of file");
    EXPECT_EQ(r.state.imageNo, 0);
    EXPECT_EQ(preview.pixels.size(), 5u); // every complete value was painted
    EXPECT_EQ(TempDir::Read(r.dir.Path("dem001.bmp")), "earlier image");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(r.dir.Root()), {}), 3);
}

TEST(RenderRstFile, ZeroMaximumFailsAtTheFirstValue)
{
    struct Case {
        std::int16_t first;
        const char* error;
    };
    for (const Case& c : {Case {3, "Floating point division by zero"}, Case {0, "Invalid floating point operation"}}) {
        Raster r(2, 1, 0, {c.first, 3});
        RecordingPreview preview({0, 0, 100, 100});
        EXPECT_EQ(r.Error(&preview), c.error);
        EXPECT_TRUE(preview.pixels.empty());
        EXPECT_EQ(r.state.imageNo, 0);
        EXPECT_FALSE(std::filesystem::exists(r.dir.Path("dem001.bmp")));
    }
}

TEST(RenderRstFile, SizesThatPaintNothing)
{
    {
        // 0.4 rows round to 0: no value is read and the empty bitmap is a 0-byte file.
        Raster r(3, 0.4f, 1, {});
        EXPECT_EQ(TempDir::Read(r.Render()), "");
        EXPECT_EQ(r.state.imageNo, 1);
    }
    {
        // 65,536 columns count as 0: nothing is read, but the bitmap is 65,536 pixels wide, white.
        Raster r(65536, 2, 1, {});
        const Bmp32 bmp = ReadBmp32(r.Render());
        EXPECT_EQ(bmp.width, 65536);
        EXPECT_EQ(bmp.height, 2);
        EXPECT_EQ(bmp.Pixel(0, 0), 0xFFFFFFu);
        EXPECT_EQ(bmp.Pixel(65535, 1), 0xFFFFFFu);
    }
}

TEST(RenderRstFile, ImpossibleSizesAreRefusedBeforeAnyValueIsRead)
{
    struct Case {
        float columns, rows;
    };
    for (const Case& c : {Case {3, -2}, Case {-3, 2}, Case {65535, 65535}}) {
        Raster r(c.columns, c.rows, 1, {});
        r.state.imageNo = 4;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(r.Error(), "Out of system resources") << c.columns << " x " << c.rows;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(r.state.imageNo, 4);
        EXPECT_FALSE(std::filesystem::exists(r.dir.Path("dem001.bmp")));
    }
}

TEST(RenderRstFile, MissingDataFile)
{
    Raster r(1, 1, 1, {});
    std::filesystem::remove(r.dir.Path("dem.rst"));
    EXPECT_EQ(r.Error(), r.dir.Path("dem.rst") + ": File not found");
    EXPECT_EQ(r.state.imageNo, 0);
}

TEST(RenderRstFile, ImageThatCannotBeCreatedIsReportedAfterPainting)
{
    Raster r(1, 1, 1, {1});
    std::filesystem::create_directory(r.dir.Path("dem001.bmp")); // a folder holds the name
    EXPECT_EQ(r.Error(), "Cannot create file " + r.dir.Path("dem001.bmp"));
    EXPECT_EQ(r.state.imageNo, 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(r.dir.Root()), {}), 3);
}

TEST(RenderRstFile, TallRasterPaintsOnlyTheLow16BitsOfItsRowCount)
{
    // 65,538 rows: the bitmap is that tall, but the row count is 2.
    Raster r(1, 65538, 1, {1, 1});
    const Bmp32 bmp = ReadBmp32(r.Render());
    EXPECT_EQ(bmp.height, 65538);
    EXPECT_EQ(bmp.Pixel(0, 0), 0u);
    EXPECT_EQ(bmp.Pixel(0, 1), 0u);
    EXPECT_EQ(bmp.Pixel(0, 2), 0xFFFFFFu);
    EXPECT_EQ(bmp.Pixel(0, 65537), 0xFFFFFFu);
}

TEST(RenderRstFile, RendersARasterWrittenByGdal)
{
    // gdal_translate -of RST of a 7 x 5 int16 grid holding v = 10 * k - 40, k in file order.
    TempDir dir;
    for (const char* ext : {".rdc", ".rst"})
        std::filesystem::copy_file(std::string(KARTIVA_TEST_DATA) + "/gdal/utm_7x5" + ext, dir.Path(std::string("utm") + ext));
    WorkingState state;
    ReadRdcFile(state, dir.Path("utm.rdc"));
    EXPECT_EQ(state.rasterInfo.cellWidth, 10.0f);
    EXPECT_EQ(state.rasterInfo.cellHeight, 10.0f);
    EXPECT_EQ(state.rasterInfo.maxValue, 300.0f);
    const Bmp32 bmp = ReadBmp32(RenderRstFile(state, dir.Path("utm.rdc"), clWhite, clBlack));
    ASSERT_EQ(bmp.width, 7);
    ASSERT_EQ(bmp.height, 5);
    for (int k = 0; k < 35; ++k) {
        const auto v = static_cast<std::int16_t>(10 * k - 40);
        EXPECT_EQ(bmp.Pixel(k % 7, k / 7), std::uint32_t(RampColor(v, clWhite, clBlack, 300.0f)) & 0xFFFFFFu) << k;
    }
}

} // namespace
} // namespace kartiva
