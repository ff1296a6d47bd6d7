#include "platform/float_rules.h"

#include "platform/errors.h"

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

using Kind = MathError::Kind;

// The operands are extended values wherever long double is not that format, and the literals
// convert to them, rounded once.
const Extended kInf = std::numeric_limits<Extended>::infinity();
const Extended kNaN = std::numeric_limits<Extended>::quiet_NaN();
const Extended kMax = std::numeric_limits<Extended>::max();
const Extended kTwo63 = 0x1p63;

// For messages.
std::string Text(Extended x)
{
    std::ostringstream text;
#if KARTIVA_HARDWARE_EXTENDED
    text << std::setprecision(21) << x;
#else
    text << std::setprecision(17) << static_cast<double>(x);
#endif
    return text.str();
}

std::string KindMessage(Kind kind)
{
    switch (kind) {
    case Kind::DivideByZero: return "Floating point division by zero";
    case Kind::InvalidOperation: return "Invalid floating point operation";
    case Kind::Overflow: return "Floating point overflow";
    }
    return "";
}

// Runs `op`, expecting either `value` or the math error `kind` with its exact message.
template <typename T, typename Op>
void Expect(Op op, std::optional<T> value, std::optional<Kind> kind)
{
    try {
        const T got = op();
        ASSERT_TRUE(value.has_value()) << "no error raised, got " << Text(Extended(got));
        EXPECT_EQ(got, *value);
        EXPECT_EQ(SignBit(Extended(got)), SignBit(Extended(*value)));
    } catch (const MathError& e) {
        ASSERT_TRUE(kind.has_value()) << "raised " << e.what();
        EXPECT_EQ(e.ErrorKind(), *kind);
        EXPECT_EQ(e.what(), KindMessage(*kind));
    }
}

struct BinaryCase {
    Extended a, b;
    std::optional<Extended> value;
    std::optional<Kind> kind;
};

TEST(FloatRulesTest, Divide)
{
    const BinaryCase cases[] = {
        {1, 4, 0.25L, {}},
        {1, 3, Extended(1) / 3, {}},
        {-7, 2, -3.5L, {}},
        {0, 5, 0.0L, {}},
        {1, 0, {}, Kind::DivideByZero},
        {-1e-4000L, 0, {}, Kind::DivideByZero},
        {1, -0.0L, {}, Kind::DivideByZero},
        {0, 0, {}, Kind::InvalidOperation},
        {-0.0L, 0, {}, Kind::InvalidOperation},
        {kInf, kInf, {}, Kind::InvalidOperation},
        {kNaN, 1, {}, Kind::InvalidOperation},
        {kMax, 0.5L, {}, Kind::Overflow},
        {1e4000L, -1e-4000L, {}, Kind::Overflow},
        // Underflow is masked: the quotient quietly becomes 0.
        {1e-4000L, 1e4000L, 0.0L, {}},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(Text(c.a) + " / " + Text(c.b));
        Expect<Extended>([&] { return Divide(c.a, c.b); }, c.value, c.kind);
    }
}

TEST(FloatRulesTest, Subtract)
{
    const BinaryCase cases[] = {
        {5, 3, 2.0L, {}},
        {0.1L, 0.3L, Extended(0.1L) - Extended(0.3L), {}},
        {kMax, -kMax, {}, Kind::Overflow},
        {-kMax, kMax, {}, Kind::Overflow},
        {kMax, kMax, 0.0L, {}},
        {kInf, kInf, {}, Kind::InvalidOperation},
        {1, kNaN, {}, Kind::InvalidOperation},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(Text(c.a) + " - " + Text(c.b));
        Expect<Extended>([&] { return Subtract(c.a, c.b); }, c.value, c.kind);
    }
}

TEST(FloatRulesTest, RoundToInt64TiesToEvenWithinTheSigned64BitRange)
{
    struct Case {
        Extended value;
        std::optional<std::int64_t> rounded;
    };
    const Case cases[] = {
        {0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {3.5L, 4}, {-0.5L, 0}, {-1.5L, -2}, {-2.5L, -2},
        {0.49999999999999999L, 0}, {2.5000000000000001L, 3}, {-7.75L, -8}, {1e18L, 1000000000000000000},
        // The top of the range: 2^63 - 1 is exact; 2^63 - 0.5 is a tie that goes to the even 2^63.
        {kTwo63 - 1, INT64_MAX},
        {kTwo63 - 1.5L, INT64_MAX - 1},
        {kTwo63 - 0.5L, std::nullopt},
        {kTwo63, std::nullopt},
        // The bottom: -2^63 itself fits, and so does a value that rounds to it.
        {-kTwo63, INT64_MIN},
        {-kTwo63 + 0.5L, INT64_MIN},
        {-kTwo63 - 1, std::nullopt},
        {1e30L, std::nullopt},
        {kInf, std::nullopt},
        {-kInf, std::nullopt},
        {kNaN, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.value));
        Expect<std::int64_t>([&] { return RoundToInt64(c.value); }, c.rounded,
                             c.rounded ? std::nullopt : std::optional(Kind::InvalidOperation));
    }
}

TEST(FloatRulesTest, FloorToInt64RoundsDownWithinTheSigned64BitRange)
{
    struct Case {
        Extended value;
        std::optional<std::int64_t> floored;
    };
    const Case cases[] = {
        {0.0L, 0}, {0.999L, 0}, {1.0L, 1}, {2.5L, 2}, {-0.001L, -1}, {-1.0L, -1}, {-1.5L, -2},
        {kTwo63 - 1, INT64_MAX}, {kTwo63 - 0.5L, INT64_MAX}, {kTwo63, std::nullopt},
        {-kTwo63, INT64_MIN}, {-kTwo63 - 1, std::nullopt}, {kInf, std::nullopt}, {kNaN, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.value));
        Expect<std::int64_t>([&] { return FloorToInt64(c.value); }, c.floored,
                             c.floored ? std::nullopt : std::optional(Kind::InvalidOperation));
    }
}

TEST(FloatRulesTest, ToSingleRoundsToNearestEvenAndOverflowsBeyondTheSingleRange)
{
    // FLT_MAX has an odd significand; half an ulp above it (2^103) is a tie that rounds up to
    // infinity, anything below that tie rounds down to FLT_MAX.
    const Extended kTieAboveMax = Extended(FLT_MAX) + 0x1p103;
    struct Case {
        Extended value;
        std::optional<float> single;
    };
    const Case cases[] = {
        {0.1L, 0.1f},
        {16777217.0L, 16777216.0f}, // tie: to even
        {16777219.0L, 16777220.0f}, // tie: to even
        {-16777217.0L, -16777216.0f},
        {1e-50L, 0.0f},             // underflow is masked
        {-1e-50L, -0.0f},
        {1.0e-45L, 1.4e-45f},       // the smallest denormal
        {FLT_MAX, FLT_MAX},
        {-FLT_MAX, -FLT_MAX},
        {kTieAboveMax - 0x1p64, FLT_MAX}, // the extended value just below the tie
        {kTieAboveMax, std::nullopt},
        {-kTieAboveMax, std::nullopt},
        {3.5e38L, std::nullopt},
        {1e4000L, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.value));
        Expect<float>([&] { return ToSingle(c.value); }, c.single,
                      c.single ? std::nullopt : std::optional(Kind::Overflow));
    }
    EXPECT_TRUE(std::isinf(ToSingle(kInf)));
}

} // namespace
} // namespace kartiva
