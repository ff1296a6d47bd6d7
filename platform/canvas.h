#pragma once

#include "platform/bitmap.h"
#include "platform/color.h"

#include <cstdint>

namespace kartiva {

// Draws on a bitmap by the rules of the Windows graphics interface with a solid pen 1 pixel wide
// that replaces the pixels it covers and a solid brush. A fresh canvas has a black pen and a
// white brush. Coordinates are full signed integers; whatever lies outside the image is clipped,
// and a figure wholly outside it costs nothing.
class Canvas {
public:
    explicit Canvas(Bitmap& bitmap);

    TColor PenColor() const { return m_penColor; }
    TColor BrushColor() const { return m_brushColor; }
    void SetPenColor(TColor color);
    void SetBrushColor(TColor color);

    // Sets one pixel (a system color converted to its current value); outside: ignored.
    void SetPixel(std::int32_t x, std::int32_t y, TColor color);
    // The color of a pixel as 0x00BBGGRR, or -1 outside the image.
    TColor GetPixel(std::int32_t x, std::int32_t y) const;

    // Sets the pen position without drawing.
    void MoveTo(std::int32_t x, std::int32_t y);
    // A line from the pen position to (x, y) that leaves out its end point; the pen moves there.
    void LineTo(std::int32_t x, std::int32_t y);
    // Outlined with the pen and filled with the brush, covering columns x1 to x2 - 1 and rows
    // y1 to y2 - 1.
    void Rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    // The ellipse inscribed in the same area, outlined with the pen and filled with the brush.
    void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

private:
    // Encodes the pen and brush colors again when the bitmap has taken on a new format.
    void SyncFormat();
    void DrawLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
    // Sets columns x0 to x1 - 1 of row y, the part inside the image only.
    void FillClipped(std::int64_t y, std::int64_t x0, std::int64_t x1, std::uint32_t raw);

    Bitmap& m_bitmap;
    TColor m_penColor = clBlack;
    TColor m_brushColor = clWhite;
    std::uint32_t m_penRaw = 0;   // pen and brush colors encoded for the bitmap's format
    std::uint32_t m_brushRaw = 0;
    std::uint64_t m_formatStamp = 0;
    std::int32_t m_penX = 0;
    std::int32_t m_penY = 0;
};

} // namespace kartiva
