/*
 * Reads the text fields of points lines as a spreadsheet may write them: it cuts a quoted label
 * field, unquotes label text, and rejects a line whose fields look separated by ';' or ',' instead
 * of tabs.
 */
#include "overlay/points_exports.h"

#include "platform/errors.h"
#include "platform/number.h"

namespace kartiva {

namespace {

// A number as a spreadsheet writes it into a text file: a short decimal, with blanks around it
// and perhaps in double quotes.
bool LooksLikeNumber(std::string_view text)
{
    const auto trim = [](std::string_view& t) {
        while (!t.empty() && t.front() == ' ')
            t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ')
            t.remove_suffix(1);
    };
    trim(text);
    // Quotes are stripped only as a pair, and blanks inside them are trimmed too.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
        trim(text);
    }
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    ShortDecimal number;
    const char* const end = text.data() + text.size();
    // The whole text must scan as one short decimal; an empty text never counts.
    return !text.empty() && ScanShortDecimal(text.data(), end, number) == end;
}

} // namespace

std::string_view CutQuotedLabelField(std::string_view text)
{
    // The search starts past the opening quote at index 0; a doubled quote is an escaped one and
    // is skipped.
    for (std::size_t from = 1;;) {
        const std::size_t quote = text.find('"', from);
        if (quote == std::string_view::npos)
            return text;
        if (quote + 1 < text.size() && text[quote + 1] == '"') {
            from = quote + 2;
            continue;
        }
        // The field ends at the first tab after the closing quote, or at the text's end.
        return text.substr(0, text.find('\t', quote + 1));
    }
}

void AppendLabelText(std::string_view field, std::string& out)
{
    if (field.empty() || field.front() != '"') {
        out.append(field);
        return;
    }
    std::size_t i = 1;
    // Inside the quotes a doubled quote gives one quote and a tab becomes a space; the first lone
    // quote closes the text.
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '"') {
            if (i + 1 < field.size() && field[i + 1] == '"') {
                out.push_back('"');
                ++i;
                continue;
            }
            ++i;
            break;
        }
        out.push_back(c == '\t' ? ' ' : c);
    }
    // Text after the closing quote is kept as it stands.
    out.append(field.substr(i));
}

void CheckFieldSeparator(std::string_view line)
{
    // A ';' is looked for first: where it separates the fields, a ',' is the decimal symbol.
    for (const char separator : {';', ','}) {
        // Only the first occurrence is tested, with the text before it and the field after it up
        // to the next separator.
        const std::size_t at = line.find(separator);
        if (at == std::string_view::npos)
            continue;
        const std::string_view after = line.substr(at + 1);
        if (LooksLikeNumber(line.substr(0, at)) && LooksLikeNumber(after.substr(0, after.find(separator))))
            throw CommandError(std::string("Esta línea parece separar sus campos con ") +
                               (separator == ';' ? "punto y coma (;)" : "comas (,)") +
                               ": deben ir separados por un tabulador");
    }
}

} // namespace kartiva
