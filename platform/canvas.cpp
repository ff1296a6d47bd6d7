#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kartiva {

namespace {

// Boxes span up to 2^32 - 1 pixels, so the ellipse test multiplies values of up to 64 bits.
__extension__ using UInt128 = unsigned __int128;

// A box with its corners in order: columns left to right - 1, rows top to bottom - 1.
struct Box {
    std::int64_t left, top, right, bottom;
};

Box Normalised(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    return {std::min<std::int64_t>(x1, x2), std::min<std::int64_t>(y1, y2), std::max<std::int64_t>(x1, x2),
            std::max<std::int64_t>(y1, y2)};
}

// The ellipse inscribed in a box of w x h pixels, in coordinates doubled about the box centre:
// pixel column px has X = 2 px - (left + right - 1), so X runs over -(w - 1), -(w - 3), ... w - 1,
// and likewise Y for the rows. A pixel belongs to the ellipse when its centre lies inside the
// ellipse through the box's outer edges: (X / w)^2 + (Y / h)^2 <= 1. For a row Y this returns
// the largest X of the ellipse (its row is -X to X), or -1 when the row holds no pixel.
// Number is std::uint64_t for boxes below 2^15 pixels each way (every product stays below 2^60)
// and UInt128 beyond.
template <typename Number, typename Real>
std::int64_t EllipseHalfSpan(std::uint64_t w, std::uint64_t h, std::int64_t y)
{
    const std::uint64_t absY = std::uint64_t(y < 0 ? -y : y);
    const std::uint64_t rowRoom = (h - absY) * (h + absY); // h^2 - Y^2, below 2^64
    const Number limit = Number(w) * w * rowRoom;
    const Number hh = Number(h) * h;
    auto inside = [&](std::uint64_t x) { return Number(x) * x * hh <= limit; };

    const std::uint64_t parity = (w - 1) & 1;
    const Real estimate = Real(w) * std::sqrt(Real(rowRoom)) / Real(h);
    std::uint64_t x = std::min<std::uint64_t>(w - 1, estimate < 0 ? 0 : std::uint64_t(estimate));
    if ((x & 1) != parity) {
        if (x == 0)
            x = 1;
        else
            --x;
    }
    if (x > w - 1)
        return -1;
    while (!inside(x)) {
        if (x < 2)
            return -1;
        x -= 2;
    }
    while (x + 2 <= w - 1 && inside(x + 2))
        x += 2;
    return std::int64_t(x);
}

} // namespace

Canvas::Canvas(Bitmap& bitmap) : m_bitmap(bitmap)
{
    m_formatStamp = m_bitmap.FormatStamp();
    m_penRaw = m_bitmap.Encode(ColorToRgb(m_penColor));
    m_brushRaw = m_bitmap.Encode(ColorToRgb(m_brushColor));
}

void Canvas::SyncFormat()
{
    if (m_formatStamp == m_bitmap.FormatStamp())
        return;
    m_formatStamp = m_bitmap.FormatStamp();
    m_penRaw = m_bitmap.Encode(ColorToRgb(m_penColor));
    m_brushRaw = m_bitmap.Encode(ColorToRgb(m_brushColor));
}

void Canvas::SetPenColor(TColor color)
{
    SyncFormat();
    m_penColor = color;
    m_penRaw = m_bitmap.Encode(ColorToRgb(color));
}

void Canvas::SetBrushColor(TColor color)
{
    SyncFormat();
    m_brushColor = color;
    m_brushRaw = m_bitmap.Encode(ColorToRgb(color));
}

void Canvas::SetPixel(std::int32_t x, std::int32_t y, TColor color)
{
    if (x < 0 || y < 0 || x >= m_bitmap.Width() || y >= m_bitmap.Height())
        return;
    m_bitmap.SetRawPixel(x, y, m_bitmap.Encode(ColorToRgb(color)));
}

TColor Canvas::GetPixel(std::int32_t x, std::int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_bitmap.Width() || y >= m_bitmap.Height())
        return -1;
    return static_cast<TColor>(m_bitmap.PixelRgb(x, y));
}

void Canvas::MoveTo(std::int32_t x, std::int32_t y)
{
    m_penX = x;
    m_penY = y;
}

void Canvas::LineTo(std::int32_t x, std::int32_t y)
{
    const std::int64_t x0 = m_penX, y0 = m_penY;
    m_penX = x;
    m_penY = y;
    DrawLine(x0, y0, x, y);
}

// Steps one pixel at a time along the major axis (the one with the larger difference); the
// minor coordinate at step i is i * dMinor / dMajor rounded to nearest, halves away from the
// start. The steps always run from the end with the smaller major coordinate, so a line and
// its reverse cover the same pixels apart from the end point that each leaves out.
void Canvas::DrawLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
{
    const std::int64_t width = m_bitmap.Width(), height = m_bitmap.Height();
    if (x0 == x1 && y0 == y1)
        return;
    if (std::max(x0, x1) < 0 || std::max(y0, y1) < 0 || std::min(x0, x1) >= width || std::min(y0, y1) >= height)
        return;
    SyncFormat();

    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    std::int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
    std::int64_t a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
    const bool reversed = a1 < a0;
    if (reversed) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const std::uint64_t dMajor = std::uint64_t(a1 - a0);
    const std::uint64_t dMinor = std::uint64_t(b1 >= b0 ? b1 - b0 : b0 - b1);
    const std::int64_t sign = b1 >= b0 ? 1 : -1;
    const std::int64_t majorLimit = xMajor ? width : height;
    const std::int64_t minorLimit = xMajor ? height : width;

    // Step dMajor is the end point when drawing forwards, step 0 when drawing reversed.
    std::int64_t first = reversed ? 1 : 0;
    std::int64_t last = reversed ? std::int64_t(dMajor) : std::int64_t(dMajor) - 1;
    first = std::max(first, -a0);
    last = std::min(last, majorLimit - 1 - a0);
    if (first > last)
        return;

    const std::uint64_t twiceMajor = 2 * dMajor;
    // Step `first` in closed form; 2 * first * dMinor needs more than 64 bits only for lines
    // that span billions of pixels.
    std::int64_t offset;
    std::uint64_t remainder;
    if (std::uint64_t(first) < (1u << 30) && dMinor < (1u << 30)) {
        const std::uint64_t start = 2 * std::uint64_t(first) * dMinor + dMajor;
        offset = std::int64_t(start / twiceMajor);
        remainder = start % twiceMajor;
    } else {
        const UInt128 start = UInt128(2) * std::uint64_t(first) * dMinor + dMajor;
        offset = std::int64_t(start / twiceMajor);
        remainder = std::uint64_t(start % twiceMajor);
    }
    const bool words = m_bitmap.Format().bitsPerPixel == 32;
    auto plot = [&](std::int32_t x, std::int32_t y) {
        if (words)
            std::memcpy(m_bitmap.Row(y) + 4 * std::size_t(x), &m_penRaw, 4);
        else
            m_bitmap.SetRawPixel(x, y, m_penRaw);
    };
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t minor = b0 + sign * offset;
        if (minor >= 0 && minor < minorLimit) {
            const std::int64_t major = a0 + i;
            if (xMajor)
                plot(std::int32_t(major), std::int32_t(minor));
            else
                plot(std::int32_t(minor), std::int32_t(major));
        } else if ((sign > 0) == (minor >= minorLimit)) {
            break; // moving away from the image: nothing more of the line lies on it
        }
        remainder += 2 * dMinor;
        if (remainder >= twiceMajor) {
            remainder -= twiceMajor;
            ++offset;
        }
    }
}

void Canvas::FillClipped(std::int64_t y, std::int64_t x0, std::int64_t x1, std::uint32_t raw)
{
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, m_bitmap.Width());
    if (x0 < x1)
        m_bitmap.FillRawSpan(std::int32_t(y), std::int32_t(x0), std::int32_t(x1), raw);
}

void Canvas::Rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    const Box box = Normalised(x1, y1, x2, y2);
    const std::int64_t top = std::max<std::int64_t>(box.top, 0);
    const std::int64_t bottom = std::min<std::int64_t>(box.bottom, m_bitmap.Height());
    const std::int64_t left = std::max<std::int64_t>(box.left, 0);
    const std::int64_t right = std::min<std::int64_t>(box.right, m_bitmap.Width());
    if (left >= right || top >= bottom)
        return;
    SyncFormat();
    if (m_penRaw == m_brushRaw) {
        m_bitmap.FillRawBlock(std::int32_t(left), std::int32_t(top), std::int32_t(right), std::int32_t(bottom), m_penRaw);
        return;
    }
    const std::int64_t lastColumn = box.right - 1, lastRow = box.bottom - 1;
    for (std::int64_t y = top; y < bottom; ++y) {
        if (y == box.top || y == lastRow) {
            FillClipped(y, box.left, box.right, m_penRaw);
            continue;
        }
        FillClipped(y, box.left, box.left + 1, m_penRaw);
        FillClipped(y, box.left + 1, lastColumn, m_brushRaw);
        FillClipped(y, lastColumn, box.right, m_penRaw);
    }
}

// Each row of the ellipse is one span. Its outline is every pixel of it with a neighbour
// above, below, left or right that lies outside the ellipse; the rest is the inside.
void Canvas::Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    const Box box = Normalised(x1, y1, x2, y2);
    const std::int64_t top = std::max<std::int64_t>(box.top, 0);
    const std::int64_t bottom = std::min<std::int64_t>(box.bottom, m_bitmap.Height());
    if (box.left == box.right || top >= bottom || box.right <= 0 || box.left >= m_bitmap.Width())
        return;
    SyncFormat();
    const std::uint64_t w = std::uint64_t(box.right - box.left), h = std::uint64_t(box.bottom - box.top);
    const std::int64_t columnSum = box.left + box.right - 1, rowSum = box.top + box.bottom - 1;
    const bool small = w < (1u << 15) && h < (1u << 15);
    auto halfSpan = [&](std::int64_t y) -> std::int64_t {
        if (y < box.top || y >= box.bottom)
            return -1;
        if (small)
            return EllipseHalfSpan<std::uint64_t, double>(w, h, 2 * y - rowSum);
        return EllipseHalfSpan<UInt128, long double>(w, h, 2 * y - rowSum);
    };
    // Pixel of doubled column X.
    auto column = [&](std::int64_t x) { return (x + columnSum) / 2; };

    std::int64_t above = halfSpan(top - 1), here = halfSpan(top);
    for (std::int64_t y = top; y < bottom; ++y) {
        const std::int64_t below = halfSpan(y + 1);
        if (here >= 0) {
            const std::int64_t inner = std::min({above, below, here - 2});
            if (m_penRaw == m_brushRaw || inner < 0) {
                FillClipped(y, column(-here), column(here) + 1, m_penRaw);
            } else {
                FillClipped(y, column(-here), column(-inner - 2) + 1, m_penRaw);
                FillClipped(y, column(-inner), column(inner) + 1, m_brushRaw);
                FillClipped(y, column(inner + 2), column(here) + 1, m_penRaw);
            }
        }
        above = here;
        here = below;
    }
}

} // namespace kartiva
