#include "raster/renderer.h"

#include "raster/rdc_reader.h"

#include "platform/errors.h"
#include "support/build_paths.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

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

// A 24-bit BMP as the renderer writes it, read back with its header fields checked.
struct Bmp24 {
    std::int32_t width = 0, height = 0;
    std::string bytes;
    std::uint32_t U32(std::size_t at) const
    {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    std::size_t Stride() const { return (std::size_t(width) * 3 + 3) / 4 * 4; }
    // 0x00BBGGRR of pixel (x, y), y from the top; the file holds blue, green, red.
    std::uint32_t Pixel(std::int32_t x, std::int32_t y) const
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data()) + 54 + std::size_t(height - 1 - y) * Stride() + 3 * x;
        return MakeRgb(p[2], p[1], p[0]);
    }
};

Bmp24 ReadBmp24(const std::string& path)
{
    Bmp24 bmp;
    bmp.bytes = TempDir::Read(path);
    EXPECT_GE(bmp.bytes.size(), 54u);
    EXPECT_EQ(bmp.bytes.substr(0, 2), "BM");
    bmp.width = std::int32_t(bmp.U32(18));
    bmp.height = std::int32_t(bmp.U32(22));
    EXPECT_EQ(bmp.U32(2), bmp.bytes.size());          // file size
    EXPECT_EQ(bmp.U32(10), 54u);                      // pixel data offset
    EXPECT_EQ(bmp.U32(14), 40u);                      // information header size
    EXPECT_EQ(bmp.U32(26), 1u | 24u << 16);           // planes, bits per pixel
    EXPECT_EQ(bmp.U32(30), 0u);                       // no compression
    EXPECT_EQ(bmp.U32(34), bmp.bytes.size() - 54);    // pixel data size
    EXPECT_EQ(bmp.Stride() * bmp.height + 54, bmp.bytes.size());
    // Row padding is zero.
    for (std::int32_t y = 0; y < bmp.height; ++y)
        for (std::size_t at = std::size_t(bmp.width) * 3; at < bmp.Stride(); ++at)
            EXPECT_EQ(bmp.bytes[54 + y * bmp.Stride() + at], '\0');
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
    const Bmp24 bmp = ReadBmp24(written);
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
    EXPECT_EQ(ReadBmp24(r.dir.Path("dem001.bmp")).Pixel(0, 0), 0u);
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

TEST(RenderRstFile, ZeroMaximumFailsAtTheFirstValueNamingTheFileAndTheCause)
{
    // Whether the first value's product is 0 or not, the message says why the ramp cannot be
    // drawn, after the documentation file whose max. value it is.
    for (const std::int16_t first : {3, 0}) {
        Raster r(2, 1, 0, {first, 3});
        RecordingPreview preview({0, 0, 100, 100});
        EXPECT_EQ(r.Error(&preview),
                  r.dir.Path("dem.rdc") + ": max. value is 0: nothing to scale the colors by (try --range MIN:MAX)");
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
        const Bmp24 bmp = ReadBmp24(r.Render());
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

TEST(RenderRstFile, DataFileOfAnotherCaseIsFoundWhenTheRulesNameIsMissing)
{
    // DEM.RDC names DEM.rst; a Windows disk gave DEM.RST or dem.Rst. Only when none is there does
    // the error name the file the rules give.
    const struct {
        const char* rdc;
        const char* data;
        const char* error; // "" when it renders; else in the folder
    } kCases[] = {
        {"DEM.RDC", "DEM.RST", ""},
        {"DEM.RDC", "dem.Rst", ""},
        {"dem.rdc", "DEM.RST", ""},
        {"DEM.RDC", "DEM.RS", "DEM.rst: File not found"},
    };
    for (const auto& c : kCases) {
        Raster r(2, 1, 4, {});
        std::filesystem::remove(r.dir.Path("dem.rst"));
        std::filesystem::remove(r.dir.Path("dem.rdc"));
        r.dir.WriteInt16(c.data, {2, 4});
        r.rdc = r.state.rdcName = r.dir.Write(c.rdc, "");
        EXPECT_EQ(r.Error(), *c.error ? r.dir.Path(c.error) : "") << c.rdc << " " << c.data;
        if (!*c.error) {
            EXPECT_EQ(ReadBmp24(r.dir.Path(std::string(c.rdc).substr(0, 3) + "001.bmp")).Pixel(1, 0), 0x000000u);
        }
    }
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
    const Bmp24 bmp = ReadBmp24(r.Render());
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
        std::filesystem::copy_file(test::TestDataPath("gdal/utm_7x5") + ext, dir.Path(std::string("utm") + ext));
    WorkingState state;
    ReadRdcFile(state, dir.Path("utm.rdc"));
    EXPECT_EQ(state.rasterInfo.cellWidth, 10.0f);
    EXPECT_EQ(state.rasterInfo.cellHeight, 10.0f);
    EXPECT_EQ(state.rasterInfo.maxValue, 300.0f);
    const Bmp24 bmp = ReadBmp24(RenderRstFile(state, dir.Path("utm.rdc"), clWhite, clBlack));
    ASSERT_EQ(bmp.width, 7);
    ASSERT_EQ(bmp.height, 5);
    for (int k = 0; k < 35; ++k) {
        const auto v = static_cast<std::int16_t>(10 * k - 40);
        EXPECT_EQ(bmp.Pixel(k % 7, k / 7), std::uint32_t(RampColor(v, clWhite, clBlack, 300.0f)) & 0xFFFFFFu) << k;
    }
}

// A GDAL-written fixture copied into a fresh folder, read and rendered.
struct GdalRaster {
    TempDir dir;
    WorkingState state;
    std::string rdc;

    explicit GdalRaster(const std::string& name)
    {
        for (const char* ext : {".rdc", ".rst"})
            std::filesystem::copy_file(test::TestDataPath("gdal/") + name + ext, dir.Path(name + ext));
        rdc = dir.Path(name + ".rdc");
        ReadRdcFile(state, rdc);
    }
    Bmp24 Render(TColor c1 = clWhite, TColor c2 = clBlack, const RenderOptions& options = {})
    {
        return ReadBmp24(RenderRstFile(state, rdc, c1, c2, nullptr, options));
    }
};

// One channel of the ramp from white to black as the ramp's rules give it: 255 + round(-255 v / max),
// ties to even, and the whole color with each channel carried into the next.
std::uint32_t WhiteToBlack(double v, double maxValue)
{
    const auto channel = static_cast<std::uint32_t>(255 + static_cast<std::int64_t>(std::nearbyint(-255 * v / maxValue)));
    return (channel + (channel << 8) + (channel << 16)) & 0xFFFFFFu;
}

TEST(RenderRstFile, GdalByteRasterTakesTheIntegerRamp)
{
    GdalRaster r("byte_4x3");
    const Bmp24 bmp = r.Render();
    ASSERT_EQ(bmp.width, 4);
    ASSERT_EQ(bmp.height, 3);
    for (int k = 0; k < 12; ++k) {
        const int v = k == 11 ? 255 : 20 * k; // the fixture's values; max. value 255
        const std::uint32_t grey = std::uint32_t(255 - v);
        EXPECT_EQ(bmp.Pixel(k % 4, k / 4), grey | grey << 8 | grey << 16) << k;
    }
}

TEST(RenderRstFile, GdalRealRasterTakesValuesAsTheyAre)
{
    GdalRaster r("real_4x3");
    EXPECT_EQ(r.state.rasterInfo.maxValue, 1000.0f);
    const Bmp24 bmp = r.Render();
    const double values[12] = {0, 0.5, -1.5, 100, NAN, -9999, 2.25, 1000, 7, 8, 9, 10};
    for (int k = 0; k < 12; ++k) {
        const std::uint32_t expected = std::isnan(values[k]) ? 0xFFFFFFu : WhiteToBlack(values[k], 1000);
        EXPECT_EQ(bmp.Pixel(k % 4, k / 4), expected) << values[k];
    }
    // 100 gives 25.5, which rounds to the even 26; -9999 lies far beyond the ramp and carries.
    EXPECT_EQ(bmp.Pixel(3, 0), 0xE5E5E5u);

    // The flag value -9999 ("missing data") and the NaN cell take the no-data color.
    RenderOptions options;
    options.noDataColor = 0x00FF00;
    const Bmp24 flagged = r.Render(clWhite, clBlack, options);
    EXPECT_EQ(flagged.Pixel(0, 1), 0x00FF00u);
    EXPECT_EQ(flagged.Pixel(1, 1), 0x00FF00u);
    EXPECT_EQ(flagged.Pixel(2, 1), bmp.Pixel(2, 1));
}

TEST(RenderRstFile, GdalRgb24RasterPaintsEachCellInItsOwnColor)
{
    GdalRaster r("rgb24_4x3");
    const Bmp24 bmp = r.Render(0x123456, 0x654321);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(bmp.Pixel(k % 4, k / 4), MakeRgb(std::uint8_t(20 * k), std::uint8_t(250 - 20 * k), std::uint8_t(37 * k % 256)))
            << k;
}

TEST(RenderRstFile, AsciiRasterPaintsExactlyAsTheBinaryOneWithTheSameValues)
{
    GdalRaster ascii("ascii_7x5");
    GdalRaster binary("utm_7x5");
    EXPECT_EQ(ascii.Render().bytes, binary.Render().bytes);

    // A real ascii file with both decimal symbols, one value per line or several to a line.
    Raster real(3, 2, 10, {});
    real.state.rasterInfo.dataType = "real";
    real.state.rasterInfo.fileType = "ascii";
    real.dir.Write("dem.rst", "0,5 -1.25\t3\r\n1e1\n\n  7,75  2\n");
    const std::string text = TempDir::Read(real.Render());
    real.state.rasterInfo.fileType = "binary";
    const float cells[6] = {0.5f, -1.25f, 3, 10, 7.75f, 2};
    real.dir.Write("dem.rst", std::string(reinterpret_cast<const char*>(cells), sizeof cells));
    EXPECT_EQ(TempDir::Read(real.Render()), text);
}

TEST(RenderRstFile, AsciiFaultsNameTheDataFileAndLine)
{
    Raster r(2, 2, 10, {});
    r.state.rasterInfo.fileType = "ascii";
    r.dir.Write("dem.rst", "1 2\n3 x\n");
    EXPECT_EQ(r.Error(), r.dir.Path("dem.rst") + ":2: 'x' is not a valid floating point value");
    r.dir.Write("dem.rst", "1 2\n3\n");
    EXPECT_EQ(r.Error(), r.dir.Path("dem.rst") + ": Read beyond end of file");
    EXPECT_EQ(r.state.imageNo, 0);
}

TEST(RenderRstFile, ShortDataFileOfWiderCellsFailsAtTheFirstIncompleteCell)
{
    Raster r(2, 1, 10, {});
    r.state.rasterInfo.dataType = "real";
    const float first = 5;
    r.dir.Write("dem.rst", std::string(reinterpret_cast<const char*>(&first), 4) + std::string(3, '\0'));
    RecordingPreview preview({0, 0, 100, 100});
    EXPECT_EQ(r.Error(&preview), r.dir.Path("dem.rst") + ": Read beyond end of file");
    EXPECT_EQ(preview.pixels.size(), 1u); // the complete cell was painted
}

TEST(RenderRstFile, TypesThatCannotBePaintedAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* dataType;
        const char* fileType;
        const char* error;
    };
    const Case cases[] = {
        {"rgb8", "binary", "Tipo de datos no admitido: 'rgb8'"},
        {"double", "binary", "Tipo de datos no admitido: 'double'"},
        {"integer", "packed binary", "Tipo de archivo no admitido: 'packed binary'"},
    };
    for (const Case& c : cases) {
        Raster r(1, 1, 1, {1});
        r.state.rasterInfo.dataType = c.dataType;
        r.state.rasterInfo.fileType = c.fileType;
        r.state.rasterInfo.cellWidth = r.state.rasterInfo.cellHeight = 1;
        RecordingPreview preview({0, 0, 100, 100});
        EXPECT_EQ(r.Error(&preview), r.rdc + ": " + c.error) << c.dataType;
        EXPECT_TRUE(preview.pixels.empty());
        EXPECT_EQ(r.state.imageNo, 0);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(r.dir.Root()), {}), 2) << c.dataType;
    }
}

TEST(RenderRstFile, WorldFileGoesBesideImageOne)
{
    GdalRaster r("utm_7x5");
    r.Render();
    EXPECT_EQ(TempDir::Read(r.dir.Path("utm_7x5001.bpw")), "10\n0\n0\n-10\n500005\n4100045\n");
}

TEST(RenderRstFile, PreviewShowsTheColorsOfEveryDataType)
{
    struct Case {
        const char* name;
        std::uint32_t first, last; // colors of the top-left and the bottom-right cell
    };
    const Case cases[] = {
        {"byte_4x3", 0xFFFFFF, 0x000000},
        {"real_4x3", 0xFFFFFF, WhiteToBlack(10, 1000)},
        {"rgb24_4x3", MakeRgb(0, 250, 0), MakeRgb(220, 30, 151)},
    };
    for (const Case& c : cases) {
        GdalRaster r(c.name);
        RecordingPreview preview({10, 20, 100, 100});
        const Bmp24 bmp = ReadBmp24(RenderRstFile(r.state, r.rdc, clWhite, clBlack, &preview));
        EXPECT_EQ(preview.pixels.size(), 12u) << c.name;
        EXPECT_EQ((preview.pixels[{12, 22}]), c.first) << c.name;
        EXPECT_EQ((preview.pixels[{15, 24}]), c.last) << c.name;
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ((preview.pixels[{12 + k % 4, 22 + k / 4}]), bmp.Pixel(k % 4, k / 4)) << c.name << " " << k;
    }
}


// A large binary raster rendered without a preview is painted by two threads, each taking every
// other block of rows; with a preview (the window's), row by row. Both write the same image, and
// a failure is the first in the order of the rows, whichever thread meets it: a cell that cannot
// be painted (3e38 of a max. value of 10) in a block of the second thread comes before a data
// file cut short in a later block of the first, and the other way round. A write that fails is
// reported as row by row, after every value was painted.
TEST(RenderRstFile, TwoThreadsPaintAndFailAsRowByRow)
{
    // 4.3 MB of image: blocks of 79 rows, 17 of them.
    constexpr std::int32_t kColumns = 1100, kRows = 1300;
    struct Case {
        const char* name;
        std::int32_t badRow;   // row of a cell that cannot be painted, or -1
        std::int32_t cutAtRow; // the data file ends at this row, or -1
        const char* expected;  // the start of the error, or "" for none
    };
    // A float32 raster of those cells, its max. value 10.
    const auto realRaster = [](const TempDir& dir, const std::string& cells) {
        dir.Write("dem.rst", cells);
        WorkingState state;
        state.rdcName = dir.Write("dem.rdc", "");
        state.rasterInfo.columns = kColumns;
        state.rasterInfo.rows = kRows;
        state.rasterInfo.maxValue = 10;
        state.rasterInfo.dataType = "real";
        state.rasterInfo.fileType = "binary";
        return state;
    };
    const Case cases[] = {
        {"every cell painted", -1, -1, ""},
        {"a bad cell before a short file", 100, 1000, "Invalid floating point operation"},
        {"a short file before a bad cell", 1000, 100, "Read beyond end of file"},
        {"a bad cell in the last row", kRows - 1, -1, "Invalid floating point operation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string cells;
        for (std::int32_t y = 0; y < kRows; ++y)
            for (std::int32_t x = 0; x < kColumns; ++x) {
                float v = float((x * 7 + y * 13) % 1000) / 3.0f;
                if (y == c.badRow && x == 5)
                    v = 3e38f;
                char bytes[4];
                std::memcpy(bytes, &v, 4);
                cells.append(bytes, 4);
            }
        if (c.cutAtRow >= 0)
            cells.resize(std::size_t(c.cutAtRow) * kColumns * 4 + 10);
        WorkingState state = realRaster(dir, cells);
        const auto render = [&](bool rowByRow, const char* image) {
            RecordingPreview preview({0, 0, 8, 8});
            std::string error = test::LocatedErrorOf([&] { RenderRstFile(state, state.rdcName, clWhite, clBlack, rowByRow ? &preview : nullptr); });
            if (error == "(no error)") {
                error.clear();
                std::filesystem::rename(dir.Path("dem001.bmp"), dir.Path(image));
            }
            return error;
        };
        const std::string rowByRow = render(true, "rows.bmp");
        const std::string twoThreads = render(false, "blocks.bmp");
        EXPECT_EQ(twoThreads, rowByRow);
        EXPECT_NE(twoThreads.find(c.expected), std::string::npos) << twoThreads;
        if (!*c.expected) {
            EXPECT_TRUE(TempDir::Read(dir.Path("blocks.bmp")) == TempDir::Read(dir.Path("rows.bmp")))
                << "the images differ";
        }
    }

#ifndef _WIN32
    // The image file may not grow past 1 MB: the blocks beyond fail to be written.
    TempDir dir;
    std::string cells(std::size_t(kColumns) * kRows * 4, '\0');
    WorkingState state = realRaster(dir, cells);
    const auto limited = [&](bool rowByRow) {
        return test::InChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit {1000000, 1000000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            RecordingPreview preview({0, 0, 8, 8});
            return test::LocatedErrorOf([&] { RenderRstFile(state, state.rdcName, clWhite, clBlack, rowByRow ? &preview : nullptr); });
        });
    };
    const std::string rowByRow = limited(true);
    EXPECT_NE(rowByRow, "(no error)");
    EXPECT_EQ(limited(false), rowByRow);
#endif
}

} // namespace
} // namespace kartiva

