#include "overlay/band_pass.h"

#include "platform/bitmap.h"
#include "platform/helper_thread.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace kartiva {

namespace {

// A band of rows is drawn in one piece of memory of about this size, small enough to stay in
// the processor's caches while its markers are drawn and while the band is written, and tall
// enough that most markers lie in one band and are not drawn in two pieces (with 10 million
// points, bands of 256 KiB and 512 KiB cost a quarter to a half more time, and bands of 2 MiB
// saved too little to be worth twice the memory).
constexpr std::uint64_t kBandBytes = std::uint64_t(1) << 20;

// Puts the rows of a bitmap in the opposite order, for a file that stores the top row first.
void ReverseRows(Bitmap& bitmap)
{
    const std::size_t stride = bitmap.Stride();
    std::vector<std::uint8_t> swap(stride);
    for (std::int32_t y = 0, last = bitmap.Height() - 1; y < last; ++y, --last) {
        std::uint8_t* a = bitmap.Row(y);
        std::uint8_t* b = bitmap.Row(last);
        std::memcpy(swap.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, swap.data(), stride);
    }
}

// Draws on `band`, which holds image rows top to top + band.Height() - 1, every marker and then
// every label that touches those rows.
void DrawBand(Bitmap& band, std::int64_t top, const CollectedPoints& points, const BandDrawing& drawing,
              std::mutex& fontTurn)
{
    const std::int64_t bottom = top + band.Height();
    std::vector<MarkerRun> runs;
    points.markers.ForEachRunTouching(top, bottom, [&](const MarkerPoint* begin, const MarkerPoint* end) {
        runs.push_back({begin, end});
    });
    MarkerPainter(band, drawing.shape, drawing.s, drawing.color, drawing.stamp).DrawAll(runs, std::int32_t(top));
    if (!drawing.font)
        return;
    const std::uint32_t raw = band.Encode(ColorToRgb(drawing.color));
    // The font keeps the glyphs it has drawn, for one thread at a time.
    const std::lock_guard turn(fontTurn);
    points.labels.ForEachTouching(top, bottom, [&](const LabelItem& l) {
        drawing.font->Draw(band, l.x, l.y - top, std::string_view(points.labelText).substr(l.offset, l.length), raw);
    });
}

} // namespace

std::int64_t BandRows(std::uint64_t stride, std::int64_t height)
{
    return std::clamp<std::int64_t>(std::int64_t(kBandBytes / std::max<std::uint64_t>(stride, 1)), 1,
                                    std::max<std::int64_t>(height, 1));
}

void WriteBands(int fd, BmpBandReader& image, std::int64_t bandRows, const CollectedPoints& points,
                const BandDrawing& drawing)
{
    const std::int64_t width = image.Width(), height = image.Height();
    // An empty image is written as a file of 0 bytes.
    if (width == 0 || height == 0)
        return;
    const SquareCover* const cover = points.cover ? &*points.cover : nullptr;
    const std::uint64_t stride = RowBytes(std::uint64_t(width), image.Format().bitsPerPixel);
    const bool padded = stride * 8 != std::uint64_t(width) * image.Format().bitsPerPixel;
    // Rows in the square color alone, which every band that the squares color whole comes to:
    // such a band is written from here, and not read nor drawn. Rows with padding bytes are read
    // all the same, as their padding is written back as it was.
    Bitmap wholeBand;
    if (cover && !padded) {
        wholeBand.AllocateUninitialised(std::int32_t(width), std::int32_t(bandRows), image.Format());
        wholeBand.FillRaw(wholeBand.Encode(ColorToRgb(drawing.color)));
    }
    BmpStreamWriter out(fd, std::int32_t(width), std::int32_t(height), image.Format());
    const std::int64_t count = (height + bandRows - 1) / bandRows;
    std::mutex fontTurn;
    // Two threads take every other band each: each reads its band, draws on it and writes it at
    // its place. The bands go in the order the current image stores its rows, so that both files
    // are read and written from start to end. The first failure in that order is raised; a
    // thread that finds the other failed at an earlier band stops.
    FirstFailure failure;
    const auto pass = [&](std::int64_t first) {
        Bitmap band;
        SquareCover::BandMasks masks;
        std::int64_t k = first;
        try {
            for (; k < count && failure.Wanted(k); k += 2) {
                const std::int64_t top = (image.TopDown() ? k : count - 1 - k) * bandRows;
                const std::int32_t rows = std::int32_t(std::min(bandRows, height - top));
                if (cover) {
                    cover->Mark(std::int32_t(top), rows, masks);
                    if (masks.whole && !wholeBand.Empty()) {
                        out.WriteBand(std::int32_t(top), rows, wholeBand.Bits());
                        continue;
                    }
                }
                if (band.Height() != rows)
                    band.AllocateUninitialised(std::int32_t(width), rows, image.Format());
                const std::int64_t firstStored = image.TopDown() ? top : height - top - rows;
                image.ReadRowsAt(band.Bits(), std::int32_t(firstStored), rows);
                if (image.TopDown())
                    ReverseRows(band);
                if (cover)
                    cover->Paint(band, masks, drawing.color);
                else
                    DrawBand(band, top, points, drawing, fontTurn);
                out.WriteBand(std::int32_t(top), rows, band.Bits());
            }
        } catch (...) {
            failure.Record(k);
        }
    };
    {
        HelperThread helper;
        helper.Start([&] { pass(1); });
        pass(0);
        helper.Wait();
    }
    failure.Raise();
    out.Finish();
}

} // namespace kartiva
