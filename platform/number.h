#pragma once

#include "platform/extended.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kartiva {

// Converts text to an 80-bit extended value by the one grammar that every number read from a
// file goes through: spaces, an optional sign, digits with an optional decimal separator and
// more digits, an optional exponent (E or e, optional sign, digits), spaces. A tab is never
// skipped. At least one digit or the separator must precede the exponent (the separator alone
// reads as 0). Anything else raises ConvertError with the whole text, and so does a value
// beyond the extended range (1e5000); one too small for it gives a denormal or 0. The result is
// correctly rounded to the extended format, to nearest with ties to even.
//
// The decimal separator is "." or ",", whatever the user's regional settings say: files travel
// between machines, and a raster written under one locale must read the same under another.
// Only one separator can stand in a number, so a text holding both ("1.000,5") is invalid.
Extended StrToFloat(std::string_view text);

// A number in the common short form, taken apart: an optional minus, digits, optionally one
// decimal separator ("." or ",") and more digits, with at least one and at most 19 digits in
// all. "-123,45" is {12345, 2, true}.
struct ShortDecimal {
    std::uint64_t digits = 0;
    std::uint32_t fractionDigits = 0;
    bool negative = false;
};

inline constexpr int kMaxShortDecimalDigits = 19;

// Reads a short decimal from the text at p, which ends at end, and returns where it stops: at
// end or at the first character that cannot continue it. Returns nullptr, leaving `number`
// undefined, when no digit stands there or more than 19 do. StrToFloat reads a text that is a
// short decimal and nothing else through this function, so readers that find the end of a
// number themselves (a delimiter) can take the same path without a copy.
inline const char* ScanShortDecimal(const char* p, const char* end, ShortDecimal& number)
{
    number.negative = p != end && *p == '-';
    p += number.negative;
    std::uint64_t digits = 0;
    const char* const integerBegin = p;
    for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p)
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
    std::ptrdiff_t count = p - integerBegin;
    std::ptrdiff_t fraction = 0;
    if (p != end && (*p == '.' || *p == ',')) {
        const char* const fractionBegin = ++p;
        for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p)
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
        fraction = p - fractionBegin;
        count += fraction;
    }
    // More than 19 digits may have wrapped the integer around; such a text is not taken here.
    if (count == 0 || count > kMaxShortDecimalDigits)
        return nullptr;
    number.digits = digits;
    number.fractionDigits = static_cast<std::uint32_t>(fraction);
    return p;
}

// The value of a short decimal, correctly rounded to the extended format: the digits as an
// integer are exact in an extended value, and so is 10 to the number of fraction digits, so one
// division rounds once. It is the value StrToFloat gives for the number's text.
Extended ValueOf(const ShortDecimal& number);

// A decimal number exactly as its text writes it: (negative ? -1 : 1) * digits * 10^exponent.
// The digits have no leading or trailing zeros; 0 has none at all, exponent 0 and no sign.
struct ExactDecimal {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;

    bool operator==(const ExactDecimal&) const = default;
};

// The exact value of a text that StrToFloat accepts, read by the same grammar; any other text
// raises what StrToFloat raises for it. An explicit exponent of more than 18 digits is cut to
// its first 18, as StrToFloat cuts it: beyond that only 0 has a value that any floating point
// format can hold.
ExactDecimal ExactDecimalOf(std::string_view text);
ExactDecimal ExactDecimalOf(const ShortDecimal& number);

// The decimal separator of the user's regional settings, for what the user types into the
// window. It starts as "." and is read from LC_NUMERIC by LoadDecimalSeparatorFromLocale at
// program start. StrToFloat does not depend on it.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
void LoadDecimalSeparatorFromLocale();

} // namespace kartiva
