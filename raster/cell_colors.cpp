#include "raster/cell_colors.h"

#include "platform/errors.h"
#include "platform/float_rules.h"
#include "platform/pixel_buffer.h"
#include "platform/vector_target.h"
#include "raster/real_ramp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace kartiva {

namespace {

constexpr std::uint32_t kWhiteRgb = 0x00FFFFFF;

std::int32_t Channel(TColor c, int shift) { return (static_cast<std::uint32_t>(c) >> shift) & 0xFF; }

// Rounds to an integer, to nearest with ties to even, for |q| < 2^51: adding and taking away
// 1.5 * 2^52 leaves no fraction bits, in the processor's default rounding mode.
inline double RoundToEven(double q)
{
    constexpr double kRound = 0x1.8p52;
    return (q + kRound) - kRound;
}

// One pixel of a 24-bit BMP row: blue, green, red.
inline void PutPixel(std::uint8_t* at, std::uint32_t rgb)
{
    const std::uint32_t pixel = RgbToPixel32(rgb);
    std::memcpy(at, &pixel, 3);
}

// The clamped ramp of a range: each channel moves by (v - low) * span / (high - low), rounded
// to nearest with ties to even, in double precision. No value leaves the segment from c1 to c2,
// so no channel carries and nothing can fail.
class RangeRamp {
public:
    explicit RangeRamp(const RampSettings& s) : m_low(s.range->low), m_high(s.range->high)
    {
        for (int c = 0; c < 3; ++c) {
            m_base[c] = Channel(s.c1, 8 * c);
            m_span[c] = Channel(s.c2, 8 * c) - m_base[c];
        }
    }

    std::uint32_t Rgb(double v) const
    {
        std::uint32_t rgb = 0;
        for (int c = 0; c < 3; ++c) {
            std::int32_t r;
            if (!(v > m_low))
                r = 0;
            else if (v >= m_high)
                r = m_span[c];
            else
                r = std::clamp(static_cast<std::int32_t>(RoundToEven((v - m_low) * m_span[c] / (m_high - m_low))),
                               std::min(0, m_span[c]), std::max(0, m_span[c]));
            rgb |= static_cast<std::uint32_t>(m_base[c] + r) << (8 * c);
        }
        return rgb;
    }

private:
    double m_low, m_high;
    std::array<std::int32_t, 3> m_base {}, m_span {};
};

std::optional<std::uint32_t> NoDataRgb(const RampSettings& s)
{
    return s.noDataColor ? std::optional(ColorToRgb(*s.noDataColor)) : std::nullopt;
}

// The two-color ramp of a maximum, c1 + v * (c2 - c1) / maxValue per channel, as RealRampColor
// computes it in extended precision, but in double precision wherever that is sure to give the
// same color (see Offset), which is almost everywhere and many times faster.
class ExactRamp {
public:
    explicit ExactRamp(const RampSettings& s) : m_maxValue(s.maxValue)
    {
        for (int c = 0; c < 3; ++c) {
            m_base[c] = Channel(s.c1, 8 * c);
            m_span[c] = Channel(s.c2, 8 * c) - m_base[c];
            // With a zero maximum this is infinite or NaN, which sends every value to the
            // extended-precision path, where it raises its error.
            m_scale[c] = double(m_span[c]) / double(s.maxValue);
        }
    }

    // The color of a finite value as RealRampColor gives it, or the MathError it raises.
    std::uint32_t Rgb(float v) const
    {
        std::uint32_t color = 0;
        for (int c = 0; c < 3; ++c) {
            // A channel outside 0..255 carries into or borrows from the next one, with wrap-around.
            color += (static_cast<std::uint32_t>(m_base[c]) + static_cast<std::uint32_t>(Offset(v, c))) << (8 * c);
        }
        return ColorToRgb(static_cast<TColor>(color));
    }

    std::int32_t Base(int c) const { return m_base[c]; }
    double Scale(int c) const { return m_scale[c]; }

private:
    // round(v * span / maxValue) for channel c, as RealRampColor computes it in extended
    // precision. The double quotient lies within 2^-52 of the exact one (relative), and the
    // extended one within 2^-64; both round to the same integer unless the exact quotient lies
    // that close to a half. So the double result stands wherever the quotient is further than
    // 2^-48 (relative) from a half, and within the range of a 32-bit integer; elsewhere, and for
    // a zero maximum, the extended computation decides and raises what it raises.
    std::int32_t Offset(float v, int c) const
    {
        const double q = double(v) * m_scale[c];
        if (std::fabs(q) < 0x1p31) {
            const double rounded = RoundToEven(q);
            if (std::fabs(std::fabs(q - rounded) - 0.5) > 0x1p-48 * std::fabs(q))
                return static_cast<std::int32_t>(rounded);
        }
        const Extended p = static_cast<Extended>(v) * m_span[c];
        return static_cast<std::int32_t>(RoundToInt64(Divide(p, static_cast<Extended>(m_maxValue))));
    }

    float m_maxValue;
    std::array<std::int32_t, 3> m_base {}, m_span {};
    std::array<double, 3> m_scale {};
};

// Integer and byte cells: the color of every possible value, worked out once per rendering. A
// value whose color cannot be computed (maxValue 0, a quotient too large to round) keeps the
// error it raises, so that it is raised only when that value is met in the file.
template <class Cell>
class TablePainter final : public CellPainter {
    static constexpr std::size_t kValues = std::size_t(1) << (8 * sizeof(Cell));
    static std::size_t Index(Cell v) { return static_cast<std::make_unsigned_t<Cell>>(v); }

public:
    explicit TablePainter(const RampSettings& s)
        : m_table(kValues * sizeof(std::uint32_t)), m_pixel(reinterpret_cast<std::uint32_t*>(m_table.Data()))
    {
        const std::optional<std::uint32_t> noData = NoDataRgb(s);
        const std::optional<RangeRamp> range = s.range ? std::optional<RangeRamp>(s) : std::nullopt;
        // With a zero maximum every value fails; the red channel's product decides how
        // (0 / 0 or x / 0). It is decided here directly, since 65,536 raised exceptions would
        // cost more than the rendering.
        const bool zeroMaximum = !range && s.maxValue == 0.0f;
        const std::int32_t redSpan = Channel(s.c2, 0) - Channel(s.c1, 0);
        // A value of 16 bits is a Single exactly, and takes the real ramp's color.
        const ExactRamp ramp(s);
        for (std::size_t i = 0; i < kValues; ++i) {
            const Cell v = static_cast<Cell>(i);
            std::optional<MathError::Kind> failure;
            std::uint32_t rgb = 0;
            if (noData && s.flagValue && float(v) == *s.flagValue) {
                rgb = *noData;
            } else if (range) {
                rgb = range->Rgb(double(v));
            } else if (zeroMaximum) {
                failure = std::int32_t(v) * redSpan == 0 ? MathError::Kind::InvalidOperation : MathError::Kind::DivideByZero;
            } else {
                try {
                    rgb = ramp.Rgb(static_cast<float>(v));
                } catch (const MathError& e) {
                    failure = e.ErrorKind();
                }
            }
            if (failure) {
                if (m_errors.empty())
                    m_errors.resize(kValues);
                m_errors[i] = static_cast<std::uint8_t>(static_cast<int>(*failure) + 1);
                m_pixel[i] = 0;
                continue;
            }
            m_pixel[i] = RgbToPixel32(rgb);
        }
    }

    std::size_t Paint(const std::uint8_t* cells, std::size_t count, std::uint8_t* pixels) override
    {
        std::size_t good = count;
        if (!m_errors.empty()) {
            for (std::size_t x = 0; x < count; ++x) {
                if (m_errors[Index(Load(cells, x))] != 0) {
                    good = x;
                    m_failure = static_cast<MathError::Kind>(m_errors[Index(Load(cells, x))] - 1);
                    break;
                }
            }
        }
        // Each pixel is stored as four bytes, the fourth of which the next pixel writes over: one
        // store instead of two; two pixels as eight bytes (the fourth byte of each is 0), the last two
        // of which the pixel after them writes over. The last pixel takes its three bytes only.
        std::size_t x = 0;
        for (; x + 3 <= good; x += 2) {
            const std::uint64_t pair = std::uint64_t(m_pixel[Index(Load(cells, x))]) |
                                       std::uint64_t(m_pixel[Index(Load(cells, x + 1))]) << 24;
            std::memcpy(pixels + 3 * x, &pair, 8);
        }
        for (; x + 1 < good; ++x)
            std::memcpy(pixels + 3 * x, &m_pixel[Index(Load(cells, x))], 4);
        for (; x < good; ++x)
            std::memcpy(pixels + 3 * x, &m_pixel[Index(Load(cells, x))], 3);
        return good;
    }

    void Colors(const std::uint8_t* cells, std::size_t count, std::uint32_t* rgb) const override
    {
        for (std::size_t x = 0; x < count; ++x)
            rgb[x] = Pixel32ToRgb(m_pixel[Index(Load(cells, x))]);
    }

    [[noreturn]] void RaiseFailure() const override { throw MathError(m_failure); }

private:
    // Cells lie in the file's byte order, little-endian, at any alignment.
    static Cell Load(const std::uint8_t* cells, std::size_t x)
    {
        Cell v;
        std::memcpy(&v, cells + x * sizeof(Cell), sizeof(Cell));
        return v;
    }

    // The color of each value as a pixel is stored (Colors() turns it back): one table, not
    // two, so that there is half as much fresh memory to fault in for each rendering. The 256 KiB
    // of 16-bit cells lie on a huge page (PixelBuffer), which faults in at once instead of 4 KiB
    // at a time (a fault of a 4 KiB page cost 11 to 15 us on the test machine).
    PixelBuffer m_table;
    std::uint32_t* m_pixel;
    std::vector<std::uint8_t> m_errors; // 1 + MathError::Kind for values that fail; empty when none do
    MathError::Kind m_failure = MathError::Kind::InvalidOperation;
};


// Real cells: there are too many values for a table, so each cell's color is computed, in
// double precision where that is sure to give the extended-precision result (see ExactRamp).
class RealPainter final : public CellPainter {
public:
    explicit RealPainter(const RampSettings& s) : m_settings(s), m_noData(NoDataRgb(s)), m_ramp(s)
    {
        if (s.range)
            m_range.emplace(s);
        // The single-precision ramp holds only where each scale is a normal Single or zero, so
        // that rounding it costs at most 2^-24 of its value.
        bool singleScales = !m_range;
        for (int c = 0; c < 3; ++c) {
            const float scale = static_cast<float>(m_ramp.Scale(c));
            singleScales = singleScales && std::isfinite(scale) && (scale == 0.0f || std::isnormal(scale));
            m_single.scale[c] = scale;
            m_single.base[c] = m_ramp.Base(c);
        }
        m_single.hasFlag = m_noData && s.flagValue;
        m_single.flag = m_single.hasFlag ? *s.flagValue : 0.0f;
        m_useSingle = singleScales;
        // Reads KARTIVA_CPU before the kernel's first dispatch, and raises its error.
        if (m_useSingle)
            VectorTarget();
    }

    std::size_t Paint(const std::uint8_t* cells, std::size_t count, std::uint8_t* pixels) override
    {
        if (m_useSingle)
            return PaintSingle(cells, count, pixels);
        std::size_t x = 0;
        try {
            for (; x < count; ++x)
                PutPixel(pixels + 3 * x, Rgb(Load(cells, x)));
        } catch (const MathError& e) {
            m_failure = e;
        }
        return x;
    }

    void Colors(const std::uint8_t* cells, std::size_t count, std::uint32_t* rgb) const override
    {
        for (std::size_t x = 0; x < count; ++x)
            rgb[x] = Rgb(Load(cells, x));
    }

    [[noreturn]] void RaiseFailure() const override { throw *m_failure; }

private:
    // Paints the row a vector of cells at a time, then the cells left to the exact path, in order,
    // so that the first of them that fails is the first failing cell of the row.
    std::size_t PaintSingle(const std::uint8_t* cells, std::size_t count, std::uint8_t* pixels)
    {
        if (m_missed.size() < count)
            m_missed.resize(count);
        const std::size_t missed = PaintSingleRamp(m_single, cells, count, pixels, m_missed.data());
        for (std::size_t i = 0; i < missed; ++i) {
            const std::size_t x = m_missed[i];
            try {
                PutPixel(pixels + 3 * x, Rgb(Load(cells, x)));
            } catch (const MathError& e) {
                m_failure = e;
                return x;
            }
        }
        return count;
    }

    static float Load(const std::uint8_t* cells, std::size_t x)
    {
        float v;
        std::memcpy(&v, cells + x * 4, 4);
        return v;
    }

    std::uint32_t Rgb(float v) const
    {
        // A NaN or infinite value has no place on the ramp: it stays white, as a new bitmap is.
        if (!std::isfinite(v))
            return std::isnan(v) && m_noData ? *m_noData : kWhiteRgb;
        if (m_noData && m_settings.flagValue && v == *m_settings.flagValue)
            return *m_noData;
        if (m_range)
            return m_range->Rgb(double(v));
        return m_ramp.Rgb(v);
    }

    RampSettings m_settings;
    std::optional<std::uint32_t> m_noData;
    std::optional<RangeRamp> m_range;
    ExactRamp m_ramp;
    SingleRamp m_single {};
    bool m_useSingle = false;
    std::vector<std::uint32_t> m_missed;
    std::optional<MathError> m_failure;
};

// rgb24 cells are their own colors, stored blue, green, red: the very bytes of a 24-bit BMP.
class Rgb24Painter final : public CellPainter {
public:
    std::size_t Paint(const std::uint8_t* cells, std::size_t count, std::uint8_t* pixels) override
    {
        std::memcpy(pixels, cells, count * 3);
        return count;
    }

    void Colors(const std::uint8_t* cells, std::size_t count, std::uint32_t* rgb) const override
    {
        for (std::size_t x = 0; x < count; ++x)
            rgb[x] = MakeRgb(cells[3 * x + 2], cells[3 * x + 1], cells[3 * x]);
    }

    [[noreturn]] void RaiseFailure() const override { throw MathError(MathError::Kind::InvalidOperation); }
};

} // namespace

std::int32_t RealRampColor(float v, TColor c1, TColor c2, float maxValue)
{
    std::uint32_t result = 0;
    for (int shift : {0, 8, 16}) {
        const std::int32_t base = Channel(c1, shift);
        const std::int32_t d = Channel(c2, shift) - base;
        // A Single times a span of at most 9 bits is exact in the 64-bit significand.
        const Extended p = static_cast<Extended>(v) * d;
        const std::int64_t r = RoundToInt64(Divide(p, static_cast<Extended>(maxValue)));
        // A channel outside 0..255 carries into or borrows from the next one, with wrap-around.
        const std::uint32_t channel = static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(r);
        result += channel << shift;
    }
    return static_cast<std::int32_t>(result);
}

std::int32_t RampColor(std::int16_t v, TColor c1, TColor c2, float maxValue)
{
    // The product v * d of a 16-bit value is the same whether v is taken as an integer or as
    // the Single that holds it exactly.
    return RealRampColor(static_cast<float>(v), c1, c2, maxValue);
}

std::unique_ptr<CellPainter> MakeCellPainter(DataType type, const RampSettings& settings)
{
    switch (type) {
    case DataType::Integer: return std::make_unique<TablePainter<std::int16_t>>(settings);
    case DataType::Byte: return std::make_unique<TablePainter<std::uint8_t>>(settings);
    case DataType::Real: return std::make_unique<RealPainter>(settings);
    case DataType::Rgb24: return std::make_unique<Rgb24Painter>();
    }
    return std::make_unique<TablePainter<std::int16_t>>(settings);
}

} // namespace kartiva
