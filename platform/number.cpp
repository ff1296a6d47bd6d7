#include "platform/number.h"

#include "platform/errors.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace kartiva {

namespace {

char g_decimalSeparator = '.';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

} // namespace

char DecimalSeparator() { return g_decimalSeparator; }

void SetDecimalSeparator(char separator) { g_decimalSeparator = separator; }

void LoadDecimalSeparatorFromLocale()
{
    char separator = '.';
    // Ask for the user's numeric conventions without touching the process-wide locale.
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        const char* point = nl_langinfo_l(RADIXCHAR, loc);
        if (point && point[0] != '\0' && point[1] == '\0')
            separator = point[0];
        freelocale(loc);
    }
    g_decimalSeparator = separator;
}

long double StrToFloat(std::string_view text)
{
    const char sep = g_decimalSeparator;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;

    std::string canonical; // the number rewritten with "." for strtold
    canonical.reserve(n - i + 1);
    if (i < n && (text[i] == '+' || text[i] == '-'))
        canonical.push_back(text[i++]);

    bool mantissa = false;
    while (i < n && IsDigit(text[i])) {
        canonical.push_back(text[i++]);
        mantissa = true;
    }
    if (i < n && text[i] == sep) {
        ++i;
        canonical.push_back('.');
        mantissa = true; // the separator alone reads as 0
        while (i < n && IsDigit(text[i]))
            canonical.push_back(text[i++]);
    }
    if (!mantissa)
        throw ConvertError(std::string(text));
    if (canonical.back() == '.' || canonical == "+." || canonical == "-.")
        canonical.push_back('0');
    if (canonical.front() == '.' || ((canonical.front() == '+' || canonical.front() == '-') && canonical[1] == '.'))
        canonical.insert(canonical.front() == '.' ? 0 : 1, 1, '0');

    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        canonical.push_back('e');
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            canonical.push_back(text[i++]);
        bool exponentDigits = false;
        while (i < n && IsDigit(text[i])) {
            canonical.push_back(text[i++]);
            exponentDigits = true;
        }
        if (!exponentDigits)
            throw ConvertError(std::string(text));
    }
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        throw ConvertError(std::string(text));

    const long double value = strtold_l(canonical.c_str(), nullptr, CLocale());
    // A value beyond the extended range cannot be represented at all: the text is rejected.
    if (std::isinf(value))
        throw ConvertError(std::string(text));
    return value;
}

} // namespace kartiva
