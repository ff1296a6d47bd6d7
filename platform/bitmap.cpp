/*
 * Stores and edits the pixels of a bitmap at 1, 4, 8, 16, 24 or 32 bits per pixel, indexed or
 * masked. Encode turns a color into the stored value for the current format, and Decode turns it
 * back, through the color table, the 5-5-5 default or the bit-field masks. RawPixel and
 * SetRawPixel read and write that value at its bit or byte position within a row. SetWidth and
 * SetHeight go through Resize, which checks the size, allocates a new buffer and fills it with
 * white. AllocateUninitialised skips the fill and gives the bitmap a new format stamp.
 */
#include "platform/bitmap.h"

#include "platform/errors.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>

namespace kartiva {

namespace {

// The 5-5-5 layout that a 16-bit image without bit fields uses.
constexpr std::uint32_t kRed555 = 0x7C00, kGreen555 = 0x03E0, kBlue555 = 0x001F;

struct Masks {
    std::uint32_t r, g, b;
};

// Masks from the header win; without them a 16-bit image uses 5-5-5, and any other depth that
// reaches here uses red, green and blue in bytes 2, 1 and 0.
Masks MasksOf(const PixelFormat& f)
{
    if (f.bitFields)
        return {f.redMask, f.greenMask, f.blueMask};
    if (f.bitsPerPixel == 16)
        return {kRed555, kGreen555, kBlue555};
    return {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
}

// Scales an 8-bit channel into a mask, and back. A mask of zero holds nothing and reads as 0.
std::uint32_t ToMask(std::uint8_t channel, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    // Rounds to the nearest step. For example, channel 200 into the green 5-5-5 mask gives shift 5
    // and max 31, so (200*31+127)/255 = 24, stored as 24<<5 = 0x300.
    const std::uint64_t scaled = (std::uint64_t(channel) * max + 127) / 255;
    return static_cast<std::uint32_t>(scaled << shift) & mask;
}

std::uint8_t FromMask(std::uint32_t raw, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint64_t max = mask >> shift;
    const std::uint64_t value = (raw & mask) >> shift;
    // Rounds back to the nearest 8-bit value: 24 of 31 gives (24*255+15)/31 = 197, and 31 gives
    // 255.
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

} // namespace

void Bitmap::CheckSize(std::int64_t width, std::int64_t height, unsigned bitsPerPixel)
{
    if (width <= 0 || height <= 0)
        throw GraphicsError::OutOfResources();
    const std::uint64_t row = RowBytes(std::uint64_t(width), bitsPerPixel);
    if (row > kMaxPixelBytes || row * std::uint64_t(height) > kMaxPixelBytes)
        throw GraphicsError::OutOfResources();
}

// A size that cannot be made leaves the bitmap as it was.
void Bitmap::SetHeight(std::int32_t height)
{
    const std::int32_t old = m_height;
    m_height = height;
    try {
        Resize();
    } catch (...) {
        // Resize throws only from CheckSize or the allocation, before m_pixels changes, so
        // restoring the dimension keeps the size and the buffer in step.
        m_height = old;
        throw;
    }
}

void Bitmap::SetWidth(std::int32_t width)
{
    const std::int32_t old = m_width;
    m_width = width;
    try {
        Resize();
    } catch (...) {
        m_width = old;
        throw;
    }
}

void Bitmap::Resize()
{
    // With either dimension 0, the buffer is released and the stride is 0, which is what BitsSize
    // and Row expect.
    if (Empty()) {
        m_pixels = PixelBuffer();
        m_stride = 0;
        return;
    }
    CheckSize(m_width, m_height, m_format.bitsPerPixel);
    const std::size_t stride = RowBytes(std::uint64_t(m_width), m_format.bitsPerPixel);
    // The new buffer is built before any member changes, so a failed allocation leaves the old
    // image in place.
    PixelBuffer pixels(std::size_t(m_height) * stride);
    m_pixels = std::move(pixels);
    m_stride = stride;
    // Padding bytes 0, in every row.
    std::memset(Row(0), 0, m_stride);
    // FillRaw copies row 0 with its padding to every other row, so this single memset zeroes the
    // padding of all rows.
    FillRaw(Encode(0x00FFFFFF));
}

void Bitmap::FillRaw(std::uint32_t raw)
{
    if (Empty())
        return;
    // Fills the pixels of row 0; the memcpy of whole strides then replicates both the pixels and
    // the padding.
    FillRawSpan(0, 0, m_width, raw);
    const std::uint8_t* first = Row(0);
    for (std::int32_t y = 1; y < m_height; ++y)
        std::memcpy(Row(y), first, m_stride);
}

void Bitmap::AllocateUninitialised(std::int32_t width, std::int32_t height, PixelFormat format)
{
    CheckSize(width, height, format.bitsPerPixel);
    // Allocation comes before any member changes, so a failure leaves the bitmap unchanged.
    PixelBuffer pixels(std::size_t(height) * RowBytes(std::uint64_t(width), format.bitsPerPixel));
    static std::atomic<std::uint64_t> lastStamp{0};
    // The counter is shared by all bitmaps, so each call gets a value that no earlier call gave
    // out, even for an equal format.
    m_formatStamp = ++lastStamp;
    m_format = std::move(format);
    m_width = width;
    m_height = height;
    m_stride = RowBytes(std::uint64_t(width), m_format.bitsPerPixel);
    m_pixels = std::move(pixels);
}

std::uint32_t Bitmap::Encode(std::uint32_t rgb) const
{
    // The device format first: it is what nearly every image here has.
    if (m_format.bitsPerPixel == 32 && !m_format.bitFields)
        return RgbToPixel32(rgb & 0x00FFFFFFu);
    const std::uint8_t r = RedOf(rgb), g = GreenOf(rgb), b = BlueOf(rgb);
    const unsigned bpp = m_format.bitsPerPixel;
    // With the table {black, white}, the color (200, 200, 200) is 120000 from black and 9075 from
    // white, so index 1 is chosen. An empty table yields 0.
    if (bpp <= 8) {
        // Nearest entry of the color table by squared distance; the first of equals wins.
        const auto& pal = m_format.palette;
        std::uint32_t best = 0;
        std::uint64_t bestDistance = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t i = 0; i < pal.size(); ++i) {
            const int dr = int(pal[i] >> 16 & 0xFF) - r;
            const int dg = int(pal[i] >> 8 & 0xFF) - g;
            const int db = int(pal[i] & 0xFF) - b;
            const std::uint64_t d = std::uint64_t(dr * dr + dg * dg + db * db);
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<std::uint32_t>(i);
            }
        }
        return best;
    }
    // Blue goes in the low byte, matching the byte order of RawPixel's 24-bit case.
    if (bpp == 24)
        return std::uint32_t(b) | std::uint32_t(g) << 8 | std::uint32_t(r) << 16;
    const Masks m = MasksOf(m_format);
    return ToMask(r, m.r) | ToMask(g, m.g) | ToMask(b, m.b);
}

std::uint32_t Bitmap::Decode(std::uint32_t raw) const
{
    if (m_format.bitsPerPixel == 32 && !m_format.bitFields)
        return Pixel32ToRgb(raw);
    const unsigned bpp = m_format.bitsPerPixel;
    if (bpp <= 8) {
        const auto& pal = m_format.palette;
        // A value past the end of the table reads as black.
        const std::uint32_t entry = raw < pal.size() ? pal[raw] : 0;
        return MakeRgb(entry >> 16 & 0xFF, entry >> 8 & 0xFF, entry & 0xFF);
    }
    if (bpp == 24)
        return MakeRgb(raw >> 16 & 0xFF, raw >> 8 & 0xFF, raw & 0xFF);
    const Masks m = MasksOf(m_format);
    return MakeRgb(FromMask(raw, m.r), FromMask(raw, m.g), FromMask(raw, m.b));
}

std::uint32_t Bitmap::RawPixel(std::int32_t x, std::int32_t y) const
{
    const std::uint8_t* row = Row(y);
    switch (m_format.bitsPerPixel) {
    // The leftmost pixel is in the high bit: x = 10 is byte 1, shifted right by 5.
    case 1: return row[x >> 3] >> (7 - (x & 7)) & 1u;
    // An even x is in the high nibble, an odd x in the low one.
    case 4: return row[x >> 1] >> ((x & 1) ? 0 : 4) & 0xFu;
    case 8: return row[x];
    case 16: return std::uint32_t(row[2 * x]) | std::uint32_t(row[2 * x + 1]) << 8;
    case 24: {
        const std::uint8_t* p = row + 3 * std::size_t(x);
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
    }
    // 32 bits: the four bytes are read in host byte order.
    default: {
        std::uint32_t v;
        std::memcpy(&v, row + 4 * std::size_t(x), 4);
        return v;
    }
    }
}

void Bitmap::SetRawPixel(std::int32_t x, std::int32_t y, std::uint32_t raw)
{
    std::uint8_t* row = Row(y);
    switch (m_format.bitsPerPixel) {
    case 1: {
        const std::uint8_t bit = std::uint8_t(0x80u >> (x & 7));
        // Clears the pixel's bit, then sets it if the low bit of raw is 1; the other seven pixels
        // in the byte keep their bits.
        row[x >> 3] = std::uint8_t((row[x >> 3] & ~bit) | ((raw & 1u) ? bit : 0));
        break;
    }
    case 4: {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = std::uint8_t((row[x >> 1] & ~(0xF << shift)) | (raw & 0xFu) << shift);
        break;
    }
    case 8: row[x] = std::uint8_t(raw); break;
    case 16:
        row[2 * x] = std::uint8_t(raw);
        row[2 * x + 1] = std::uint8_t(raw >> 8);
        break;
    case 24: {
        std::uint8_t* p = row + 3 * std::size_t(x);
        p[0] = std::uint8_t(raw);
        p[1] = std::uint8_t(raw >> 8);
        p[2] = std::uint8_t(raw >> 16);
        break;
    }
    default: std::memcpy(row + 4 * std::size_t(x), &raw, 4); break;
    }
}

void Bitmap::FillRawSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t raw)
{
    // 32 bits: each pixel is one uint32_t, so the span is a single std::fill.
    if (m_format.bitsPerPixel == 32) {
        auto* p = reinterpret_cast<std::uint32_t*>(Row(y)) + x0;
        std::fill(p, p + (x1 - x0), raw);
        return;
    }
    if (m_format.bitsPerPixel == 24) {
        // The byte order matches SetRawPixel's 24-bit case, written three bytes at a time without
        // the switch.
        const std::uint8_t b = std::uint8_t(raw), g = std::uint8_t(raw >> 8), r = std::uint8_t(raw >> 16);
        for (std::uint8_t *p = Row(y) + 3 * std::size_t(x0), *end = Row(y) + 3 * std::size_t(x1); p != end; p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
        return;
    }
    // The other depths pack pixels into bits or 16-bit pairs, so they are set one pixel at a time.
    for (std::int32_t x = x0; x < x1; ++x)
        SetRawPixel(x, y, raw);
}

} // namespace kartiva
