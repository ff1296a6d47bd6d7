// Inputs built to hurt: a points file of a million garbage lines, and rasters and images whose
// headers claim sizes far beyond what the files hold. Each must fail at once with its message,
// without reading on, allocating the claimed size or leaving a file behind.

#include "overlay/overlay.h"
#include "raster/rdc_reader.h"
#include "raster/renderer.h"

#include "platform/bitmap.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define KARTIVA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KARTIVA_ASAN 1
#endif
#endif

namespace kartiva {
namespace {

namespace fs = std::filesystem;

using test::ErrorOf;
using test::InChild;
using test::TempDir;

// Runs `action` in a child process that may neither grow by more than 256 MiB (except under
// AddressSanitizer, whose shadow memory needs the address space) nor write a file beyond 4 KiB,
// and returns its message.
std::string ErrorUnderTightLimits(const std::function<void()>& action)
{
    return InChild([&] {
#ifndef KARTIVA_ASAN
        long pages = 0;
        if (std::ifstream("/proc/self/statm") >> pages) {
            const rlim_t bytes = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
            const rlimit memory {bytes, bytes};
            ::setrlimit(RLIMIT_AS, &memory);
        }
#endif
        const rlimit fileSize {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        return ErrorOf(action);
    });
}

// A documentation file of `columns` x `rows` cells, extents 0..100, values up to 100.
std::string Documentation(const std::string& columns, const std::string& rows)
{
    return "file format : IDRISI Raster A.1\nfile title  : \ndata type   : integer\nfile type   : binary\n"
           "columns     : " + columns + "\nrows        : " + rows + "\nref. system : plane\nref. units  : m\n"
           "unit dist.  : 1\nmin. X      : 0\nmax. X      : 100\nmin. Y      : 0\nmax. Y      : 100\n"
           "pos'n error : unknown\nresolution  : 1\nmin. value  : 0\nmax. value  : 100\n";
}

std::size_t FileCount(const fs::path& folder)
{
    return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(HostileInput, HugeRasterIsRefusedWithoutMemoryOrDisk)
{
    struct Case {
        const char* columns;
        const char* rows;
        const char* error;
    };
    const Case cases[] = {
        {"65535", "65535", "Out of system resources"}, // 17 GB of pixels: beyond what a BMP can hold
        {"65535", "-65535", "Out of system resources"},
        // 4 GB of pixels fit a BMP, but the empty data file ends before the first value.
        {"32767", "32767", "Read beyond end of file"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string rdc = dir.Write("huge.rdc", Documentation(c.columns, c.rows));
        dir.Write("huge.rst", "");
        WorkingState state;
        ReadRdcFile(state, rdc);
        state.imageNo = 9;
        EXPECT_EQ(ErrorUnderTightLimits([&] { RenderRstFile(state, rdc, clWhite, clBlack); }), c.error)
            << c.columns << " x " << c.rows;
        EXPECT_EQ(FileCount(dir.Root()), 2u) << "no image and no temporary file";
    }
}

// The 54 header bytes of a BMP that claims width x height pixels at `bpp` bits and holds no
// pixel data.
std::string BmpHeaderOnly(std::int32_t width, std::int32_t height, std::uint16_t bpp)
{
    std::string b(54, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
    const auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54);                     // file size
    put32(10, 54);                    // pixel data offset
    put32(14, 40);                    // information header size
    put32(18, std::uint32_t(width));  // width
    put32(22, std::uint32_t(height)); // height
    put16(26, 1);                     // planes
    put16(28, bpp);                   // bits per pixel
    return b;
}

TEST(HostileInput, ImageClaimingHugeSizeFailsTheOverlayBeforeAnyAllocation)
{
    struct Case {
        std::int32_t width, height;
        std::uint16_t bpp;
        const char* error;
    };
    const Case cases[] = {
        {65535, 65535, 32, "Out of system resources"},
        {32767, 32767, 32, "Stream read error"},
        {65535, -65535, 1, "Stream read error"}, // top-down, 512 MB of rows that are not there
        {0x7FFFFFFF, 0x7FFFFFFF, 24, "Out of system resources"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WorkingState state;
        state.rdcName = dir.Path("dem.rdc");
        state.imageNo = 1;
        dir.Write("dem001.bmp", BmpHeaderOnly(c.width, c.height, c.bpp));
        const std::string points = dir.Write("points.txt", "X\tY\t\n1\t1\t\n");
        EXPECT_EQ(ErrorUnderTightLimits([&] { OverlayPoints(state, points, "Puntos", 1, clRed); }), c.error)
            << c.width << " x " << c.height << " at " << c.bpp;
        EXPECT_EQ(FileCount(dir.Root()), 2u);
    }
}

// Appends a line of garbage that can never begin with a number: a letter, then letters,
// punctuation, blanks, tabs, CRs and bytes above 127, never an LF or a Ctrl-Z.
void AppendGarbageLine(std::string& text, std::uint64_t& seed)
{
    static constexpr std::string_view kAlphabet = "abcdfghxyzQWRT!#$%&()*/;<=>?@[]^_`{|}~ \t\t\r\x80\xA0\xC3\xFF";
    const auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(seed >> 33);
    };
    text += char('a' + next() % 26);
    const std::uint32_t length = next() % 40;
    for (std::uint32_t i = 0; i < length; ++i)
        text += kAlphabet[next() % kAlphabet.size()];
    text += '\n';
}

// The first field of the line that starts at `from`, as the number conversion sees it: CRs
// dropped, cut at the first tab; a line without a tab has an empty first field.
std::string FirstField(const std::string& text, std::size_t from)
{
    std::string field;
    for (std::size_t i = from; i < text.size() && text[i] != '\n'; ++i) {
        if (text[i] == '\t')
            return field;
        if (text[i] != '\r')
            field += text[i];
    }
    return "";
}

TEST(HostileInput, MillionGarbageLinesFailAtTheFirstBadField)
{
    constexpr std::size_t kLines = 1'000'000;
    std::string garbage;
    garbage.reserve(kLines * 24);
    std::uint64_t seed = 42;
    for (std::size_t i = 0; i < kLines; ++i)
        AppendGarbageLine(garbage, seed);
    const std::string firstGarbageLine = garbage.substr(0, garbage.find('\n') + 1);
    std::string goodPoints;
    for (std::size_t i = 1; i < kLines; ++i)
        goodPoints += "3\t4\t\n";

    struct Case {
        const char* what;
        std::string dataLines;
        std::string field;
    };
    const Case cases[] = {
        {"a million garbage lines", garbage, FirstField(garbage, 0)},
        {"garbage after 999,999 good points", goodPoints + firstGarbageLine, FirstField(garbage, 0)},
        {"good first field, garbage second", "5\t?\xFF x\t\n" + garbage, "?\xFF x"},
        {"no tab at all", "12345\n" + garbage, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WorkingState state;
        state.rdcName = dir.Path("dem.rdc");
        state.imageNo = 1;
        state.rasterInfo.cellWidth = 1;
        state.rasterInfo.cellHeight = 1;
        Bitmap image;
        image.SetHeight(8);
        image.SetWidth(8);
        SaveBmpFile(image, dir.Path("dem001.bmp"));
        const std::string points = dir.Write("points.txt", "X\tY\n" + c.dataLines);

        EXPECT_EQ(ErrorOf([&] { OverlayPoints(state, points, "Puntos", 1, clRed); }),
                  "'" + c.field + "' is not a valid floating point value")
            << c.what;
        EXPECT_EQ(state.imageNo, 1) << c.what;
        EXPECT_FALSE(fs::exists(dir.Path("dem002.bmp"))) << c.what;
    }
}

} // namespace
} // namespace kartiva
