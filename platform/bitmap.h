#pragma once

#include "platform/color.h"
#include "platform/pixel_buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kartiva {

// How the pixels of a bitmap are stored, exactly as in a BMP file: bits per pixel, the three
// color masks (used only with bit fields, at 16 and 32 bits), and the color table (only at 8
// bits or fewer, entries 0x00RRGGBB as the file stores them: blue, green, red, 0).
struct PixelFormat {
    std::uint16_t bitsPerPixel = 32;
    bool bitFields = false;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::vector<std::uint32_t> palette;

    // The format of a new bitmap: 32 bits per pixel, bytes blue, green, red, 0.
    static PixelFormat Device() { return PixelFormat{}; }

    bool operator==(const PixelFormat&) const = default;
};

// Bytes of one stored row, padded to a multiple of 4.
constexpr std::uint64_t RowBytes(std::uint64_t width, unsigned bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// The largest pixel array a bitmap may hold: what a BMP file can describe with its 32-bit file
// size field, less room for the largest headers, masks and color table.
constexpr std::uint64_t kMaxPixelBytes = 0xFFFFFFFFull - 14 - 124 - 12 - 256 * 4;

// An image of Width() x Height() pixels; pixel (x, y) counts from the top-left corner. A new
// bitmap is empty (0 x 0). Rows are stored as a BMP file stores them, bottom row first, so that
// a whole image is read and written in one block.
class Bitmap {
public:
    Bitmap() = default;

    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }
    // True while there is no image: either dimension is 0.
    bool Empty() const { return m_width == 0 || m_height == 0; }

    // Setting the height and then the width leaves the bitmap without an image while one of the
    // two is 0; once both are non-zero it holds a new image of exactly that size in the current
    // format, every pixel white. A negative dimension or an image too large for the format
    // raises "Out of system resources" before anything is allocated.
    void SetHeight(std::int32_t height);
    void SetWidth(std::int32_t width);

    // Replaces the image by one of the given size and format whose pixel bytes are not yet set;
    // for readers that fill every row themselves. Both sizes must be positive.
    void AllocateUninitialised(std::int32_t width, std::int32_t height, PixelFormat format);

    // Raises "Out of system resources" unless an image of this size fits the format's limits.
    static void CheckSize(std::int64_t width, std::int64_t height, unsigned bitsPerPixel);

    const PixelFormat& Format() const { return m_format; }
    // Changes whenever the bitmap takes on a new format, so that a canvas knows when the colors
    // it has encoded for the old format are stale.
    std::uint64_t FormatStamp() const { return m_formatStamp; }
    std::size_t Stride() const { return m_stride; }

    // Image row y (0 = top). Only for 0 <= y < Height().
    std::uint8_t* Row(std::int32_t y) { return m_pixels.Data() + std::size_t(m_height - 1 - y) * m_stride; }
    const std::uint8_t* Row(std::int32_t y) const { return m_pixels.Data() + std::size_t(m_height - 1 - y) * m_stride; }

    // All rows, bottom row first, as they go into a BMP file.
    std::uint8_t* Bits() { return m_pixels.Data(); }
    const std::uint8_t* Bits() const { return m_pixels.Data(); }
    std::size_t BitsSize() const { return Empty() ? 0 : std::size_t(m_height) * m_stride; }

    // The stored value that shows a color 0x00BBGGRR best in this format (the nearest color of
    // the table for indexed formats), and the color that a stored value shows.
    std::uint32_t Encode(std::uint32_t rgb) const;
    std::uint32_t Decode(std::uint32_t raw) const;

    // Stored value of one pixel, inside the image only.
    std::uint32_t RawPixel(std::int32_t x, std::int32_t y) const;
    void SetRawPixel(std::int32_t x, std::int32_t y, std::uint32_t raw);
    // Sets columns x0 to x1 - 1 of row y to one stored value; the caller clips.
    void FillRawSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t raw);
    // Sets columns x0 to x1 - 1 of rows y0 to y1 - 1 to one stored value; the caller clips.
    // Markers are mostly small filled squares on 32-bit images: four pixels per copy of 16 bytes,
    // one vector store on any processor, the last ending at the row's end and overlapping the one
    // before it, which costs nothing since both write the same value. Rows are stored bottom row
    // first, so the block is filled walking up through memory from its bottom row.
    void FillRawBlock(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t raw)
    {
        const std::int32_t count = x1 - x0;
        if (m_format.bitsPerPixel != 32 || count < 4) {
            for (std::int32_t y = y0; y < y1; ++y)
                FillRawSpan(y, x0, x1, raw);
            return;
        }
        const std::uint32_t four[4] = {raw, raw, raw, raw};
        for (std::int32_t y = y1 - 1; y >= y0; --y) {
            std::uint8_t* const row = Row(y) + 4 * std::size_t(x0);
            for (std::int32_t i = 0; i < count - 4; i += 4)
                std::memcpy(row + 4 * std::size_t(i), four, sizeof four);
            std::memcpy(row + 4 * std::size_t(count - 4), four, sizeof four);
        }
    }
    // Sets every pixel to one stored value: the first row's pixels, then the first row with its
    // padding bytes copied to every other row.
    void FillRaw(std::uint32_t raw);

    // Color of a pixel inside the image as 0x00BBGGRR.
    std::uint32_t PixelRgb(std::int32_t x, std::int32_t y) const { return Decode(RawPixel(x, y)); }

private:
    void Resize();

    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::size_t m_stride = 0;
    PixelFormat m_format;
    std::uint64_t m_formatStamp = 0;
    PixelBuffer m_pixels;
};

} // namespace kartiva
