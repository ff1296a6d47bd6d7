#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace kartiva {

// The arithmetic rules of the core work in the 80-bit extended format: a 64-bit significand with
// an explicit integer bit, a 15-bit exponent, results rounded to nearest with ties to even,
// gradual underflow into denormals and overflow into infinity. Where `long double` is that
// format (x86-64 and 32-bit x86 with GCC and Clang) `Extended` is `long double`; elsewhere it is
// SoftExtended, the same format in software, so that every processor computes the same bits.
//
// SoftExtended keeps the format's memory layout: the significand in the first 8 bytes, then the
// sign and the biased exponent. Comparisons with a NaN are false, as in hardware; the exceptions
// of an operation are not recorded, and the checked functions of float_rules.h test the
// operands and the result the same way for both.
class SoftExtended {
public:
    static constexpr int kBias = 16383;
    static constexpr std::uint16_t kMaxExponent = 0x7FFF; // infinities and NaNs

    constexpr SoftExtended() = default;

    // Every integer type, float and double convert exactly.
    template <class T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, long double>)
    constexpr SoftExtended(T value)
    {
        if constexpr (std::is_floating_point_v<T>)
            *this = FromDouble(static_cast<double>(value));
        else if constexpr (std::is_signed_v<T>)
            *this = FromInteger(value < 0, value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
        else
            *this = FromInteger(false, static_cast<std::uint64_t>(value));
    }

#if LDBL_MANT_DIG == 113
    // Where long double is binary128 (64-bit ARM), it converts rounded to nearest, ties to even.
    SoftExtended(long double value)
    {
        std::uint64_t parts[2];
        std::memcpy(parts, &value, sizeof parts);
        *this = FromQuad(parts[1], parts[0]);
    }
#endif

    static constexpr SoftExtended FromBits(std::uint16_t signExponent, std::uint64_t significand)
    {
        SoftExtended x;
        x.m_significand = significand;
        x.m_signExponent = signExponent;
        return x;
    }
    // A binary128 value given by its high and low 64 bits (the IEEE quadruple format, which is
    // `long double` on 64-bit ARM), rounded to nearest with ties to even. `sticky` says that the
    // exact value lies beyond the given one, away from zero (the given one was rounded toward
    // zero): with it, a value rounded toward zero in the wider format rounds here as the exact
    // value would.
    static constexpr SoftExtended FromQuad(std::uint64_t high, std::uint64_t low, bool sticky = false);

    constexpr std::uint16_t SignExponent() const { return m_signExponent; }
    constexpr std::uint64_t Significand() const { return m_significand; }
    constexpr int BiasedExponent() const { return m_signExponent & kMaxExponent; }
    constexpr bool Negative() const { return (m_signExponent >> 15) != 0; }

    constexpr bool IsNaN() const
    {
        // Encodings without the integer bit outside the denormals are invalid operands to the
        // hardware, which takes them as NaNs.
        const int e = BiasedExponent();
        if (e == kMaxExponent)
            return m_significand != (std::uint64_t(1) << 63);
        return e != 0 && (m_significand >> 63) == 0;
    }
    constexpr bool IsInf() const { return BiasedExponent() == kMaxExponent && m_significand == (std::uint64_t(1) << 63); }
    constexpr bool IsZero() const { return BiasedExponent() == 0 && m_significand == 0; }

    static constexpr SoftExtended Infinity(bool negative = false)
    {
        return FromBits(std::uint16_t((negative ? 0x8000 : 0) | kMaxExponent), std::uint64_t(1) << 63);
    }
    static constexpr SoftExtended QuietNaN() { return FromBits(kMaxExponent, std::uint64_t(3) << 62); }

    friend constexpr SoftExtended operator-(SoftExtended a) { return FromBits(a.m_signExponent ^ 0x8000, a.m_significand); }
    friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) { return Add(a, b, false); }
    friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) { return Add(a, b, true); }
    friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b);
    friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b);

    friend constexpr bool operator==(SoftExtended a, SoftExtended b) { return Compare(a, b) == 0; }
    friend constexpr bool operator<(SoftExtended a, SoftExtended b) { return Compare(a, b) == -1; }
    friend constexpr bool operator>(SoftExtended a, SoftExtended b) { return Compare(a, b) == 1; }
    friend constexpr bool operator<=(SoftExtended a, SoftExtended b)
    {
        const int c = Compare(a, b);
        return c == -1 || c == 0;
    }
    friend constexpr bool operator>=(SoftExtended a, SoftExtended b)
    {
        const int c = Compare(a, b);
        return c == 1 || c == 0;
    }

    // Rounded to an integral value: to nearest with ties to even, or down. Zero keeps its sign,
    // as does a value that rounds to zero.
    constexpr SoftExtended RoundedToIntegral(bool down) const;

    // The value of an integral SoftExtended inside the 64-bit range (others are not allowed).
    constexpr std::int64_t ToInt64() const;

    // Rounded to nearest, ties to even, into a float or a double, with their denormals; beyond
    // their range it gives an infinity.
    constexpr float ToFloat() const { return static_cast<float>(ToBinary(24, -126, 127)); }
    constexpr double ToDouble() const { return ToBinary(53, -1022, 1023); }
    constexpr explicit operator float() const { return ToFloat(); }
    constexpr explicit operator double() const { return ToDouble(); }

    constexpr SoftExtended& operator+=(SoftExtended b) { return *this = *this + b; }
    constexpr SoftExtended& operator-=(SoftExtended b) { return *this = *this - b; }
    constexpr SoftExtended& operator*=(SoftExtended b) { return *this = *this * b; }
    constexpr SoftExtended& operator/=(SoftExtended b) { return *this = *this / b; }

private:
    __extension__ using UInt128 = unsigned __int128;

    // A finite non-zero value as significand * 2^exponent with the significand's top bit set.
    struct Unpacked {
        std::uint64_t significand;
        int exponent;
    };
    constexpr Unpacked Unpack() const
    {
        const int e = BiasedExponent();
        if (e == 0) {
            const int shift = std::countl_zero(m_significand);
            return {m_significand << shift, 1 - kBias - 63 - shift};
        }
        return {m_significand, e - kBias - 63};
    }

    static constexpr SoftExtended FromInteger(bool negative, std::uint64_t magnitude)
    {
        if (magnitude == 0)
            return FromBits(negative ? 0x8000 : 0, 0);
        return RoundAndPack(negative, magnitude, 0);
    }
    static constexpr SoftExtended FromDouble(double value);
    // Rounds magnitude * 2^exponent (magnitude non-zero) into the format. A set lowest bit of
    // the magnitude may stand for any non-zero bits below it, as long as the magnitude holds at
    // least two more bits than the significand.
    static constexpr SoftExtended RoundAndPack(bool negative, UInt128 magnitude, int exponent);
    static constexpr SoftExtended Add(SoftExtended a, SoftExtended b, bool subtract);
    // Shifts right, keeping whether any bit shifted out was set in the lowest bit.
    static constexpr UInt128 ShiftRightJamming(UInt128 value, int shift)
    {
        if (shift <= 0)
            return value;
        if (shift >= 128)
            return value != 0;
        const UInt128 lost = value & ((static_cast<UInt128>(1) << shift) - 1);
        return (value >> shift) | (lost != 0);
    }
    // -1, 0, 1, or 2 when unordered.
    static constexpr int Compare(SoftExtended a, SoftExtended b);
    constexpr double ToBinary(int digits, int minExponent, int maxExponent) const;

    std::uint64_t m_significand = 0;
    std::uint16_t m_signExponent = 0;
};

constexpr SoftExtended SoftExtended::RoundAndPack(bool negative, UInt128 magnitude, int exponent)
{
    const int leading = std::countl_zero(static_cast<std::uint64_t>(magnitude >> 64));
    const int zeros = leading < 64 ? leading : 64 + std::countl_zero(static_cast<std::uint64_t>(magnitude));
    magnitude <<= zeros;
    exponent -= zeros;
    // The top bit now stands for 2^(exponent + 127).
    int biased = exponent + 127 + kBias;
    if (biased <= 0) {
        // A denormal: the significand's integer bit stands for 2^(1 - kBias).
        magnitude = ShiftRightJamming(magnitude, 1 - biased);
        biased = 0;
    }
    std::uint64_t significand = static_cast<std::uint64_t>(magnitude >> 64);
    const std::uint64_t rest = static_cast<std::uint64_t>(magnitude);
    constexpr std::uint64_t kHalf = std::uint64_t(1) << 63;
    if (rest > kHalf || (rest == kHalf && (significand & 1) != 0)) {
        ++significand;
        if (significand == 0) {
            significand = kHalf;
            ++biased;
        } else if (biased == 0 && significand == kHalf) {
            biased = 1; // a denormal rounded up to the smallest normal value
        }
    }
    if (biased >= kMaxExponent)
        return Infinity(negative);
    return FromBits(std::uint16_t((negative ? 0x8000 : 0) | biased), significand);
}

constexpr SoftExtended SoftExtended::FromDouble(double value)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int e = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    if (e == 0x7FF) {
        if (fraction == 0)
            return Infinity(negative);
        // The payload moves to the top of the significand, and the NaN is quiet, as in hardware.
        return FromBits(std::uint16_t((negative ? 0x8000 : 0) | kMaxExponent), (std::uint64_t(3) << 62) | (fraction << 11));
    }
    if (e == 0) {
        if (fraction == 0)
            return FromBits(negative ? 0x8000 : 0, 0);
        return RoundAndPack(negative, fraction, -1022 - 52);
    }
    return RoundAndPack(negative, fraction | (std::uint64_t(1) << 52), e - 1023 - 52);
}

constexpr SoftExtended SoftExtended::FromQuad(std::uint64_t high, std::uint64_t low, bool sticky)
{
    const bool negative = (high >> 63) != 0;
    const int e = static_cast<int>((high >> 48) & 0x7FFF);
    const UInt128 fraction = (static_cast<UInt128>(high & ((std::uint64_t(1) << 48) - 1)) << 64) | low;
    if (e == 0x7FFF) {
        if (fraction == 0)
            return Infinity(negative);
        return FromBits(std::uint16_t((negative ? 0x8000 : 0) | kMaxExponent),
                        (std::uint64_t(3) << 62) | static_cast<std::uint64_t>(fraction >> 49));
    }
    if (e == 0 && fraction == 0 && !sticky)
        return FromBits(negative ? 0x8000 : 0, 0);
    const UInt128 significand = e == 0 ? fraction : fraction | (static_cast<UInt128>(1) << 112);
    const int exponent = (e == 0 ? 1 : e) - kBias - 112;
    // Two more bits below the given ones make room for the sticky bit.
    return RoundAndPack(negative, (significand << 2) | (sticky ? 1 : 0), exponent - 2);
}

constexpr SoftExtended SoftExtended::Add(SoftExtended a, SoftExtended b, bool subtract)
{
    if (subtract)
        b = -b;
    if (a.IsNaN() || b.IsNaN())
        return QuietNaN();
    if (a.IsInf() || b.IsInf()) {
        if (a.IsInf() && b.IsInf() && a.Negative() != b.Negative())
            return QuietNaN();
        return a.IsInf() ? a : b;
    }
    if (a.IsZero() || b.IsZero()) {
        if (a.IsZero() && b.IsZero())
            return FromBits(a.Negative() && b.Negative() ? 0x8000 : 0, 0);
        return a.IsZero() ? b : a;
    }
    Unpacked x = a.Unpack(), y = b.Unpack();
    bool negative = a.Negative();
    if (y.exponent > x.exponent || (y.exponent == x.exponent && y.significand > x.significand)) {
        const Unpacked t = x;
        x = y;
        y = t;
        negative = b.Negative();
    }
    // The larger operand's top bit at bit 125 leaves room for a carry; the smaller one is
    // aligned below it, its lost bits kept in the lowest bit.
    const UInt128 larger = static_cast<UInt128>(x.significand) << 62;
    const UInt128 smaller = ShiftRightJamming(static_cast<UInt128>(y.significand) << 62, x.exponent - y.exponent);
    const UInt128 sum = a.Negative() == b.Negative() ? larger + smaller : larger - smaller;
    if (sum == 0)
        return SoftExtended(); // x - x is +0 when rounding to nearest
    return RoundAndPack(negative, sum, x.exponent - 62);
}

constexpr SoftExtended operator*(SoftExtended a, SoftExtended b)
{
    const bool negative = a.Negative() != b.Negative();
    if (a.IsNaN() || b.IsNaN())
        return SoftExtended::QuietNaN();
    if (a.IsInf() || b.IsInf()) {
        if (a.IsZero() || b.IsZero())
            return SoftExtended::QuietNaN();
        return SoftExtended::Infinity(negative);
    }
    if (a.IsZero() || b.IsZero())
        return SoftExtended::FromBits(negative ? 0x8000 : 0, 0);
    const auto x = a.Unpack(), y = b.Unpack();
    return SoftExtended::RoundAndPack(negative, static_cast<SoftExtended::UInt128>(x.significand) * y.significand,
                                      x.exponent + y.exponent);
}

constexpr SoftExtended operator/(SoftExtended a, SoftExtended b)
{
    using UInt128 = SoftExtended::UInt128;
    const bool negative = a.Negative() != b.Negative();
    if (a.IsNaN() || b.IsNaN())
        return SoftExtended::QuietNaN();
    if (a.IsInf())
        return b.IsInf() ? SoftExtended::QuietNaN() : SoftExtended::Infinity(negative);
    if (b.IsInf())
        return SoftExtended::FromBits(negative ? 0x8000 : 0, 0);
    if (b.IsZero())
        return a.IsZero() ? SoftExtended::QuietNaN() : SoftExtended::Infinity(negative);
    if (a.IsZero())
        return SoftExtended::FromBits(negative ? 0x8000 : 0, 0);
    const auto x = a.Unpack(), y = b.Unpack();
    // 128 bits of quotient in two steps: x * 2^63 / y lies in (2^62, 2^64), then the remainder
    // gives the next 64 bits; what remains after those is kept in the lowest bit.
    const UInt128 dividend = static_cast<UInt128>(x.significand) << 63;
    const std::uint64_t high = static_cast<std::uint64_t>(dividend / y.significand);
    const UInt128 remainder = dividend % y.significand;
    const UInt128 next = remainder << 64;
    const std::uint64_t low = static_cast<std::uint64_t>(next / y.significand);
    const bool rest = next % y.significand != 0;
    const UInt128 quotient = (static_cast<UInt128>(high) << 64) | low | (rest ? 1 : 0);
    return SoftExtended::RoundAndPack(negative, quotient, x.exponent - y.exponent - 127);
}

constexpr int SoftExtended::Compare(SoftExtended a, SoftExtended b)
{
    if (a.IsNaN() || b.IsNaN())
        return 2;
    if (a.IsZero() && b.IsZero())
        return 0;
    if (a.Negative() != b.Negative())
        return a.Negative() ? -1 : 1;
    // The same sign: the magnitudes order as (exponent, significand) pairs.
    int c = 0;
    if (a.BiasedExponent() != b.BiasedExponent())
        c = a.BiasedExponent() < b.BiasedExponent() ? -1 : 1;
    else if (a.m_significand != b.m_significand)
        c = a.m_significand < b.m_significand ? -1 : 1;
    return a.Negative() ? -c : c;
}

constexpr SoftExtended SoftExtended::RoundedToIntegral(bool down) const
{
    if (IsNaN() || IsInf() || IsZero())
        return *this;
    const Unpacked x = Unpack();
    if (x.exponent >= 0)
        return *this; // already an integer
    // magnitude = whole + fraction, the fraction compared with one half.
    std::uint64_t whole = 0;
    bool belowHalf = false, half = false, aboveHalf = false;
    if (x.exponent > -64) {
        const int shift = -x.exponent;
        whole = x.significand >> shift;
        const std::uint64_t fraction = x.significand & ((std::uint64_t(1) << shift) - 1);
        const std::uint64_t halfway = std::uint64_t(1) << (shift - 1);
        belowHalf = fraction != 0 && fraction < halfway;
        half = fraction == halfway;
        aboveHalf = fraction > halfway;
    } else if (x.exponent == -64) {
        half = x.significand == (std::uint64_t(1) << 63);
        aboveHalf = !half;
    } else {
        belowHalf = true;
    }
    const bool inexact = belowHalf || half || aboveHalf;
    if (down) {
        if (Negative() && inexact)
            ++whole;
    } else if (aboveHalf || (half && (whole & 1) != 0)) {
        ++whole;
    }
    if (whole == 0)
        return FromBits(Negative() ? 0x8000 : 0, 0);
    return FromInteger(Negative(), whole);
}

constexpr std::int64_t SoftExtended::ToInt64() const
{
    if (IsZero())
        return 0;
    const Unpacked x = Unpack();
    const std::uint64_t magnitude = x.exponent >= 0 ? x.significand << x.exponent : x.significand >> -x.exponent;
    return Negative() ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

constexpr double SoftExtended::ToBinary(int digits, int minExponent, int maxExponent) const
{
    const double sign = Negative() ? -1.0 : 1.0;
    if (IsNaN())
        return std::numeric_limits<double>::quiet_NaN();
    if (IsInf())
        return sign * std::numeric_limits<double>::infinity();
    if (IsZero())
        return sign * 0.0;
    const Unpacked x = Unpack();
    // The exponent of the top bit, and how many low bits of the 64 go: those beyond the target's
    // digits, and more below its smallest normal exponent.
    int top = x.exponent + 63;
    int shift = 64 - digits + (top < minExponent ? minExponent - top : 0);
    if (shift > 64)
        return sign * 0.0; // below half the smallest denormal
    const std::uint64_t kept = shift == 64 ? 0 : x.significand >> shift;
    const UInt128 lost = static_cast<UInt128>(x.significand) & ((static_cast<UInt128>(1) << shift) - 1);
    const UInt128 halfway = static_cast<UInt128>(1) << (shift - 1);
    std::uint64_t rounded = kept;
    if (lost > halfway || (lost == halfway && (kept & 1) != 0))
        ++rounded;
    // rounded * 2^(exponent + shift) is exact in a double; a carry into a new top bit moves the
    // value's top exponent up by one.
    const int scale = x.exponent + shift;
    if (rounded != 0 && 63 - std::countl_zero(rounded) + scale > maxExponent)
        return sign * std::numeric_limits<double>::infinity();
    double value = static_cast<double>(rounded);
    // Scaling by whole powers of two, exact while in the double's range, which holds here for
    // the float's range and for the double's own (the scale stays above -1075).
    for (int s = scale; s > 0; --s)
        value *= 2.0;
    for (int s = scale; s < 0; ++s)
        value *= 0.5;
    return sign * value;
}

// Extended: the hardware's where it has the format, SoftExtended elsewhere (or when
// KARTIVA_SOFT_EXTENDED is defined, to run the software arithmetic where the hardware exists).
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && !defined(KARTIVA_SOFT_EXTENDED)
#define KARTIVA_HARDWARE_EXTENDED 1
using Extended = long double;
#else
#define KARTIVA_HARDWARE_EXTENDED 0
using Extended = SoftExtended;
#endif

// The few functions of <cmath> that the rules use, for both kinds.
inline bool IsNaN(long double x) { return std::isnan(x); }
inline bool IsInf(long double x) { return std::isinf(x); }
inline bool SignBit(long double x) { return std::signbit(x); }
inline long double Abs(long double x) { return std::fabs(x); }
// rintl rounds in the current mode, nearest with ties to even; unlike nearbyintl it does not
// save and restore the exception flags, which nothing here reads.
inline long double RoundToIntegral(long double x) { return std::rintl(x); }
inline long double Floor(long double x) { return std::floor(x); }
inline std::int64_t IntegralToInt64(long double x) { return static_cast<std::int64_t>(x); }
inline float ToFloat(long double x) { return static_cast<float>(x); }

constexpr bool IsNaN(SoftExtended x) { return x.IsNaN(); }
constexpr bool IsInf(SoftExtended x) { return x.IsInf(); }
constexpr bool SignBit(SoftExtended x) { return x.Negative(); }
constexpr SoftExtended Abs(SoftExtended x) { return SoftExtended::FromBits(x.SignExponent() & 0x7FFF, x.Significand()); }
constexpr SoftExtended RoundToIntegral(SoftExtended x) { return x.RoundedToIntegral(false); }
constexpr SoftExtended Floor(SoftExtended x) { return x.RoundedToIntegral(true); }
constexpr std::int64_t IntegralToInt64(SoftExtended x) { return x.ToInt64(); }
constexpr float ToFloat(SoftExtended x) { return x.ToFloat(); }

// The 64 bits of an Extended's significand, the integer bit included.
inline std::uint64_t SignificandOf(Extended x)
{
    std::uint64_t significand;
    std::memcpy(&significand, &x, sizeof significand);
    return significand;
}

} // namespace kartiva

template <>
class std::numeric_limits<kartiva::SoftExtended> {
public:
    static constexpr bool is_specialized = true;
    static constexpr bool is_signed = true;
    static constexpr bool is_integer = false;
    static constexpr bool is_exact = false;
    static constexpr bool has_infinity = true;
    static constexpr bool has_quiet_NaN = true;
    static constexpr int radix = 2;
    static constexpr int digits = 64;
    static constexpr int min_exponent = -16381;
    static constexpr int max_exponent = 16384;
    static constexpr kartiva::SoftExtended infinity() { return kartiva::SoftExtended::Infinity(); }
    static constexpr kartiva::SoftExtended quiet_NaN() { return kartiva::SoftExtended::QuietNaN(); }
    static constexpr kartiva::SoftExtended max() { return kartiva::SoftExtended::FromBits(0x7FFE, ~std::uint64_t(0)); }
    static constexpr kartiva::SoftExtended lowest() { return -max(); }
    static constexpr kartiva::SoftExtended min() { return kartiva::SoftExtended::FromBits(1, std::uint64_t(1) << 63); }
    static constexpr kartiva::SoftExtended denorm_min() { return kartiva::SoftExtended::FromBits(0, 1); }
};
