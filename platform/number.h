#pragma once

#include <string_view>

namespace kartiva {

// Converts text to an 80-bit extended value by the one grammar that every number read from a
// file goes through: spaces, an optional sign, digits with an optional decimal separator and
// more digits, an optional exponent (E or e, optional sign, digits), spaces. A tab is never
// skipped. At least one digit or the separator must precede the exponent (the separator alone
// reads as 0). Anything else raises ConvertError with the whole text, and so does a value
// beyond the extended range (1e5000); one too small for it gives a denormal or 0. The result is
// correctly rounded to the extended format, to nearest with ties to even.
long double StrToFloat(std::string_view text);

// The decimal separator used by StrToFloat. It starts as "." and is read from the user's
// regional settings (LC_NUMERIC) by LoadDecimalSeparatorFromLocale at program start.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
void LoadDecimalSeparatorFromLocale();

} // namespace kartiva
