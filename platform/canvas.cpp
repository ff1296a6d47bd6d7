#include "platform/canvas.h"

namespace kartiva {

Canvas::Canvas(Bitmap& bitmap) : m_bitmap(bitmap) {}
void Canvas::SetPenColor(TColor color) { m_penColor = color; }
void Canvas::SetBrushColor(TColor color) { m_brushColor = color; }
void Canvas::SetPixel(std::int32_t, std::int32_t, TColor) {}
TColor Canvas::GetPixel(std::int32_t, std::int32_t) const { return -1; }
void Canvas::MoveTo(std::int32_t x, std::int32_t y) { m_penX = x; m_penY = y; }
void Canvas::LineTo(std::int32_t, std::int32_t) {}
void Canvas::Rectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void Canvas::Ellipse(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

} // namespace kartiva
