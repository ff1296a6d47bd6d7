/*
 * Tests the BMP reader, writer, streaming writer and sampled reader against files built byte by
 * byte. Build turns a BmpFile description into the bytes of a file. ReadBmp on those bytes is
 * compared with LoadBmpFile on the same bytes written to disk, with a save and reload, and with
 * header fields read back by offset. Damaged files must give the same message through every
 * reader. BmpStreamWriter must write the bytes SaveBmpFile does, and sampled reads must match
 * pixels picked from the fully loaded image by one integer rule.
 */
#include "platform/bmp.h"
#include "platform/errors.h"

#include "support/outcome.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace kartiva;

namespace {

// Colors as pixels read them (0x00BBGGRR) and as a color table stores them (0x00RRGGBB).
constexpr std::uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBlack = 0, kWhite = 0xFFFFFF;
// The same colours in color-table order: kTableRed and kRed are both red, with the red and blue
// bytes swapped between the two orders.
constexpr std::uint32_t kTableRed = 0xFF0000, kTableGreen = 0x00FF00, kTableBlue = 0x0000FF;

using Bytes = std::vector<std::uint8_t>;

// Little-endian: 0x1234 goes out as 0x34, then 0x12.
void Put16(Bytes& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
// The low 16 bits go first, so all four bytes come out least significant first, as every BMP field
// is stored.
void Put32(Bytes& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One BMP file as a test writes it down. The file header's size and offset fields hold nonsense
// on purpose: a reader must not use them.
struct BmpFile {
    // 40 gives the information header, 12 the core header with 16-bit sizes and 3-byte table
    // entries, and larger values an extended header that Build pads out.
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1; // negative: top row first
    std::uint16_t planes = 1;
    std::uint16_t bpp = 24;
    std::uint32_t compression = 0;
    // Written as given; Build writes every palette entry whatever this says, so a test can make
    // the two disagree.
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks = {};   // after a 40-byte header, inside a longer one
    std::vector<std::uint32_t> palette = {}; // 0x00RRGGBB; 3 bytes each with the 12-byte header
    std::vector<Bytes> rows = {};            // in file order, each padded here to 4 bytes
};

// Lays out the 14-byte file header, the information header, any masks, the color table and the
// rows, in that order with nothing between them, so the pixels start right after the table.
Bytes Build(const BmpFile& f)
{
    Bytes out = {'B', 'M'};
    Put32(out, 0xDEADBEEF); // file size: not used
    Put32(out, 0);
    Put32(out, 0xFFFFFFF0); // pixel offset: not used
    Put32(out, f.headerSize);
    // The core header stores width and height in 16 bits, so only their low 16 bits are written
    // here.
    if (f.headerSize == 12) {
        Put16(out, std::uint32_t(f.width));
        Put16(out, std::uint32_t(f.height));
        Put16(out, f.planes);
        Put16(out, f.bpp);
    } else {
        Put32(out, std::uint32_t(f.width));
        Put32(out, std::uint32_t(f.height));
        Put16(out, f.planes);
        Put16(out, f.bpp);
        Put32(out, f.compression);
        Put32(out, 0x12345); // image size: not used
        // Horizontal and vertical resolution, then colors used and colors important.
        Put32(out, 2835);
        Put32(out, 2835);
        Put32(out, f.colorsUsed);
        Put32(out, 0);
        // Masks take the first three 32-bit slots after the 40 bytes, with 0x5A5A5A5A for any not
        // given, and the rest is filled with 0xA5. For a 124-byte header that is 12 bytes of masks
        // and 72 of filler.
        if (f.headerSize > 40) {
            std::size_t extra = f.headerSize - 40;
            for (std::size_t i = 0; i < 3; ++i, extra -= 4)
                Put32(out, i < f.masks.size() ? f.masks[i] : 0x5A5A5A5A);
            out.insert(out.end(), extra, 0xA5);
        }
    }
    // Masks follow the header only when it is 40 bytes long; longer headers already hold them and
    // the core header has none.
    if (f.headerSize == 40)
        for (std::uint32_t m : f.masks)
            Put32(out, m);
    // Entries are 0x00RRGGBB and go out low byte first, so as blue, green, red: kTableRed 0xFF0000
    // becomes 00 00 FF. A zero byte follows, except in the core header.
    for (std::uint32_t c : f.palette) {
        out.push_back(std::uint8_t(c));
        out.push_back(std::uint8_t(c >> 8));
        out.push_back(std::uint8_t(c >> 16));
        if (f.headerSize != 12)
            out.push_back(0);
    }
    for (const Bytes& row : f.rows) {
        out.insert(out.end(), row.begin(), row.end());
        // Zero padding to a multiple of 4: a 9-byte row gets 3 bytes, and a 4-byte row none, since
        // (4 - 0) % 4 is 0.
        out.insert(out.end(), (4 - row.size() % 4) % 4, 0);
    }
    return out;
}

// Top row first, row by row: the order LayoutCase.pixels lists them in.
std::vector<std::uint32_t> Pixels(const Bitmap& b)
{
    std::vector<std::uint32_t> out;
    for (std::int32_t y = 0; y < b.Height(); ++y)
        for (std::int32_t x = 0; x < b.Width(); ++x)
            out.push_back(b.PixelRgb(x, y));
    return out;
}

using test::ErrorOf;

using test::TempDir;

// The rows that ReadBmpSampledRows hands over, gathered into a bitmap of device pixels; empty
// when it hands over none.
Bitmap SampledBitmap(const std::string& path, std::int32_t destWidth, std::int32_t destHeight, const BmpRect& source)
{
    // The bitmap is made only when the first row is handed over, so a read that hands over no rows
    // leaves it empty. Each row lands at its own y, whatever order the rows arrive in.
    Bitmap sampled;
    ReadBmpSampledRows(path, destWidth, destHeight, source, [&](std::int32_t y, const std::uint32_t* pixels) {
        if (sampled.Empty())
            sampled.AllocateUninitialised(destWidth, destHeight, PixelFormat::Device());
        std::memcpy(sampled.Row(y), pixels, std::size_t(destWidth) * 4);
    });
    return sampled;
}

Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the little-endian 32-bit field at byte offset at, as Put32 writes it.
std::uint32_t Field32(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
}

// A 16-entry grey ramp: entry i is i times 0x111111, so entry 1 is 0x111111 and entry 15 is white.
std::vector<std::uint32_t> Grey16()
{
    std::vector<std::uint32_t> p;
    for (std::uint32_t i = 0; i < 16; ++i)
        p.push_back(i * 0x111111);
    return p;
}

// 256 entries for the core header's 3-byte table, black except for entry 0, which is green, and
// entry 255, which is red.
std::vector<std::uint32_t> CoreTable()
{
    std::vector<std::uint32_t> p(256, 0);
    p[0] = kTableGreen;
    p[255] = kTableRed;
    return p;
}

// One file and what loading it must give: its size, its pixels top row first, and the format the
// loaded bitmap keeps.
struct LayoutCase {
    const char* name;
    BmpFile file;
    std::int32_t width, height;
    std::vector<std::uint32_t> pixels; // top row first
    std::uint16_t bpp;
    bool bitFields;
};

// Later tests pick layouts by index (0, 2, 3, 4, 6, 8, 12), so new cases go at the end. Rows are
// in file order, so with a positive height the first row is the bottom. In the 1-bit case, 0xA0
// holds bits 1, 0, 1 (red, blue, red) at the bottom, and 0x60 holds 0, 1, 1 on top. The 5-5-5
// value 0x4210 has 16 in each channel, which reads back as 0x84.
const LayoutCase kLayouts[] = {
    {"1 bit, 2-entry table", {.width = 3, .height = 2, .bpp = 1, .colorsUsed = 2, .palette = {kTableBlue, kTableRed}, .rows = {{0xA0}, {0x60}}},
     3, 2, {kBlue, kRed, kRed, kRed, kBlue, kRed}, 1, false},
    {"4 bits, full table", {.width = 3, .height = 1, .bpp = 4, .palette = Grey16(), .rows = {{0x1A, 0xF0}}},
     3, 1, {0x111111, 0xAAAAAA, 0xFFFFFF}, 4, false},
    {"8 bits, short table", {.width = 2, .height = 2, .bpp = 8, .colorsUsed = 3, .palette = {kTableRed, kTableGreen, kTableBlue}, .rows = {{2, 0}, {1, 2}}},
     2, 2, {kGreen, kBlue, kBlue, kRed}, 8, false},
    {"16 bits, 5-5-5", {.width = 3, .height = 1, .bpp = 16, .rows = {{0x00, 0x7C, 0x1F, 0x00, 0x10, 0x42}}},
     3, 1, {kRed, kBlue, 0x848484}, 16, false},
    {"16 bits, 5-6-5 masks after the header", {.width = 3, .height = 1, .bpp = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}, .rows = {{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}}},
     3, 1, {kRed, kGreen, kBlue}, 16, true},
    {"16 bits, zero masks read black", {.width = 1, .height = 1, .bpp = 16, .compression = 3, .masks = {0, 0, 0}, .rows = {{0xFF, 0xFF}}},
     1, 1, {kBlack}, 16, true},
    {"24 bits, padded rows", {.width = 3, .height = 2, .bpp = 24, .rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0}}},
     3, 2, {kRed, kGreen, kBlue, 0x010203, 0x040506, 0x070809}, 24, false},
    {"24 bits, table of 2 skipped", {.width = 1, .height = 1, .bpp = 24, .colorsUsed = 2, .palette = {1, 2}, .rows = {{0x30, 0x20, 0x10}}},
     1, 1, {0x302010}, 24, false},
    {"32 bits", {.width = 2, .height = 1, .bpp = 32, .rows = {{0x10, 0x20, 0x30, 0, 0xFF, 0xFF, 0xFF, 0}}},
     2, 1, {0x102030, kWhite}, 32, false},
    {"32 bits, V5 header with masks, top-down", {.headerSize = 124, .width = 1, .height = -2, .bpp = 32, .compression = 3, .masks = {0x0000FF00, 0x00FF0000, 0xFF000000}, .rows = {{0, 0x11, 0x22, 0x33}, {0, 0xAA, 0xBB, 0xCC}}},
     1, 2, {0x332211, 0xCCBBAA}, 32, true},
    {"24 bits, V4 header, top-down", {.headerSize = 108, .width = 1, .height = -2, .bpp = 24, .rows = {{0, 0, 0xFF}, {0xFF, 0, 0}}},
     1, 2, {kRed, kBlue}, 24, false},
    {"24 bits, 64-byte header", {.headerSize = 64, .width = 1, .height = 1, .bpp = 24, .rows = {{0, 0xFF, 0}}},
     1, 1, {kGreen}, 24, false},
    {"8 bits, core header with 3-byte table", {.headerSize = 12, .width = 2, .height = 1, .bpp = 8, .palette = CoreTable(), .rows = {{255, 0}}},
     2, 1, {kRed, kGreen}, 8, false},
    {"24 bits, core header", {.headerSize = 12, .width = 1, .height = 2, .bpp = 24, .rows = {{0, 0xFF, 0}, {0, 0, 0xFF}}},
     1, 2, {kRed, kGreen}, 24, false},
};

TEST(Bmp, EveryLayoutLoadsAndSurvivesASaveAndReload)
{
    TempDir dir;
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Build(c.file);
        // Read from memory first; the disk load, the save and the reload must each agree with
        // this.
        const Bitmap loaded = ReadBmp(bytes);
        ASSERT_EQ(loaded.Width(), c.width);
        ASSERT_EQ(loaded.Height(), c.height);
        EXPECT_EQ(Pixels(loaded), c.pixels);
        EXPECT_EQ(loaded.Format().bitsPerPixel, c.bpp);
        EXPECT_EQ(loaded.Format().bitFields, c.bitFields);

        // The same file read from disk, then saved and read back: same format, same pixels.
        const std::string path = dir.Path("layout.bmp");
        WriteFileBytes(path, bytes);
        const Bitmap fromFile = LoadBmpFile(path);
        EXPECT_EQ(Pixels(fromFile), c.pixels);
        EXPECT_EQ(fromFile.Format(), loaded.Format());

        SaveBmpFile(fromFile, dir.Path("again.bmp"));
        const Bitmap again = LoadBmpFile(dir.Path("again.bmp"));
        EXPECT_EQ(again.Width(), c.width);
        EXPECT_EQ(again.Height(), c.height);
        EXPECT_EQ(Pixels(again), c.pixels);
        EXPECT_EQ(again.Format(), loaded.Format());
    }
}

TEST(Bmp, NewBitmapSavesAs32BitFileWithPixelsAtOffset54)
{
    Bitmap bitmap;
    bitmap.SetHeight(2);
    bitmap.SetWidth(2);
    bitmap.SetRawPixel(0, 0, bitmap.Encode(kRed));
    TempDir dir;
    SaveBmpFile(bitmap, dir.Path("new.bmp"));

    // A 2 x 2 image at 32 bits: 54 header bytes plus 2 rows of 8 bytes make 70, and the image size
    // field is 16.
    Bytes expected = {'B', 'M'};
    Put32(expected, 70); // file size
    Put32(expected, 0);  // reserved
    Put32(expected, 54); // pixel offset
    for (std::uint32_t field : {40u, 2u, 2u})
        Put32(expected, field);
    Put16(expected, 1);  // planes
    Put16(expected, 32); // bits per pixel
    for (std::uint32_t field : {0u, 16u, 0u, 0u, 0u, 0u}) // compression, image size, ppm x2, colors x2
        Put32(expected, field);
    // Bottom row first: two white pixels, then the top row with red on the left.
    for (std::uint32_t pixel : {0x00FFFFFFu, 0x00FFFFFFu, 0x00FF0000u, 0x00FFFFFFu})
        Put32(expected, pixel);
    EXPECT_EQ(ReadFileBytes(dir.Path("new.bmp")), expected);
}

TEST(Bmp, SavedFormatsWriteTheirOwnHeaders)
{
    struct Case {
        const char* name;
        BmpFile file;
        std::uint32_t offset, compression, imageSize;
        std::uint16_t bpp;
    };
    // Image sizes count padded rows. Two 2-pixel 8-bit rows are 4 bytes each, and one 3-pixel
    // 16-bit row is 6 bytes padded to 8. Two 3-pixel 24-bit rows are 9 bytes each, padded to 12.
    const Case cases[] = {
        // An indexed image writes its whole table of 2^bpp entries and says "0 colors used".
        {"8 bits with a short table", kLayouts[2].file, 14 + 40 + 256 * 4, 0, 8, 8},
        {"1 bit", kLayouts[0].file, 14 + 40 + 2 * 4, 0, 8, 1},
        {"16-bit masks follow the header", kLayouts[4].file, 14 + 40 + 12, 3, 8, 16},
        {"16-bit 5-5-5 has no masks", kLayouts[3].file, 14 + 40, 0, 8, 16},
        {"core header becomes 40 bytes", kLayouts[12].file, 14 + 40 + 256 * 4, 0, 4, 8},
        {"24 bits stays 24 bits", kLayouts[6].file, 14 + 40, 0, 24, 24},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveBmpFile(ReadBmp(Build(c.file)), dir.Path("out.bmp"));
        const Bytes out = ReadFileBytes(dir.Path("out.bmp"));
        ASSERT_EQ(out.size(), c.offset + c.imageSize);
        // The file size field must match the bytes actually written, unlike the nonsense Build
        // puts there.
        EXPECT_EQ(Field32(out, 2), out.size());
        EXPECT_EQ(Field32(out, 10), c.offset);
        EXPECT_EQ(Field32(out, 14), 40u);
        // Bits per pixel is the 16-bit field at offset 28: 14 bytes of file header plus 14 into
        // the information header.
        EXPECT_EQ(out[28] | out[29] << 8, c.bpp);
        EXPECT_EQ(Field32(out, 30), c.compression);
        EXPECT_EQ(Field32(out, 34), c.imageSize);
        EXPECT_EQ(Field32(out, 46), 0u); // colors used
    }
}

TEST(Bmp, EmptyBitmapIsAZeroByteFileAndBack)
{
    TempDir dir;
    const std::string path = dir.Path("empty.bmp");
    WriteFileBytes(path, {1, 2, 3});
    // Saving an empty bitmap cuts the existing 3-byte file to nothing, and an empty file loads as
    // an empty bitmap.
    SaveBmpFile(Bitmap(), path);
    EXPECT_TRUE(ReadFileBytes(path).empty());
    const Bitmap loaded = LoadBmpFile(path);
    EXPECT_TRUE(loaded.Empty());
    EXPECT_TRUE(ReadBmp({}).Empty());
}

BmpFile Valid24()
{
    // Build pads each 6-byte row to 8.
    return {.width = 2, .height = 2, .bpp = 24, .rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}};
}

// Overwrites the 4 bytes at offset at with value, least significant first.
Bytes Patched32(Bytes bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = std::uint8_t(value >> (8 * i));
    return bytes;
}

Bytes Cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

TEST(Bmp, DamagedFilesGiveTheirMessages)
{
    // kInvalid is for header values the reader refuses, kShort for bytes that run out, and kTooBig
    // for sizes the size check refuses.
    constexpr const char* kInvalid = "Bitmap image is not valid";
    constexpr const char* kShort = "Stream read error";
    constexpr const char* kTooBig = "Out of system resources";
    // Builds Valid24 with one change applied, so each case differs from a readable file in a
    // single field.
    auto with = [](auto change) {
        BmpFile f = Valid24();
        change(f);
        return Build(f);
    };
    Bytes notBm = Build(Valid24());
    notBm[1] = 'A';
    const Bytes full = Build(Valid24());
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // In "masks cut", 14 + 40 + 8 bytes end inside the third mask. "Color table past the end"
    // claims 200 entries but writes none. "Header size past the end" patches offset 14, the header
    // size field. The most negative height has no positive counterpart in 32 bits.
    const Case cases[] = {
        {"not BM", notBm, kInvalid},
        {"2 planes", with([](BmpFile& f) { f.planes = 2; }), kInvalid},
        {"0 planes in a core header", with([](BmpFile& f) { f.headerSize = 12; f.planes = 0; }), kInvalid},
        {"2 bits per pixel", with([](BmpFile& f) { f.bpp = 2; }), kInvalid},
        {"0 bits per pixel", with([](BmpFile& f) { f.bpp = 0; }), kInvalid},
        {"run-length 8", with([](BmpFile& f) { f.bpp = 8; f.compression = 1; }), kInvalid},
        {"run-length 4", with([](BmpFile& f) { f.bpp = 4; f.compression = 2; }), kInvalid},
        {"bit fields at 24 bits", with([](BmpFile& f) { f.compression = 3; f.masks = {1, 2, 4}; }), kInvalid},
        {"compression 4", with([](BmpFile& f) { f.compression = 4; }), kInvalid},
        {"width 0", with([](BmpFile& f) { f.width = 0; }), kInvalid},
        {"negative width", with([](BmpFile& f) { f.width = -2; }), kInvalid},
        {"height 0", with([](BmpFile& f) { f.height = 0; }), kInvalid},
        {"header size 20", with([](BmpFile& f) { f.headerSize = 20; }), kInvalid},
        {"257 colors used", with([](BmpFile& f) { f.bpp = 8; f.colorsUsed = 257; }), kInvalid},
        {"one byte", {'B'}, kShort},
        {"file header only", Cut(full, 14), kShort},
        {"information header cut", Cut(full, 30), kShort},
        {"masks cut", Cut(with([](BmpFile& f) { f.bpp = 32; f.compression = 3; f.masks = {1, 2, 4}; }), 14 + 40 + 8), kShort},
        {"color table past the end", with([](BmpFile& f) { f.bpp = 8; f.colorsUsed = 200; f.rows = {}; }), kShort},
        {"last row one byte short", Cut(full, full.size() - 1), kShort},
        {"header size past the end", Patched32(full, 14, 0xFFFFFFF0), kShort},
        // 30000 x 30000 at 32 bits is within the size limit: the file is simply too short.
        {"huge image in a tiny file", with([](BmpFile& f) { f.width = 30000; f.height = 30000; f.bpp = 32; }), kShort},
        {"huge top-down image", with([](BmpFile& f) { f.width = 30000; f.height = -30000; f.bpp = 32; }), kShort},
        {"dimensions past the limit", with([](BmpFile& f) { f.width = INT_MAX; f.height = INT_MAX; f.bpp = 32; }), kTooBig},
        {"most negative height", with([](BmpFile& f) { f.height = INT_MIN; }), kTooBig},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each damaged file goes through all four readers, from memory and from disk, and every
        // one must give the same message.
        EXPECT_EQ(ErrorOf([&] { ReadBmp(c.bytes); }), c.message);
        WriteFileBytes(dir.Path("bad.bmp"), c.bytes);
        EXPECT_EQ(ErrorOf([&] { LoadBmpFile(dir.Path("bad.bmp")); }), c.message);
        // A view that reads only a part fails just as loading does.
        EXPECT_EQ(ErrorOf([&] { ReadBmpSize(dir.Path("bad.bmp")); }), c.message);
        EXPECT_EQ(ErrorOf([&] { SampledBitmap(dir.Path("bad.bmp"), 1, 1, {0, 0, 1, 1}); }), c.message);
    }
}

TEST(Bmp, FilesThatCannotBeOpenedOrCreated)
{
    TempDir dir;
    const std::string missing = dir.Path("missing.bmp");
    // The message carries the path as it was given.
    EXPECT_EQ(ErrorOf([&] { LoadBmpFile(missing); }), "Cannot open file " + missing);
    EXPECT_EQ(ErrorOf([&] { LoadBmpFile(dir.Path("")); }), "Cannot open file " + dir.Path(""));
    EXPECT_EQ(ErrorOf([&] { ReadBmpSize(missing); }), "Cannot open file " + missing);
    EXPECT_EQ(ErrorOf([&] { SampledBitmap(missing, 1, 1, {0, 0, 1, 1}); }), "Cannot open file " + missing);
    const std::string inMissingFolder = dir.Path("no/such.bmp");
    // Even an empty bitmap needs its file created, so a folder that does not exist fails.
    EXPECT_EQ(ErrorOf([&] { SaveBmpFile(Bitmap(), inMissingFolder); }), "Cannot create file " + inMissingFolder);
}

TEST(Bmp, FailedWritesAreStreamWriteErrors)
{
    Bitmap bitmap;
    bitmap.SetHeight(1);
    bitmap.SetWidth(1);
    // Writes to /dev/full fail for lack of space, and writes to a descriptor opened read-only fail
    // too; both come out as the same message.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(ErrorOf([&] { WriteBmp(bitmap, full); }), "Stream write error");
    ::close(full);
    const int readOnly = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(readOnly, 0);
    EXPECT_EQ(ErrorOf([&] { WriteBmp(bitmap, readOnly); }), "Stream write error");
    ::close(readOnly);
}

// Blocks of a streamed image are written while the next is filled; a block that fails is still
// reported, by the row that hands over the next block or by Finish, never lost.
TEST(Bmp, FailedBlockOfAStreamedImageIsAStreamWriteError)
{
    TempDir dir;
    const std::string path = dir.Path("cut.bmp");
    for (const std::int32_t height : {150, 400}) {
        SCOPED_TRACE(height);
        // The file-size limit and the ignored signal hold for the whole process, so they are set
        // inside the function given to InChild, whose result string comes back here.
        const std::string got = test::InChild([&] {
            // The header and the first block (256 KiB) fit under the limit, the second does not.
            std::signal(SIGXFSZ, SIG_IGN);
            // Ignoring SIGXFSZ makes a write past this limit fail with an error instead of ending
            // the process.
            const rlimit limit {300000, 300000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            PixelFormat format;
            format.bitsPerPixel = 32;
            std::string error = ErrorOf([&] {
                // 1000 pixels at 32 bits make 4000-byte rows. 150 rows are 600000 bytes and 400
                // rows are 1600000, both past the 300000-byte limit.
                BmpStreamWriter writer(fd, 1000, height, format);
                for (std::int32_t y = 0; y < height; ++y) {
                    std::memset(writer.NextRow(), 0x5A, writer.Stride());
                    writer.CommitRow();
                }
                writer.Finish();
            });
            ::close(fd);
            return error;
        });
        EXPECT_EQ(got, "Stream write error");
    }
}

// A bitmap of the given size in the format of layout `layout`, every pixel a different value.
Bitmap Patterned(std::size_t layout, std::int32_t width, std::int32_t height)
{
    Bitmap bitmap = ReadBmp(Build(kLayouts[layout].file));
    bitmap.SetHeight(height);
    bitmap.SetWidth(width);
    // 2 to the bits per pixel, capped at 2^32, which still fits in 64 bits: 2 values at 1 bit, 256
    // at 8.
    const std::uint64_t values = std::uint64_t(1) << std::min<unsigned>(bitmap.Format().bitsPerPixel, 32);
    // Two large multipliers make neighbouring pixels differ: at 8 bits, pixel (1, 0) gets 104729 %
    // 256 = 25.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            bitmap.SetRawPixel(x, y, std::uint32_t((std::uint64_t(y) * 7919 + std::uint64_t(x) * 104729) % values));
    return bitmap;
}

// The streaming writer, fed a row at a time from the top or in bands out of order, writes the
// same file as WriteBmp, in every kind of format: with a color table, without, and with rows
// that need padding. The 32-bit image spans more of the writer's blocks than it keeps in flight,
// so that the memory of each block is filled again after its write.
TEST(Bmp, StreamedRowsAndBandsWriteTheSameFileAsWriteBmp)
{
    struct Case {
        const char* name;
        std::size_t layout;
        std::int32_t width, height;
    };
    // Layout 0 is 1 bit, 2 is 8 bits with a table, 6 is 24 bits, and 8 is 32 bits. 333 pixels at
    // 24 bits are 999 bytes, padded to 1000.
    const Case cases[] = {
        {"1 bit", 0, 37, 9}, {"8 bits", 2, 5, 3}, {"24 bits", 6, 333, 200}, {"32 bits", 8, 1000, 700},
        // Rows in 4 blocks: fewer than the writer keeps in flight.
        {"24 bits, 4 blocks", 6, 700, 400},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap bitmap = Patterned(c.layout, c.width, c.height);
        SaveBmpFile(bitmap, dir.Path("whole.bmp"));
        const Bytes whole = ReadFileBytes(dir.Path("whole.bmp"));
        const Bitmap reread = ReadBmp(whole);
        EXPECT_EQ(reread.Format(), bitmap.Format());
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(reread.RawPixel(x, y), bitmap.RawPixel(x, y)) << x << "," << y;

        const std::string rowsPath = dir.Path("rows.bmp");
        {
            const int fd = ::open(rowsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            BmpStreamWriter writer(fd, c.width, c.height, bitmap.Format());
            // The writer must use the bitmap's padded row length, since whole rows are copied
            // across.
            ASSERT_EQ(writer.Stride(), bitmap.Stride());
            for (std::int32_t y = 0; y < c.height; ++y) {
                std::uint8_t* row = writer.NextRow();
                // NextRow hands out a place to fill for a row that fits in a block; the next test
                // shows it giving null for a wider row.
                ASSERT_NE(row, nullptr);
                std::memcpy(row, bitmap.Row(y), bitmap.Stride());
                writer.CommitRow();
            }
            writer.Finish();
            ::close(fd);
        }
        EXPECT_EQ(ReadFileBytes(rowsPath), whole);

        const std::string bandsPath = dir.Path("bands.bmp");
        {
            const int fd = ::open(bandsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            BmpStreamWriter writer(fd, c.width, c.height, bitmap.Format());
            // Bands of 4 rows from the bottom of the image up; the first band may be shorter.
            for (std::int32_t end = c.height; end > 0; end -= 4) {
                const std::int32_t top = std::max(end - 4, 0);
                // Rows are kept bottom row first, so Row(end - 1) is the lowest address of the
                // band, and its rows follow up to Row(top). For a height of 9 the bands are rows 5
                // to 8, then 1 to 4, then 0 alone.
                writer.WriteBand(top, end - top, bitmap.Row(end - 1));
            }
            ::close(fd);
        }
        EXPECT_EQ(ReadFileBytes(bandsPath), whole);
    }
}

// A row too wide for a block is written in pieces, each at its place in the row.
TEST(Bmp, RowsWiderThanABlockAreWrittenInPieces)
{
    // 70000 pixels at 32 bits make a 280000-byte row, too wide for a block, so NextRow gives null.
    const Bitmap bitmap = Patterned(8, 70000, 2);
    TempDir dir;
    SaveBmpFile(bitmap, dir.Path("whole.bmp"));
    const std::string path = dir.Path("pieces.bmp");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    BmpStreamWriter writer(fd, bitmap.Width(), bitmap.Height(), bitmap.Format());
    EXPECT_EQ(writer.NextRow(), nullptr);
    // Pieces of 50000 bytes start at offsets 0 to 250000, six per row, and the last one is 30000
    // bytes long.
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::size_t first = 0; first < bitmap.Stride(); first += 50000)
            writer.WriteRowPart(y, first, bitmap.Row(y) + first, std::min<std::size_t>(50000, bitmap.Stride() - first));
    ::close(fd);
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(dir.Path("whole.bmp")));
}

// A file larger than the reader's header buffer, bottom-up and top-down, read from disk the
// same as from memory.
TEST(Bmp, LargeFileReadsTheSameFromDiskAsFromMemory)
{
    TempDir dir;
    for (std::int32_t sign : {1, -1}) {
        // 301 pixels at 3 bytes are 903 bytes per row, padded to 904, so 97 rows make about 88 KB.
        BmpFile f{.width = 301, .height = 97 * sign, .bpp = 24};
        for (int y = 0; y < 97; ++y) {
            Bytes row;
            for (int x = 0; x < 301 * 3; ++x)
                row.push_back(std::uint8_t(x * 7 + y * 13));
            f.rows.push_back(row);
        }
        const Bytes bytes = Build(f);
        WriteFileBytes(dir.Path("large.bmp"), bytes);
        const Bitmap fromMemory = ReadBmp(bytes);
        const Bitmap fromFile = LoadBmpFile(dir.Path("large.bmp"));
        EXPECT_EQ(Pixels(fromFile), Pixels(fromMemory));
        // Top-down: the first row of the file is the top of the image.
        const std::uint32_t firstInFile = MakeRgb(f.rows[0][2], f.rows[0][1], f.rows[0][0]);
        // With a positive height the first file row is the bottom, y = 96; top-down it is y = 0.
        EXPECT_EQ(fromFile.PixelRgb(0, sign > 0 ? 96 : 0), firstInFile);
    }
}

} // namespace

namespace {

// What a sampled read must give: the loaded image's pixels picked by the same rule.
std::vector<std::uint32_t> PickedPixels(const Bitmap& full, std::int32_t destWidth, std::int32_t destHeight, const BmpRect& r)
{
    // Destination pixel x takes source column left + x * width / destWidth, rounded down, with the
    // product in 64 bits. For width 37 into 12, x = 11 picks column 33. At twice the size each
    // column repeats.
    std::vector<std::uint32_t> out;
    for (std::int32_t y = 0; y < destHeight; ++y)
        for (std::int32_t x = 0; x < destWidth; ++x)
            out.push_back(full.PixelRgb(r.left + std::int32_t(std::int64_t(x) * r.width / destWidth),
                                        r.top + std::int32_t(std::int64_t(y) * r.height / destHeight)));
    return out;
}

// A 37 x 9 image at the given depth with every byte of its rows different, so that a column or
// row picked wrongly shows; a full table at 8 bits or fewer.
BmpFile Patterned(std::uint16_t bpp, bool topDown)
{
    // A negative height makes the file top-down. At 8 bits or fewer, a full table of 2^bpp entries
    // follows, each one the index times a constant, cut to 24 bits.
    BmpFile f{.width = 37, .height = topDown ? -9 : 9, .bpp = bpp};
    if (bpp <= 8)
        for (std::uint32_t i = 0; i < (1u << bpp); ++i)
            f.palette.push_back((i * 0x9E3779B1u) & 0xFFFFFF);
    // Bytes of pixel data per row before padding: 5 at 1 bit, 19 at 4, 111 at 24.
    const std::size_t rowBytes = (37u * bpp + 7) / 8;
    for (std::size_t y = 0; y < 9; ++y) {
        Bytes row;
        // The byte value changes with both row and position, wrapping at 256.
        for (std::size_t i = 0; i < rowBytes; ++i)
            row.push_back(std::uint8_t(y * 31 + i * 7 + 3));
        f.rows.push_back(row);
    }
    return f;
}

} // namespace

TEST(Bmp, SampledPartsPickTheLoadedImagesPixels)
{
    TempDir dir;
    const std::string path = dir.Path("sampled.bmp");
    std::vector<std::pair<std::string, Bytes>> files;
    for (const LayoutCase& c : kLayouts)
        files.emplace_back(c.name, Build(c.file));
    // Each depth bottom-up and top-down, 12 files in all, added to the layout files.
    for (std::uint16_t bpp : {1, 4, 8, 16, 24, 32})
        for (bool topDown : {false, true})
            files.emplace_back(std::to_string(bpp) + (topDown ? " bits, top-down, 37 x 9" : " bits, 37 x 9"),
                               Build(Patterned(bpp, topDown)));

    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteFileBytes(path, bytes);
        const Bitmap full = LoadBmpFile(path);
        // ReadBmpSize must report the same size as a full load.
        const BmpSize size = ReadBmpSize(path);
        ASSERT_EQ(size.width, full.Width());
        ASSERT_EQ(size.height, full.Height());
        const std::int32_t w = full.Width();
        const std::int32_t h = full.Height();
        struct Part {
            std::int32_t destWidth, destHeight;
            BmpRect source;
        };
        // For a 37 x 9 image the last part reads 31 x 7 pixels from (5, 1). For a 1 x 1 image, the
        // max and min calls keep the shrunk and offset parts at one pixel inside the image.
        const Part parts[] = {
            {w, h, {0, 0, w, h}},                                  // all of it, at its own size
            {std::max(1, w / 3), std::max(1, h / 2), {0, 0, w, h}}, // shrunk: rows and columns dropped
            {2 * w, 3 * h, {0, 0, w, h}},                          // enlarged: repeated
            {1, 1, {w - 1, h - 1, 1, 1}},                          // the last pixel
            {std::max(1, w - 6), std::max(1, h - 2), {std::min(w - 1, 5), std::min(h - 1, 1), std::max(1, w - 6), std::max(1, h - 2)}},
        };
        for (const Part& part : parts) {
            SCOPED_TRACE(testing::Message() << part.destWidth << " x " << part.destHeight << " of " << part.source.left << ","
                                            << part.source.top << " " << part.source.width << " x " << part.source.height);
            const Bitmap sampled = SampledBitmap(path, part.destWidth, part.destHeight, part.source);
            ASSERT_EQ(sampled.Width(), part.destWidth);
            ASSERT_EQ(sampled.Height(), part.destHeight);
            EXPECT_EQ(Pixels(sampled), PickedPixels(full, part.destWidth, part.destHeight, part.source));
        }
    }
}

TEST(Bmp, SampledReadOfNothing)
{
    TempDir dir;
    WriteFileBytes(dir.Path("empty.bmp"), {});
    // An empty file has width 0 and hands over no rows.
    EXPECT_EQ(ReadBmpSize(dir.Path("empty.bmp")).width, 0);
    EXPECT_TRUE(SampledBitmap(dir.Path("empty.bmp"), 5, 5, {0, 0, 1, 1}).Empty());
    WriteFileBytes(dir.Path("one.bmp"), Build(Valid24()));
    // A destination width of 0 hands over no rows.
    EXPECT_TRUE(SampledBitmap(dir.Path("one.bmp"), 0, 5, {0, 0, 1, 1}).Empty());
    // Columns 1 to 2 of a 2-pixel-wide image run past its right edge.
    EXPECT_EQ(ErrorOf([&] { SampledBitmap(dir.Path("one.bmp"), 1, 1, {1, 0, 2, 2}); }), "Bitmap image is not valid");  // 2 x 2 image
}
