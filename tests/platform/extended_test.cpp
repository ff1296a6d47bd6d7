/*
 * Checks SoftExtended, a software model of the 80-bit extended format, against the x87 long double
 * bit for bit wherever long double has a 64-bit significand and 16384 as its largest exponent.
 * Soft and Hard move raw bits between the two types, and Same, Bits and Describe build failure
 * messages from those bits. EdgeOperands and RandomOperands supply operands, which
 * ExpectSameOperations and ExpectSameConversions run through arithmetic, comparisons, rounding and
 * conversions. FromQuad is compared with the compiler's __float128 conversion. The last test
 * checks exact results on any processor.
 */
#include "platform/extended.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

// SoftExtended computes what the x87 unit computes; where that unit exists, every operation is
// compared with it bit for bit on edge operands (zeros, denormals and the smallest normals,
// the largest values, infinities, NaNs, integers near 2^63, ties) and on random ones.
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384

SoftExtended Soft(long double x)
{
    std::uint64_t significand;
    std::uint16_t signExponent;
    // The first eight bytes are read as the significand, explicit integer bit included, and the
    // next two as the sign and exponent word; any padding after the tenth byte is not read.
    std::memcpy(&significand, &x, 8);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return SoftExtended::FromBits(signExponent, significand);
}

long double Hard(SoftExtended x)
{
    // Zeroing first leaves any padding after the ten written bytes defined.
    long double value = 0;
    const std::uint64_t significand = x.Significand();
    const std::uint16_t signExponent = x.SignExponent();
    std::memcpy(&value, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&value) + 8, &signExponent, 2);
    return value;
}

std::string Bits(SoftExtended x)
{
    // The text needs 22 characters: four hex digits, a colon, sixteen hex digits and the
    // terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%04x:%016llx", unsigned(x.SignExponent()),
                  static_cast<unsigned long long>(x.Significand()));
    return text;
}

std::string Describe(long double x)
{
    char text[80];
    std::snprintf(text, sizeof text, "%La (%s)", x, Bits(Soft(x)).c_str());
    return text;
}

// The same bits, or both NaNs (whose payloads the rules never look at).
::testing::AssertionResult Same(long double hard, SoftExtended soft)
{
    // Comparing the bit strings makes +0 and -0 differ ("0000:…" against "8000:…"); a NaN from the
    // hardware only needs some NaN from the software.
    if (std::isnan(hard) ? soft.IsNaN() : Bits(Soft(hard)) == Bits(soft))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "hardware " << Describe(hard) << ", software " << Bits(soft);
}

std::vector<long double> EdgeOperands()
{
    const long double denormMin = std::numeric_limits<long double>::denorm_min();
    const long double normMin = std::numeric_limits<long double>::min();
    const long double max = std::numeric_limits<long double>::max();
    const long double two63 = std::ldexp(1.0L, 63), two64 = std::ldexp(1.0L, 64);
    std::vector<long double> values = {
        0.0L, 1.0L, 2.0L, 3.0L, 0.5L, 1.5L, 2.5L, 0.1L, 1.0L / 3, 10.0L, 1e27L, 1e-27L,
        denormMin, 2 * denormMin, 3 * denormMin, normMin - denormMin, normMin, normMin + denormMin, normMin / 2,
        max, max / 2, std::nextafter(max, 0.0L), std::ldexp(1.0L, 16383), std::ldexp(1.0L, -16382),
        two63, two63 - 0.5L, two63 - 1, two63 + 2, two64, two64 - 1, std::ldexp(1.0L, 62), std::ldexp(1.0L, 61),
        1 + std::ldexp(1.0L, -63), 1 + std::ldexp(1.0L, -64), 1 - std::ldexp(1.0L, -64), std::ldexp(1.0L, -64),
        std::ldexp(3.0L, -65), 0.75L, 4503599627370496.5L, 8388608.5L,
        std::numeric_limits<long double>::infinity(), std::numeric_limits<long double>::quiet_NaN(),
        static_cast<long double>(FLT_MAX), static_cast<long double>(FLT_MAX) + std::ldexp(1.0L, 103),
        static_cast<long double>(FLT_MIN), std::ldexp(1.0L, -149), std::ldexp(1.0L, -150), std::ldexp(3.0L, -151),
        static_cast<long double>(DBL_MAX) + std::ldexp(1.0L, 970), std::ldexp(1.0L, -1074), std::ldexp(1.0L, -1075),
        std::ldexp(3.0L, -1076),
    };
    // n is taken before the loop, so only the original entries are negated and the list doubles
    // exactly once.
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(-values[i]);
    return values;
}

// Random values over the whole range, denormals, values near each other (for cancellation and
// exact ties), integers and short significands (for exact products and quotients).
std::vector<long double> RandomOperands(std::mt19937_64& random, std::size_t count)
{
    std::vector<long double> values;
    for (std::size_t i = 0; i < count; ++i) {
        // Setting bit 63 gives the explicit integer bit, so the value is normal unless a case
        // below makes the exponent 0.
        std::uint64_t significand = random() | (std::uint64_t(1) << 63);
        // random() % 0x7FFF gives 0 to 0x7FFE, so no case produces the all-ones exponent of
        // infinities and NaNs.
        int exponent = int(random() % 0x7FFF);
        switch (random() % 6) {
        case 0: exponent = int(random() % 0x7FFF); break;
        // Unbiased exponents from -65 to 64, the range where values near integers and the int64
        // and uint64 limits occur.
        case 1: exponent = 16383 + int(random() % 130) - 65; break;
        case 2:
            exponent = 0;
            // A zero exponent with the significand shifted right gives denormals; a shift of 0
            // leaves bit 63 set, which the check below handles.
            significand >>= random() % 64;
            break;
        // Clearing a random number of low bits gives short significands, whose products and
        // quotients can come out exact.
        case 3: significand &= ~std::uint64_t(0) << (random() % 64); break;
        // Exponents just above the denormal range, and in the next case just below the largest, to
        // reach underflow and overflow.
        case 4: exponent = int(random() % 80) + 1; break;
        case 5: exponent = 0x7FFE - int(random() % 80); break;
        }
        SoftExtended x = SoftExtended::FromBits(std::uint16_t((random() & 1 ? 0x8000 : 0) | exponent), significand);
        if (exponent == 0 && (significand >> 63) != 0)
            x = SoftExtended::FromBits(x.SignExponent() | 1, significand); // no pseudo-denormals
        values.push_back(Hard(x));
    }
    return values;
}

void ExpectSameOperations(long double a, long double b)
{
    // Besides bit-exact arithmetic, all five comparisons must agree, including every comparison
    // with a NaN coming out false.
    const SoftExtended x = Soft(a), y = Soft(b);
    SCOPED_TRACE(Describe(a) + " and " + Describe(b));
    EXPECT_TRUE(Same(a + b, x + y)) << "+";
    EXPECT_TRUE(Same(a - b, x - y)) << "-";
    EXPECT_TRUE(Same(a * b, x * y)) << "*";
    EXPECT_TRUE(Same(a / b, x / y)) << "/";
    EXPECT_EQ(a == b, x == y);
    EXPECT_EQ(a < b, x < y);
    EXPECT_EQ(a <= b, x <= y);
    EXPECT_EQ(a > b, x > y);
    EXPECT_EQ(a >= b, x >= y);
}

void ExpectSameConversions(long double a)
{
    const SoftExtended x = Soft(a);
    SCOPED_TRACE(Describe(a));
    // rintl rounds in the current rounding mode, which nothing here changes from the default round
    // to nearest even.
    EXPECT_TRUE(Same(std::rintl(a), RoundToIntegral(x)));
    EXPECT_TRUE(Same(std::floor(a), Floor(x)));
    EXPECT_TRUE(Same(-a, -x));
    EXPECT_TRUE(Same(std::fabs(a), Abs(x)));
    EXPECT_EQ(std::signbit(a), SignBit(x));
    EXPECT_EQ(std::isinf(a), IsInf(x));
    EXPECT_EQ(std::isnan(a), IsNaN(x));
    const float f = static_cast<float>(a), g = x.ToFloat();
    // memcmp compares the bit patterns, so a zero of the wrong sign fails; NaNs only need to both
    // be NaN.
    EXPECT_TRUE(std::isnan(f) ? std::isnan(g) : std::memcmp(&f, &g, sizeof f) == 0) << f << " " << g;
    const double d = static_cast<double>(a), e = x.ToDouble();
    EXPECT_TRUE(std::isnan(d) ? std::isnan(e) : std::memcmp(&d, &e, sizeof d) == 0) << d << " " << e;
    const long double whole = std::floor(a);
    // ToInt64 is compared only where the floor lies in [-2^63, 2^63), because the cast to int64 is
    // undefined outside that range.
    if (std::isfinite(whole) && whole >= -std::ldexp(1.0L, 63) && whole < std::ldexp(1.0L, 63)) {
        EXPECT_EQ(static_cast<std::int64_t>(whole), Floor(x).ToInt64());
    }
    // Back from float and double, and from the integers.
    EXPECT_TRUE(Same(static_cast<long double>(f), SoftExtended(f)));
    // f and d come from the hardware conversions above, so each round trip starts from a value the
    // hardware produced.
    EXPECT_TRUE(Same(static_cast<long double>(d), SoftExtended(d)));
    if (std::isfinite(whole) && whole >= -std::ldexp(1.0L, 63) && whole < std::ldexp(1.0L, 63)) {
        const auto i = static_cast<std::int64_t>(whole);
        EXPECT_TRUE(Same(static_cast<long double>(i), SoftExtended(i)));
    }
    // The unsigned constructor is checked over [0, 2^64), which goes past the signed range.
    if (std::isfinite(whole) && whole >= 0 && whole < std::ldexp(1.0L, 64)) {
        const auto u = static_cast<std::uint64_t>(whole);
        EXPECT_TRUE(Same(static_cast<long double>(u), SoftExtended(u)));
    }
}

// Every edge value is paired with every other, itself and its negation included, in both orders.
TEST(SoftExtendedTest, EdgeOperandsGiveTheHardwareBits)
{
    const auto values = EdgeOperands();
    for (const long double a : values) {
        ExpectSameConversions(a);
        for (const long double b : values)
            ExpectSameOperations(a, b);
    }
}

TEST(SoftExtendedTest, RandomOperandsGiveTheHardwareBits)
{
    // A fixed seed makes the operand list the same on every run.
    std::mt19937_64 random(20261216);
    const auto values = RandomOperands(random, 4000);
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        ExpectSameConversions(values[i]);
        ExpectSameOperations(values[i], values[i + 1]);
        // The nearest neighbours, for cancellation, and half an ulp, for exact ties.
        const long double a = values[i];
        if (std::isfinite(a) && a != 0) {
            ExpectSameOperations(a, std::nextafter(a, 0.0L));
            // With a = m·2^e and 1 ≤ m < 2, one ulp of a is 2^(e-63); a·2^-64 is m/2 ulp and
            // a·2^-65 is m/4 ulp, so sums and differences fall on or near ties.
            ExpectSameOperations(a, std::ldexp(a, -64));
            ExpectSameOperations(a, -std::ldexp(a, -65));
        }
        // Stopping at the first value that fails keeps a single fault from producing thousands of
        // reports.
        if (::testing::Test::HasFailure())
            return;
    }
}

// Integers whose ties and products the significand holds exactly: 2^64 + 1 rounds to even,
// (2^32 + 1)^2 needs 65 bits.
TEST(SoftExtendedTest, IntegerTiesRoundToEven)
{
    const std::uint64_t u = ~std::uint64_t(0);
    // u has all 64 significand bits set; u + 0.5 lies halfway between the odd u and 2^64, and
    // rounding to even picks 2^64.
    EXPECT_TRUE(Same(static_cast<long double>(u) + 1, SoftExtended(u) + SoftExtended(1)));
    EXPECT_TRUE(Same(static_cast<long double>(u) + 0.5L, SoftExtended(u) + SoftExtended(0.5)));
    const long double big = 4294967297.0L;
    // (2^32 + 1)^2 = 2^64 + 2^33 + 1; at 2^64 the spacing is 2, so the final 1 is a tie, and the
    // even neighbour 2^64 + 2^33 is the result.
    EXPECT_TRUE(Same(big * big, SoftExtended(4294967297u) * SoftExtended(4294967297u)));
}

// binary128 values rounded into the format, as the decimal conversion does on processors whose
// long double is binary128: compared with the compiler's own __float128 conversion, and with the
// exact value a little above the given one (sticky), which rounds as that value with its lowest
// bit set would.
TEST(SoftExtendedTest, QuadValuesRoundAsTheCompilerRoundsThem)
{
    std::mt19937_64 random(1216);
    for (int i = 0; i < 20000; ++i) {
        // high holds the sign, the 15-bit exponent and the top 48 fraction bits of a binary128
        // value, and low holds the other 64. The extended format keeps 48 + 15 fraction bits, so
        // the low 49 bits of low are rounded away.
        std::uint64_t high = random(), low = random();
        switch (i % 5) {
        case 0: break;
        case 1: low &= ~std::uint64_t(0) << 48; break;                 // near a tie at 64 bits
        // Clearing the 49 dropped bits and setting the top one of them makes the dropped part
        // exactly half an ulp.
        case 2: low = (low & ~((std::uint64_t(1) << 49) - 1)) | (std::uint64_t(1) << 48); break; // a tie
        // Clearing the exponent field leaves a binary128 denormal.
        case 3: high &= 0x8000FFFFFFFFFFFF; break;                   // a denormal
        // Unbiased exponents from -16452 to -16313 span values below the smallest extended
        // denormal, at 2^-16445, up through the denormals into the normals, which begin at
        // 2^-16382.
        case 4: high = (high & 0x8000FFFFFFFFFFFF) | (std::uint64_t(0x3FFF - 16382 - 70 + i % 140) << 48); break;
        }
        for (const bool sticky : {false, true}) {
            std::uint64_t reference = low;
            // The set lowest bit stands for nonzero bits below low, so the compiler rounds a value
            // just above the given one.
            if (sticky)
                reference |= 1;
            __float128 q;
            // The low word comes first, matching the little-endian layout of __float128.
            const std::uint64_t parts[2] = {reference, high};
            std::memcpy(&q, parts, sizeof q);
            const long double expected = static_cast<long double>(q);
            EXPECT_TRUE(Same(expected, SoftExtended::FromQuad(high, low, sticky)))
                << std::hex << high << " " << low << (sticky ? " sticky" : "");
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

#endif

// The software arithmetic itself on any processor: the exact results the rules rely on.
TEST(SoftExtendedTest, ExactResultsAndSpecialValues)
{
    using S = SoftExtended;
    EXPECT_EQ(S(7) / S(2), S(3.5));
    EXPECT_EQ(S(1) - S(1), S(0));
    // Under round to nearest, 1 - 1 gives +0, while -0 + -0 keeps the sign.
    EXPECT_FALSE(SignBit(S(1) - S(1)));
    EXPECT_TRUE(SignBit(S(-0.0) + S(-0.0)));
    // 7450580596923828125 is 5^27 and 134217728 is 2^27, so both sides compute 10^27.
    EXPECT_EQ(S(10000000000000000000u) * S(100000000), S(7450580596923828125u) * S(134217728)); // 10^27
    EXPECT_EQ(RoundToIntegral(S(2.5)), S(2));
    EXPECT_EQ(RoundToIntegral(S(-3.5)), S(-4));
    EXPECT_EQ(Floor(S(-0.25)), S(-1));
    EXPECT_TRUE(IsInf(S(1) / S(0)));
    EXPECT_TRUE(IsNaN(S(0) / S(0)));
    EXPECT_TRUE(IsInf(std::numeric_limits<S>::max() * S(2)));
    // Half of the smallest denormal is a tie between 0 and denorm_min and goes to the even 0; 1.5
    // denorm_min ties upward to 2 denorm_min.
    EXPECT_EQ(std::numeric_limits<S>::denorm_min() / S(2), S(0));
    EXPECT_EQ((std::numeric_limits<S>::denorm_min() * S(3)) / S(2), std::numeric_limits<S>::denorm_min() * S(2));
    EXPECT_FALSE(S::QuietNaN() == S::QuietNaN());
    // 16777217 = 2^24 + 1 needs 25 bits; a float holds 24, so the tie goes to the even 16777216.
    EXPECT_EQ(S(16777217).ToFloat(), 16777216.0f);
    // -2^63 is exact as a double, so Floor leaves it unchanged and ToInt64 gives the bottom of the
    // int64 range.
    EXPECT_EQ(Floor(S(-9223372036854775807.0 - 1)).ToInt64(), INT64_MIN);
}

} // namespace
} // namespace kartiva
