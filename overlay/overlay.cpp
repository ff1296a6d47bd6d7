#include "overlay/overlay.h"

#include "overlay/markers.h"
#include "overlay/points_reader.h"
#include "overlay/row_buckets.h"
#include "platform/bitmap.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/errors.h"
#include "platform/file_exists.h"
#include "platform/float_rules.h"
#include "platform/label_font.h"
#include "platform/number.h"
#include "platform/safe_file.h"
#include "raster/world_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>
#include <string>

namespace kartiva {

namespace {

// A marker is kept as its point's pixel; everything else about it is the same for all.
struct MarkerItem {
    std::int32_t x;
    std::int32_t y;
};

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
// the processor's caches while its markers are drawn and while the band is written (bands of
// 2 MiB made the copy into the file several times slower), and tall enough that most markers
// lie in one band and are not drawn in two pieces (bands of 256 KiB cost a quarter more time
// with 10 million points).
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
void DrawBand(Bitmap& band, std::int64_t top, const RowBuckets<MarkerItem>& markers,
              const RowBuckets<LabelItem>& labels, const std::string& labelText, MarkerShape shape, std::int32_t s,
              TColor color, LabelFont* font)
{
    const std::int64_t bottom = top + band.Height();
    MarkerPainter painter(band, shape, s, color);
    markers.ForEachTouching(top, bottom, [&](const MarkerItem& m) { painter.Draw(m.x, std::int32_t(m.y - top)); });
    if (!font)
        return;
    const std::uint32_t raw = band.Encode(ColorToRgb(color));
    labels.ForEachTouching(top, bottom, [&](const LabelItem& l) {
        font->Draw(band, l.x, l.y - top, std::string_view(labelText).substr(l.offset, l.length), raw);
    });
}

// The old mapping: (value - origin) / cell, rounded to nearest with ties to even, of which only
// the low 16 bits remain. A column rounding to -1 therefore lands at 65535, far right of any
// ordinary bitmap, where nothing is drawn.
std::int64_t RoundedCoordinate(long double value, float origin, float cell)
{
    return static_cast<std::uint16_t>(RoundToInt64(Divide(Subtract(value, origin), cell)));
}

// The same mapping for one axis with the checks that cannot fire taken out of the per-point
// work: with a finite origin and a finite, non-zero cell, a value under 2^62 in size can
// neither overflow the subtraction nor the division, and a quotient under 2^61 in size rounds
// inside the 64-bit range. There, adding 1.5 * 2^63 rounds the extended quotient to an integer
// as rintl does (nearest, ties to even), and the sum lies in [2^63, 2^64), where the 64 bits of
// its significand are the sum itself: their low 16 bits are those of the rounded quotient, as
// 1.5 * 2^63 has none. Everything else goes through the checked functions.
class AxisMapping {
public:
    AxisMapping(float origin, float cell)
        : m_origin(origin), m_cell(cell), m_plain(std::isfinite(origin) && std::isfinite(cell) && cell != 0.0f)
    {
    }

    std::int64_t Rounded(long double value) const
    {
        static_assert(std::numeric_limits<long double>::digits == 64, "the x87 extended format");
        if (m_plain && std::fabs(value) < 0x1p62L) {
            const long double q = (value - m_origin) / m_cell;
            if (std::fabs(q) < 0x1p61L) {
                const long double shifted = q + 0x1.8p63L;
                std::uint64_t significand;
                std::memcpy(&significand, &shifted, sizeof significand);
                return static_cast<std::uint16_t>(significand);
            }
        }
        return RoundedCoordinate(value, m_origin, m_cell);
    }

private:
    float m_origin;
    float m_cell;
    bool m_plain;
};

// The same mappings for a short decimal v, in double precision wherever that provably gives
// the exact result, as it does for nearly every point. Its quotient q = (v - origin) / cell (or
// (origin - v) / cell, reversed) is computed with at most a few roundings of 2^-53, so it lies
// within (|v / cell| + |q|) * 2^-50 of the exact quotient; the extended arithmetic of the exact
// mapping lies within 2^-62 of that. When q is farther than four times that from every point
// where the result changes (the halves for the nearest integer, the integers for the floor),
// both round it the same way. Other values, and a value of more than 15 digits, which a double
// does not hold exactly, are left to the exact mapping.
class QuickAxis {
public:
    QuickAxis(float origin, float cell, bool reversed)
        : m_origin(origin), m_scale(reversed ? -1.0 / double(cell) : 1.0 / double(cell)),
          m_usable(std::isfinite(origin) && std::isfinite(cell) && cell != 0.0f)
    {
    }

    // q rounded to the nearest integer (ties to even), of which the low 16 bits remain, as
    // AxisMapping::Rounded gives it. False when double precision cannot decide.
    bool Rounded(const ShortDecimal& v, std::int64_t& result) const
    {
        double q, margin;
        if (!Quotient(v, q, margin))
            return false;
        const double nearest = (q + 0x1.8p52) - 0x1.8p52;
        if (!(0.5 - std::fabs(q - nearest) > margin))
            return false;
        result = static_cast<std::uint16_t>(static_cast<std::int64_t>(nearest));
        return true;
    }

    // The largest integer not above q, as CellOf gives it. False when double precision cannot
    // decide.
    bool Floor(const ShortDecimal& v, std::int64_t& result) const
    {
        double q, margin;
        if (!Quotient(v, q, margin))
            return false;
        const double nearest = (q + 0x1.8p52) - 0x1.8p52;
        if (!(std::fabs(q - nearest) > margin))
            return false;
        result = static_cast<std::int64_t>(nearest) - (q < nearest);
        return true;
    }

private:
    bool Quotient(const ShortDecimal& v, double& q, double& margin) const
    {
        if (!m_usable || v.digits >= kExactDigits)
            return false;
        double value = double(v.digits) * kTenths[v.fractionDigits];
        if (v.negative)
            value = -value;
        q = (value - m_origin) * m_scale;
        margin = (std::fabs(value * m_scale) + std::fabs(q)) * 0x1p-48 + 0x1p-900;
        // Far enough from 2^52 for the rounding above, and inside every image.
        return std::fabs(q) < 0x1p31;
    }

    // Every integer below 2^53 is a double; 10^15 - 1 is the largest run of 15 nines.
    static constexpr std::uint64_t kExactDigits = std::uint64_t(1) << 53;
    // 10^-k for up to 19 fraction digits, each correctly rounded.
    static constexpr double kTenths[kMaxShortDecimalDigits + 1] = {
        1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,
        1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19,
    };

    double m_origin;
    double m_scale;
    bool m_usable;
};

// Map coordinates: the number of whole cells from the origin to the value, so that a point
// lands on the cell that holds it. A value on a boundary between cells belongs to the cell
// after it, as for every other GIS tool.
std::int64_t CellOf(long double distance, float cell) { return FloorToInt64(Divide(distance, cell)); }

// Writes the bitmap under the first number after state.imageNo whose file does not exist, with
// one-byte arithmetic (255 + 1 gives 0), and returns the name. The image is written once, into a
// temporary file beside the numbered images, and then linked under the chosen name without ever
// replacing a file: if one of that name appeared after it was tested, the search goes on with
// the next number. state.imageNo is advanced to each number chosen before it is written, so a
// failed write leaves it on the number that the failure names. The search ends after one full
// round of the 256 numbers; then nothing is written and state.imageNo is as it was.
template <typename Write>
std::string WriteNextFreeImage(WorkingState& state, Write&& write)
{
    const std::uint8_t current = state.imageNo;
    std::optional<SafeFileWriter> writer;
    std::uint8_t candidate = current;
    for (int tried = 0; tried < 256; ++tried) {
        ++candidate;
        const std::string name = ImageFileName(state, candidate);
        if (FileExists(name))
            continue;
        state.imageNo = candidate;
        if (!writer) {
            writer.emplace(name, SafeFileWriter::Commit::NoReplace);
            write(writer->Fd());
        }
        if (writer->CommitNoReplace(name))
            return name;
    }
    state.imageNo = current;
    throw CommandError("No quedan números de imagen libres: ya existen las 256 imágenes numeradas "
                       "de este archivo IDRISI");
}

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
// label, and labels share one color, so their order does not matter either.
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
    const RSTinfo& info = state.rasterInfo;
    const bool drawsMarkers = shape != MarkerShape::None;

    // Labels go beside markers: an unknown shape, which draws no marker, draws no label either.
    std::optional<LabelFont> font;
    if (options.labels && drawsMarkers)
        font.emplace(LabelPixelSize(s));
    const std::int32_t labelShift = font ? (font->Ascent() - font->Descent()) / 2 : 0;

    // Bands of about kBandBytes, at least one row and at most the image.
    const std::uint64_t stride = RowBytes(std::uint64_t(width), image.Format().bitsPerPixel);
    const std::int64_t bandRows =
        std::clamp<std::int64_t>(std::int64_t(kBandBytes / std::max<std::uint64_t>(stride, 1)), 1, std::max<std::int64_t>(height, 1));
    RowBuckets<MarkerItem> markers(height, bandRows, reach.up, reach.down);
    RowBuckets<LabelItem> labels(height, bandRows, font ? font->InkAbove() : 0, font ? font->InkBelow() : 0);
    std::string labelText;

    const AxisMapping columns(info.minY, info.cellHeight), rows(info.minX, info.cellWidth);
    const QuickAxis quickColumns(info.minY, info.cellHeight, false), quickRows(info.minX, info.cellWidth, false);
    const QuickAxis quickEast(info.minX, info.cellWidth, false), quickSouth(info.maxY, info.cellHeight, true);
    OverlayResult result;
    // A failure in the points file names the file and, for a fault on one of its lines, the line.
    std::optional<PointsReader> points;
    try {
        points.emplace(pointsPath);
        PointFields fields;
        while (points->Next(fields)) {
            // The first field is converted and its coordinate computed before the second field
            // is converted, so a failure names the first fault on the line. A failure discards
            // the bitmap, so markers still waiting in the batch are lost with those drawn.
            std::int64_t x, y;
            if (options.mapCoordinates) {
                if (!fields.numbers || !quickEast.Floor(fields.firstNumber, x))
                    x = CellOf(Subtract(StrToFloat(fields.first), info.minX), info.cellWidth);
                if (!fields.numbers || !quickSouth.Floor(fields.secondNumber, y))
                    y = CellOf(Subtract(info.maxY, StrToFloat(fields.second)), info.cellHeight);
            } else {
                if (!fields.numbers || !quickColumns.Rounded(fields.firstNumber, x))
                    x = columns.Rounded(StrToFloat(fields.first));
                if (!fields.numbers || !quickRows.Rounded(fields.secondNumber, y))
                    y = rows.Rounded(StrToFloat(fields.second));
            }
            state.markColor = color;
            state.markSize = static_cast<std::uint8_t>(size);
            ++result.points;
            if (x < 0 || y < 0 || x >= width || y >= height)
                ++result.outside;
            if (!drawsMarkers || x + reach.right < 0 || x - reach.left >= width || y + reach.down < 0 ||
                y - reach.up >= height)
                continue;
            ++result.markers;
            markers.Add({std::int32_t(x), std::int32_t(y)});
            if (font && !fields.label.empty()) {
                const std::int64_t labelX = x + reach.right + 1 + kLabelGap;
                const std::int64_t baseline = y + labelShift;
                if (labelX < width && baseline + font->InkBelow() >= 0 && baseline - font->InkAbove() < height) {
                    labels.Add({std::int32_t(labelX), std::int32_t(baseline), std::uint32_t(fields.label.size()),
                                labelText.size()});
                    labelText.append(fields.label);
                }
            }
        }
        points->Close();
    } catch (KartivaError& e) {
        e.AttachFile(pointsPath, points ? points->LineNumber() : 0);
        throw;
    }

    result.path = WriteNextFreeImage(state, [&](int fd) {
        // An empty image is written as a file of 0 bytes.
        if (width == 0 || height == 0)
            return;
        BmpStreamWriter out(fd, std::int32_t(width), std::int32_t(height), image.Format());
        // Two bands take turns: one is read and drawn while the other is written.
        Bitmap bands[2];
        const std::int64_t count = (height + bandRows - 1) / bandRows;
        // The bands go in the order the current image stores its rows, so that both files are
        // read and written from start to end.
        for (std::int64_t k = 0; k < count; ++k) {
            const std::int64_t index = image.TopDown() ? k : count - 1 - k;
            const std::int64_t top = index * bandRows;
            const std::int64_t rows = std::min(bandRows, height - top);
            Bitmap& band = bands[k % 2];
            if (band.Height() != rows)
                band.AllocateUninitialised(std::int32_t(width), std::int32_t(rows), image.Format());
            image.ReadRows(band.Bits(), std::int32_t(rows));
            if (image.TopDown())
                ReverseRows(band);
            DrawBand(band, top, markers, labels, labelText, shape, s, color, font ? &*font : nullptr);
            out.StartBand(std::int32_t(top), std::int32_t(rows), band.Bits());
        }
        out.Finish();
    });
    WriteWorldFile(state, state.imageNo);
    return result;
}

std::string OverlayPoints(WorkingState& state, const std::string& pointsPath, const std::string& shapeText,
                          std::int32_t size, TColor color)
{
    return OverlayPoints(state, pointsPath, shapeText, size, color, OverlayOptions {}).path;
}

} // namespace kartiva
