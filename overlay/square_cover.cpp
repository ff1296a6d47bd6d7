#include "overlay/square_cover.h"

#include "overlay/markers.h"

#include <algorithm>
#include <bit>
#include <new>


namespace kartiva {

namespace {

using Word = std::uint64_t;

// Or-s into out[k] the 64 bits of src that start at bit 64 k + shift, reading zeros past the
// last word. out may be src: each word is read before it or any word before it is written.
void OrShifted(const Word* src, std::size_t words, std::uint32_t shift, Word* out)
{
    const std::size_t skip = shift / 64;
    const std::uint32_t bits = shift % 64;
    for (std::size_t k = 0; k + skip < words; ++k) {
        Word v = src[k + skip] >> bits;
        if (bits != 0 && k + skip + 1 < words)
            v |= src[k + skip + 1] << (64 - bits);
        out[k] |= v;
    }
}

// out gets, for each bit i, the or of src's bits i to i + n - 1, in about log2(n) passes: `run`
// holds the or of ever longer windows, and out takes those windows that n's binary digits name.
void WindowOr(const Word* src, std::size_t words, std::uint32_t n, Word* out, Word* run)
{
    std::fill(out, out + words, 0);
    std::copy(src, src + words, run);
    std::uint32_t runLength = 1, covered = 0;
    while (n != 0) {
        if (n & 1) {
            OrShifted(run, words, covered, out);
            covered += runLength;
        }
        n >>= 1;
        if (n != 0) {
            OrShifted(run, words, runLength, run);
            runLength *= 2;
        }
    }
}

// Sets the pixels of row[0..63] whose bits are set in `bits` to `raw`.
void FillBits(std::uint32_t* row, Word bits, std::uint32_t raw)
{
    while (bits != 0) {
        const int start = std::countr_zero(bits);
        const int length = std::countr_one(bits >> start);
        std::fill(row + start, row + start + length, raw);
        bits = length + start >= 64 ? 0 : bits & (~Word(0) << (start + length));
    }
}

// Sets the pixels of a 24-bit row[0..63] (three bytes each) whose bits are set in `bits` to `raw`.
void FillBits24(std::uint8_t* row, Word bits, std::uint32_t raw)
{
    const std::uint8_t b = std::uint8_t(raw), g = std::uint8_t(raw >> 8), r = std::uint8_t(raw >> 16);
    for (; bits != 0; bits &= bits - 1) {
        std::uint8_t* const pixel = row + 3 * std::countr_zero(bits);
        pixel[0] = b;
        pixel[1] = g;
        pixel[2] = r;
    }
}

} // namespace

SquareCover::SquareCover(std::int32_t width, std::int32_t height, std::int32_t s)
    : m_width(width), m_s(s), m_columns(std::uint32_t(width + 2 * s - 1)),
      m_rows(std::uint32_t(height + 2 * s - 1)), m_words((m_columns + 63) / 64 + 1),
      m_pointsBlock(std::size_t(m_rows) * m_words * sizeof(Word)), m_points(reinterpret_cast<Word*>(m_pointsBlock.Data()))
{
    // Fresh memory is known to be zero and is not written again.
    // Groups of rows of up to 32 KiB, which stay in the cache while their points are marked.
    constexpr std::size_t kGroupBytes = std::size_t(32) << 10;
    m_groupShift = 0;
    while ((std::size_t(2) << m_groupShift) * m_words * sizeof(Word) <= kGroupBytes && (1u << m_groupShift) < m_rows)
        ++m_groupShift;
    const std::size_t groups = ((m_rows - 1) >> m_groupShift) + 1;
    m_waiting.assign(groups, 0);
    // The points waiting are written all over their memory from the start, one group here and
    // one there.
    m_waitingBlock = HugePageBlock(groups * kWaiting * sizeof(std::uint32_t));
    m_waitingBits = reinterpret_cast<std::uint32_t*>(m_waitingBlock.Data());
}

void SquareCover::Flush(std::uint32_t group)
{
    Word* const words = &m_points[(std::size_t(group) << m_groupShift) * m_words];
    const std::uint32_t* const bits = &m_waitingBits[std::size_t(group) * kWaiting];
    // The group's words were last touched a while ago: each is asked for some points ahead, far
    // enough for a word to come from memory in time (with 24 points ahead, marking took a fifth
    // longer than with 64).
    constexpr std::uint32_t kAhead = 64;
    const std::uint32_t count = m_waiting[group];
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch(&words[bits[i + kAhead] / 64], 1);
        words[bits[i] / 64] |= Word(1) << (bits[i] % 64);
    }
    m_waiting[group] = 0;
}

std::size_t SquareCover::AddAll(const std::int64_t* xs, const std::int64_t* ys, std::size_t step, std::size_t n)
{
    std::size_t added = 0;
    // What is the same for every point, held apart from the members: the stores of the points
    // could otherwise be taken to change them.
    const std::uint64_t columns = m_columns, rows = m_rows, before = std::uint64_t(m_s - 1);
    const std::uint32_t shift = m_groupShift, inGroup = (1u << shift) - 1, rowBits = std::uint32_t(m_words * 64);
    std::uint32_t* const waiting = m_waiting.data();
    std::uint32_t* const waitingBits = m_waitingBits;
    for (std::size_t i = 0; i < n; ++i) {
        // In unsigned arithmetic, so that a coordinate far off the image cannot overflow.
        const std::uint64_t column = std::uint64_t(xs[i * step]) + before, row = std::uint64_t(ys[i * step]) + before;
        if (column >= columns || row >= rows)
            continue;
        const std::uint32_t group = std::uint32_t(row) >> shift;
        const std::uint32_t count = waiting[group];
        waitingBits[std::size_t(group) * kWaiting + count] =
            (std::uint32_t(row) & inGroup) * rowBits + std::uint32_t(column);
        waiting[group] = count + 1;
        ++added;
        if (count + 1 == kWaiting)
            Flush(group);
    }
    return added;
}

void SquareCover::Flush()
{
    for (std::uint32_t group = 0; group < m_waiting.size(); ++group)
        Flush(group);
}

void SquareCover::Merge(SquareCover& other)
{
    other.Flush();
    const std::size_t count = std::size_t(m_rows) * m_words;
    for (std::size_t i = 0; i < count; ++i)
        m_points[i] |= other.m_points[i];
}

bool SquareCover::ShouldCover(std::uint64_t count, std::int32_t width, std::int32_t height, std::int32_t s)
{
    if (s < 1 || s > kMaxSize)
        return false;
    // One by one, a square costs a masked store for each of its 2 s rows, about as much as a
    // word operation (measured: with a million squares on 8000 x 8000 pixels, bands of 4,000
    // squares are drawn sooner one by one); the cover costs about 2 s + 8 word operations for
    // each word of each row.
    const std::uint64_t words = (std::uint64_t(width) + 2 * s + 63) / 64 + 1;
    return count * 2 * std::uint64_t(s) > (std::uint64_t(height) + 2 * s) * words * (2 * std::uint64_t(s) + 8);
}

std::uint64_t SquareCover::Bytes(std::int32_t width, std::int32_t height, std::int32_t s)
{
    return ((std::uint64_t(width) + 2 * s - 1 + 63) / 64 + 1) * (std::uint64_t(height) + 2 * s - 1) * sizeof(Word);
}

void SquareCover::Mark(std::int32_t top, std::int32_t height, BandMasks& masks) const
{
    const std::size_t words = m_words;
    const std::uint32_t s = std::uint32_t(m_s);
    // The rows' pixels are covered by the points of rows top to top + height + 2 s - 2.
    const std::size_t rows = std::size_t(height) + 2 * s - 1;
    const Word* const points = &m_points[std::size_t(top) * words];
    // reach[r] bit x: whether a point of row r covers column x, that is, lies in columns x to
    // x + 2 s - 1 of the set.
    std::vector<Word> reach(rows * words);
    std::vector<Word> scratch(words), window(words), colored(words), own(words);
    for (std::size_t r = 0; r < rows; ++r)
        WindowOr(&points[r * words], words, 2 * s, &reach[r * words], scratch.data());

    const std::size_t rowWords = (std::size_t(m_width) + 63) / 64;
    const Word lastWordBits = m_width % 64 ? (Word(1) << (m_width % 64)) - 1 : ~Word(0);
    masks.rowWords = rowWords;
    masks.colored.resize(std::size_t(height) * rowWords);
    masks.restore.resize(std::size_t(height) * rowWords);
    // A pixel set back is one not colored.
    Word uncolored = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        // The pixel (x, y) is covered by the points of rows y to y + 2 s - 1, columns x to
        // x + 2 s - 1 of the set (counted from the rows'); its own point is the one in the
        // middle, at row and column y + s - 1 and x + s - 1. Points of the other rows color it
        // through reach, and those of its own row on either side of its own point.
        const std::size_t middle = std::size_t(y) + s - 1;
        std::fill(colored.begin(), colored.end(), 0);
        for (std::size_t r = std::size_t(y); r < std::size_t(y) + 2 * s; ++r) {
            if (r == middle)
                continue;
            const Word* row = &reach[r * words];
            for (std::size_t k = 0; k < words; ++k)
                colored[k] |= row[k];
        }
        const Word* const middleRow = &points[middle * words];
        WindowOr(middleRow, words, s - 1, window.data(), scratch.data());
        OrShifted(window.data(), words, 0, colored.data());
        WindowOr(middleRow, words, s, window.data(), scratch.data());
        OrShifted(window.data(), words, s, colored.data());
        std::fill(own.begin(), own.end(), 0);
        OrShifted(middleRow, words, s - 1, own.data());

        Word* const rowColored = &masks.colored[std::size_t(y) * rowWords];
        Word* const rowRestore = &masks.restore[std::size_t(y) * rowWords];
        for (std::size_t k = 0; k < rowWords; ++k) {
            const Word limit = k + 1 == rowWords ? lastWordBits : ~Word(0);
            rowColored[k] = colored[k] & limit;
            rowRestore[k] = own[k] & limit & ~colored[k];
            uncolored |= limit & ~colored[k];
        }
    }
    masks.whole = uncolored == 0;
}

void SquareCover::Paint(Bitmap& band, const BandMasks& masks, TColor color) const
{
    const std::uint32_t raw = band.Encode(ColorToRgb(color));
    const std::size_t rowWords = masks.rowWords;
    if (band.Format().bitsPerPixel == 24) {
        for (std::int32_t y = 0; y < band.Height(); ++y)
            for (std::size_t k = 0; k < rowWords; ++k)
                FillBits24(band.Row(y) + 3 * 64 * k, masks.colored[std::size_t(y) * rowWords + k], raw);
        // A 24-bit pixel set back keeps its bytes (KeptOwnPixel): those left to restore are left
        // as they are.
        return;
    }
    for (std::int32_t y = 0; y < band.Height(); ++y) {
        auto* const row = reinterpret_cast<std::uint32_t*>(band.Row(y));
        for (std::size_t k = 0; k < rowWords; ++k) {
            const Word color = masks.colored[std::size_t(y) * rowWords + k];
            Word restore = masks.restore[std::size_t(y) * rowWords + k];
            std::uint32_t* const pixels = row + 64 * k;
            if (color != 0)
                FillBits(pixels, color, raw);
            for (; restore != 0; restore &= restore - 1) {
                std::uint32_t& pixel = pixels[std::countr_zero(restore)];
                pixel = KeptOwnPixel(band, pixel);
            }
        }
    }
}

void SquareCover::Draw(Bitmap& band, std::int32_t top, TColor color) const
{
    BandMasks masks;
    Mark(top, band.Height(), masks);
    Paint(band, masks, color);
}

} // namespace kartiva
