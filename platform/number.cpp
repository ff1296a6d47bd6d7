#include "platform/number.h"

#include "platform/errors.h"
#include "platform/user_locale.h"

#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace kartiva {

namespace {

char g_decimalSeparator = '.';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten up to 10^27 are exact in the 64-bit significand of an extended value
// (10^27 = 2^27 * 5^27 and 5^27 < 2^64), so one multiplication or division by one of them
// rounds only once and gives the correctly rounded result.
constexpr int kMaxExactPower = 27;
constexpr std::uint64_t kPow10U64[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};

// At most 19 significant digits always fit in 64 bits (10^19 - 1 < 2^64).
constexpr int kMaxMantissaDigits = 19;

// 10^0 .. 10^27, each product exact.
constexpr auto kExactPowers = [] {
    std::array<Extended, kMaxExactPower + 1> powers {};
    Extended power = 1;
    for (auto& p : powers) {
        p = power;
        power = power * 10;
    }
    return powers;
}();

// An explicit exponent is kept below this bound; any larger one already leaves the extended
// range by far, and the bound keeps the exponent sums away from 64-bit overflow.
constexpr std::int64_t kExponentCap = 100000000000000000; // 10^17

// The parts of a text that the grammar has accepted.
struct Scan {
    bool negative = false;
    bool exact = true;              // every significant digit is held in `mantissa`
    std::uint64_t mantissa = 0;     // significant digits, trailing zeros not yet applied
    int mantissaDigits = 0;         // decimal digits in `mantissa`
    std::int64_t pendingZeros = 0;  // zeros after the last non-zero digit
    std::int64_t fractionDigits = 0;
    std::int64_t exponent = 0;      // the explicit exponent, capped
    std::size_t digitsBegin = 0;    // the first significant digit, for the slow path
    std::size_t mantissaEnd = 0;    // one past the last digit or separator of the mantissa
};

// Takes one mantissa digit. Zeros are only counted until a non-zero digit follows, so that
// trailing zeros never push a number off the exact path.
inline void TakeDigit(Scan& s, unsigned digit)
{
    if (digit == 0) {
        if (s.mantissaDigits != 0)
            ++s.pendingZeros;
        return;
    }
    const std::int64_t needed = s.mantissaDigits + s.pendingZeros + 1;
    if (s.exact && needed <= kMaxMantissaDigits) {
        s.mantissa = s.mantissa * kPow10U64[s.pendingZeros + 1] + digit;
        s.mantissaDigits = static_cast<int>(needed);
    } else {
        s.exact = false;
    }
    s.pendingZeros = 0;
}

// The rare case: too many significant digits or a large exponent. The digits are handed to
// the C library's correctly rounded conversion in a form that it reads in any locale.
Extended ConvertSlow(std::string_view text, const Scan& s, char separator)
{
    std::string canonical;
    canonical.reserve(s.mantissaEnd - s.digitsBegin + 24);
    if (s.negative)
        canonical.push_back('-');
    for (std::size_t i = s.digitsBegin; i < s.mantissaEnd; ++i) {
        if (text[i] != separator)
            canonical.push_back(text[i]);
    }
    // The digits copied run from the first significant one to the end of the mantissa; the
    // fraction digits among them move the decimal point.
    const std::int64_t exponent = s.exponent - s.fractionDigits;
    canonical.push_back('e');
    canonical += std::to_string(exponent);
#if KARTIVA_HARDWARE_EXTENDED
    return StrToLongDoubleC(canonical.c_str());
#elif LDBL_MANT_DIG == 64
    // The software arithmetic chosen where long double is the format itself: the same bits.
    const long double value = StrToLongDoubleC(canonical.c_str());
    std::uint64_t significand;
    std::uint16_t signExponent;
    std::memcpy(&significand, &value, sizeof significand);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&value) + sizeof significand, sizeof signExponent);
    return SoftExtended::FromBits(signExponent, significand);
#elif LDBL_MANT_DIG == 113
    // long double is binary128 here, wider than the extended format, and rounding to it first
    // and to the extended format after could round twice. So the digits are read rounded
    // toward zero, and once more rounded up to learn whether that was exact; rounding the first
    // with that knowledge gives the extended value the digits round to.
    // The magnitude is read, so that toward zero is downward.
    const char* const magnitude = canonical.c_str() + (s.negative ? 1 : 0);
    const int mode = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    const long double down = StrToLongDoubleC(magnitude);
    std::fesetround(FE_UPWARD);
    const long double up = StrToLongDoubleC(magnitude);
    std::fesetround(mode);
    std::uint64_t parts[2];
    std::memcpy(parts, &down, sizeof parts);
    const Extended value = SoftExtended::FromQuad(parts[1], parts[0], down != up);
    return s.negative ? -value : value;
#else
#error "no conversion of decimal text to the extended format for this long double"
#endif
}

// The common short decimal, "-123.45" and the like, with nothing else in the text, takes the
// quick path; any other text takes the general path below.
inline bool QuickShortDecimal(std::string_view text, Extended& value)
{
    if (text.empty())
        return false;
    const char* const end = text.data() + text.size();
    ShortDecimal number;
    if (ScanShortDecimal(text.data(), end, number) != end)
        return false;
    value = ValueOf(number);
    return true;
}

[[noreturn]] void Reject(std::string_view text) { throw ConvertError(std::string(text)); }

} // namespace

char DecimalSeparator() { return g_decimalSeparator; }

void SetDecimalSeparator(char separator) { g_decimalSeparator = separator; }

void LoadDecimalSeparatorFromLocale() { g_decimalSeparator = UserDecimalSeparator(); }

Extended ValueOf(const ShortDecimal& number)
{
    const Extended value = static_cast<Extended>(number.digits) / kExactPowers[number.fractionDigits];
    return number.negative ? -value : value;
}

Extended StrToFloat(std::string_view text)
{
    Extended quick;
    if (QuickShortDecimal(text, quick))
        return quick;

    // The one the text uses; a second one of either kind ends the mantissa and so is rejected.
    char separator = '.';
    const std::size_t n = text.size();
    std::size_t i = 0;
    Scan s;

    while (i < n && text[i] == ' ')
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        s.negative = text[i++] == '-';

    bool mantissa = false;
    // Leading zeros of the integer part carry nothing; the first significant digit marks where
    // the slow path starts copying.
    while (i < n && text[i] == '0') {
        ++i;
        mantissa = true;
    }
    s.digitsBegin = i;
    while (i < n && IsDigit(text[i])) {
        TakeDigit(s, static_cast<unsigned>(text[i] - '0'));
        ++i;
        mantissa = true;
    }
    if (i < n && (text[i] == '.' || text[i] == ',')) {
        separator = text[i++];
        mantissa = true; // the separator alone reads as 0
        const std::size_t fractionBegin = i;
        if (s.mantissaDigits == 0) {
            // No significant digit yet: leading zeros of the fraction only move the point.
            while (i < n && text[i] == '0')
                ++i;
            s.digitsBegin = i;
        }
        while (i < n && IsDigit(text[i])) {
            TakeDigit(s, static_cast<unsigned>(text[i] - '0'));
            ++i;
        }
        s.fractionDigits = static_cast<std::int64_t>(i - fractionBegin);
    }
    if (!mantissa)
        Reject(text);
    s.mantissaEnd = i;

    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        const std::size_t exponentBegin = i;
        std::int64_t exponent = 0;
        for (; i < n && IsDigit(text[i]); ++i) {
            if (exponent < kExponentCap)
                exponent = exponent * 10 + (text[i] - '0');
        }
        if (i == exponentBegin)
            Reject(text);
        s.exponent = negativeExponent ? -exponent : exponent;
    }
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        Reject(text);

    if (s.mantissaDigits == 0 && s.exact)
        return Extended(s.negative ? -0.0 : 0.0);

    Extended value;
    std::int64_t power = s.exponent + s.pendingZeros - s.fractionDigits;
    if (s.exact && power > kMaxExactPower && power - kMaxExactPower <= kMaxMantissaDigits - s.mantissaDigits) {
        // A short mantissa takes the surplus powers of ten exactly in integer arithmetic.
        s.mantissa *= kPow10U64[power - kMaxExactPower];
        power = kMaxExactPower;
    }
    if (s.exact && power >= -kMaxExactPower && power <= kMaxExactPower) {
        value = static_cast<Extended>(s.mantissa);
        value = power >= 0 ? value * kExactPowers[power] : value / kExactPowers[-power];
        if (s.negative)
            value = -value;
    } else {
        value = ConvertSlow(text, s, separator);
        // A value beyond the extended range cannot be represented at all: the text is rejected.
        if (IsInf(value))
            Reject(text);
    }
    return value;
}

namespace {

// Drops leading zeros of the digits and moves trailing ones into the exponent.
ExactDecimal Normalized(bool negative, std::string digits, std::int64_t exponent)
{
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return {};
    const std::size_t last = digits.find_last_not_of('0');
    exponent += static_cast<std::int64_t>(digits.size() - 1 - last);
    digits.erase(last + 1);
    digits.erase(0, first);
    return {negative, std::move(digits), exponent};
}

} // namespace

ExactDecimal ExactDecimalOf(std::string_view text)
{
    // The grammar and the range are StrToFloat's own: what it refuses is refused here alike.
    static_cast<void>(StrToFloat(text));
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::string digits;
    std::int64_t fractionDigits = 0;
    for (; i < n && IsDigit(text[i]); ++i)
        digits.push_back(text[i]);
    if (i < n && (text[i] == '.' || text[i] == ',')) {
        for (++i; i < n && IsDigit(text[i]); ++i, ++fractionDigits)
            digits.push_back(text[i]);
    }
    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        for (; i < n && IsDigit(text[i]); ++i) {
            if (exponent < kExponentCap)
                exponent = exponent * 10 + (text[i] - '0');
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    return Normalized(negative, std::move(digits), exponent - fractionDigits);
}

ExactDecimal ExactDecimalOf(const ShortDecimal& number)
{
    return Normalized(number.negative, std::to_string(number.digits), -std::int64_t(number.fractionDigits));
}

} // namespace kartiva
