#pragma once

#include <cstdint>

namespace kartiva {

// Where a picture of w x h pixels is drawn in a view of cw x ch pixels, the picture centred.
// Right and bottom are exclusive. With proportional on, a picture larger than the view in either
// direction is shrunk to fit, keeping its aspect ratio; otherwise it keeps its own size (and a
// larger one is cut at the view's edges).
struct DestRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool operator==(const DestRect&) const = default;
};
DestRect DestinationRect(std::int32_t w, std::int32_t h, std::int32_t cw, std::int32_t ch, bool proportional);

// The same picture zoomed: `zoom` view pixels to a picture pixel, centred, or placed by
// DestinationRect when `zoom` is 0 or less (not zoomed).
DestRect ZoomedRect(std::int32_t w, std::int32_t h, std::int32_t cw, std::int32_t ch, bool proportional, double zoom);

} // namespace kartiva
