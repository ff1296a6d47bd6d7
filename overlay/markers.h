#pragma once

#include "platform/canvas.h"
#include "platform/color.h"

#include <cstdint>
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

} // namespace kartiva
