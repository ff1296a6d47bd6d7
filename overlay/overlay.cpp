#include "overlay/overlay.h"

#include "overlay/points_reader.h"
#include "platform/bitmap.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/errors.h"
#include "platform/file_exists.h"
#include "platform/float_rules.h"
#include "platform/number.h"
#include "platform/safe_file.h"

#include <algorithm>
#include <optional>

namespace kartiva {

namespace {

enum class MarkerShape { None, Puntos, Triangulo, Circulo, Cuadrado };

// The shape text is compared exactly, letter case and blanks included; any other text draws
// nothing. Deciding it once is the same as comparing it at every point, since it cannot change.
MarkerShape ShapeOf(const std::string& text)
{
    if (text == "Puntos")
        return MarkerShape::Puntos;
    if (text == "Triangulo")
        return MarkerShape::Triangulo;
    if (text == "Circulo")
        return MarkerShape::Circulo;
    if (text == "Cuadrado")
        return MarkerShape::Cuadrado;
    return MarkerShape::None;
}

// A coordinate on the working bitmap: (value - origin) / cell, rounded to nearest with ties to
// even, of which only the low 16 bits remain. A column rounding to -1 therefore lands at 65535,
// far right of any ordinary bitmap, where nothing is drawn.
std::uint16_t PixelCoordinate(long double value, float origin, float cell)
{
    return static_cast<std::uint16_t>(RoundToInt64(Divide(Subtract(value, origin), cell)));
}

void DrawMarker(Canvas& canvas, MarkerShape shape, std::int32_t x, std::int32_t y, std::int32_t s, TColor colour)
{
    switch (shape) {
    case MarkerShape::None:
        return;
    case MarkerShape::Puntos:
        canvas.SetPixel(x, y, colour);
        return;
    case MarkerShape::Triangulo: {
        // Each side draws its starting corner and leaves its end to the next side, so every
        // corner is drawn once and the outline closes.
        const std::int32_t apexY = y - (2 * (s / 3) + 1);
        const std::int32_t halfBase = s / 2 + 1;
        const std::int32_t baseY = y + (s / 3 + 1);
        canvas.MoveTo(x, apexY);
        canvas.LineTo(x - halfBase, baseY);
        canvas.LineTo(x + halfBase, baseY);
        canvas.LineTo(x, apexY);
        canvas.SetPixel(x, y, colour);
        return;
    }
    case MarkerShape::Circulo:
    case MarkerShape::Cuadrado: {
        // The point's own pixel keeps the colour it had before the marker, so the marked place
        // stays visible inside a filled figure.
        const TColor earlier = canvas.GetPixel(x, y);
        if (shape == MarkerShape::Circulo)
            canvas.Ellipse(x - s, y - s, x + s, y + s);
        else
            canvas.Rectangle(x - s, y - s, x + s, y + s);
        canvas.SetPixel(x, y, earlier);
        return;
    }
    }
}

// The pixels a marker may touch, as an inclusive box, for prefetching.
struct MarkerBox {
    std::int32_t left, top, right, bottom;
};

MarkerBox BoxOf(MarkerShape shape, std::int32_t x, std::int32_t y, std::int32_t s)
{
    switch (shape) {
    case MarkerShape::Triangulo:
        return {x - (s / 2 + 1), y - (2 * (s / 3) + 1), x + (s / 2 + 1), y + (s / 3 + 1)};
    case MarkerShape::Circulo:
    case MarkerShape::Cuadrado:
        return {std::min(x - s, x), std::min(y - s, y), std::max(x + s - 1, x), std::max(y + s - 1, y)};
    default:
        return {x, y, x, y};
    }
}

// Points land anywhere on an image far larger than the caches, so nearly every row a marker
// touches is a miss to main memory. The points are therefore drawn in batches: while a batch is
// read, the rows of each marker are requested ahead, and by the time the batch is drawn (in
// file order) they have arrived. Large markers stream through their rows anyway and are left
// to the hardware.
class MarkerPrefetcher {
public:
    MarkerPrefetcher(Bitmap& bitmap) : m_bitmap(bitmap), m_bitsPerPixel(bitmap.Format().bitsPerPixel) {}

    void Request(const MarkerBox& box)
    {
        constexpr std::int32_t kMaxRows = 24;
        const std::int32_t left = std::max(box.left, 0);
        const std::int32_t right = std::min(box.right, m_bitmap.Width() - 1);
        const std::int32_t top = std::max(box.top, 0);
        const std::int32_t bottom = std::min(box.bottom, m_bitmap.Height() - 1);
        if (left > right || top > bottom || bottom - top >= kMaxRows)
            return;
        const std::size_t first = std::size_t(left) * m_bitsPerPixel / 8;
        const std::size_t last = std::size_t(right) * m_bitsPerPixel / 8;
        for (std::int32_t y = top; y <= bottom; ++y) {
            const std::uint8_t* row = m_bitmap.Row(y);
            __builtin_prefetch(row + first, 1);
            __builtin_prefetch(row + last, 1);
        }
    }

private:
    Bitmap& m_bitmap;
    unsigned m_bitsPerPixel;
};

// Writes the bitmap under the first number after state.imageNo whose file does not exist, with
// one-byte arithmetic (255 + 1 gives 0), and returns the name. The image is written once, into a
// temporary file beside the numbered images, and then linked under the chosen name without ever
// replacing a file: if one of that name appeared after it was tested, the search goes on with
// the next number. state.imageNo is advanced to each number chosen before it is written, so a
// failed write leaves it on the number that the failure names. The search ends after one full
// round of the 256 numbers; then nothing is written and state.imageNo is as it was.
std::string WriteNextFreeImage(WorkingState& state, const Bitmap& bitmap)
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
            writer.emplace(name);
            WriteBmp(bitmap, writer->fd());
        }
        if (writer->CommitNoReplace(name))
            return name;
    }
    state.imageNo = current;
    throw CommandError("No quedan números de imagen libres: ya existen las 256 imágenes numeradas "
                       "de este archivo IDRISI");
}

} // namespace

std::string OverlayPoints(WorkingState& state, const std::string& pointsPath, const std::string& shapeText,
                          std::int32_t size, TColor colour)
{
    // The image is loaded before the points file is opened, so a missing image fails without
    // touching the points file.
    Bitmap bitmap = LoadBmpFile(ImageFileName(state, state.imageNo));
    Canvas canvas(bitmap);

    const MarkerShape shape = ShapeOf(shapeText);
    const RSTinfo& info = state.rasterInfo;
    // The marker colour is the same for every point, so setting the brush and then the pen to it
    // once gives the canvas the state that setting them at each point would.
    canvas.SetBrushColor(colour);
    canvas.SetPenColor(colour);
    MarkerPrefetcher prefetcher(bitmap);
    {
        PointsReader points(pointsPath);
        PointFields fields;
        struct Point {
            std::uint16_t x, y;
        };
        constexpr std::size_t kBatch = 32;
        Point batch[kBatch];
        bool more = true;
        while (more) {
            std::size_t count = 0;
            while (count < kBatch && (more = points.Next(fields))) {
                // The first field is converted and its coordinate computed before the second
                // field is converted, so a failure names the first fault on the line. A failure
                // discards the whole bitmap, so markers still waiting in the batch are not missed.
                const std::uint16_t x = PixelCoordinate(StrToFloat(fields.first), info.minY, info.cellHeight);
                const std::uint16_t y = PixelCoordinate(StrToFloat(fields.second), info.minX, info.cellWidth);
                state.markColor = colour;
                state.markSize = static_cast<std::uint8_t>(size);
                if (shape != MarkerShape::None)
                    prefetcher.Request(BoxOf(shape, x, y, state.markSize));
                batch[count++] = {x, y};
            }
            for (std::size_t i = 0; i < count; ++i)
                DrawMarker(canvas, shape, batch[i].x, batch[i].y, state.markSize, state.markColor);
        }
        points.Close();
    }

    return WriteNextFreeImage(state, bitmap);
}

} // namespace kartiva
