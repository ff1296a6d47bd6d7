/*
 * Checks the text forms of two option values: a colour written as # and six hex digits, and a
 * range written as classic, rdc or MIN:MAX. Parsing returns nullopt for refused text, and writing
 * a value then parsing it gives it back. ResolveRange turns a choice into low and high limits,
 * taking the raster's documented minimum and maximum for rdc.
 */
#include "raster/option_text.h"

#include <gtest/gtest.h>

namespace kartiva {
namespace {

TEST(ColorText, ReadsHexInEitherCaseAndWritesUpperCase)
{
    struct Case {
        const char* text;
        std::optional<TColor> color;
    };
    // The first hex pair lands in the lowest byte, so "#123456" reads as 0x563412; a missing '#',
    // five or seven digits, a non-hex digit and empty text are refused.
    const Case cases[] = {
        {"#FF0000", 0x0000FF}, {"#00ff80", 0x80FF00}, {"#123456", 0x563412}, {"FF0000", std::nullopt},
        {"#FF000", std::nullopt}, {"#FF00000", std::nullopt}, {"#GG0000", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseColorText(c.text), c.color) << c.text;
        if (c.color) {
            EXPECT_EQ(ParseColorText(ColorText(*c.color)), c.color) << c.text;
        }
    }
    // Writing reverses the byte order again and uses upper-case digits.
    EXPECT_EQ(ColorText(0x80FF00), "#00FF80");
}

TEST(RangeText, ReadsTheThreeKindsAndRefusesTheRest)
{
    using Kind = RangeChoice::Kind;
    struct Case {
        const char* text;
        std::optional<RangeChoice> choice;
    };
    // RangeChoice{} is the classic choice; keywords are matched by case and blanks around the
    // numbers are allowed.
    const Case cases[] = {
        {"classic", RangeChoice{}},
        {"rdc", RangeChoice{Kind::Rdc, {}}},
        {"-1:62", RangeChoice{Kind::Values, {-1, 62}}},
        {"0,5:1e3", RangeChoice{Kind::Values, {0.5, 1000}}},  // either decimal symbol
        {" -9999 : 0 ", RangeChoice{Kind::Values, {-9999, 0}}},
        {"5:5", std::nullopt},   // MIN must lie below MAX
        {"7:3", std::nullopt},
        {"1:x", std::nullopt},
        {"RDC", std::nullopt},
        {"12", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRangeText(c.text), c.choice) << c.text;
}

TEST(RangeText, WritesWhatReadsBackAsTheSameChoice)
{
    // 0.1 and 1e300 must survive the round trip, so the written text keeps enough digits to read
    // back exactly.
    const RangeChoice choices[] = {
        RangeChoice{},
        RangeChoice{RangeChoice::Kind::Rdc, {}},
        RangeChoice{RangeChoice::Kind::Values, {-1.5, 62}},
        RangeChoice{RangeChoice::Kind::Values, {0.1, 1e300}},
    };
    for (const RangeChoice& choice : choices)
        EXPECT_EQ(ParseRangeText(RangeText(choice)), choice) << RangeText(choice);
    EXPECT_EQ(RangeText(choices[2]), "-1.5:62");
}

TEST(RangeText, RdcTakesTheDocumentationFilesMinimumAndMaximum)
{
    RSTinfo info;
    info.minValue = -1.5f;
    info.maxValue = 1000;
    // Classic resolves to no range at all, while the other two kinds give limits.
    EXPECT_FALSE(ResolveRange(RangeChoice{}, info));
    const auto rdc = ResolveRange(RangeChoice{RangeChoice::Kind::Rdc, {}}, info);
    ASSERT_TRUE(rdc);
    EXPECT_EQ(rdc->low, -1.5);
    EXPECT_EQ(rdc->high, 1000);
    const auto values = ResolveRange(RangeChoice{RangeChoice::Kind::Values, {3, 4}}, info);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->low, 3);
    EXPECT_EQ(values->high, 4);
}

} // namespace
} // namespace kartiva
