#pragma once

#include "app/rules/image_fit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace kartiva::win32app {

// The image view of the Win32 window: the picture last loaded, drawn centred in the view's
// rectangle, shrunk to fit while the fit is on (DestinationRect), at a zoom step once the wheel
// or Ctrl + / Ctrl - set one, and dragged with the left button where it is larger than the view.
// Without a picture it draws nothing. Sizes are in device pixels.
class PictureView {
public:
    // Loads the picture from a file by its extension; on failure the error passes to the caller
    // and the view keeps its picture. A picture of the size of the one shown (the next overlay
    // of the same raster) keeps the zoom and the place it was dragged to.
    void Load(const std::string& path);

    bool HasPicture() const { return m_width > 0 && m_height > 0; }
    std::int32_t PictureWidth() const { return m_width; }
    std::int32_t PictureHeight() const { return m_height; }

    // The view's place on the window (client coordinates); set by the layout.
    void SetBounds(const RECT& bounds) { m_bounds = bounds; }
    const RECT& Bounds() const { return m_bounds; }

    bool Proportional() const { return m_proportional; }
    // Switches the fit; the zoom ends and the picture shows from its centre again.
    void SetProportional(bool on);

    // One zoom step in or out around the view point `around` (view coordinates).
    void ZoomStep(POINT around, bool in);
    bool Zoomed() const { return m_zoom > 0; }

    // Dragging: starts at a view point, moves to another; false when the picture cannot move.
    bool BeginDrag(POINT at);
    bool DragTo(POINT at);
    void EndDrag() { m_dragging = false; }
    bool Dragging() const { return m_dragging; }

    // The rectangle the picture is drawn into, in view coordinates, right and bottom exclusive.
    DestRect PictureRect() const;
    // The picture's pixel under the view point `at`, if any.
    std::optional<POINT> PixelAt(POINT at) const;

    // Draws the picture within the view's bounds.
    void Paint(HDC dc) const;

private:
    std::int32_t ViewWidth() const { return m_bounds.right - m_bounds.left; }
    std::int32_t ViewHeight() const { return m_bounds.bottom - m_bounds.top; }
    DestRect BaseRect() const;
    double Scale() const;
    POINT ClampPan(POINT pan) const;

    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::vector<std::uint32_t> m_pixels;  // top row first, each 0x00RRGGBB (bytes blue, green, red, 0)
    RECT m_bounds {};
    bool m_proportional = true;
    double m_zoom = 0;  // screen pixels per image pixel; 0 while the fit decides
    POINT m_pan {};
    bool m_dragging = false;
    POINT m_dragStart {};
    POINT m_panAtDragStart {};
};

} // namespace kartiva::win32app
