#include "platform/vector_target.h"

#include "support/outcome.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace kartiva
