#include "overlay/cover_plan.h"

#include "overlay/square_cover.h"

namespace kartiva {

namespace {

// Bytes of a line of a points file of short lines (two numbers and a short label) at most.
constexpr std::uint64_t kShortLineBytes = 32;

} // namespace

bool CoverPlan::StartsWithCover(std::uint64_t bytes) const
{
    return fromTheStart && bytes / kShortLineBytes >= fromMarkers;
}

CoverPlan PlanCover(std::int64_t width, std::int64_t height, MarkerShape shape, std::int32_t s,
                    const PixelFormat& format, bool labels)
{
    CoverPlan plan;
    if (shape != MarkerShape::Cuadrado || s < 1 || s > SquareCover::kMaxSize ||
        (format.bitsPerPixel != 32 && format.bitsPerPixel != 24) || labels)
        return plan;
    plan = {std::int32_t(width), std::int32_t(height), s};
    const std::uint64_t bytes = SquareCover::Bytes(plan.width, plan.height, s);
    plan.fromMarkers = bytes / sizeof(MarkerPoint);
    // A cover within an eighth of the memory any overlay may take.
    plan.fromTheStart = bytes <= (std::uint64_t(8) << 20);
    return plan;
}

} // namespace kartiva
