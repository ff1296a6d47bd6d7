#include "platform/vector_target.h"

#include "platform/errors.h"

#include <hwy/targets.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>

#if HWY_ARCH_X86
#include <cpuid.h>
#elif HWY_ARCH_ARM_A64 && defined(__linux__)
#include <sys/auxv.h>
#endif

namespace kartiva {

namespace {

// A level a cap may name, and the Highway targets it allows: its own and every plainer one.
struct Level {
    const char* name;
    std::int64_t targets;
};

#if HWY_ARCH_X86
const Level kLevels[] = {
    {"scalar", HWY_SCALAR | HWY_EMU128},
    {"sse4", HWY_SSE4},
    {"avx2", HWY_AVX2},
    {"avx512", HWY_AVX3 | HWY_AVX3_DL},
};
constexpr const char* kNames = "scalar, sse4, avx2 or avx512";
#elif HWY_ARCH_ARM_A64
const Level kLevels[] = {
    {"scalar", HWY_SCALAR | HWY_EMU128},
    {"neon", HWY_NEON},
    {"sve", HWY_SVE | HWY_SVE_256},
    {"sve2", HWY_SVE2 | HWY_SVE2_128},
};
constexpr const char* kNames = "scalar, neon, sve or sve2";
#else
const Level kLevels[] = {
    {"scalar", HWY_SCALAR | HWY_EMU128},
};
constexpr const char* kNames = "scalar";
#endif

#if HWY_ARCH_X86

// The instruction set extensions that Highway's x86 targets are compiled for, as CPUID reports
// them: (leaf, subleaf, register 0-3 = eax-edx, bit).
struct Feature {
    std::uint32_t leaf;
    std::uint32_t subleaf;
    int reg;
    int bit;
};

constexpr Feature kSse4[] = {
    {1, 0, 3, 25}, {1, 0, 3, 26},                 // SSE, SSE2
    {1, 0, 2, 0},  {1, 0, 2, 9},                  // SSE3, SSSE3
    {1, 0, 2, 19}, {1, 0, 2, 20},                 // SSE4.1, SSE4.2
    {1, 0, 2, 1},  {1, 0, 2, 25},                 // PCLMULQDQ, AES
};
constexpr Feature kAvx2[] = {
    {1, 0, 2, 28}, {7, 0, 1, 5},                  // AVX, AVX2
    {7, 0, 1, 3},  {7, 0, 1, 8},  {1, 0, 2, 12},  // BMI1, BMI2, FMA
    {1, 0, 2, 29}, {0x80000001, 0, 2, 5},         // F16C, LZCNT
};
constexpr Feature kAvx3[] = {
    {7, 0, 1, 16}, {7, 0, 1, 31},                 // AVX512F, AVX512VL
    {7, 0, 1, 17}, {7, 0, 1, 30},                 // AVX512DQ, AVX512BW
};
constexpr Feature kAvx3Dl[] = {
    {7, 0, 2, 10}, {7, 0, 2, 1},  {7, 0, 2, 6},   // VPCLMULQDQ, AVX512VBMI, AVX512VBMI2
    {7, 0, 2, 9},  {7, 0, 2, 11}, {7, 1, 0, 4},   // VAES, AVX512VNNI, AVX-VNNI
    {7, 0, 2, 12}, {7, 0, 2, 14},                 // AVX512BITALG, AVX512VPOPCNTDQ
};

bool Has(const Feature& feature)
{
    const std::uint32_t top = feature.leaf & 0x80000000u;
    if (__get_cpuid_max(top, nullptr) < feature.leaf)
        return false;
    std::uint32_t regs[4];
    if (feature.subleaf > 0) {
        // Leaf 7 gives its last subleaf in eax.
        __cpuid_count(feature.leaf, 0, regs[0], regs[1], regs[2], regs[3]);
        if (regs[0] < feature.subleaf)
            return false;
    }
    __cpuid_count(feature.leaf, feature.subleaf, regs[0], regs[1], regs[2], regs[3]);
    return (regs[feature.reg] >> feature.bit & 1) != 0;
}

template <std::size_t n>
bool HasAll(const Feature (&features)[n])
{
    for (const Feature& feature : features)
        if (!Has(feature))
            return false;
    return true;
}

// The register state that the system saves on a switch of threads (XCR0): the vector
// registers of a level are of use only where it saves them.
std::uint64_t SavedState()
{
    if (!Has({1, 0, 2, 27})) // OSXSAVE: XGETBV may be used
        return 0;
    std::uint32_t low, high;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t(high) << 32) | low;
}

// The Highway targets this processor and its system run.
std::int64_t ProcessorTargets()
{
    std::int64_t targets = HWY_SCALAR | HWY_EMU128;
    if (!HasAll(kSse4))
        return targets;
    targets |= HWY_SSE4;
    const std::uint64_t state = SavedState();
    const bool ymm = (state & 0x6) == 0x6;      // XMM and upper YMM halves
    const bool zmm = (state & 0xE6) == 0xE6;    // and the mask registers and ZMM
    if (!ymm || !HasAll(kAvx2))
        return targets;
    targets |= HWY_AVX2;
    if (!zmm || !HasAll(kAvx3))
        return targets;
    targets |= HWY_AVX3;
    if (HasAll(kAvx3Dl))
        targets |= HWY_AVX3_DL;
    return targets;
}

#elif HWY_ARCH_ARM_A64 && defined(__linux__)

// Highway's NEON target is compiled with the cryptography extension, its SVE2 target with
// SVE2's AES. The targets for one vector length (SVE_256, SVE2_128) are left to the
// length-agnostic ones, which run on every length.
std::int64_t ProcessorTargets()
{
    std::int64_t targets = HWY_SCALAR | HWY_EMU128;
    const unsigned long hwcap = getauxval(AT_HWCAP);
    const unsigned long hwcap2 = getauxval(AT_HWCAP2);
    if (hwcap & HWCAP_AES)
        targets |= HWY_NEON;
    if (hwcap & HWCAP_SVE)
        targets |= HWY_SVE;
    if ((hwcap2 & HWCAP2_SVE2) && (hwcap2 & HWCAP2_SVEAES))
        targets |= HWY_SVE2;
    return targets;
}

#else

// Elsewhere the kernels run on what the compiler was told the processor has.
std::int64_t ProcessorTargets()
{
    return HWY_SCALAR | HWY_EMU128 | HWY_ENABLED_BASELINE;
}

#endif

// The targets allowed up to and including the level `name`; none for an unknown name.
std::optional<std::int64_t> AllowedUpTo(const std::string& name)
{
    std::int64_t allowed = 0;
    for (const Level& level : kLevels) {
        allowed |= level.targets;
        if (name == level.name)
            return allowed;
    }
    return std::nullopt;
}

// The name of the level of one compiled target.
std::string NameOf(std::int64_t target)
{
    for (const Level& level : kLevels)
        if (level.targets & target)
            return level.name;
    return hwy::TargetName(target);
}

// What the processor has, and the targets and the best of them in use under the cap; all are
// worked out when the cap is set, so that dispatching never races with asking.
std::vector<std::string> g_available;
std::string g_inUse;
std::atomic<std::int64_t> g_usable{HWY_SCALAR | HWY_EMU128};

void Apply(const std::string& name)
{
    const std::optional<std::int64_t> allowed = name.empty() ? ~std::int64_t(0) : AllowedUpTo(name);
    if (!allowed)
        throw CommandError("KARTIVA_CPU: '" + QuotedText(name) + "' is not a vector target of this processor; use " +
                           kNames);
    const std::int64_t all = ProcessorTargets() & HWY_TARGETS;
    if (g_available.empty())
        for (const Level& level : kLevels)
            if (all & level.targets)
                g_available.push_back(level.name);
    const std::int64_t usable = all & *allowed;
    g_usable = usable;
    // Lower bits are better targets.
    g_inUse = NameOf(usable & -usable);
}

// The outcome of reading KARTIVA_CPU, kept so that every later call raises the same error.
std::once_flag g_read;
std::optional<CommandError> g_badVariable;

void ReadVariable()
{
    std::call_once(g_read, [] {
        const char* value = std::getenv("KARTIVA_CPU");
        try {
            Apply(value ? value : "");
        } catch (const CommandError& e) {
            g_badVariable = e;
            Apply("");
        }
    });
}

} // namespace

std::string VectorTarget()
{
    ReadVariable();
    if (g_badVariable)
        throw *g_badVariable;
    return g_inUse;
}

void LimitVectorTarget(const std::string& name)
{
    ReadVariable();
    Apply(name);
    g_badVariable.reset();
}

std::vector<std::string> AvailableVectorTargets()
{
    ReadVariable();
    return g_available;
}

std::int64_t UsableVectorTargets()
{
    ReadVariable();
    return g_usable;
}

} // namespace kartiva
