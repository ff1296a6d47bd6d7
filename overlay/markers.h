#pragma once

#include "platform/canvas.h"
#include "platform/color.h"

#include <cstdint>
#include <span>
#include <string>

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

// Draws many markers of one shape, size and color on one bitmap, the pixels of each exactly those
// DrawMarker gives. What is the same for every marker is worked out once; the common filled
// square on a 24- or 32-bit image is drawn straight into the rows, many overlapping ones all at
// once (SquareCover), and every other marker through a canvas.
class MarkerPainter {
public:
    MarkerPainter(Bitmap& bitmap, MarkerShape shape, std::int32_t s, TColor color);

    void Draw(std::int32_t x, std::int32_t y)
    {
        if (m_squares)
            DrawSquare(x, y);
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

    Bitmap& m_bitmap;
    Canvas m_canvas;
    MarkerShape m_shape;
    std::int32_t m_s;
    TColor m_color;
    bool m_squares = false;
    bool m_plain32 = false;  // bytes blue, green, red, unused
    bool m_rgb24 = false;    // bytes blue, green, red
    std::uint32_t m_raw = 0; // the marker color as stored
    std::size_t m_rowWords = 0;
};

} // namespace kartiva
