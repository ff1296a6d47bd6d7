#include "platform/number.h"

#include "platform/errors.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

// Restores "." after each test so that one test's separator never leaks into the next.
class NumberTest : public ::testing::Test {
protected:
    void SetUp() override { SetDecimalSeparator('.'); }
    void TearDown() override { SetDecimalSeparator('.'); }
};

std::string Message(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid floating point value";
}

void ExpectValue(std::string_view text, Extended expected)
{
    SCOPED_TRACE(std::string(text));
    Extended value = 0;
    ASSERT_NO_THROW(value = StrToFloat(text));
    EXPECT_EQ(value, expected);
    EXPECT_EQ(SignBit(value), SignBit(expected));
}

void ExpectInvalid(std::string_view text)
{
    SCOPED_TRACE(std::string(text));
    try {
        StrToFloat(text);
        ADD_FAILURE() << "accepted";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.what(), Message(text));
    }
}

struct Case {
    const char* text;
    std::optional<Extended> value; // nullopt: rejected with the conversion error
};

const Case kGrammar[] = {
    // Spaces, but never a tab, around the number.
    {"  512", 512}, {"512  ", 512}, {" -3 ", -3}, {"\t5", std::nullopt}, {"5\t", std::nullopt},
    {"5\n", std::nullopt}, {"\xA0" "5", std::nullopt},
    // Signs.
    {"+5", 5}, {"-5", -5}, {"-0", -0.0L}, {"+", std::nullopt}, {"-", std::nullopt},
    {"- 5", std::nullopt}, {"+-5", std::nullopt}, {"5-", std::nullopt}, {"--5", std::nullopt},
    // The separator with or without digits around it; alone it reads as 0.
    {".", 0}, {"-.", -0.0L}, {" . ", 0}, {"5.", 5}, {".5", 0.5L}, {"-.5", -0.5L}, {"1..2", std::nullopt},
    {"1.2.3", std::nullopt}, {"1 000", std::nullopt},
    // The separator is "." or ","; only one may stand in a number, so a text with both is invalid.
    {"1,5", 1.5L}, {",", 0}, {"-,5", -0.5L}, {"5,e1", 50}, {"1,,2", std::nullopt}, {"1,2,3", std::nullopt},
    {"1.000,5", std::nullopt}, {"1,000.5", std::nullopt}, {".,", std::nullopt}, {"1,5e2,0", std::nullopt},
    // Exponents: a letter, an optional sign and at least one digit, after a mantissa.
    {"1E3", 1000}, {"1e+3", 1000}, {"1e-3", 1e-3L}, {"1.5e2", 150}, {".e5", 0}, {"5.e1", 50},
    {"e5", std::nullopt}, {"E", std::nullopt}, {"-e5", std::nullopt}, {"1e", std::nullopt},
    {"1e+", std::nullopt}, {"1e 5", std::nullopt}, {"1e5.5", std::nullopt}, {"1d5", std::nullopt},
    {"1ee5", std::nullopt},
    // Nothing else is a number.
    {"", std::nullopt}, {" ", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt},
    {"nan", std::nullopt}, {"INF", std::nullopt}, {"5x", std::nullopt},
};

TEST_F(NumberTest, GrammarDecidesWhatIsANumber)
{
    for (const Case& c : kGrammar) {
        if (c.value)
            ExpectValue(c.text, *c.value);
        else
            ExpectInvalid(c.text);
    }
}

TEST_F(NumberTest, MessageQuotesTheWholeTextWithItsSpaces)
{
    try {
        StrToFloat("  12.5 x ");
        FAIL() << "accepted";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'  12.5 x ' is not a valid floating point value");
    }
    // A NUL byte is part of the text, not its end.
    EXPECT_THROW(StrToFloat(std::string_view("5\0", 2)), ConvertError);
}

// A huge field is quoted by its first 200 characters and an ellipsis, never repeated whole.
TEST_F(NumberTest, LongInvalidTextsAreQuotedByTheirFirst200Characters)
{
    const std::string exact(200, '7');
    const std::string huge = "x" + std::string(1000000, '9');
    for (const std::string& text : {exact + "x", huge}) {
        try {
            StrToFloat(text);
            ADD_FAILURE() << "no error";
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + text.substr(0, 200) + "\u2026' is not a valid floating point value");
        }
    }
    // A UTF-8 character across the cut is left out whole, never halved.
    for (const std::string& character : {std::string("\u00F1"), std::string("\u20AC"), std::string("\U0001F600")}) {
        const std::string text = std::string(199, 'a') + character + "xyz";
        try {
            StrToFloat(text);
            ADD_FAILURE() << "no error";
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(199, 'a') + "\u2026' is not a valid floating point value");
        }
    }
    try {
        StrToFloat(exact.substr(0, 199) + "x");
    } catch (const ConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + exact.substr(0, 199) + "x' is not a valid floating point value");
    }
}

const Case kValues[] = {
    // Leading and trailing zeros never cost precision.
    {"0000000000000000000000000000001", 1},
    {"0.000000000000000000001234", 1.234e-21L},
    {"1.5000000000000000000000000000000000000000", 1.5L},
    {"1000000000000000000000000000000000000000", 1e39L},
    {"0.1", 0.1L},
    {"3.14159265358979323846", 3.14159265358979323846L},
    {"-123.456e-7", -123.456e-7L},
    {"9007199254740993", 9007199254740993.0L},
    // 2^64 + 1 lies halfway between 2^64 and 2^64 + 2: ties go to the even neighbour, but any
    // further non-zero digit decides upwards.
    {"18446744073709551617", 18446744073709551616.0L},
    {"18446744073709551617.0000000000001", 18446744073709551618.0L},
    {"123456789012345678901234567890", 123456789012345678901234567890.0L},
    // Near both ends of the extended range.
    {"1e4932", 1e4932L},
    {"1.18973149535723176502e4932", 1.18973149535723176502e4932L},
    {"1e-4940", 1e-4940L},
    {"1e-5000", 0},
    {"-1e-99999999999999999999999", -0.0L},
    {"0e99999999999999999999999", 0},
    // Beyond the range there is no value to give.
    {"1e5000", std::nullopt},
    {"-1.2e4932", std::nullopt},
    {"1e99999999999999999999999", std::nullopt},
    {"0.0000000000000000000000000000000000001e5000", std::nullopt},
};

TEST_F(NumberTest, ValuesAreCorrectlyRounded)
{
    for (const Case& c : kValues) {
        if (c.value)
            ExpectValue(c.text, *c.value);
        else
            ExpectInvalid(c.text);
    }
}

TEST_F(NumberTest, ManyDigitsBeyondTheFastPath)
{
    // 400 significant digits: only the first few matter, all must be read.
    std::string digits = "1.";
    for (int i = 0; i < 400; ++i)
        digits += static_cast<char>('0' + (i * 7) % 10);
    const long double expected = std::strtold(digits.c_str(), nullptr);
    ExpectValue(digits, expected);
    ExpectValue(digits + "e-100", std::strtold((digits + "e-100").c_str(), nullptr));
}

TEST_F(NumberTest, ShortDecimalsAreCorrectlyRounded)
{
    // Short decimals take a quicker way than long ones; both must give the correctly rounded
    // value, here the C library's. Up to 19 digits with the separator anywhere, both
    // separators, both signs, and 20 digits, just past the quick way.
    std::uint64_t state = 20240601;
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 11;
    };
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + int(next() % 20);
        std::string text = next() % 3 == 0 ? "-" : "";
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + next() % 10);
        const std::size_t point = text.size() - next() % (digits + 1);
        std::string reference = text;
        reference.insert(point, ".");
        text.insert(point, next() % 2 ? "." : ",");
        const long double expected = std::strtold(reference.c_str(), nullptr);
        ExpectValue(text, expected);
        if (HasFailure())
            return;
    }
}

TEST_F(NumberTest, BothSeparatorsWhateverTheRegionalSettings)
{
    for (const char regional : {'.', ','}) {
        SetDecimalSeparator(regional);
        ExpectValue("0,5", 0.5L);
        ExpectValue("0.5", 0.5L);
        ExpectValue(" -1,25e2 ", -125);
        ExpectInvalid("1.000,5");
        // The slow path must not mistake either separator for a digit.
        ExpectValue("0,12345678901234567890123456789", 0.12345678901234567890123456789L);
        ExpectValue("0.12345678901234567890123456789", 0.12345678901234567890123456789L);
        ExpectValue("1,5e-99999", 0);
    }
}

#ifndef _WIN32 // LC_ALL and the POSIX locales; Windows takes its regional settings
TEST_F(NumberTest, SeparatorComesFromTheUsersLocale)
{
    const char* saved = std::getenv("LC_ALL");
    const std::string savedValue = saved ? saved : "";

    SetDecimalSeparator(',');
    setenv("LC_ALL", "C", 1);
    LoadDecimalSeparatorFromLocale();
    EXPECT_EQ(DecimalSeparator(), '.');

    // A locale that is not installed cannot be read: the separator falls back to ".".
    SetDecimalSeparator(',');
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    LoadDecimalSeparatorFromLocale();
    EXPECT_EQ(DecimalSeparator(), '.');

    setenv("LC_ALL", "de_DE.UTF-8", 1);
    if (locale_t de = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        freelocale(de);
        LoadDecimalSeparatorFromLocale();
        EXPECT_EQ(DecimalSeparator(), ',');
    }

    if (saved)
        setenv("LC_ALL", savedValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
}
#endif

} // namespace
} // namespace kartiva

namespace kartiva {
namespace {

// Exact decimals are read by the grammar of every number: each text of the grammar's table is
// accepted or refused alike, and one that is accepted has the value its digits write.
TEST_F(NumberTest, ExactDecimalsFollowTheGrammarAndKeepEveryDigit)
{
    for (const Case& c : kGrammar) {
        std::string exactError, floatError;
        try {
            ExactDecimalOf(c.text);
        } catch (const KartivaError& e) {
            exactError = e.what();
        }
        try {
            StrToFloat(c.text);
        } catch (const KartivaError& e) {
            floatError = e.what();
        }
        EXPECT_EQ(exactError, floatError) << c.text;
    }

    const struct {
        const char* text;
        ExactDecimal value;
    } kValues[] = {
        {"7465432.75", {false, "746543275", -2}},
        {"  -0004524000,7770000 ", {true, "4524000777", -3}},
        {"1200", {false, "12", 2}},
        {"0.000100", {false, "1", -4}},
        {"-0", {}},
        {"0e999999999999999999999", {}},
        {".", {}},
        {"-1.5e-4000", {true, "15", -4001}},
        {"3.333355E5", {false, "3333355", -1}},
        {"0.33333333333333333333333333334", {false, "33333333333333333333333333334", -29}},
        {"1e-999999999999999999999", {false, "1", -999999999999999999}}, // cut to 18 digits
    };
    for (const auto& c : kValues)
        EXPECT_TRUE(ExactDecimalOf(c.text) == c.value) << c.text;
    EXPECT_THROW(ExactDecimalOf("1e5000"), ConvertError); // beyond the extended range, as StrToFloat

    // A short decimal taken apart has the value of its text.
    for (const char* text : {"-123,4500", "0.001", "9999999999999999999", "000"}) {
        ShortDecimal number;
        ASSERT_NE(ScanShortDecimal(text, text + std::strlen(text), number), nullptr);
        EXPECT_TRUE(ExactDecimalOf(number) == ExactDecimalOf(text)) << text;
    }
}

} // namespace
} // namespace kartiva
