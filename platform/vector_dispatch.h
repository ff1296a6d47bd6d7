#pragma once

// Dispatch of a Highway kernel to the best target that UsableVectorTargets() allows, in a file
// compiled for every target with hwy/foreach_target.h. In its HWY_ONCE part:
//
//     KARTIVA_VECTOR_TABLE(PaintRow);
//     ... KARTIVA_VECTOR_CALL(PaintRow)(arguments) ...
//
// The table lists the kernel's compiled targets from the best to the plainest, as Highway's own
// dispatch does; the choice is made here, without Highway's library.

#include "platform/vector_target.h"

#include <hwy/highway.h>

#include <cstddef>

#if HWY_IDE || ((HWY_TARGETS & (HWY_TARGETS - 1)) == 0)

// One compiled target: no choice to make.
#define KARTIVA_VECTOR_TABLE(FUNC) static_assert(true)
#define KARTIVA_VECTOR_CALL(FUNC) HWY_STATIC_DISPATCH(FUNC)

#else

namespace kartiva {

// The place in the table of the best usable target compiled in the calling file. Inline, so
// that it sees the calling file's list of compiled targets.
inline std::size_t VectorTableIndex()
{
    hwy::ChosenTarget chosen;
    chosen.Update(UsableVectorTargets());
    return chosen.GetIndex();
}

} // namespace kartiva

// Entry 0 is where Highway's table keeps its first-call hook; the choice here never gives 0.
#define KARTIVA_VECTOR_TABLE(FUNC)                                                                  \
    static decltype(&HWY_STATIC_DISPATCH(FUNC)) const HWY_DISPATCH_TABLE(FUNC)[HWY_MAX_DYNAMIC_TARGETS + 2] = { \
        nullptr, HWY_CHOOSE_TARGET_LIST(FUNC), HWY_CHOOSE_FALLBACK(FUNC)}
#define KARTIVA_VECTOR_CALL(FUNC) (*(HWY_DISPATCH_TABLE(FUNC)[::kartiva::VectorTableIndex()]))

#endif
