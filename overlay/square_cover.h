#pragma once

#include "platform/bitmap.h"

#include <cstdint>
#include <vector>

namespace kartiva {

// Many filled squares of one size s and one color on a 32-bit bitmap, drawn all at once.
//
// The square of the point (x, y) covers columns x - s to x + s - 1 and rows y - s to y + s - 1,
// and its point's own pixel gets back the color it had (see MarkerPainter). Drawn one by one in
// any order, they leave a pixel in the square color when some square covers it other than as its
// own point; a pixel that only squares of its own point cover ends in its earlier color as read
// and set through a canvas; every other pixel is untouched. That depends only on which pixels
// hold a point, so the points are marked in a set of bits, one per pixel, and the pixels to color
// come from it by shifting and or-ing whole words: a 64-bit word stands for 64 pixels at once,
// where the squares drawn one by one would set each pixel of a dense overlay many times over.
//
// The work is the same for few points as for many, about one word operation per 64 pixels for
// each row of a square's height, so it pays where squares overlap (ShouldCover).
class SquareCover {
public:
    // For squares of size 1 to kMaxSize on a bitmap of `width` by `height` pixels.
    SquareCover(std::int32_t width, std::int32_t height, std::int32_t s);

    static constexpr std::int32_t kMaxSize = 32;

    // Whether `count` squares of size s on a bitmap of that size are drawn sooner through a cover
    // than one by one.
    static bool ShouldCover(std::uint64_t count, std::int32_t width, std::int32_t height, std::int32_t s);

    // Marks the point (x, y), which may lie off the bitmap; a point whose square covers none of
    // its pixels is left out.
    void Add(std::int32_t x, std::int32_t y)
    {
        const std::uint32_t column = std::uint32_t(x + m_s - 1), row = std::uint32_t(y + m_s - 1);
        if (column < m_columns && row < m_rows)
            m_points[row * m_words + column / 64] |= std::uint64_t(1) << (column % 64);
    }

    // Draws every square marked on `bitmap`, whose pixels have 32 bits; `raw` is the square color
    // as stored, and `plain` tells that the bitmap stores blue, green, red and an unused byte.
    void Draw(Bitmap& bitmap, std::uint32_t raw, bool plain) const;

private:
    std::int32_t m_width;
    std::int32_t m_height;
    std::int32_t m_s;
    // The points, row y + s - 1 and column x + s - 1 for the point (x, y): those whose square
    // touches the bitmap, from -s + 1 to width + s - 1 and -s + 1 to height + s - 1.
    std::uint32_t m_columns;
    std::uint32_t m_rows;
    std::size_t m_words; // per row, one more than the columns need, so that shifts read zeros
    std::vector<std::uint64_t> m_points;
};

} // namespace kartiva
