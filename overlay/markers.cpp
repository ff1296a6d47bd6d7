#include "overlay/markers.h"

#include <algorithm>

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

} // namespace kartiva
