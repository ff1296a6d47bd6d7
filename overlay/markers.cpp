#include "overlay/markers.h"

#include "overlay/square_cover.h"

#include <algorithm>
#include <cstring>

namespace kartiva {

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

MarkerReach ReachOf(MarkerShape shape, std::int32_t s)
{
    switch (shape) {
    case MarkerShape::None:
    case MarkerShape::Puntos:
        return {};
    case MarkerShape::Triangulo:
        return {s / 2 + 1, s / 2 + 1, 2 * (s / 3) + 1, s / 3 + 1};
    case MarkerShape::Circulo:
    case MarkerShape::Cuadrado:
        // The box (x - s, y - s, x + s, y + s) covers up to column and row x + s - 1; the point's
        // own pixel is set even when s is 0 and the box is empty.
        return {s, std::max(s - 1, 0), s, std::max(s - 1, 0)};
    }
    return {};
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

MarkerPainter::MarkerPainter(Bitmap& bitmap, MarkerShape shape, std::int32_t s, TColor color,
                             const MarkerStamp* stamp)
    : m_bitmap(bitmap), m_canvas(bitmap), m_shape(shape), m_s(s), m_color(color)
{
    // The marker color is the same for every point, so setting the brush and then the pen to it
    // once gives the canvas the state that setting them at each point would.
    m_canvas.SetBrushColor(color);
    m_canvas.SetPenColor(color);
    const PixelFormat& format = bitmap.Format();
    // A square of size 0 covers no pixel; the canvas draws it (as nothing).
    m_squares = shape == MarkerShape::Cuadrado && s > 0 && (format.bitsPerPixel == 32 || format.bitsPerPixel == 24);
    m_raw = bitmap.Encode(ColorToRgb(color));
    m_bytes = format.bitsPerPixel / 8;
    if (stamp && !stamp->Empty() && stamp->Raw() == m_raw && (format.bitsPerPixel == 32 || format.bitsPerPixel == 24))
        m_stamp = stamp;
}

// Draws the marker through a canvas on a bitmap of the format with a margin of a pixel all
// round, on pixels of a stored value other than the marker's, and keeps the runs of pixels it
// set. A circle's own pixel gets back its earlier value there, so it is left out, to be set back
// at each point as DrawMarker does. The stamp stays empty if the marker reaches the margin,
// which its reach rules out, or leaves any other value.
MarkerStamp::MarkerStamp(const PixelFormat& format, MarkerShape shape, std::int32_t s, TColor color)
    : m_reach(ReachOf(shape, s))
{
    if ((shape != MarkerShape::Circulo && shape != MarkerShape::Triangulo) || s < 1 ||
        (format.bitsPerPixel != 32 && format.bitsPerPixel != 24))
        return;
    const std::int32_t cx = m_reach.left + 1, cy = m_reach.up + 1;
    const std::int32_t width = m_reach.left + m_reach.right + 3, height = m_reach.up + m_reach.down + 3;
    Bitmap scratch;
    scratch.AllocateUninitialised(width, height, format);
    m_raw = scratch.Encode(ColorToRgb(color));
    const std::uint32_t background = m_raw ^ 1;
    for (std::int32_t y = 0; y < height; ++y)
        scratch.FillRawSpan(y, 0, width, background);
    Canvas canvas(scratch);
    canvas.SetBrushColor(color);
    canvas.SetPenColor(color);
    DrawMarker(canvas, shape, cx, cy, s, color);

    std::vector<Run> runs;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width;) {
            const std::uint32_t raw = scratch.RawPixel(x, y);
            if (raw != m_raw) {
                if (raw != background)
                    return;
                ++x;
                continue;
            }
            const std::int32_t start = x;
            while (x < width && scratch.RawPixel(x, y) == m_raw)
                ++x;
            if (y == 0 || y == height - 1 || start == 0 || x == width)
                return;
            runs.push_back({y - cy, start - cx, x - cx});
        }
    }
    m_runs = std::move(runs);
    m_keepsOwnPixel = shape == MarkerShape::Circulo;
}

void MarkerPainter::DrawStamp(std::int32_t x, std::int32_t y)
{
    const std::int32_t height = m_bitmap.Height();
    const bool own = m_stamp->KeepsOwnPixel() && y >= 0 && y < height;
    const std::uint32_t earlier = own ? m_bitmap.RawPixel(x, y) : 0;
    for (const MarkerStamp::Run& run : m_stamp->Runs()) {
        const std::int32_t row = y + run.dy;
        if (row >= 0 && row < height)
            m_bitmap.FillRawSpan(row, x + run.dx0, x + run.dx1, m_raw);
    }
    if (own)
        m_bitmap.SetRawPixel(x, y, KeptOwnPixel(m_bitmap, earlier));
}

namespace {

// The square of size s of the point (x, y), columns left to right - 1 and rows up to down - 1,
// clipped to a bitmap of width by height pixels, and whether its point's own pixel lies on it.
struct ClippedSquare {
    ClippedSquare(std::int32_t x, std::int32_t y, std::int32_t s, std::int32_t width, std::int32_t height)
        : left(std::max(x - s, 0)), right(std::min(x + s, width)), up(std::max(y - s, 0)), down(std::min(y + s, height)),
          own(x >= 0 && y >= 0 && x < width && y < height)
    {
    }
    bool Empty() const { return left >= right || up >= down; }

    std::int32_t left, right, up, down;
    bool own;
};

// Copies a pixel of `bytes` bytes, 3 or 4. Copies of a size the compiler knows are single
// moves, where one of a size known only at run time calls the library.
void CopyPixel(void* to, const void* from, std::size_t bytes)
{
    if (bytes == 4)
        std::memcpy(to, from, 4);
    else
        std::memcpy(to, from, 3);
}

} // namespace

// The pen and the brush have one color, so the square (x - s, y - s, x + s, y + s) is one block
// of it, columns x - s to x + s - 1 and rows y - s to y + s - 1, clipped to the image; the
// point's own pixel, which lies in it, then gets back the color it had, as read and set through
// a canvas (which drops the unused byte of a plain 32-bit pixel).
void MarkerPainter::DrawSquare(std::int32_t x, std::int32_t y)
{
    const ClippedSquare square(x, y, m_s, m_bitmap.Width(), m_bitmap.Height());
    if (square.Empty())
        return;
    if (!square.own) {
        m_bitmap.FillRawBlock(square.left, square.up, square.right, square.down, m_raw);
        return;
    }
    // The own pixel is read and set in place; a 32-bit one as one word.
    std::uint8_t* const own = m_bitmap.Row(y) + std::size_t(x) * m_bytes;
    std::uint32_t earlier = 0;
    CopyPixel(&earlier, own, m_bytes);
    m_bitmap.FillRawBlock(square.left, square.up, square.right, square.down, m_raw);
    earlier = KeptOwnPixel(m_bitmap, earlier);
    CopyPixel(own, &earlier, m_bytes);
}

void MarkerPainter::DrawAll(std::span<const MarkerRun> runs, std::int32_t top)
{
    if (m_squares) {
        std::uint64_t count = 0;
        for (const auto& [begin, end] : runs)
            count += std::uint64_t(end - begin);
        if (SquareCover::ShouldCover(count, m_bitmap.Width(), m_bitmap.Height(), m_s)) {
            SquareCover cover(m_bitmap.Width(), m_bitmap.Height(), m_s);
            for (const auto& [begin, end] : runs)
                for (const MarkerPoint* p = begin; p != end; ++p)
                    cover.Add(p->x, p->y - top);
            cover.Flush();
            cover.Draw(m_bitmap, 0, m_color);
            return;
        }
    }
    for (const auto& [begin, end] : runs)
        for (const MarkerPoint* p = begin; p != end; ++p)
            Draw(p->x, p->y - top);
}

} // namespace kartiva
