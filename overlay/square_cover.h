#pragma once

#include "platform/bitmap.h"
#include "platform/color.h"
#include "platform/huge_pages.h"

#include <cstdint>
#include <vector>

namespace kartiva {

// Many filled squares of one size s and one color on a bitmap of 24 or 32 bits per pixel, drawn
// all at once.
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
    // For squares of size 1 to kMaxSize on an image of `width` by `height` pixels.
    SquareCover(std::int32_t width, std::int32_t height, std::int32_t s);

    static constexpr std::int32_t kMaxSize = 32;

    // Whether `count` squares of size s on an image of that size are drawn sooner through a cover
    // than one by one.
    static bool ShouldCover(std::uint64_t count, std::int32_t width, std::int32_t height, std::int32_t s);

    // Bytes of a cover for squares of size s on an image of that size.
    static std::uint64_t Bytes(std::int32_t width, std::int32_t height, std::int32_t s);

    // Marks the point (x, y), which may lie off the image; a point whose square covers none of
    // its pixels is left out. Points are marked in a row's bits only at the next Flush() or once
    // enough have gathered for the rows around it: written straight into bits all over the
    // image, most points would wait for their word to come from memory, while the words of a
    // few hundred rows stay in the processor's cache.
    void Add(std::int32_t x, std::int32_t y)
    {
        const std::uint32_t column = std::uint32_t(x + m_s - 1), row = std::uint32_t(y + m_s - 1);
        if (column >= m_columns || row >= m_rows)
            return;
        // The count is read once and written after the bits: a store to the bits could otherwise
        // be taken to change it, and it would be read again after each.
        const std::uint32_t shift = m_groupShift;
        const std::uint32_t group = row >> shift;
        const std::uint32_t count = m_waiting[group];
        m_waitingBits[std::size_t(group) * kWaiting + count] =
            std::uint32_t((row & ((1u << shift) - 1)) * m_words * 64 + column);
        m_waiting[group] = count + 1;
        if (count + 1 == kWaiting)
            Flush(group);
    }

    // Adds the points (xs[i * step], ys[i * step]) for i from 0 to n - 1, as Add does each, with
    // coordinates that may lie anywhere in the 64-bit range. Returns how many it did not leave out.
    std::size_t AddAll(const std::int64_t* xs, const std::int64_t* ys, std::size_t step, std::size_t n);

    // Marks every point added so far; needed before Draw() and Mark().
    void Flush();
    // Adds the points of `other`, a cover of the same image and size.
    void Merge(SquareCover& other);

    // Draws the squares of the points marked on `band`, a bitmap of 24 or 32 bits per pixel as
    // wide as the image that holds its rows top to top + band.Height() - 1.
    void Draw(Bitmap& band, std::int32_t top, TColor color) const;

    // The same in two steps, so that rows the squares color whole need not be read first: Mark
    // works out which pixels of `height` rows from `top` the squares color and which they set
    // back, and Paint draws that on the rows.
    struct BandMasks {
        std::size_t rowWords = 0;
        std::vector<std::uint64_t> colored; // a bit per pixel, row after row
        std::vector<std::uint64_t> restore;
        bool whole = false; // every pixel colored, so the rows come out in the square color alone
    };
    void Mark(std::int32_t top, std::int32_t height, BandMasks& masks) const;
    void Paint(Bitmap& band, const BandMasks& masks, TColor color) const;

private:
    std::int32_t m_width;
    std::int32_t m_s;
    // The points, row y + s - 1 and column x + s - 1 for the point (x, y): those whose square
    // touches the image, from -s + 1 to width + s - 1 and -s + 1 to height + s - 1.
    std::uint32_t m_columns;
    std::uint32_t m_rows;
    std::size_t m_words; // per row, one more than the columns need, so that shifts read zeros
    HugePageBlock m_pointsBlock;
    std::uint64_t* m_points;
    // Points added and not yet marked: up to kWaiting for each group of 2^m_groupShift rows, as
    // bit numbers from the group's first word.
    static constexpr std::uint32_t kWaiting = 2048;
    std::uint32_t m_groupShift;
    std::vector<std::uint32_t> m_waiting;
    HugePageBlock m_waitingBlock;
    std::uint32_t* m_waitingBits;

    void Flush(std::uint32_t group);
};

} // namespace kartiva
