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
//
// The decimal separator is "." or ",", whatever the user's regional settings say: files travel
// between machines, and a raster written under one locale must read the same under another.
// Only one separator can stand in a number, so a text holding both ("1.000,5") is invalid.
long double StrToFloat(std::string_view text);

// The decimal separator of the user's regional settings, for what the user types into the
// window. It starts as "." and is read from LC_NUMERIC by LoadDecimalSeparatorFromLocale at
// program start. StrToFloat does not depend on it.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
void LoadDecimalSeparatorFromLocale();

} // namespace kartiva
