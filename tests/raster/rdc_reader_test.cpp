/*
 * Checks ReadRdcFile, which fills a WorkingState's rasterInfo and rdcName from a documentation
 * file by line position rather than by label, then works out cell width and height from the
 * extents and counts. Numeric lines read with either decimal symbol into floats, and extents and
 * counts also into exact decimals. A failing line raises an error at its file and line: fields
 * read before it stay, while later lines and the cell sizes are left as they were. Fields a short
 * file lacks keep whatever the state held, so reads into one state build on each other.
 */
#include "raster/rdc_reader.h"

#include "platform/errors.h"
#include "platform/number.h"
#include "support/build_paths.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace kartiva {
namespace {

using test::TempDir;

// A documentation file in the published order, with the values that tests most often need.
std::string Rdc(const std::string& columns = "3", const std::string& rows = "2", const std::string& flag = "none")
{
    std::ostringstream s;
    s << "file format : IDRISI Raster A.1\r\n"
      << "file title  : test\r\n"
      << "data type   : integer\r\n"
      << "file type   : binary\r\n"
      << "columns     : " << columns << "\r\n"
      << "rows        : " << rows << "\r\n"
      << "ref. system : plane\r\n"
      << "ref. units  : m\r\n"
      << "unit dist.  : 1.0000000\r\n"
      << "min. X      : 100\r\n"
      << "max. X      : 130\r\n"
      << "min. Y      : 200\r\n"
      << "max. Y      : 220\r\n"
      << "pos'n error : unknown\r\n"
      << "resolution  : 10\r\n"
      << "min. value  : -5\r\n"
      << "max. value  : 255\r\n"
      << "display min : -5\r\n"
      << "display max : 255\r\n"
      << "value units : m\r\n"
      << "value error : unknown\r\n"
      << "flag value  : " << flag << "\r\n"
      << "flag def'n  : none\r\n"
      << "legend cats : 0\r\n";
    return s.str();
}

// The error that reading `path` raises, after the file and line it names; "" for none.
std::string ErrorOf(WorkingState& state, const std::string& path)
{
    // The error is caught and reformatted, so a test can compare the message with its file and
    // line prefix.
    const std::string error = test::LocatedErrorOf([&] { ReadRdcFile(state, path); });
    return error == "(no error)" ? "" : error;
}

// What a failure on `line` of `path` shows.
std::string AtLine(const std::string& path, int line, const std::string& message)
{
    // An empty message maps to "", matching what ErrorOf gives when nothing fails.
    return message.empty() ? "" : path + ":" + std::to_string(line) + ": " + message;
}

TEST(RdcValueText, TakesTheTextAfterTheFirstColonLessLeadingBlanksAndTabs)
{
    struct Case {
        const char* line;
        const char* value;
    };
    // Only blanks and tabs after the first colon are dropped; later colons and trailing blanks
    // stay in the value.
    const Case cases[] = {
        {"columns     :   512", "512"},
        {"columns :\t  512", "512"},
        {"a:b:c", "b:c"},
        {"   \t 7 ", "7 "}, // no colon: the whole line, trailing blanks stay
        {"label:", ""},
        {"", ""},
        {"x: 5\t", "5\t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RdcValueText(c.line), c.value) << c.line;
}

TEST(ReadRdcFile, ReadsALabelledFileByLineNumber)
{
    TempDir dir;
    const std::string path = dir.Write("dem.rdc", Rdc("3", "2", "-9999"));
    WorkingState state;
    std::optional<std::string> nameWhenOpened;
    std::optional<float> columnsWhenOpened;
    // The callback runs once the file is open but before any line is read: rdcName is already the
    // new path and columns still 0.
    ReadRdcFile(state, path, [&] {
        nameWhenOpened = state.rdcName;
        columnsWhenOpened = state.rasterInfo.columns;
    });

    const RSTinfo& info = state.rasterInfo;
    EXPECT_EQ(nameWhenOpened, path); // the path is there before any line is read
    EXPECT_EQ(columnsWhenOpened, 0.0f);
    EXPECT_EQ(state.rdcName, path);
    EXPECT_EQ(info.dataType, "integer");
    EXPECT_EQ(info.fileType, "binary");
    EXPECT_EQ(info.columns, 3.0f);
    EXPECT_EQ(info.rows, 2.0f);
    EXPECT_EQ(info.minX, 100.0f);
    EXPECT_EQ(info.maxX, 130.0f);
    EXPECT_EQ(info.minY, 200.0f);
    EXPECT_EQ(info.maxY, 220.0f);
    EXPECT_EQ(info.minValue, -5.0f);
    EXPECT_EQ(info.maxValue, 255.0f);
    EXPECT_EQ(info.flagValue, -9999.0f);
    // (130 - 100) / 3 columns = 10 and (220 - 200) / 2 rows = 10.
    EXPECT_EQ(info.cellWidth, 10.0f);
    EXPECT_EQ(info.cellHeight, 10.0f);
}

TEST(ReadRdcFile, ReadsBareValuesInTheRightLineOrder)
{
    TempDir dir;
    const std::string path = dir.Write("bare.rdc", "x\ny\nbyte\nbinary\n4\n2\n\n\n\n0\n8\n0\n1\n");
    WorkingState state;
    ReadRdcFile(state, path);
    EXPECT_EQ(state.rasterInfo.columns, 4.0f);
    EXPECT_EQ(state.rasterInfo.cellWidth, 2.0f);
    EXPECT_EQ(state.rasterInfo.cellHeight, 0.5f);
    EXPECT_EQ(state.rasterInfo.dataType, "byte");
}

TEST(ReadRdcFile, FlagLineIsReadOnlyWhenItLooksNumeric)
{
    struct Case {
        const char* text;
        std::optional<float> stored; // nullopt: the earlier value 7 stays
        const char* error;
    };
    // Signed and plain digits are stored, and "5 units" is parsed and fails; "none", ".5" and
    // empty text leave the earlier value.
    const Case cases[] = {
        {"-9999", -9999.0f, ""},
        {"+5", 5.0f, ""},
        {"0", 0.0f, ""},
        {"none", std::nullopt, ""},
        {".5", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"5 units", std::nullopt, "'5 units' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WorkingState state;
        state.rasterInfo.flagValue = 7.0f;
        const std::string path = dir.Write("f.rdc", Rdc("3", "2", c.text));
        EXPECT_EQ(ErrorOf(state, path), AtLine(path, 22, c.error)) << c.text;
        EXPECT_EQ(state.rasterInfo.flagValue, c.stored.value_or(7.0f)) << c.text;
    }
}

TEST(ReadRdcFile, NonNumericTextOnUnusedLinesIsNoError)
{
    TempDir dir;
    std::string text = Rdc();
    text.replace(text.find("1.0000000"), 9, "one metre");
    WorkingState state;
    EXPECT_EQ(ErrorOf(state, dir.Write("a.rdc", text + "lineage     : anything at all\r\n")), "");
}

TEST(ReadRdcFile, RejectedNumberStopsAtItsLineAndKeepsWhatCameBefore)
{
    TempDir dir;
    WorkingState state;
    ReadRdcFile(state, dir.Write("first.rdc", Rdc("3", "2", "-1")));
    const RSTinfo before = state.rasterInfo;

    std::string second = Rdc("6", "4", "-2");
    second.replace(second.find("min. X      : 100"), 17, "min. X      : 40");
    second.replace(second.find("max. value  : 255"), 17, "max. value  : 25x");
    const std::string path = dir.Write("second.rdc", second);
    EXPECT_EQ(ErrorOf(state, path), AtLine(path, 17, "'25x' is not a valid floating point value"));

    const RSTinfo& info = state.rasterInfo;
    EXPECT_EQ(state.rdcName, path);
    EXPECT_EQ(info.columns, 6.0f);
    EXPECT_EQ(info.rows, 4.0f);
    EXPECT_EQ(info.minX, 40.0f);
    EXPECT_EQ(info.minValue, -5.0f);
    EXPECT_EQ(info.maxValue, before.maxValue);
    EXPECT_EQ(info.flagValue, -1.0f);
    // The cell sizes are not recomputed after a failure, so they keep the first file's values.
    EXPECT_EQ(info.cellWidth, before.cellWidth);
    EXPECT_EQ(info.cellHeight, before.cellHeight);
}

TEST(ReadRdcFile, NumericLineFailures)
{
    struct Case {
        const char* columns;
        const char* error;
    };
    const Case cases[] = {
        {"3\t", "'3\t' is not a valid floating point value"}, // a trailing tab is not skipped
        {"", "'' is not a valid floating point value"},
        {"1e39", "Floating point overflow"},                 // beyond the range of a Single
        {"3   ", ""},                                        // trailing blanks are fine
    };
    for (const Case& c : cases) {
        TempDir dir;
        WorkingState state;
        // The preset 9 shows that a failing line stores nothing.
        state.rasterInfo.columns = 9.0f;
        const std::string path = dir.Write("c.rdc", Rdc(c.columns));
        EXPECT_EQ(ErrorOf(state, path), AtLine(path, 5, c.error)) << c.columns;
        if (*c.error) {
            EXPECT_EQ(state.rasterInfo.columns, 9.0f) << c.columns;
        }
    }
}

TEST(ReadRdcFile, EitherDecimalSymbolReadsWhateverTheRegionalSettings)
{
    // A file written under a decimal-point locale reads under a decimal-comma one, and back.
    for (const char regional : {',', '.'}) {
        // Sets the regional decimal symbol that the reader runs under.
        SetDecimalSeparator(regional);
        for (const char* columns : {"2,5", "2.5"}) {
            TempDir dir;
            WorkingState state;
            EXPECT_EQ(ErrorOf(state, dir.Write("a.rdc", Rdc(columns))), "") << columns;
            EXPECT_EQ(state.rasterInfo.cellWidth, 12.0f) << columns; // 30 / 2.5
        }
        TempDir dir;
        WorkingState state;
        // A number with both symbols is refused under either setting.
        const std::string both = dir.Write("b.rdc", Rdc("2.500,0"));
        EXPECT_EQ(ErrorOf(state, both), AtLine(both, 5, "'2.500,0' is not a valid floating point value"));
    }
    // Restores the point symbol so later tests read under the usual setting.
    SetDecimalSeparator('.');
}

TEST(ReadRdcFile, ZeroCellCountsFailAtTheCellSizes)
{
    TempDir dir;
    {
        // Nothing ever set: (0 - 0) / 0.
        WorkingState state;
        // With no lines read the failure has no line, so the error names only the file.
        EXPECT_EQ(ErrorOf(state, dir.Write("empty.rdc", "")), dir.Path("empty.rdc") + ": Invalid floating point operation");
    }
    {
        WorkingState state;
        state.rasterInfo.cellWidth = 1.5f;
        state.rasterInfo.cellHeight = 2.5f;
        // Width is computed first and fails, so neither size is stored.
        EXPECT_EQ(ErrorOf(state, dir.Write("c0.rdc", Rdc("0", "2"))), dir.Path("c0.rdc") + ": Floating point division by zero");
        EXPECT_EQ(state.rasterInfo.cellWidth, 1.5f);
        EXPECT_EQ(state.rasterInfo.cellHeight, 2.5f);
    }
    {
        WorkingState state;
        state.rasterInfo.cellHeight = 2.5f;
        EXPECT_EQ(ErrorOf(state, dir.Write("r0.rdc", Rdc("3", "0"))), dir.Path("r0.rdc") + ": Floating point division by zero");
        EXPECT_EQ(state.rasterInfo.cellWidth, 10.0f); // computed before the failing one
        EXPECT_EQ(state.rasterInfo.cellHeight, 2.5f);
    }
}

TEST(ReadRdcFile, ShortFileKeepsEarlierFieldsAndRecomputesCellSizes)
{
    TempDir dir;
    WorkingState state;
    ReadRdcFile(state, dir.Write("first.rdc", Rdc("3", "2", "-9999")));
    // Six lines reach only the counts; the extents from first.rdc stay and both sizes are
    // recomputed from them.
    ReadRdcFile(state, dir.Write("six.rdc", "a\nb\nc\nd\n6\n4\n"));
    const RSTinfo& info = state.rasterInfo;
    EXPECT_EQ(info.minX, 100.0f);
    EXPECT_EQ(info.maxY, 220.0f);
    EXPECT_EQ(info.maxValue, 255.0f);
    EXPECT_EQ(info.flagValue, -9999.0f);
    EXPECT_EQ(info.cellWidth, 5.0f);  // 30 / 6
    EXPECT_EQ(info.cellHeight, 5.0f); // 20 / 4

    // The word on the flag line is not numeric, so the flag from first.rdc remains.
    ReadRdcFile(state, dir.Write("word.rdc", Rdc("3", "2", "none")));
    EXPECT_EQ(info.flagValue, -9999.0f);
}

TEST(ReadRdcFile, CellSizesAreWorkedOutInExtendedPrecision)
{
    // 0.1f and 0.7f are not exact; their difference and its fifth are taken at 64-bit precision
    // and rounded once to a Single. Subtracting or dividing in float gives 0x1.eb851cp-4.
    TempDir dir;
    std::string text = Rdc("5", "3");
    text.replace(text.find("min. X      : 100"), 17, "min. X      : 0.1");
    text.replace(text.find("max. X      : 130"), 17, "max. X      : 0.7");
    WorkingState state;
    ReadRdcFile(state, dir.Write("p.rdc", text));
    EXPECT_EQ(state.rasterInfo.cellWidth, 0x1.eb851ep-4f);
}

TEST(ReadRdcFile, ExtentsAndCountsAreAlsoKeptExactly)
{
    // A Single keeps about seven digits; the exact values keep every digit of the text.
    TempDir dir;
    std::string text = Rdc("4e1", "30");
    text.replace(text.find("min. X      : 100"), 17, "min. X      : 333333.25");
    text.replace(text.find("max. X      : 130"), 17, "max. X      : 333343,2500");
    text.replace(text.find("max. Y      : 220"), 17, "max. Y      : 7465432.75  ");
    WorkingState state;
    ReadRdcFile(state, dir.Write("drone.rdc", text));
    const RSTinfo& info = state.rasterInfo;
    // The float rounds 7465432.75 to 7465433, while the exact value below keeps the quarter.
    EXPECT_EQ(info.maxY, 7465433.0f);
    // Each exact value is a sign, its significant digits and a power of ten: 333333.25 is 33333325
    // x 10^-2, "4e1" is 4 x 10^1, and trailing zeros move into the power, as 200 becomes 2 x 10^2.
    EXPECT_EQ(info.exactMinX, (ExactDecimal {false, "33333325", -2}));
    EXPECT_EQ(info.exactMaxX, (ExactDecimal {false, "33334325", -2}));
    EXPECT_EQ(info.exactMinY, (ExactDecimal {false, "2", 2}));
    EXPECT_EQ(info.exactMaxY, (ExactDecimal {false, "746543275", -2}));
    EXPECT_EQ(info.exactColumns, (ExactDecimal {false, "4", 1}));
    EXPECT_EQ(info.exactRows, (ExactDecimal {false, "3", 1}));

    // A line whose Single fails leaves its exact value as it was, and so does a missing line.
    text.replace(text.find("rows        : 30"), 16, "rows        : 1e39");
    EXPECT_EQ(ErrorOf(state, dir.Write("huge.rdc", text)), AtLine(dir.Path("huge.rdc"), 6, "Floating point overflow"));
    EXPECT_EQ(info.exactRows, (ExactDecimal {false, "3", 1}));
    ReadRdcFile(state, dir.Write("six.rdc", "a\nb\nc\nd\n6\n-4.50\n"));
    // The sign field is true for -4.50, stored as 45 x 10^-1; the six-line file has no max Y line,
    // so that exact value stays.
    EXPECT_EQ(info.exactRows, (ExactDecimal {true, "45", -1}));
    EXPECT_EQ(info.exactMaxY, (ExactDecimal {false, "746543275", -2}));
}

TEST(ReadRdcFile, MissingFileChangesNothing)
{
    TempDir dir;
    WorkingState state;
    state.rdcName = "before.rdc";
    state.rasterInfo.columns = 4.0f;
    bool opened = false;
    try {
        ReadRdcFile(state, dir.Path("missing.rdc"), [&] { opened = true; });
        FAIL() << "no error";
    } catch (const IoError& e) {
        // The error carries the missing path as its location, not in its text.
        EXPECT_STREQ(e.what(), "File not found");
        EXPECT_EQ(e.Location(), dir.Path("missing.rdc"));
    }
    // Opening fails before the callback, so rdcName and the fields keep their earlier values.
    EXPECT_FALSE(opened);
    EXPECT_EQ(state.rdcName, "before.rdc");
    EXPECT_EQ(state.rasterInfo.columns, 4.0f);
}

TEST(ReadRdcFile, Rgb24ValueLinesHoldThreeNumbers)
{
    // GDAL writes the minimum and maximum of each channel, red, green and blue, on one line.
    TempDir dir;
    WorkingState state;
    const std::string gdal = test::TestDataPath("gdal/rgb24_4x3.rdc");
    // The real GDAL sample holds three numbers on each value line.
    ReadRdcFile(state, gdal);
    EXPECT_EQ(state.rasterInfo.dataType, "rgb24");
    EXPECT_EQ(state.rasterInfo.minValue, 0.0f);   // "0 30 0": the smallest
    EXPECT_EQ(state.rasterInfo.maxValue, 250.0f); // "220 250 222": the largest

    struct Case {
        const char* dataType;
        const char* maxValue;
        std::optional<float> stored; // nullopt: the line fails with `error`
        const char* error;
    };
    // The data type is matched ignoring case and trailing blanks; three numbers split by blanks
    // are accepted and the largest kept, while two, four, tab-separated numbers or a non-RGB type
    // are refused.
    const Case cases[] = {
        {"RGB24 ", "60 120 0", 120.0f, ""},
        {"rgb24", "  7,5  ", 7.5f, ""},                // one number reads as on any raster
        {"rgb24", "60  120 0 ", 120.0f, ""},          // runs of blanks between the numbers
        {"rgb24", "60 x 0", std::nullopt, "'x' is not a valid floating point value"},
        {"rgb24", "60 120", std::nullopt, "'60 120' is not a valid floating point value"},
        {"rgb24", "1 2 3 4", std::nullopt, "'1 2 3 4' is not a valid floating point value"},
        {"rgb24", "60\t120\t0", std::nullopt, "'60\t120\t0' is not a valid floating point value"},
        {"integer", "60 120 0", std::nullopt, "'60 120 0' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        std::string text = Rdc();
        text.replace(text.find("integer"), 7, c.dataType);
        text.replace(text.find("max. value  : 255"), 17, std::string("max. value  : ") + c.maxValue);
        const std::string path = dir.Write("v.rdc", text);
        WorkingState fresh;
        EXPECT_EQ(ErrorOf(fresh, path), AtLine(path, 17, c.error)) << c.maxValue;
        // A fresh state holds 0, so a failed line leaves 0 in place.
        EXPECT_EQ(fresh.rasterInfo.maxValue, c.stored.value_or(0.0f)) << c.maxValue;
    }
}

TEST(ReadRdcFile, FlagDefinitionIsKeptAsText)
{
    TempDir dir;
    WorkingState state;
    ReadRdcFile(state, test::TestDataPath("gdal/real_4x3.rdc"));
    EXPECT_EQ(state.rasterInfo.flagValue, -9999.0f);
    // The definition is kept as its text, not turned into a number or a flag kind.
    EXPECT_EQ(state.rasterInfo.flagDefinition, "missing data");
    EXPECT_EQ(state.rasterInfo.dataType, "real");
}

TEST(ReadRdcFile, LineCounterWrapsAfter65535Lines)
{
    TempDir dir;
    std::string text = Rdc("3", "2");
    // 24 lines so far; pad to 65,540 lines, then line 65,541 is handled as line 5.
    for (int i = 24; i < 65540; ++i)
        text += "x\n";
    text += "columns : 6\n";
    WorkingState state;
    ReadRdcFile(state, dir.Write("long.rdc", text));
    EXPECT_EQ(state.rasterInfo.columns, 6.0f);
    EXPECT_EQ(state.rasterInfo.cellWidth, 5.0f);
}

} // namespace
} // namespace kartiva
