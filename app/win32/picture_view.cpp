/*
 * Keeps one loaded picture as 32-bit pixels and places it in the view. BaseRect puts it where the
 * fit or the zoom step says, centred; PictureRect adds the pan; Paint, PixelAt, BeginDrag and
 * ZoomStep all work from that rectangle. Zoom, pan and the drag fields are state shared by these
 * methods. ZoomStep and DragTo pass each new pan through ClampPan. Load keeps the zoom and pan
 * only for a picture of the same size, and SetProportional always resets them.
 */
#include "picture_view.h"

#include "app/rules/zoom_steps.h"
#include "platform/bitmap.h"
#include "platform/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kartiva::win32app {

void PictureView::Load(const std::string& path)
{
    // Everything that can fail is read before anything of the view changes.
    const Bitmap bitmap = LoadPictureFile(path);
    // Counted in size_t, so a large picture's width times height cannot overflow int32_t. For
    // example, 50000 x 50000 is 2.5e9.
    std::vector<std::uint32_t> pixels(std::size_t(bitmap.Width()) * std::size_t(bitmap.Height()));
    const PixelFormat& format = bitmap.Format();
    // For a 32-bit row without bit fields, the byte order blue, green, red already matches the
    // little-endian layout of m_pixels, so a row is copied whole.
    const bool plain32 = format.bitsPerPixel == 32 && !format.bitFields;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        std::uint32_t* to = pixels.data() + std::size_t(y) * std::size_t(bitmap.Width());
        if (plain32) {
            std::memcpy(to, bitmap.Row(y), std::size_t(bitmap.Width()) * 4);
        } else {
            for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
                const std::uint32_t rgb = bitmap.PixelRgb(x, y);  // 0x00BBGGRR
                // Repacks 0x00BBGGRR as 0x00RRGGBB. For example, pure red 0x000000FF becomes
                // 0x00FF0000.
                to[x] = (std::uint32_t(RedOf(rgb)) << 16) | (std::uint32_t(GreenOf(rgb)) << 8) | BlueOf(rgb);
            }
        }
    }
    // Compared before m_width and m_height are overwritten.
    const bool keepPlace = bitmap.Width() == m_width && bitmap.Height() == m_height;
    m_pixels = std::move(pixels);
    m_width = bitmap.Width();
    m_height = bitmap.Height();
    if (!keepPlace) {
        // A zoom of 0 hands the size back to the fit.
        m_zoom = 0;
        m_pan = {};
    }
    // Ends any drag, whose starting pan belonged to the old picture.
    m_dragging = false;
}

void PictureView::SetProportional(bool on)
{
    m_proportional = on;
    m_zoom = 0;
    m_pan = {};
    m_dragging = false;
}

DestRect PictureView::BaseRect() const
{
    // The rectangle before the pan. With m_zoom 0, the fit decides it.
    return ZoomedRect(m_width, m_height, ViewWidth(), ViewHeight(), m_proportional, m_zoom);
}

DestRect PictureView::PictureRect() const
{
    DestRect r = BaseRect();
    // The pan moves both edges, so the width and height are unchanged.
    r.left += m_pan.x;
    r.right += m_pan.x;
    r.top += m_pan.y;
    r.bottom += m_pan.y;
    return r;
}

double PictureView::Scale() const
{
    if (m_zoom > 0)
        return m_zoom;
    // With no zoom step, the scale comes from the fitted width. For example, a 2000-pixel picture
    // fitted 500 wide gives 0.25. Without a picture it is 1, which avoids dividing by zero.
    return m_width > 0 ? double(BaseRect().Width()) / m_width : 1;
}

POINT PictureView::ClampPan(POINT pan) const
{
    // Along each side where the picture is larger than the view it covers the whole view; where
    // it is smaller it stays centred.
    const DestRect base = BaseRect();
    const auto clamp = [](LONG pan, std::int32_t low, std::int32_t high, std::int32_t view) -> LONG {
        if (high - low <= view)
            return 0;
        // Example: a view 400 wide and a base of -100..700 allow a pan of -300..100. A pan of -300
        // puts the right edge at 400, and a pan of 100 puts the left edge at 0.
        return std::clamp<LONG>(pan, view - high, -low);
    };
    return POINT {clamp(pan.x, base.left, base.right, ViewWidth()), clamp(pan.y, base.top, base.bottom, ViewHeight())};
}

void PictureView::ZoomStep(POINT around, bool in)
{
    if (!HasPicture())
        return;
    const double from = Scale();
    // Zooming out stops where the whole picture shows, or at its own size for a small one.
    const DestRect fit = DestinationRect(m_width, m_height, ViewWidth(), ViewHeight(), true);
    // For example, 4000 pixels fitted into 1000 gives 0.25, while 300 pixels in 1000 gives min(1,
    // 3.33) = 1.
    const double smallest = std::min(1.0, double(fit.Width()) / m_width);
    const double to = in ? ZoomInStep(from) : ZoomOutStep(from, smallest);
    // Stops when there is no further step, or when the step is not positive or is NaN.
    if (to == from || !(to > 0))
        return;
    const DestRect before = PictureRect();
    const double left = EdgeAfterZoom(before.left, around.x, from, to);
    const double top = EdgeAfterZoom(before.top, around.y, from, to);
    m_zoom = to;
    const DestRect centred = BaseRect();
    // BaseRect now gives the centred place at the new scale. The pan is the distance from there to
    // the edges EdgeAfterZoom computed.
    m_pan = ClampPan(POINT {LONG(std::lround(left)) - centred.left, LONG(std::lround(top)) - centred.top});
}

bool PictureView::BeginDrag(POINT at)
{
    const DestRect r = PictureRect();
    // A picture that fits both ways gets no drag, since ClampPan would hold its pan at zero.
    if (!HasPicture() || (r.Width() <= ViewWidth() && r.Height() <= ViewHeight()))
        return false;
    m_dragging = true;
    m_dragStart = at;
    m_panAtDragStart = m_pan;
    return true;
}

bool PictureView::DragTo(POINT at)
{
    if (!m_dragging)
        return false;
    // Computed from the pan at drag start plus the pointer's whole movement, so clamping at an
    // edge does not build up an offset. Returns false when nothing moved, so the caller can skip a
    // repaint.
    const POINT pan = ClampPan(POINT {m_panAtDragStart.x + at.x - m_dragStart.x, m_panAtDragStart.y + at.y - m_dragStart.y});
    if (pan.x == m_pan.x && pan.y == m_pan.y)
        return false;
    m_pan = pan;
    return true;
}

std::optional<POINT> PictureView::PixelAt(POINT at) const
{
    const DestRect r = PictureRect();
    // Points outside the drawn picture, or outside the visible view, have no pixel.
    if (!HasPicture() || r.Width() <= 0 || r.Height() <= 0 || at.x < r.left || at.x >= r.right || at.y < r.top ||
        at.y >= r.bottom || at.x < 0 || at.y < 0 || at.x >= ViewWidth() || at.y >= ViewHeight())
        return std::nullopt;
    // The product is in int64_t. Example: a picture 1000 wide drawn 250 wide, at 100 from its left
    // edge, gives pixel 400.
    return POINT {LONG(std::int64_t(at.x - r.left) * m_width / r.Width()),
                  LONG(std::int64_t(at.y - r.top) * m_height / r.Height())};
}

void PictureView::Paint(HDC dc) const
{
    const DestRect r = PictureRect();
    if (!HasPicture() || r.Width() <= 0 || r.Height() <= 0)
        return;
    const int saved = SaveDC(dc);
    // A zoomed picture reaches past the view, so drawing is clipped to the bounds.
    IntersectClipRect(dc, m_bounds.left, m_bounds.top, m_bounds.right, m_bounds.bottom);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = -m_height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Whole rows and columns are dropped or repeated; nothing is averaged.
    SetStretchBltMode(dc, COLORONCOLOR);
    // PictureRect is in view coordinates, and m_bounds moves it into the window's client
    // coordinates.
    StretchDIBits(dc, m_bounds.left + r.left, m_bounds.top + r.top, r.Width(), r.Height(), 0, 0, m_width, m_height,
                  m_pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    // Also undoes the clip and the stretch mode.
    RestoreDC(dc, saved);
}

} // namespace kartiva::win32app
