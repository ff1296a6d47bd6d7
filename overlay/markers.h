#pragma once

#include "platform/canvas.h"
#include "platform/color.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kartiva {

enum class MarkerShape { None, Puntos, Triangulo, Circulo, Cuadrado };

// The shape that a shape text names, compared exactly, letter case and blanks included; any
// other text draws nothing.
MarkerShape ShapeOf(const std::string& text);

// How far the marker of size s reaches from its point's pixel, in whole pixels and inclusive:
// it covers columns x - left to x + right and rows y - up to y + down, and nothing else.
struct MarkerReach {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t up = 0;
    std::int32_t down = 0;
};
MarkerReach ReachOf(MarkerShape shape, std::int32_t s);

// Draws one marker of size s for the point at pixel (x, y), the canvas's pen and brush already
// in the marker color.
void DrawMarker(Canvas& canvas, MarkerShape shape, std::int32_t x, std::int32_t y, std::int32_t s, TColor color);

// A circle or a square keeps its point's own pixel: the pixel gets back the color it had, as
// read and set again through a canvas. This is the stored value it gets back from `earlier` on
// `bitmap`: a 24-bit pixel keeps its bytes, a plain 32-bit one loses its unused byte, and other
// formats keep what their masks hold.
inline std::uint32_t KeptOwnPixel(const Bitmap& bitmap, std::uint32_t earlier)
{
    if (bitmap.Format().bitsPerPixel == 32 && !bitmap.Format().bitFields)
        return earlier & 0x00FFFFFFu;
    return bitmap.Encode(bitmap.Decode(earlier));
}

// A marker to draw: its point's pixel.
struct MarkerPoint {
    std::int32_t x;
    std::int32_t y;
};

// Markers kept one after another, from begin to end - 1.
struct MarkerRun {
    const MarkerPoint* begin;
    const MarkerPoint* end;
};

// The pixels of one circle or triangle of size s in one color on a 24- or 32-bit image, drawn
// once through a canvas for drawing the same marker at many points: a figure comes out alike
// wherever it stands as long as no edge of the image cuts its columns (rows that an edge cuts
// off are left out, as the canvas leaves them). Empty for other markers and formats, and
// whenever the drawing is not one a stamp can hold.
class MarkerStamp {
public:
    MarkerStamp(const PixelFormat& format, MarkerShape shape, std::int32_t s, TColor color);

    // A run of the marker's pixels on one of its rows: columns dx0 to dx1 - 1 of row dy,
    // counted from its point.
    struct Run {
        std::int32_t dy;
        std::int32_t dx0;
        std::int32_t dx1;
    };

    bool Empty() const { return m_runs.empty(); }
    const MarkerReach& Reach() const { return m_reach; }
    // The marker color as stored, which every pixel of the runs takes.
    std::uint32_t Raw() const { return m_raw; }
    const std::vector<Run>& Runs() const { return m_runs; }
    // Whether the point's own pixel gets back the color it had (circles); the runs leave it out.
    bool KeepsOwnPixel() const { return m_keepsOwnPixel; }

private:
    MarkerReach m_reach;
    std::uint32_t m_raw = 0;
    std::vector<Run> m_runs;
    bool m_keepsOwnPixel = false;
};

// Draws many markers of one shape, size and color on one bitmap, the pixels of each exactly those
// DrawMarker gives. What is the same for every marker is worked out once; the common filled
// square on a 24- or 32-bit image is drawn straight into the rows, many overlapping ones all at
// once (SquareCover), circles and triangles there from a stamp of their format, shape, size and
// color (when given one), and every other marker through a canvas.
class MarkerPainter {
public:
    MarkerPainter(Bitmap& bitmap, MarkerShape shape, std::int32_t s, TColor color,
                  const MarkerStamp* stamp = nullptr);

    void Draw(std::int32_t x, std::int32_t y)
    {
        if (m_squares)
            DrawSquare(x, y);
        else if (m_stamp && x >= m_stamp->Reach().left && x < m_bitmap.Width() - m_stamp->Reach().right)
            DrawStamp(x, y);
        else
            DrawMarker(m_canvas, m_shape, x, y, m_s, m_color);
    }

    // Draws the marker of every point of the runs, each point's row taken `top` rows higher, as
    // if one by one in any order (markers of one shape, size and color come out the same in
    // every order; see OverlayPoints). Points whose markers lie off the bitmap cost only the
    // test.
    void DrawAll(std::span<const MarkerRun> runs, std::int32_t top);

private:
    void DrawSquare(std::int32_t x, std::int32_t y);
    void DrawStamp(std::int32_t x, std::int32_t y);

    Bitmap& m_bitmap;
    Canvas m_canvas;
    MarkerShape m_shape;
    std::int32_t m_s;
    TColor m_color;
    bool m_squares = false;
    std::uint32_t m_raw = 0;   // the marker color as stored
    std::size_t m_bytes = 0;   // bytes of a pixel, for squares: 3 or 4
    const MarkerStamp* m_stamp = nullptr; // a stamp of this bitmap's format, or none
};

} // namespace kartiva
