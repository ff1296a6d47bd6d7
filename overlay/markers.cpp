#include "overlay/markers.h"

#include "overlay/pixel_pattern.h"
#include "overlay/square_cover.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kartiva {

MarkerShape ShapeOf(const std::string& text)
{
    if (text == "Puntos")
        return MarkerShape::Puntos;
    if (text == "Triangulo")
        return MarkerShape::Triangulo;
    if (text == "Circulo")
        return MarkerShape::Circulo;
    if (text == "Cuadrado")
        return MarkerShape::Cuadrado;
    return MarkerShape::None;
}

MarkerReach ReachOf(MarkerShape shape, std::int32_t s)
{
    switch (shape) {
    case MarkerShape::None:
    case MarkerShape::Puntos:
        return {};
    case MarkerShape::Triangulo:
        return {s / 2 + 1, s / 2 + 1, 2 * (s / 3) + 1, s / 3 + 1};
    case MarkerShape::Circulo:
    case MarkerShape::Cuadrado:
        // The box (x - s, y - s, x + s, y + s) covers up to column and row x + s - 1; the point's
        // own pixel is set even when s is 0 and the box is empty.
        return {s, std::max(s - 1, 0), s, std::max(s - 1, 0)};
    }
    return {};
}

void DrawMarker(Canvas& canvas, MarkerShape shape, std::int32_t x, std::int32_t y, std::int32_t s, TColor color)
{
    switch (shape) {
    case MarkerShape::None:
        return;
    case MarkerShape::Puntos:
        canvas.SetPixel(x, y, color);
        return;
    case MarkerShape::Triangulo: {
        // Each side draws its starting corner and leaves its end to the next side, so every
        // corner is drawn once and the outline closes.
        const std::int32_t apexY = y - (2 * (s / 3) + 1);
        const std::int32_t halfBase = s / 2 + 1;
        const std::int32_t baseY = y + (s / 3 + 1);
        canvas.MoveTo(x, apexY);
        canvas.LineTo(x - halfBase, baseY);
        canvas.LineTo(x + halfBase, baseY);
        canvas.LineTo(x, apexY);
        canvas.SetPixel(x, y, color);
        return;
    }
    case MarkerShape::Circulo:
    case MarkerShape::Cuadrado: {
        // The point's own pixel keeps the color it had before the marker, so the marked place
        // stays visible inside a filled figure.
        const TColor earlier = canvas.GetPixel(x, y);
        if (shape == MarkerShape::Circulo)
            canvas.Ellipse(x - s, y - s, x + s, y + s);
        else
            canvas.Rectangle(x - s, y - s, x + s, y + s);
        canvas.SetPixel(x, y, earlier);
        return;
    }
    }
}

MarkerPainter::MarkerPainter(Bitmap& bitmap, MarkerShape shape, std::int32_t s, TColor color,
                             const MarkerStamp* stamp)
    : m_bitmap(bitmap), m_canvas(bitmap), m_shape(shape), m_s(s), m_color(color)
{
    // The marker color is the same for every point, so setting the brush and then the pen to it
    // once gives the canvas the state that setting them at each point would.
    m_canvas.SetBrushColor(color);
    m_canvas.SetPenColor(color);
    const PixelFormat& format = bitmap.Format();
    // A square of size 0 covers no pixel; the canvas draws it (as nothing).
    m_squares = shape == MarkerShape::Cuadrado && s > 0 && (format.bitsPerPixel == 32 || format.bitsPerPixel == 24);
    m_plain32 = format.bitsPerPixel == 32 && !format.bitFields;
    m_rgb24 = format.bitsPerPixel == 24;
    m_raw = bitmap.Encode(ColorToRgb(color));
    m_rowWords = bitmap.Stride() / 4;
    if (stamp && !stamp->Empty() && stamp->Raw() == m_raw && (format.bitsPerPixel == 32 || format.bitsPerPixel == 24))
        m_stamp = stamp;
}

// Draws the marker through a canvas on a bitmap of the format with a margin of a pixel all
// round, on pixels of a stored value other than the marker's, and keeps the runs of pixels it
// set. A circle's own pixel gets back its earlier value there, so it is left out, to be set back
// at each point as DrawMarker does. The stamp stays empty if the marker reaches the margin,
// which its reach rules out, or leaves any other value.
MarkerStamp::MarkerStamp(const PixelFormat& format, MarkerShape shape, std::int32_t s, TColor color)
    : m_reach(ReachOf(shape, s))
{
    if ((shape != MarkerShape::Circulo && shape != MarkerShape::Triangulo) || s < 1 ||
        (format.bitsPerPixel != 32 && format.bitsPerPixel != 24))
        return;
    const std::int32_t cx = m_reach.left + 1, cy = m_reach.up + 1;
    const std::int32_t width = m_reach.left + m_reach.right + 3, height = m_reach.up + m_reach.down + 3;
    Bitmap scratch;
    scratch.AllocateUninitialised(width, height, format);
    m_raw = scratch.Encode(ColorToRgb(color));
    const std::uint32_t background = m_raw ^ 1;
    for (std::int32_t y = 0; y < height; ++y)
        scratch.FillRawSpan(y, 0, width, background);
    Canvas canvas(scratch);
    canvas.SetBrushColor(color);
    canvas.SetPenColor(color);
    DrawMarker(canvas, shape, cx, cy, s, color);

    std::vector<Run> runs;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width;) {
            const std::uint32_t raw = scratch.RawPixel(x, y);
            if (raw != m_raw) {
                if (raw != background)
                    return;
                ++x;
                continue;
            }
            const std::int32_t start = x;
            while (x < width && scratch.RawPixel(x, y) == m_raw)
                ++x;
            if (y == 0 || y == height - 1 || start == 0 || x == width)
                return;
            runs.push_back({y - cy, start - cx, x - cx});
        }
    }
    m_runs = std::move(runs);
    m_keepsOwnPixel = shape == MarkerShape::Circulo;

    if (m_reach.left + m_reach.right + 1 > 16)
        return;
    const std::uint32_t bytes = format.bitsPerPixel / 8;
    for (const Run& run : m_runs) {
        if (m_rows.empty() || m_rows.back().dy != run.dy)
            m_rows.push_back({run.dy, 0});
        for (std::int32_t dx = run.dx0; dx < run.dx1; ++dx)
            m_rows.back().bytes |= ((std::uint64_t(1) << bytes) - 1) << (bytes * std::uint32_t(dx + m_reach.left));
    }
}

void MarkerPainter::DrawStamp(std::int32_t x, std::int32_t y)
{
    const std::int32_t height = m_bitmap.Height();
    const bool keepsOwnPixel = m_stamp->KeepsOwnPixel();
    const TColor earlier = keepsOwnPixel ? m_canvas.GetPixel(x, y) : 0;
    for (const MarkerStamp::Run& run : m_stamp->Runs()) {
        const std::int32_t row = y + run.dy;
        if (row >= 0 && row < height)
            m_bitmap.FillRawSpan(row, x + run.dx0, x + run.dx1, m_raw);
    }
    if (keepsOwnPixel)
        m_canvas.SetPixel(x, y, earlier);
}

namespace {

// The square of size s of the point (x, y), columns left to right - 1 and rows up to down - 1,
// clipped to a bitmap of width by height pixels, and whether its point's own pixel lies on it.
struct ClippedSquare {
    ClippedSquare(std::int32_t x, std::int32_t y, std::int32_t s, std::int32_t width, std::int32_t height)
        : left(std::max(x - s, 0)), right(std::min(x + s, width)), up(std::max(y - s, 0)), down(std::min(y + s, height)),
          own(x >= 0 && y >= 0 && x < width && y < height)
    {
    }
    bool Empty() const { return left >= right || up >= down; }

    std::int32_t left, right, up, down;
    bool own;
};

} // namespace

#if defined(__x86_64__)
// Fills `rows` rows of `count` pixels (1 to 16), each row `rowWords` words after the one before,
// with one masked store per row.
__attribute__((target("avx512f"))) void FillNarrowBlock16(std::uint32_t* row, std::int32_t count, std::int32_t rows,
                                                          std::size_t rowWords, std::uint32_t raw)
{
    const __m512i color = _mm512_set1_epi32(static_cast<int>(raw));
    const __mmask16 mask = static_cast<__mmask16>((1u << count) - 1);
    for (std::int32_t r = 0; r < rows; ++r, row += rowWords)
        _mm512_mask_storeu_epi32(row, mask, color);
}

// Every filled square of a run of points, as DrawSquare draws each, for squares at most 16
// pixels wide, with one masked store per row.
__attribute__((target("avx512f"))) void DrawSquares16(Bitmap& bitmap, const MarkerPoint* begin, const MarkerPoint* end,
                                                      std::int32_t top, std::int32_t s, std::uint32_t raw,
                                                      bool plain32)
{
    const std::int32_t width = bitmap.Width(), height = bitmap.Height();
    const std::ptrdiff_t rowWords = std::ptrdiff_t(bitmap.Stride() / 4);
    // Row y of the image starts this many words into its bits, counted from the bottom row.
    std::uint32_t* const bottomRow = reinterpret_cast<std::uint32_t*>(bitmap.Row(height - 1));
    const __m512i color = _mm512_set1_epi32(static_cast<int>(raw));
    for (const MarkerPoint* p = begin; p != end; ++p) {
        const std::int32_t x = p->x, y = p->y - top;
        const ClippedSquare square(x, y, s, width, height);
        if (square.Empty())
            continue;
        std::uint32_t* const ownPixel = square.own ? bottomRow + (height - 1 - y) * rowWords + x : nullptr;
        const std::uint32_t earlier = square.own ? *ownPixel : 0;
        const __mmask16 mask = static_cast<__mmask16>((1u << (square.right - square.left)) - 1);
        std::uint32_t* row = bottomRow + (height - square.down) * rowWords + square.left;
        for (std::int32_t r = square.up; r < square.down; ++r, row += rowWords)
            _mm512_mask_storeu_epi32(row, mask, color);
        if (square.own)
            *ownPixel = plain32 ? earlier & 0x00FFFFFFu : bitmap.Encode(bitmap.Decode(earlier));
    }
}

// The same on a 24-bit bitmap, with one masked store of up to 48 bytes per row. A 24-bit pixel
// read and set again through a canvas keeps all its bytes, so the own pixel gets back its bytes.
__attribute__((target("avx512f,avx512bw"))) void DrawSquares24(Bitmap& bitmap, const MarkerPoint* begin,
                                                                const MarkerPoint* end, std::int32_t top,
                                                                std::int32_t s, std::uint32_t raw)
{
    const std::int32_t width = bitmap.Width(), height = bitmap.Height();
    const std::ptrdiff_t stride = std::ptrdiff_t(bitmap.Stride());
    std::uint8_t* const bottomRow = bitmap.Row(height - 1);
    const __m512i color = RepeatedPixel(raw, 3);
    for (const MarkerPoint* p = begin; p != end; ++p) {
        const std::int32_t x = p->x, y = p->y - top;
        const ClippedSquare square(x, y, s, width, height);
        if (square.Empty())
            continue;
        std::uint8_t* const ownPixel = square.own ? bottomRow + (height - 1 - y) * stride + 3 * std::ptrdiff_t(x) : nullptr;
        std::uint8_t earlier[3] = {};
        if (square.own)
            std::copy(ownPixel, ownPixel + 3, earlier);
        const __mmask64 mask = (std::uint64_t(1) << (3 * (square.right - square.left))) - 1;
        std::uint8_t* row = bottomRow + (height - square.down) * stride + 3 * std::ptrdiff_t(square.left);
        for (std::int32_t r = square.up; r < square.down; ++r, row += stride)
            _mm512_mask_storeu_epi8(row, mask, color);
        if (square.own)
            std::copy(earlier, earlier + 3, ownPixel);
    }
}

const bool kHasAvx512 = __builtin_cpu_supports("avx512f");
const bool kHasAvx512Bw = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");

// Draws the markers of a run of points from the stamp's rows, each row with one masked store,
// as DrawStamp draws each; markers that a side edge of the bitmap cuts go through Draw.
__attribute__((target("avx512f,avx512bw"))) void MarkerPainter::DrawStamps(const MarkerPoint* begin,
                                                                            const MarkerPoint* end, std::int32_t top)
{
    const std::int32_t width = m_bitmap.Width(), height = m_bitmap.Height();
    const std::ptrdiff_t stride = std::ptrdiff_t(m_bitmap.Stride());
    const std::ptrdiff_t bytes = m_rgb24 ? 3 : 4;
    std::uint8_t* const bottomRow = m_bitmap.Row(height - 1);
    const __m512i color = RepeatedPixel(m_raw, int(bytes));
    const MarkerReach reach = m_stamp->Reach();
    const bool keepsOwnPixel = m_stamp->KeepsOwnPixel();
    for (const MarkerPoint* p = begin; p != end; ++p) {
        const std::int32_t x = p->x, y = p->y - top;
        if (x < reach.left || x >= width - reach.right) {
            Draw(x, y);
            continue;
        }
        const bool own = keepsOwnPixel && y >= 0 && y < height;
        std::uint8_t* const ownPixel = own ? bottomRow + (height - 1 - y) * stride + bytes * x : nullptr;
        std::uint32_t earlier = 0;
        if (own)
            std::memcpy(&earlier, ownPixel, std::size_t(bytes));
        std::uint8_t* const left = bottomRow + bytes * (x - reach.left);
        for (const MarkerStamp::Row& row : m_stamp->Rows()) {
            const std::int32_t r = y + row.dy;
            if (r >= 0 && r < height)
                _mm512_mask_storeu_epi8(left + (height - 1 - r) * stride, row.bytes, color);
        }
        // Set back as through a canvas: a 24-bit pixel keeps its bytes, a plain 32-bit one loses
        // its unused byte.
        if (own && !m_rgb24)
            earlier = m_plain32 ? earlier & 0x00FFFFFFu : m_bitmap.Encode(m_bitmap.Decode(earlier));
        if (own)
            std::memcpy(ownPixel, &earlier, std::size_t(bytes));
    }
}
#endif

// The pen and the brush have one color, so the square (x - s, y - s, x + s, y + s) is one block
// of it, columns x - s to x + s - 1 and rows y - s to y + s - 1, clipped to the image; the
// point's own pixel, which lies in it, then gets back the color it had, as read and set through
// a canvas (which drops the unused byte of a plain 32-bit pixel).
void MarkerPainter::DrawSquare(std::int32_t x, std::int32_t y)
{
    const std::int32_t width = m_bitmap.Width(), height = m_bitmap.Height();
    const ClippedSquare square(x, y, m_s, width, height);
    if (square.Empty())
        return;
    const std::int32_t left = square.left, right = square.right, top = square.up, bottom = square.down;
    const bool own = square.own;
    if (m_rgb24) {
        const std::uint32_t earlier = own ? m_bitmap.RawPixel(x, y) : 0;
        for (std::int32_t r = top; r < bottom; ++r)
            m_bitmap.FillRawSpan(r, left, right, m_raw);
        if (own)
            m_bitmap.SetRawPixel(x, y, m_bitmap.Encode(m_bitmap.Decode(earlier)));
        return;
    }
    std::uint32_t* const ownPixel = own ? reinterpret_cast<std::uint32_t*>(m_bitmap.Row(y)) + x : nullptr;
    const std::uint32_t earlier = own ? *ownPixel : 0;

    // Rows are stored bottom row first, so the block is filled walking down through memory from
    // its bottom row.
    std::uint32_t* row = reinterpret_cast<std::uint32_t*>(m_bitmap.Row(bottom - 1)) + left;
    const std::int32_t count = right - left;
#if defined(__x86_64__)
    if (count <= 16 && kHasAvx512) {
        FillNarrowBlock16(row, count, bottom - top, m_rowWords, m_raw);
    } else
#endif
#if defined(__SSE2__)
    // Four pixels per store; the last store of a row ends at the row's end and may overlap the
    // one before it, which costs nothing since both write the same color.
    if (count >= 4) {
        const __m128i four = _mm_set1_epi32(static_cast<int>(m_raw));
        for (std::int32_t r = top; r < bottom; ++r, row += m_rowWords) {
            for (std::int32_t i = 0; i < count - 4; i += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + count - 4), four);
        }
    } else
#endif
    {
        for (std::int32_t r = top; r < bottom; ++r, row += m_rowWords)
            std::fill(row, row + count, m_raw);
    }

    if (own)
        *ownPixel = m_plain32 ? earlier & 0x00FFFFFFu : m_bitmap.Encode(m_bitmap.Decode(earlier));
}

void MarkerPainter::DrawAll(std::span<const MarkerRun> runs, std::int32_t top)
{
    if (m_squares) {
        std::uint64_t count = 0;
        for (const auto& [begin, end] : runs)
            count += std::uint64_t(end - begin);
        if (SquareCover::ShouldCover(count, m_bitmap.Width(), m_bitmap.Height(), m_s)) {
            SquareCover cover(m_bitmap.Width(), m_bitmap.Height(), m_s);
            for (const auto& [begin, end] : runs)
                for (const MarkerPoint* p = begin; p != end; ++p)
                    cover.Add(p->x, p->y - top);
            cover.Flush();
            cover.Draw(m_bitmap, 0, m_color);
            return;
        }
    }
    for (const auto& [begin, end] : runs) {
#if defined(__x86_64__)
        if (m_squares && 2 * m_s <= 16 && !m_rgb24 && kHasAvx512) {
            DrawSquares16(m_bitmap, begin, end, top, m_s, m_raw, m_plain32);
            continue;
        }
        if (m_squares && 2 * m_s <= 16 && m_rgb24 && kHasAvx512Bw) {
            DrawSquares24(m_bitmap, begin, end, top, m_s, m_raw);
            continue;
        }
        if (m_stamp && !m_stamp->Rows().empty() && kHasAvx512Bw) {
            DrawStamps(begin, end, top);
            continue;
        }
#endif
        for (const MarkerPoint* p = begin; p != end; ++p)
            Draw(p->x, p->y - top);
    }
}

} // namespace kartiva
