#include "platform/vector_target.h"

#include "support/outcome.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <string>

namespace kartiva {
namespace {

TEST(VectorTarget, EachAvailableTargetCanBeChosenAndNoCapGivesTheBest)
{
    const std::vector<std::string> targets = AvailableVectorTargets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.front(), "scalar");
    for (const std::string& target : targets) {
        LimitVectorTarget(target);
        EXPECT_EQ(VectorTarget(), target);
        // The list does not depend on the cap.
        EXPECT_EQ(AvailableVectorTargets(), targets) << target;
    }
    LimitVectorTarget("");
    EXPECT_EQ(VectorTarget(), targets.back());
}

TEST(VectorTarget, NamesThatAreNoTargetHereAreRefusedNamingTheVariable)
{
#if defined(__x86_64__)
    const char* const kOtherFamily = "neon";
    const char* const kNames = "scalar, sse4, avx2 or avx512";
#else
    const char* const kOtherFamily = "avx2";
    const char* const kNames = "scalar, neon, sve or sve2";
#endif
    for (const std::string name : {"bogus", "AVX2", " avx2", "sse2", kOtherFamily}) {
        EXPECT_EQ(test::ErrorOf([&] { LimitVectorTarget(name); }),
                  "KARTIVA_CPU: '" + name + "' is not a vector target of this processor; use " + kNames);
    }
    // A refused name leaves the cap as it was.
    LimitVectorTarget("scalar");
    EXPECT_NE(test::ErrorOf([] { LimitVectorTarget("bogus"); }), "(no error)");
    EXPECT_EQ(VectorTarget(), "scalar");
    LimitVectorTarget("");
}

// The features that decide the targets are read without Highway's library; where it is at hand,
// the same levels must come out as from its own detection. Kartiva's may only hold back a target
// (AVX3_DL also asks for AVX-VNNI; SVE_256 and SVE2_128 are left to SVE and SVE2).
TEST(VectorTarget, FindsTheLevelsThatHighwaysOwnDetectionFinds)
{
#ifndef KARTIVA_HWY_LIBRARY
    GTEST_SKIP() << "Highway's library is not at hand to compare with";
#else
    LimitVectorTarget("");
    const std::int64_t theirs = hwy::SupportedTargets() & HWY_TARGETS;
    const std::int64_t ours = UsableVectorTargets();
    EXPECT_EQ(ours & ~theirs, 0) << std::hex << ours << " " << theirs;
    struct Level {
        const char* name;
        std::int64_t targets;
    };
#if HWY_ARCH_X86
    const Level levels[] = {{"scalar", HWY_SCALAR | HWY_EMU128}, {"sse4", HWY_SSE4}, {"avx2", HWY_AVX2},
                            {"avx512", HWY_AVX3 | HWY_AVX3_DL}};
#elif HWY_ARCH_ARM_A64
    const Level levels[] = {{"scalar", HWY_SCALAR | HWY_EMU128}, {"neon", HWY_NEON}, {"sve", HWY_SVE | HWY_SVE_256},
                            {"sve2", HWY_SVE2 | HWY_SVE2_128}};
#else
    const Level levels[] = {{"scalar", HWY_SCALAR | HWY_EMU128}};
#endif
    std::vector<std::string> expected;
    for (const Level& level : levels)
        if (theirs & level.targets)
            expected.push_back(level.name);
    EXPECT_EQ(AvailableVectorTargets(), expected);
#endif
}

} // namespace
} // namespace kartiva
