#include "overlay/overlay.h"

#include "overlay/band_pass.h"
#include "overlay/cover_plan.h"
#include "overlay/markers.h"
#include "overlay/point_mapping.h"
#include "overlay/points_collector.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/label_font.h"
#include "raster/numbered_image.h"

#include <optional>
#include <string>

namespace kartiva {

namespace {

// Labels are legible at marker size 1 and grow with the marker.
std::int32_t LabelPixelSize(std::int32_t s) { return 10 + s; }

} // namespace

// The markers are not drawn in file order but band by band, each band of rows once.
//
// All markers of one overlay share shape, size and color, and then the finished image does not
// depend on the order in which they are drawn: a pixel ends in the marker color when some
// marker covers it other than as its own point; when only markers whose own point it is cover
// it, each puts back the color it found there, which comes to the color the pixel had at the
// start (read and set once through the canvas, as in file order); any other pixel is untouched.
// "Puntos" and "Triangulo" set every pixel they touch to the marker color. A marker drawn on a
// band is clipped to it like any figure at an edge, and the pixels of its parts on the other
// bands are the ones it would have drawn there, since every figure's pixels depend only on its
// own corners. Labels are drawn on each band after all of its markers, so no marker covers a
// label, and labels share one color, so their order does not matter either.
OverlayResult OverlayPoints(WorkingState& state, const std::string& pointsPath, const std::string& shapeText,
                            std::int32_t size, TColor color, const OverlayOptions& options)
{
    // The image is loaded before the points file is opened, so a missing image fails without
    // touching the points file.
    BmpBandReader image(ImageFileName(state, state.imageNo));
    const std::int64_t width = image.Width(), height = image.Height();

    const MarkerShape shape = ShapeOf(shapeText);
    const std::int32_t s = static_cast<std::uint8_t>(size);
    const MarkerReach reach = ReachOf(shape, s);
    const MarkerStamp stamp(image.Format(), shape, s, color);
    const bool drawsMarkers = shape != MarkerShape::None;

    // Labels go beside markers: an unknown shape, which draws no marker, draws no label either.
    std::optional<LabelFont> font;
    if (options.labels && drawsMarkers)
        font.emplace(LabelPixelSize(s));
    const LabelFont* const labelFont = font ? &*font : nullptr;

    const std::int64_t bandRows = BandRows(RowBytes(std::uint64_t(width), image.Format().bitsPerPixel), height);
    const PointsCollector collector(PointMapping(state.rasterInfo, options.mapCoordinates), width, height,
                                    drawsMarkers, reach, labelFont);
    CollectedPoints points(height, bandRows, reach, labelFont,
                           PlanCover(width, height, shape, s, image.Format(), labelFont != nullptr));
    try {
        collector.Collect(pointsPath, points);
    } catch (...) {
        // The marker's color and size stay, as after any point read, also when a failure
        // follows it.
        if (points.points != 0) {
            state.markColor = color;
            state.markSize = static_cast<std::uint8_t>(size);
        }
        throw;
    }
    if (points.points != 0) {
        state.markColor = color;
        state.markSize = static_cast<std::uint8_t>(size);
    }
    if (points.cover)
        points.cover->Flush();

    OverlayResult result;
    result.points = points.points;
    result.outside = points.outside;
    result.markers = points.markerCount;
    const BandDrawing drawing {shape, s, color, &stamp, font ? &*font : nullptr};
    result.path = WriteNextFreeImage(state, [&](int fd) { WriteBands(fd, image, bandRows, points, drawing); });
    return result;
}

std::string OverlayPoints(WorkingState& state, const std::string& pointsPath, const std::string& shapeText,
                          std::int32_t size, TColor color)
{
    return OverlayPoints(state, pointsPath, shapeText, size, color, OverlayOptions {}).path;
}

} // namespace kartiva
