#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kartiva {

// The one place that decides which of the processor's vector units Kartiva's kernels use. The
// kernels are written once with Highway and compiled for every target of the processor family
// (scalar, SSE4, AVX2 and AVX-512 on x86-64; scalar, NEON, SVE and SVE2 on 64-bit Arm); the
// dispatch of vector_dispatch.h runs the best one the processor has, up to the cap set here. The
// processor's features are read here too (CPUID on x86-64, the kernel's hardware capabilities
// on Arm Linux), so that only Highway's headers are used, not its library.
//
// The environment variable KARTIVA_CPU caps the target, so that a user, a bug report or a test
// can run any path: "scalar", "sse4", "avx2" or "avx512" on x86-64, "scalar", "neon", "sve" or
// "sve2" on Arm. A cap above what the processor has leaves the processor's best. A value of the
// other family is refused like an unknown one: it would name a path that cannot run here, and a
// test run under it would pass without having run the path it names. Unset or empty: no cap.

// The target in use, in the words KARTIVA_CPU takes ("avx2"). The first call reads KARTIVA_CPU
// and applies it; a value that names no target of this processor family raises CommandError
// naming the variable, at that call and at every later one. Every kernel's caller calls it
// before the first dispatch.
std::string VectorTarget();

// Caps the target at `name`, as KARTIVA_CPU would, for tests that run a kernel on every target;
// an empty name lifts the cap. Raises CommandError for a name that is no target here.
void LimitVectorTarget(const std::string& name);

// The targets this processor runs, from the plainest ("scalar") to its best, each a name that
// LimitVectorTarget takes.
std::vector<std::string> AvailableVectorTargets();

// The Highway targets (HWY_AVX2, ...) that the processor runs and the cap allows, the compiled
// ones among them chosen by vector_dispatch.h.
std::int64_t UsableVectorTargets();

} // namespace kartiva
