#include "overlay/points_exports.h"

#include "support/outcome.h"

#include <string>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

using test::ErrorOf;

TEST(PointsExportsTest, QuotedLabelsLoseTheirQuotes)
{
    // The text after a line's second tab; the label field cut from it; the label drawn.
    const struct {
        const char* text;
        const char* field;
        const char* drawn;
    } kCases[] = {
        {"Pozo\tmore", "Pozo", "Pozo"},
        {"\"Pozo \"\"La Peña\"\"\"", "\"Pozo \"\"La Peña\"\"\"", "Pozo \"La Peña\""}, // GDAL's CSV writer
        {"\"\"\"Norte\"\"\"\tmore", "\"\"\"Norte\"\"\"", "\"Norte\""},
        {"\"1234\"", "\"1234\"", "1234"},
        {"\"\"", "\"\"", ""},
        {"\"Río\tSeco\"\tmore", "\"Río\tSeco\"", "Río Seco"},    // a tab within the quotes is the label's
        {"\"a\"\"\tb\"\tmore", "\"a\"\"\tb\"", "a\" b"},        // a doubled quote does not close them
        {"\"abre\tsin cerrar", "\"abre\tsin cerrar", "abre sin cerrar"}, // open to the end of the line
        {"\"Alto\" 2\tmore", "\"Alto\" 2", "Alto 2"},           // after the closing quote, as it stands
        {"Pozo \"La Peña\"\tmore", "Pozo \"La Peña\"", "Pozo \"La Peña\""}, // quotes inside an unquoted label
        {" \"a\tb\"", " \"a", " \"a"},                          // a label starting with a blank is not quoted
        {"", "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::string_view field = CutLabelField(c.text);
        EXPECT_EQ(field, c.field);
        std::string drawn = "before|";
        AppendLabelText(field, drawn);
        EXPECT_EQ(drawn, std::string("before|") + c.drawn);
    }
}

TEST(PointsExportsTest, LinesOfNumbersSeparatedOtherThanByTabsSaySo)
{
    const std::string semicolon =
        "Esta línea parece separar sus campos con punto y coma (;): deben ir separados por un tabulador";
    const std::string comma = "Esta línea parece separar sus campos con comas (,): deben ir separados por un tabulador";
    const struct {
        const char* line;
        std::string outcome;
    } kCases[] = {
        {"12,5;8,25;Pozo", semicolon},          // a Spanish spreadsheet: decimal commas
        {"12.5;8", semicolon},
        {" -12,5 ; +8 ", semicolon},
        {"\"12,5\";\"8\"", semicolon},
        {"12.5,8.25,Pozo", comma},
        {"12,5,8", comma},
        {"12.5,8,a;b", comma},                   // a ';' in the label, the numbers by ','
        {"Pozo;12;8", "(no error)"},             // no number before the separator
        {"12;Pozo", "(no error)"},
        {"12 8", "(no error)"},
        {"12", "(no error)"},
        {";", "(no error)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ErrorOf([&] { CheckFieldSeparator(c.line); }), c.outcome);
    }
}

} // namespace
} // namespace kartiva
