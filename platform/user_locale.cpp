/*
 * Both functions work through locale objects of their own, so neither changes nor reads the
 * process-wide locale.
 */
#include "platform/user_locale.h"

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

namespace kartiva {

char UserDecimalSeparator()
{
    char separator = '.';
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        const char* point = nl_langinfo_l(RADIXCHAR, loc);
        // A separator longer than one byte, such as a multibyte character, falls back to '.'.
        if (point && point[0] != '\0' && point[1] == '\0')
            separator = point[0];
        freelocale(loc);
    }
    return separator;
}

long double StrToLongDoubleC(const char* text)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtold_l(text, nullptr, c);
}

} // namespace kartiva
