// Differential check of StrToFloat: whatever text the number grammar accepts must convert to
// exactly what the C library's correctly rounded strtold gives for the same text written with
// ".", and whatever it rejects must raise ConvertError. Both "." and "," are decimal separators
// whatever the regional settings say: the first input byte sets the regional separator, which
// must make no difference.

#include "platform/errors.h"
#include "platform/number.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The grammar written plainly: returns the text in C-locale form ready for strtold (the
// separator replaced by ".", a bare separator as "0"), or nothing when the text is invalid.
std::optional<std::string> Reference(std::string_view t)
{
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    std::string out;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        out += t[i++];
    std::size_t digits = 0;
    while (i < t.size() && IsDigit(t[i])) {
        out += t[i++];
        ++digits;
    }
    bool separator = false;
    if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
        separator = true;
        out += '.';
        ++i;
        while (i < t.size() && IsDigit(t[i])) {
            out += t[i++];
            ++digits;
        }
    }
    if (digits == 0 && !separator)
        return std::nullopt;
    if (digits == 0)
        out += '0'; // strtold needs a digit; the bare separator reads as 0
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        out += 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            out += t[i++];
        std::size_t expDigits = 0;
        while (i < t.size() && IsDigit(t[i])) {
            out += t[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    while (i < t.size() && t[i] == ' ')
        ++i;
    if (i != t.size())
        return std::nullopt;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char sep = data[0] & 1 ? ',' : '.';
    kartiva::SetDecimalSeparator(sep);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const std::optional<std::string> canonical = Reference(text);
    std::optional<long double> expected;
    if (canonical) {
        const long double v = strtold_l(canonical->c_str(), nullptr, cLocale);
        if (!std::isinf(v))
            expected = v;
    }

    std::optional<long double> got;
    try {
        got = kartiva::StrToFloat(text);
    } catch (const kartiva::ConvertError& e) {
        // The message quotes the text whole up to 200 bytes; a longer one by a prefix of 197 to
        // 200 bytes (a UTF-8 character across the cut is left out whole), then an ellipsis.
        std::string quoted(text);
        if (text.size() > 200) {
            std::size_t cut = 200;
            while (cut > 197 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                --cut;
            if (cut == 200 || static_cast<unsigned char>(text[cut]) < 0xC0)
                cut = 200;
            quoted = std::string(text.substr(0, cut)) + "\u2026";
        }
        const std::string message = "'" + quoted + "' is not a valid floating point value";
        // what() ends at a NUL byte, so only texts without one can be compared whole.
        if (text.find('\0') == std::string_view::npos && message != e.what())
            std::abort();
    }

    if (got.has_value() != expected.has_value())
        std::abort();
    if (got && (*got != *expected || std::signbit(*got) != std::signbit(*expected)))
        std::abort();
    return 0;
}
