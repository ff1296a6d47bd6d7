#include "overlay/overlay.h"

#include "overlay/markers.h"
#include "overlay/point_mapping.h"
#include "overlay/points_exports.h"
#include "overlay/points_reader.h"
#include "overlay/row_buckets.h"
#include "overlay/square_cover.h"
#include "platform/bitmap.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/errors.h"
#include "platform/helper_thread.h"
#include "platform/label_font.h"
#include "raster/numbered_image.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kartiva {

namespace {

// A label: where its text starts (the pen's column and the baseline's row) and its text, kept in
// one block of all label texts.
struct LabelItem {
    std::int32_t x;
    std::int32_t y;
    std::uint32_t length;
    std::uint64_t offset;
};

// Pixels between a marker's right edge and its label.
constexpr std::int32_t kLabelGap = 3;

// Labels are legible at marker size 1 and grow with the marker.
std::int32_t LabelPixelSize(std::int32_t s) { return 10 + s; }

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

// Lets one of the threads that share the bands write into the new image at a time. The system
// writes into one file one call at a time anyway, but a thread that waits for its turn there
// spins for as long as the other thread's write lasts: for seconds in all when the page cache is
// slow to give fresh pages. Here a thread spins only about as long as a quick write takes, which
// hands the turn over sooner than waking a sleeping thread would, and then sleeps.
class WriteTurn {
public:
    void Take()
    {
        const auto giveUp = std::chrono::steady_clock::now() + kSpin;
        do {
            for (int i = 0; i < 64; ++i) {
                if (!m_busy.load(std::memory_order_relaxed) && !m_busy.exchange(true, std::memory_order_acquire))
                    return;
#if defined(__x86_64__)
                _mm_pause();
#endif
            }
        } while (std::chrono::steady_clock::now() < giveUp);
        while (m_busy.exchange(true, std::memory_order_acquire))
            m_busy.wait(true, std::memory_order_relaxed);
    }

    void Give()
    {
        m_busy.store(false, std::memory_order_release);
        m_busy.notify_one();
    }

private:
    // About what writing a band of 1 MiB into fresh pages takes on a quick machine.
    static constexpr auto kSpin = std::chrono::microseconds(500);
    std::atomic<bool> m_busy = false;
};

// Draws on `band`, which holds image rows top to top + band.Height() - 1, every marker and then
// every label that touches those rows.
void DrawBand(Bitmap& band, std::int64_t top, const RowBuckets<MarkerPoint>& markers,
              const RowBuckets<LabelItem>& labels, const std::string& labelText, MarkerShape shape, std::int32_t s,
              TColor color, const MarkerStamp& stamp, LabelFont* font)
{
    const std::int64_t bottom = top + band.Height();
    std::vector<MarkerRun> runs;
    markers.ForEachRunTouching(top, bottom, [&](const MarkerPoint* begin, const MarkerPoint* end) {
        runs.push_back({begin, end});
    });
    MarkerPainter(band, shape, s, color, &stamp).DrawAll(runs, std::int32_t(top));
    if (!font)
        return;
    const std::uint32_t raw = band.Encode(ColorToRgb(color));
    labels.ForEachTouching(top, bottom, [&](const LabelItem& l) {
        font->Draw(band, l.x, l.y - top, std::string_view(labelText).substr(l.offset, l.length), raw);
    });
}

// Filled squares on a 24- or 32-bit image without labels may be gathered as a SquareCover: the
// image's size and the squares'. A cover takes a bit per pixel whatever the number of points,
// and a marker in a list takes 8 bytes, so the markers go into a cover once their list would
// be larger. A part of a file so large that it must hold that many points if its lines are as
// short as points files' lines are starts with a cover at once, when the cover is small enough
// to be spent on a file of longer lines: that saves writing the list into fresh memory first.
struct CoverPlan {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t s = 0;
    std::uint64_t fromMarkers = UINT64_MAX; // markers in a list from which a cover is smaller
    bool fromTheStart = false;              // whether a large part starts with a cover
};

// Bytes of a line of a points file of short lines (two numbers and a short label) at most.
constexpr std::uint64_t kShortLineBytes = 32;

CoverPlan PlanCover(std::int64_t width, std::int64_t height, MarkerShape shape, std::int32_t s,
                    const PixelFormat& format, bool labels)
{
    CoverPlan plan;
    if (shape != MarkerShape::Cuadrado || s < 1 || s > SquareCover::kMaxSize ||
        (format.bitsPerPixel != 32 && format.bitsPerPixel != 24) || labels)
        return plan;
    plan = {std::int32_t(width), std::int32_t(height), s};
    const std::uint64_t bytes = SquareCover::Bytes(plan.width, plan.height, s);
    plan.fromMarkers = bytes / sizeof(MarkerPoint);
    // Two parts' covers within a quarter of the memory any overlay may take.
    plan.fromTheStart = bytes <= (std::uint64_t(8) << 20);
    return plan;
}

// What the points of one part of a points file give: the markers and labels that touch the
// image, in the order of their lines (or the markers as a cover, which has no order), and the
// counts.
struct PointsPart {
    // For a part of `bytes` bytes of its file.
    PointsPart(std::int64_t height, std::int64_t bandRows, const MarkerReach& reach, const LabelFont* font,
               const CoverPlan& plan, std::uint64_t bytes)
        : markers(height, bandRows, reach.up, reach.down),
          labels(height, bandRows, font ? font->InkAbove() : 0, font ? font->InkBelow() : 0), plan(plan)
    {
        if (plan.fromTheStart && bytes / kShortLineBytes >= plan.fromMarkers)
            cover.emplace(plan.width, plan.height, plan.s);
    }

    void AddMarker(std::int32_t x, std::int32_t y)
    {
        if (cover) {
            cover->Add(x, y);
            return;
        }
        markers.Add({x, y});
        if (markers.Size() >= plan.fromMarkers)
            MoveMarkersToCover();
    }

    // Takes over what another part of the same file gave.
    void Append(PointsPart&& later)
    {
        const std::uint64_t shift = labelText.size();
        later.labels.ForEach([shift](LabelItem& l) { l.offset += shift; });
        labelText += later.labelText;
        if (cover || later.cover) {
            MoveMarkersToCover();
            later.MoveMarkersToCover();
            cover->Merge(*later.cover);
            later.cover.reset();
        } else {
            markers.Append(std::move(later.markers));
        }
        labels.Append(std::move(later.labels));
        points += later.points;
        outside += later.outside;
        markerCount += later.markerCount;
    }

    // Marks the markers of the list in a cover, which takes every marker from now on.
    void MoveMarkersToCover()
    {
        if (!cover)
            cover.emplace(plan.width, plan.height, plan.s);
        markers.ForEach([this](const MarkerPoint& m) { cover->Add(m.x, m.y); });
        markers.Clear();
    }

    RowBuckets<MarkerPoint> markers;
    RowBuckets<LabelItem> labels;
    std::optional<SquareCover> cover;
    CoverPlan plan;
    std::string labelText;
    std::uint64_t points = 0;      // data lines read, counted as each point is placed
    std::uint64_t outside = 0;     // points whose own pixel lies off the image
    std::uint64_t markerCount = 0; // markers with a pixel on the image
    bool endedByCtrlZ = false;
};

// Reads the points of a file, or of one part of it, into a PointsPart; holds what is the same
// for every point. Several parts may be read at once.
class PointsCollector {
public:
    PointsCollector(PointMapping mapping, std::int64_t width, std::int64_t height, bool drawsMarkers,
                    MarkerReach reach, const LabelFont* font)
        : m_mapping(std::move(mapping)), m_width(width), m_height(height), m_drawsMarkers(drawsMarkers),
          m_reach(reach), m_font(font), m_labelShift(font ? (font->Ascent() - font->Descent()) / 2 : 0)
    {
    }

    // Adds to `part` the lines from byte begin to byte end - 1 (see PointsReader). A failure
    // names the file and, for a fault on one of its lines, the line, counted from begin. Stops
    // early, with part incomplete, once *stop is set.
    void Collect(const std::string& path, std::uint64_t begin, std::uint64_t end, PointsPart& part,
                 const std::atomic<bool>* stop = nullptr) const
    {
        std::optional<PointsReader> points;
        std::array<PointFields, kBatch> fields;
        std::array<PointPixel, kBatch> pixels;
        try {
            points.emplace(path, begin, end);
            while (const std::size_t n = points->NextBatch(fields.data(), kBatch)) {
                if (stop && stop->load(std::memory_order_relaxed))
                    return;
                // All points of a run are mapped first, several at once. The first field of a
                // line is converted and its coordinate computed before its second field is
                // converted, so a failure names the first fault on the line; the points before it
                // are placed and counted as in a reading line by line.
                std::size_t mapped = 0;
                try {
                    m_mapping.MapAll(fields.data(), n, pixels.data(), mapped);
                } catch (KartivaError& e) {
                    Place(fields.data(), pixels.data(), mapped, part);
                    e.AttachFile(path, points->LineNumber() - (n - 1 - mapped));
                    throw;
                }
                Place(fields.data(), pixels.data(), n, part);
            }
            part.endedByCtrlZ = part.endedByCtrlZ || points->EndedByCtrlZ();
            points->Close();
        } catch (KartivaError& e) {
            e.AttachFile(path, points ? points->LineNumber() : 0);
            throw;
        }
    }

private:
    // Lines read and mapped together.
    static constexpr std::size_t kBatch = 64;

    // Counts the points, and keeps the markers and labels of those that touch the image.
    void Place(const PointFields* fields, const PointPixel* pixels, std::size_t n, PointsPart& part) const
    {
        // Counted here and added at the end, so that the counts of one point need not wait
        // for those of the point before in memory.
        std::uint64_t outside = 0, markers = 0;
        if (part.cover && !m_font) {
            // Squares gathered in a cover are added all at once, and counted as the cover takes
            // them: it leaves out the same points as the test of the reach below does.
            for (std::size_t i = 0; i < n; ++i)
                outside += (std::uint64_t(pixels[i].x) >= std::uint64_t(m_width)) |
                           (std::uint64_t(pixels[i].y) >= std::uint64_t(m_height));
            markers = part.cover->AddAll(&pixels[0].x, &pixels[0].y, 2, n);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const auto [x, y] = pixels[i];
                outside += x < 0 || y < 0 || x >= m_width || y >= m_height;
                if (!m_drawsMarkers || x + m_reach.right < 0 || x - m_reach.left >= m_width ||
                    y + m_reach.down < 0 || y - m_reach.up >= m_height)
                    continue;
                ++markers;
                part.AddMarker(std::int32_t(x), std::int32_t(y));
                if (m_font && !fields[i].label.empty())
                    AddLabel(x, y, fields[i].label, part);
            }
        }
        part.points += n;
        part.outside += outside;
        part.markerCount += markers;
    }

    void AddLabel(std::int64_t x, std::int64_t y, std::string_view label, PointsPart& part) const
    {
        const std::int64_t labelX = x + m_reach.right + 1 + kLabelGap;
        const std::int64_t baseline = y + m_labelShift;
        if (labelX < m_width && baseline + m_font->InkBelow() >= 0 && baseline - m_font->InkAbove() < m_height) {
            const std::uint64_t offset = part.labelText.size();
            AppendLabelText(label, part.labelText);
            part.labels.Add({std::int32_t(labelX), std::int32_t(baseline),
                             std::uint32_t(part.labelText.size() - offset), offset});
        }
    }

    PointMapping m_mapping;
    std::int64_t m_width;
    std::int64_t m_height;
    bool m_drawsMarkers;
    MarkerReach m_reach;
    const LabelFont* m_font;
    std::int32_t m_labelShift;
};

} // namespace

// The markers are not drawn in file order but band by band, each band of rows once.
//
// All markers of one overlay share shape, size and color, and then the finished image does not
// depend on the order in which they are drawn: a pixel ends in the marker color when some
// marker covers it other than as its own point; when only markers whose own point it is cover
// it, each puts back the color it found there, which comes to the color the pixel had at the
// start (read and set once through the canvas, as in file order); any other pixel is untouched.
// "Puntos" and "Triangulo" set every pixel they touch to the marker color. A marker drawn on a
// band is clipped to it like any figure at an edge, and the pixels of its parts on the other
// bands are the ones it would have drawn there, since every figure's pixels depend only on its
// own corners. Labels are drawn on each band after all of its markers, so no marker covers a
// label, and labels share one color, so their order does not matter either. Bands share no
// pixel, so two bands may be drawn at once, by two threads.
OverlayResult OverlayPoints(WorkingState& state, const std::string& pointsPath, const std::string& shapeText,
                            std::int32_t size, TColor color, const OverlayOptions& options)
{
    // The image is loaded before the points file is opened, so a missing image fails without
    // touching the points file.
    BmpBandReader image(ImageFileName(state, state.imageNo));
    const std::int64_t width = image.Width(), height = image.Height();

    const MarkerShape shape = ShapeOf(shapeText);
    const std::int32_t s = static_cast<std::uint8_t>(size);
    const MarkerReach reach = ReachOf(shape, s);
    const MarkerStamp stamp(image.Format(), shape, s, color);
    const RSTinfo& info = state.rasterInfo;
    const bool drawsMarkers = shape != MarkerShape::None;

    // Labels go beside markers: an unknown shape, which draws no marker, draws no label either.
    std::optional<LabelFont> font;
    if (options.labels && drawsMarkers)
        font.emplace(LabelPixelSize(s));

    // Bands of about kBandBytes, at least one row and at most the image.
    const std::uint64_t stride = RowBytes(std::uint64_t(width), image.Format().bitsPerPixel);
    const bool padded = stride * 8 != std::uint64_t(width) * image.Format().bitsPerPixel;
    const std::int64_t bandRows =
        std::clamp<std::int64_t>(std::int64_t(kBandBytes / std::max<std::uint64_t>(stride, 1)), 1, std::max<std::int64_t>(height, 1));
    const PointsCollector collector(PointMapping(info, options.mapCoordinates), width, height, drawsMarkers, reach,
                                    font ? &*font : nullptr);
    // Large files are read piece by piece by two threads, each taking the next piece when it is
    // done with one, so that a processor slower than the other (on a shared machine one often is)
    // takes fewer pieces. The pieces' markers, labels and counts come together in any order: the
    // image does not depend on the order of the markers (see below), nor the counts. What does
    // depend on the order of the lines, the first fault of the file and a Ctrl-Z that ends it, is
    // left to a reading in order: when a piece fails or ends with a Ctrl-Z, what the pieces gave
    // is dropped and the file is read again from its start, in one piece.
    PointsFilePieces pieces;
    try {
        pieces = SplitPointsFile(pointsPath);
    } catch (KartivaError& e) {
        e.AttachFile(pointsPath);
        throw;
    }
    const CoverPlan plan = PlanCover(width, height, shape, s, image.Format(), bool(font));
    const auto newPart = [&](std::uint64_t bytes) {
        return PointsPart(height, bandRows, reach, font ? &*font : nullptr, plan, bytes);
    };
    std::optional<PointsPart> collected;
    if (pieces.starts.size() > 1) {
        PointsPart shares[2] = {newPart(pieces.size / 2), newPart(pieces.size / 2)};
        std::atomic<std::size_t> next = 0;
        std::atomic<bool> dropped = false;
        const auto work = [&](PointsPart& share) {
            const std::size_t count = pieces.starts.size();
            for (std::size_t i; !dropped.load(std::memory_order_relaxed) && (i = next++) < count;) {
                try {
                    collector.Collect(pointsPath, pieces.starts[i], i + 1 < count ? pieces.starts[i + 1] : UINT64_MAX,
                                      share, &dropped);
                } catch (...) {
                    // Raised again, with its line, by the reading in order.
                    dropped = true;
                }
                if (share.endedByCtrlZ)
                    dropped = true;
            }
        };
        {
            HelperThread helper;
            helper.Start([&] { work(shares[1]); });
            work(shares[0]);
            helper.Wait();
        }
        if (!dropped) {
            shares[0].Append(std::move(shares[1]));
            collected.emplace(std::move(shares[0]));
        }
    }
    if (!collected) {
        collected.emplace(newPart(pieces.size));
        try {
            collector.Collect(pointsPath, 0, UINT64_MAX, *collected);
        } catch (...) {
            // The marker's color and size stay, as after any point read, also when a failure
            // follows it.
            if (collected->points != 0) {
                state.markColor = color;
                state.markSize = static_cast<std::uint8_t>(size);
            }
            throw;
        }
    }
    PointsPart& points = *collected;
    if (points.points != 0) {
        state.markColor = color;
        state.markSize = static_cast<std::uint8_t>(size);
    }

    OverlayResult result;
    result.points = points.points;
    result.outside = points.outside;
    result.markers = points.markerCount;
    const RowBuckets<MarkerPoint>& markers = points.markers;
    if (points.cover)
        points.cover->Flush();
    const SquareCover* const cover = points.cover ? &*points.cover : nullptr;
    const RowBuckets<LabelItem>& labels = points.labels;
    const std::string& labelText = points.labelText;

    result.path = WriteNextFreeImage(state, [&](int fd) {
        // An empty image is written as a file of 0 bytes.
        if (width == 0 || height == 0)
            return;
        // The bands' bitmaps are made before the writer, and so outlive its thread: when a failure
        // ends the work, a band being written there stays until the thread is done with it.
        Bitmap bands[4];
        SquareCover::BandMasks masks[2];
        // Rows in the square color alone, which every band that the squares color whole comes to:
        // such a band is written from here, and not read nor drawn. Rows with padding bytes are
        // read all the same, as their padding is written back as it was.
        Bitmap wholeBand;
        if (cover && !padded) {
            wholeBand.AllocateUninitialised(std::int32_t(width), std::int32_t(bandRows), image.Format());
            wholeBand.FillRaw(wholeBand.Encode(ColorToRgb(color)));
        }
        BmpStreamWriter out(fd, std::int32_t(width), std::int32_t(height), image.Format());
        const std::int64_t count = (height + bandRows - 1) / bandRows;
        // A band ready to be written: its top row on the image, its rows, and where they are.
        struct Drawn {
            std::int64_t top;
            std::int32_t rows;
            const std::uint8_t* bits;
        };
        // Reads the k-th band, in the order the current image stores its rows (so that both files
        // are read and written from start to end), into `band` from its place in the current
        // image, and draws on it.
        const auto readAndDraw = [&](std::int64_t k, Bitmap& band, SquareCover::BandMasks& masks) {
            const std::int64_t top = (image.TopDown() ? k : count - 1 - k) * bandRows;
            const std::int32_t rows = std::int32_t(std::min(bandRows, height - top));
            if (cover) {
                cover->Mark(std::int32_t(top), rows, masks);
                if (masks.whole && !wholeBand.Empty())
                    return Drawn {top, rows, wholeBand.Bits()};
            }
            if (band.Height() != rows)
                band.AllocateUninitialised(std::int32_t(width), rows, image.Format());
            const std::int64_t firstStored = image.TopDown() ? top : height - top - rows;
            image.ReadRowsAt(band.Bits(), std::int32_t(firstStored), rows);
            if (image.TopDown())
                ReverseRows(band);
            if (cover)
                cover->Paint(band, masks, color);
            else
                DrawBand(band, top, markers, labels, labelText, shape, s, color, stamp, font ? &*font : nullptr);
            return Drawn {top, rows, band.Bits()};
        };

        if (font || count == 1) {
            // Labels are drawn by one thread only: a font face serves one thread at a time. The
            // bands take turns, those read and drawn while those before them are written. Four,
            // as a band read into a place must find the band that was there already written.
            for (std::int64_t k = 0; k < count; ++k) {
                const Drawn drawn = readAndDraw(k, bands[k % 4], masks[0]);
                out.StartBand(std::int32_t(drawn.top), drawn.rows, drawn.bits);
            }
            out.Finish();
            return;
        }

        // Otherwise this thread and a helper share the bands, taking the next one in turn: each
        // reads its band from its place in the current image, draws it and writes it to its place
        // in the new one, so that a band stays in the caches of the processor that works on it
        // from the read to the write. A failure stops both; the one raised is that of the first
        // band in order that failed, as when the bands are done one after another.
        struct Failure {
            std::int64_t k = std::numeric_limits<std::int64_t>::max();
            std::exception_ptr error;
        };
        std::atomic<std::int64_t> next = 0;
        std::atomic<bool> failed = false;
        WriteTurn turn;
        const auto work = [&](Bitmap& band, SquareCover::BandMasks& bandMasks, Failure& failure) {
            for (std::int64_t k; !failed.load(std::memory_order_relaxed) && (k = next++) < count;) {
                try {
                    const Drawn drawn = readAndDraw(k, band, bandMasks);
                    turn.Take();
                    const struct Give {
                        WriteTurn& turn;
                        ~Give() { turn.Give(); }
                    } give {turn};
                    out.WriteBand(std::int32_t(drawn.top), drawn.rows, drawn.bits);
                } catch (...) {
                    failure = {k, std::current_exception()};
                    failed = true;
                }
            }
        };
        Failure failures[2];
        {
            // Made after everything its task uses, so that it is gone before any of it.
            HelperThread helper;
            helper.Start([&] { work(bands[1], masks[1], failures[1]); });
            work(bands[0], masks[0], failures[0]);
            helper.Wait();
        }
        const Failure& first = failures[0].k < failures[1].k ? failures[0] : failures[1];
        if (first.error)
            std::rethrow_exception(first.error);
        out.Finish();
    });
    return result;
}

std::string OverlayPoints(WorkingState& state, const std::string& pointsPath, const std::string& shapeText,
                          std::int32_t size, TColor color)
{
    return OverlayPoints(state, pointsPath, shapeText, size, color, OverlayOptions {}).path;
}

} // namespace kartiva
