#pragma once

namespace kartiva {

// The decimal separator of the user's numeric conventions (LC_NUMERIC and LANG on POSIX systems,
// the regional settings on Windows), or '.' when it is not a single byte that can stand in
// 8-bit text. The process-wide locale is left as it is.
char UserDecimalSeparator();

// The number that a text in the C locale's form ("-12345e-2") stands for, correctly rounded to
// the extended format, whatever locale the process is in.
long double StrToLongDoubleC(const char* text);

} // namespace kartiva
