#include "platform/number.h"

#include "platform/errors.h"
#include "platform/user_locale.h"

#include <cmath>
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
constexpr long double kExactPowers[kMaxExactPower + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L,
};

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
long double ConvertSlow(std::string_view text, const Scan& s, char separator)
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
    return StrToLongDoubleC(canonical.c_str());
}

// The common short decimal, "-123.45" and the like, with nothing else in the text, takes the
// quick path; any other text takes the general path below.
inline bool QuickShortDecimal(std::string_view text, long double& value)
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

long double ValueOf(const ShortDecimal& number)
{
    const long double value = static_cast<long double>(number.digits) / kExactPowers[number.fractionDigits];
    return number.negative ? -value : value;
}

long double StrToFloat(std::string_view text)
{
    long double quick;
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
        return s.negative ? -0.0L : 0.0L;

    long double value;
    std::int64_t power = s.exponent + s.pendingZeros - s.fractionDigits;
    if (s.exact && power > kMaxExactPower && power - kMaxExactPower <= kMaxMantissaDigits - s.mantissaDigits) {
        // A short mantissa takes the surplus powers of ten exactly in integer arithmetic.
        s.mantissa *= kPow10U64[power - kMaxExactPower];
        power = kMaxExactPower;
    }
    if (s.exact && power >= -kMaxExactPower && power <= kMaxExactPower) {
        value = static_cast<long double>(s.mantissa);
        value = power >= 0 ? value * kExactPowers[power] : value / kExactPowers[-power];
        if (s.negative)
            value = -value;
    } else {
        value = ConvertSlow(text, s, separator);
        // A value beyond the extended range cannot be represented at all: the text is rejected.
        if (std::isinf(value))
            Reject(text);
    }
    return value;
}

} // namespace kartiva
