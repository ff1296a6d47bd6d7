#include "raster/map_placement.h"

#include "platform/errors.h"

#include <cmath>
#include <limits>
#include <gmpxx.h>

namespace kartiva {

namespace {

// A value of the documentation file smaller than 10^-kTiniest is taken as 0, as every floating
// point reader of the file takes it (the extended format ends near 10^-4951): its exact value
// would need as many digits as its exponent says, up to 10^17.
constexpr std::int64_t kTiniest = 6000;

// The number of decimal digits of z, or one more (GMP's count for base 10 may be one too high).
std::int64_t DigitsAtMost(const mpz_class& z) { return std::int64_t(mpz_sizeinbase(z.get_mpz_t(), 10)); }

mpz_class PowerOfTen(std::int64_t n)
{
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(n));
    return power;
}

// The exact value of v; v's digits and exponent must be small enough to be written out.
mpq_class RationalOf(const ExactDecimal& v)
{
    if (v.digits.empty())
        return 0;
    mpz_class digits(v.digits, 10);
    if (v.negative)
        digits = -digits;
    mpq_class value;
    if (v.exponent >= 0) {
        value = mpq_class(digits * PowerOfTen(v.exponent));
    } else {
        value = mpq_class(digits, PowerOfTen(-v.exponent));
        value.canonicalize();
    }
    return value;
}

// |v| lies in [10^(Magnitude - 1), 10^Magnitude).
std::int64_t Magnitude(const ExactDecimal& v) { return v.exponent + std::int64_t(v.digits.size()); }

// A value of the documentation file, the tiniest taken as 0 (see kTiniest). The largest are
// bounded by the extended range, which StrToFloat keeps.
mpq_class FileValue(const ExactDecimal& v)
{
    if (!v.digits.empty() && Magnitude(v) < -kTiniest)
        return 0;
    return RationalOf(v);
}

// q rounded to the nearest double, ties to even; an infinity beyond the double range.
double Nearest(const mpq_class& q)
{
    const double toward0 = q.get_d(); // truncated, within one unit of the last place
    if (!std::isfinite(toward0))
        return toward0;
    const double away = std::nextafter(toward0, q > 0 ? HUGE_VAL : -HUGE_VAL);
    if (!std::isfinite(away))
        return toward0;
    const mpq_class below = abs(q - mpq_class(toward0));
    const mpq_class above = abs(mpq_class(away) - q);
    if (below != above)
        return below < above ? toward0 : away;
    // A tie: the neighbour whose last significand bit is 0.
    int exponent;
    const double scaled = std::frexp(toward0, &exponent);
    return std::fmod(std::ldexp(scaled, 53), 2.0) == 0 ? toward0 : away;
}

int Sign(const mpq_class& q) { return sgn(q); }

// The low 64 bits of |z|. GMP's get_ui and get_si give a C long, which has 32 bits on 64-bit
// Windows, so the bits are exported as one 64-bit word instead.
std::uint64_t Low64(const mpz_class& z)
{
    mpz_class word = abs(z);
    mpz_fdiv_r_2exp(word.get_mpz_t(), word.get_mpz_t(), 64);
    std::uint64_t bits = 0;
    mpz_export(&bits, nullptr, -1, sizeof bits, 0, 0, word.get_mpz_t());
    return bits;
}

// q within 2^-63 of its value (its 64 leading bits, truncated), or an infinity or 0 beyond the
// extended range.
long double ExtendedOf(const mpq_class& q)
{
    if (q == 0)
        return 0;
    const mpz_class num = abs(q.get_num()), den = q.get_den();
    // num / den lies in [2^(bits - 1), 2^(bits + 1)) with bits = bits(num) - bits(den); scaled by
    // 2^(64 - bits) its integer part has 64 or 65 bits.
    std::int64_t shift = 64 - (std::int64_t(mpz_sizeinbase(num.get_mpz_t(), 2)) -
                               std::int64_t(mpz_sizeinbase(den.get_mpz_t(), 2)));
    mpz_class top;
    if (shift >= 0)
        top = (num << shift) / den;
    else
        top = num / (den << -shift);
    if (mpz_sizeinbase(top.get_mpz_t(), 2) > 64) {
        top >>= 1;
        --shift;
    }
    if (shift > 20000 || shift < -20000)
        return shift > 0 ? 0.0L : HUGE_VALL;
    const long double value = std::ldexp(static_cast<long double>(Low64(top)), int(-shift));
    return Sign(q) < 0 ? -value : value;
}

} // namespace

// The cell of v is floor(scale * v + offset), offset = -scale * origin. For the exact value it is
// computed in rationals, but a coordinate's exponent may be far from the raster's (1e-4000 or
// 1e4000 are valid numbers), and writing it out in full would cost as many digits. Two bounds
// keep that away:
// - Writing scale = sn / sd and offset = on / od in lowest terms, the cell changes only where
//   scale * v + offset is an integer n, at v = (n * od - on) * sd / (od * sn): at multiples of
//   delta = sd / (od * |sn|). A non-zero v of size below delta lies strictly between 0 and the
//   nearest of these, so it lands on the cell of any other value there, delta / 2 for example.
// - A v so large that |scale * v| is beyond 10^20 and a hundred times |offset| lands beyond
//   2^62 cells, on the side of scale * v's sign.
struct GridAxis::Exact {
    bool undefined = false;   // the extent is 0
    mpq_class origin;
    mpq_class count;          // columns or rows
    mpq_class scale;
    mpq_class offset;
    mpq_class halfDelta;
    std::int64_t belowDelta = 0;  // |v| < 10^belowDelta gives |v| < delta
    std::int64_t scaleAbove = 0;  // |scale| > 10^scaleAbove
    std::int64_t farAbove = 0;    // |scale * v| > 10^farAbove lands beyond 2^62 cells
};

namespace {

std::shared_ptr<GridAxis::Exact> MakeAxis(const mpq_class& origin, const mpq_class& count, const mpq_class& extent,
                                          bool reversed)
{
    auto axis = std::make_shared<GridAxis::Exact>();
    axis->origin = origin;
    axis->count = count;
    if (extent == 0) {
        axis->undefined = true;
        return axis;
    }
    axis->scale = reversed ? mpq_class(-count / extent) : mpq_class(count / extent);
    axis->offset = -axis->scale * origin;
    if (axis->scale != 0) {
        const mpz_class sn = abs(axis->scale.get_num()), sd = axis->scale.get_den();
        const mpz_class on = abs(axis->offset.get_num()), od = axis->offset.get_den();
        axis->halfDelta = mpq_class(sd, 2 * od * sn);
        axis->halfDelta.canonicalize();
        // sd >= 10^(digits(sd) - 1) and od * sn < 10^digits(od * sn), each count being at most
        // one too high.
        axis->belowDelta = DigitsAtMost(sd) - 2 - DigitsAtMost(od * sn);
        axis->scaleAbove = DigitsAtMost(sn) - 2 - DigitsAtMost(sd);
        const std::int64_t offsetBelow = DigitsAtMost(on) - DigitsAtMost(od) + 2; // |offset| < 10^offsetBelow
        axis->farAbove = std::max<std::int64_t>(20, offsetBelow + 2);
    }
    return axis;
}

} // namespace

void GridAxis::SetRounded()
{
    const Exact& a = *m_exact;
    m_origin = Nearest(a.origin);
    m_scale = a.undefined ? NAN : Nearest(a.scale);
    if (!a.undefined) {
        m_extendedOrigin = ExtendedOf(a.origin);
        m_extendedScale = ExtendedOf(a.scale);
        m_extended = std::isfinite(m_extendedOrigin) && std::isfinite(m_extendedScale) && m_extendedScale != 0;
    }
}

GridAxis GridAxis::Columns(const RSTinfo& info)
{
    GridAxis axis;
    const mpq_class minX = FileValue(info.exactMinX);
    axis.m_exact = MakeAxis(minX, FileValue(info.exactColumns), FileValue(info.exactMaxX) - minX, false);
    axis.SetRounded();
    return axis;
}

GridAxis GridAxis::Rows(const RSTinfo& info)
{
    GridAxis axis;
    const mpq_class maxY = FileValue(info.exactMaxY);
    axis.m_exact = MakeAxis(maxY, FileValue(info.exactRows), maxY - FileValue(info.exactMinY), true);
    axis.SetRounded();
    return axis;
}

// The quotient q = (v - origin) * scale in extended precision: v = digits / 10^k is one correctly
// rounded division (both exact, 10^19 < 2^64), the origin and the scale lie within 2^-63 of their
// exact values, and the subtraction and the product round once each. So q lies within
// 2^-63 * (|v * scale| + |origin * scale| + 2 |q|), and with |origin| <= |v| + |v - origin|, within
// 2^-61 * (|v * scale| + |q|) of the exact quotient. The margin below holds that eight times over;
// beyond it from every integer, q has the exact quotient's floor.
std::int64_t GridAxis::Cell(const ShortDecimal& v) const
{
    // The rounding trick below needs long double to be the 80-bit format (64 significand bits);
    // where it is wider, the exact path decides every point.
    if (std::numeric_limits<long double>::digits == 64 && m_extended) {
        static constexpr long double kPowers[kMaxShortDecimalDigits + 1] = {
            1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
            1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
        };
        long double value = static_cast<long double>(v.digits) / kPowers[v.fractionDigits];
        if (v.negative)
            value = -value;
        const long double q = (value - m_extendedOrigin) * m_extendedScale;
        if (std::fabs(q) < 0x1p62L) {
            const long double margin = (std::fabs(value * m_extendedScale) + std::fabs(q)) * 0x1p-58L + 0x1p-16000L;
            // Adding 1.5 * 2^63 leaves no fraction bits (the sum lies in [2^63, 2^64)): q rounded
            // to an integer without a call of the library's, which saves and restores its state.
            const long double nearest = (q + 0x1.8p63L) - 0x1.8p63L;
            if (std::fabs(q - nearest) > margin)
                return static_cast<std::int64_t>(nearest) - (q < nearest);
        }
    }
    return Cell(ExactDecimalOf(v));
}

std::int64_t GridAxis::Cell(const ExactDecimal& v) const
{
    static const Exact kNone = [] {
        Exact none;
        none.undefined = true;
        return none;
    }();
    const Exact& a = m_exact ? *m_exact : kNone;
    if (a.undefined) {
        // (v - origin) * count / 0.
        // The origin is a value of the documentation file, between 10^-kTiniest and the extended
        // range, or 0; a v outside that span differs from it without being written out.
        const bool zero = a.count == 0 || (v.digits.empty() ? a.origin == 0
                                           : Magnitude(v) >= -kTiniest && Magnitude(v) <= 5000 &&
                                                 RationalOf(v) == a.origin);
        throw MathError(zero ? MathError::Kind::InvalidOperation : MathError::Kind::DivideByZero);
    }
    mpq_class cell;
    if (v.digits.empty() || a.scale == 0) {
        cell = a.offset;
    } else if (Magnitude(v) <= a.belowDelta) {
        cell = a.scale * (v.negative ? mpq_class(-a.halfDelta) : a.halfDelta) + a.offset;
    } else if (Magnitude(v) - 1 + a.scaleAbove >= a.farAbove) {
        return (Sign(a.scale) < 0) != v.negative ? -kFar : kFar;
    } else {
        cell = a.scale * RationalOf(v) + a.offset;
    }
    mpz_class floor;
    mpz_fdiv_q(floor.get_mpz_t(), cell.get_num_mpz_t(), cell.get_den_mpz_t());
    // |floor| <= kFar = 2^62 has at most 63 bits.
    if (mpz_sizeinbase(floor.get_mpz_t(), 2) > 62)
        return sgn(floor) < 0 ? -kFar : kFar;
    const std::int64_t magnitude = std::int64_t(Low64(floor));
    return sgn(floor) < 0 ? -magnitude : magnitude;
}

std::optional<MapPlacement> PlaceOnMap(const RSTinfo& info)
{
    const mpq_class minX = FileValue(info.exactMinX), maxX = FileValue(info.exactMaxX);
    const mpq_class minY = FileValue(info.exactMinY), maxY = FileValue(info.exactMaxY);
    const mpq_class columns = FileValue(info.exactColumns), rows = FileValue(info.exactRows);
    if (columns == 0 || rows == 0)
        return std::nullopt;
    const mpq_class width = (maxX - minX) / columns, height = (maxY - minY) / rows;
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const MapPlacement placement {Nearest(width), Nearest(height), Nearest(minX + width / 2),
                                  Nearest(maxY - height / 2)};
    for (const double value : {placement.cellWidth, placement.cellHeight, placement.centreX, placement.centreY}) {
        if (!std::isfinite(value))
            return std::nullopt;
    }
    if (placement.cellWidth == 0 || placement.cellHeight == 0)
        return std::nullopt;
    return placement;
}

} // namespace kartiva
