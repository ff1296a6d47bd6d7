#pragma once

#include "overlay/markers.h"
#include "platform/bitmap.h"

#include <cstdint>

namespace kartiva {

// Filled squares on a 24- or 32-bit image without labels may be gathered as a SquareCover: the
// image's size and the squares'. A cover takes a bit per pixel whatever the number of points,
// and a marker in a list takes 8 bytes, so the markers go into a cover once their list would
// be larger. A points file so large that it must hold that many points if its lines are as
// short as points files' lines are starts with a cover at once, when the cover is small enough
// to be spent on a file of longer lines: that saves writing the list into fresh memory first.
struct CoverPlan {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t s = 0;
    std::uint64_t fromMarkers = UINT64_MAX; // markers in a list from which a cover is smaller
    bool fromTheStart = false;              // whether a large file starts with a cover

    // Whether a points file of `bytes` bytes starts with a cover.
    bool StartsWithCover(std::uint64_t bytes) const;
};

CoverPlan PlanCover(std::int64_t width, std::int64_t height, MarkerShape shape, std::int32_t s,
                    const PixelFormat& format, bool labels);

} // namespace kartiva
