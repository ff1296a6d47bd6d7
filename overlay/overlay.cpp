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
#include "raster/world_file.h"

#include <array>
#include <optional>
#include <vector>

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

void DrawMarker(Canvas& canvas, MarkerShape shape, std::int32_t x, std::int32_t y, std::int32_t s, TColor color)
{
    switch (shape) {
    case MarkerShape::None:
        return;
    case MarkerShape::Puntos:
        canvas.SetPixel(x, y, color);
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
        canvas.SetPixel(x, y, color);
        return;
    }
    case MarkerShape::Circulo:
    case MarkerShape::Cuadrado: {
        // The point's own pixel keeps the color it had before the marker, so the marked place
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

// Draws the markers of a file in an order that keeps the image in the caches.
//
// All markers of one overlay share shape, size and color, and then the finished image does not
// depend on the order in which they are drawn: a pixel ends in the marker color when some
// marker covers it other than as its own point; when only markers whose own point it is cover
// it, each puts back the color it found there, which comes to the color the pixel had at the
// start (read and set once through the canvas, as in file order); any other pixel is untouched.
// "Puntos" and "Triangulo" set every pixel they touch to the marker color.
//
// Points land anywhere on an image far larger than the caches, so drawing them in file order
// misses the cache on nearly every row a marker touches. They are therefore gathered, up to
// kPending at a time so that memory stays bounded however long the file is, sorted by bands
// of rows and drawn band by band.
class MarkerBatch {
public:
    MarkerBatch(Canvas& canvas, MarkerShape shape, std::int32_t s, TColor color)
        : m_canvas(canvas), m_shape(shape), m_size(s), m_color(color)
    {
    }

    void Add(std::uint16_t x, std::uint16_t y)
    {
        if (m_shape == MarkerShape::None)
            return;
        if (m_pending.empty())
            m_pending.reserve(kPending);
        m_pending.push_back(std::uint32_t(y) << 16 | x);
        if (m_pending.size() == kPending)
            Flush();
    }

    void Flush()
    {
        // A counting sort on the band of each point's row keeps the file order within a band.
        std::array<std::uint32_t, kBands + 1> start {};
        for (const std::uint32_t point : m_pending)
            ++start[(point >> 16 >> kBandShift) + 1];
        for (std::size_t band = 1; band <= kBands; ++band)
            start[band] += start[band - 1];
        m_sorted.resize(m_pending.size());
        for (const std::uint32_t point : m_pending)
            m_sorted[start[point >> 16 >> kBandShift]++] = point;
        for (const std::uint32_t point : m_sorted)
            DrawMarker(m_canvas, m_shape, point & 0xFFFF, point >> 16, m_size, m_color);
        m_pending.clear();
    }

private:
    static constexpr std::size_t kPending = std::size_t(1) << 20;  // 8 MiB with the sorted copy
    static constexpr unsigned kBandShift = 5;                      // bands of 32 rows
    static constexpr std::size_t kBands = 65536 >> kBandShift;

    Canvas& m_canvas;
    MarkerShape m_shape;
    std::int32_t m_size;
    TColor m_color;
    std::vector<std::uint32_t> m_pending;
    std::vector<std::uint32_t> m_sorted;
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
                          std::int32_t size, TColor color)
{
    // The image is loaded before the points file is opened, so a missing image fails without
    // touching the points file.
    Bitmap bitmap = LoadBmpFile(ImageFileName(state, state.imageNo));
    Canvas canvas(bitmap);

    const MarkerShape shape = ShapeOf(shapeText);
    const RSTinfo& info = state.rasterInfo;
    // The marker color is the same for every point, so setting the brush and then the pen to it
    // once gives the canvas the state that setting them at each point would.
    canvas.SetBrushColor(color);
    canvas.SetPenColor(color);
    MarkerBatch markers(canvas, shape, static_cast<std::uint8_t>(size), color);
    {
        PointsReader points(pointsPath);
        PointFields fields;
        while (points.Next(fields)) {
            // The first field is converted and its coordinate computed before the second field
            // is converted, so a failure names the first fault on the line. A failure discards
            // the bitmap, so markers still waiting in the batch are lost with those drawn.
            const std::uint16_t x = PixelCoordinate(StrToFloat(fields.first), info.minY, info.cellHeight);
            const std::uint16_t y = PixelCoordinate(StrToFloat(fields.second), info.minX, info.cellWidth);
            state.markColor = color;
            state.markSize = static_cast<std::uint8_t>(size);
            markers.Add(x, y);
        }
        points.Close();
    }
    markers.Flush();

    const std::string name = WriteNextFreeImage(state, bitmap);
    WriteWorldFile(state, state.imageNo);
    return name;
}

} // namespace kartiva
