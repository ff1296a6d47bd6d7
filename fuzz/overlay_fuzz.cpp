// Runs OverlayPoints on any points file against a small image. The first input byte picks the
// shape, the second the size, the third's two low bits the cell sizes (so that the arithmetic
// failures are reached too) and its next two bits the options: map coordinates, labels; the
// rest is the points file. An overlay either writes the next image, of the same size as the
// current one, advances the number to it and counts no more markers or points outside than it
// read, or fails and leaves the number and the folder as they were.
#include "overlay/overlay.h"

#include "platform/bitmap.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/file_exists.h"
#include "platform/number.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace kartiva;

namespace {

constexpr std::int32_t kWidth = 24;
constexpr std::int32_t kHeight = 16;

std::string g_folder;
Bitmap g_original;

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/kartiva-overlay-fuzz-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    g_folder = pattern;
    g_original.SetHeight(kHeight);
    g_original.SetWidth(kWidth);
    for (std::int32_t y = 0; y < kHeight; ++y)
        g_original.FillRawSpan(y, 0, kWidth, g_original.Encode(std::uint32_t(y * 0x0F0B07)));
    SaveBmpFile(g_original, g_folder + "/img001.bmp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    static const char* const kShapes[] = {"Puntos", "Triangulo", "Circulo", "Cuadrado", "Cuadrado "};
    const std::string shape = kShapes[data[0] % 5];
    const std::int32_t markerSize = data[1];
    WorkingState state;
    state.rdcName = g_folder + "/img.rdc";
    state.imageNo = 1;
    // The exact extents, which map coordinates go by, are those of a documentation file that
    // gives the same cells: the image's own columns east of minX, its rows south of maxY.
    const char* maxX = "24";
    const char* maxY = "16";
    switch (data[2] % 4) {
    case 0: state.rasterInfo.cellWidth = state.rasterInfo.cellHeight = 1; break;
    case 1:
        state.rasterInfo.cellWidth = state.rasterInfo.cellHeight = 0.25f;
        state.rasterInfo.minX = -2;
        state.rasterInfo.exactMinX = ExactDecimalOf("-2");
        maxX = "4";
        maxY = "4";
        break;
    case 2: state.rasterInfo.cellWidth = 1; maxY = "0"; break;  // a zero cell height
    default:
        state.rasterInfo.cellHeight = 1e-30f;
        state.rasterInfo.cellWidth = 1e30f;
        maxX = "24e30";
        maxY = "16e-30";
        break;
    }
    state.rasterInfo.maxY = kHeight * state.rasterInfo.cellHeight;
    state.rasterInfo.exactMaxX = ExactDecimalOf(maxX);
    state.rasterInfo.exactMaxY = ExactDecimalOf(maxY);
    state.rasterInfo.exactColumns = ExactDecimalOf("24");
    state.rasterInfo.exactRows = ExactDecimalOf("16");
    OverlayOptions options;
    options.mapCoordinates = (data[2] & 4) != 0;
    options.labels = (data[2] & 8) != 0;
    const std::string points = g_folder + "/points.txt";
    WriteFile(points, data + 3, size - 3);

    const std::string next = ImageFileName(state, 2);
    try {
        const OverlayResult result = OverlayPoints(state, points, shape, markerSize, clRed, options);
        const std::string& written = result.path;
        if (written != next || state.imageNo != 2 || result.markers > result.points || result.outside > result.points)
            std::abort();
        const Bitmap image = LoadBmpFile(written);
        if (image.Width() != kWidth || image.Height() != kHeight)
            std::abort();
        ::unlink(written.c_str());
    } catch (const KartivaError&) {
        if (state.imageNo != 1 || FileExists(next))
            std::abort();
    }
    return 0;
}
