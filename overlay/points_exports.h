#pragma once

#include <string>
#include <string_view>

namespace kartiva {

// What points files need beyond the tab rules of PointsReader when spreadsheets and GIS programs
// export them: labels in CSV quotes, and a message that says so when a line's fields are
// separated by something other than a tab.

// The label field at the start of `text`, the text after a line's second tab. A field that starts
// with a double quote is quoted as CSV writers quote (GDAL's CSV driver, QGIS, spreadsheets): it
// runs to its closing quote, tabs within it included, and then on to the next tab; a quote that
// the line leaves open runs to the end of the line. Any other field runs to the next tab. Inline
// for the unquoted field of nearly every line that the line reader cuts in its general path.
std::string_view CutQuotedLabelField(std::string_view text);
inline std::string_view CutLabelField(std::string_view text)
{
    if (text.empty() || text.front() != '"')
        return text.substr(0, text.find('\t'));
    return CutQuotedLabelField(text);
}

// Appends to `out` the text that a label field stands for: a quoted field without its quotes, each
// doubled quote within them as one quote and each tab within them as a blank (a label is drawn on
// one line), followed by whatever stands after the closing quote; any other field as it is.
void AppendLabelText(std::string_view field, std::string& out);

// For a data line that holds no tab: when it holds two numbers separated by ';' (as spreadsheets
// write text "separated by commas" where the comma is the decimal symbol) or by ',', raises
// CommandError saying that the fields must be separated by a tab and which character the line
// seems to use instead. Returns for any other line, which the number conversion then rejects.
void CheckFieldSeparator(std::string_view line);

} // namespace kartiva
