#include "platform/vector_target.h"

#include "platform/errors.h"

#include <hwy/targets.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>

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

// Caps Highway's targets at `allowed` and returns those of them that the kernels are compiled
// for and the processor runs. Asking Highway for them sets its choice of target to the
// processor's best, cap or no cap, so the cap is given again after, which makes the next
// dispatch choose within it.
std::int64_t Usable(std::int64_t allowed)
{
    hwy::DisableTargets(~allowed);
    const std::int64_t usable = hwy::SupportedTargets() & HWY_TARGETS;
    hwy::DisableTargets(~allowed);
    return usable;
}

// What the processor has, and the target in use under the cap; both are worked out when the cap
// is set, so that dispatching never races with asking.
std::vector<std::string> g_available;
std::string g_inUse;

void Apply(const std::string& name)
{
    const std::optional<std::int64_t> allowed = name.empty() ? ~std::int64_t(0) : AllowedUpTo(name);
    if (!allowed)
        throw CommandError("KARTIVA_CPU: '" + QuotedText(name) + "' is not a vector target of this processor; use " +
                           kNames);
    if (g_available.empty()) {
        const std::int64_t all = Usable(~std::int64_t(0));
        for (const Level& level : kLevels)
            if (all & level.targets)
                g_available.push_back(level.name);
    }
    const std::int64_t usable = Usable(*allowed);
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

} // namespace kartiva
