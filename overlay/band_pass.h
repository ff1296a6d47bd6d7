#pragma once

#include "overlay/markers.h"
#include "overlay/points_collector.h"
#include "platform/bmp.h"
#include "platform/color.h"
#include "platform/label_font.h"

#include <cstdint>

namespace kartiva {

// What is drawn on every band: the markers' shape, size and color, their stamp, and the font of
// the labels (none without labels).
struct BandDrawing {
    MarkerShape shape;
    std::int32_t s;
    TColor color;
    const MarkerStamp* stamp;
    LabelFont* font;
};

// Rows of a band of an image of `height` rows, each row `stride` bytes: about kBandBytes, at
// least one row and at most the image.
std::int64_t BandRows(std::uint64_t stride, std::int64_t height);

// Writes into `fd` the current image read from `image`, band by band of `bandRows` rows (as the
// points' lists were made for), with the markers and labels of `points` drawn on each band.
void WriteBands(int fd, BmpBandReader& image, std::int64_t bandRows, const CollectedPoints& points,
                const BandDrawing& drawing);

} // namespace kartiva
