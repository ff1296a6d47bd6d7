#include "platform/user_locale.h"

#include <cstdlib>

#include <windows.h>

namespace kartiva {

char UserDecimalSeparator()
{
    wchar_t point[8] = {};
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, point, 8);
    // The count includes the terminating NUL: one character and the NUL.
    if (length == 2 && point[0] > 0 && point[0] < 0x80)
        return char(point[0]);
    return '.';
}

// MinGW's strtold is its own (gdtoa's), correctly rounded to the extended format; the process
// never leaves the C locale, which the CRT starts in.
long double StrToLongDoubleC(const char* text) { return std::strtold(text, nullptr); }

} // namespace kartiva
