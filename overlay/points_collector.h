#pragma once

#include "overlay/cover_plan.h"
#include "overlay/markers.h"
#include "overlay/point_mapping.h"
#include "overlay/row_buckets.h"
#include "overlay/square_cover.h"
#include "platform/label_font.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kartiva {

class PointsReader;

// A label: where its text starts (the pen's column and the baseline's row) and its text, kept in
// one block of all label texts.
struct LabelItem {
    std::int32_t x;
    std::int32_t y;
    std::uint32_t length;
    std::uint64_t offset;
};

// What the points of a points file give: the markers and labels that touch the image, in the
// order of their lines (or the markers as a cover, which has no order), and the counts.
struct CollectedPoints {
    CollectedPoints(std::int64_t height, std::int64_t bandRows, const MarkerReach& reach, const LabelFont* font,
                    const CoverPlan& plan)
        : markers(height, bandRows, reach.up, reach.down),
          labels(height, bandRows, font ? font->InkAbove() : 0, font ? font->InkBelow() : 0), plan(plan)
    {
    }

    void AddMarker(std::int32_t x, std::int32_t y)
    {
        if (cover) {
            cover->Add(x, y);
            return;
        }
        markers.Add({x, y});
        if (markers.Size() >= plan.fromMarkers)
            MoveMarkersToCover();
    }

    // Marks the markers of the list in a cover, which takes every marker from now on.
    void MoveMarkersToCover();
    // Takes over the points of `later`, gathered for the same image from the part of the file
    // after these, and their counts.
    void Merge(CollectedPoints&& later);

    RowBuckets<MarkerPoint> markers;
    RowBuckets<LabelItem> labels;
    std::optional<SquareCover> cover;
    CoverPlan plan;
    std::string labelText;
    std::uint64_t points = 0;      // data lines read, counted as each point is placed
    std::uint64_t outside = 0;     // points whose own pixel lies off the image
    std::uint64_t markerCount = 0; // markers with a pixel on the image
};

// Pixels between a marker's right edge and its label.
inline constexpr std::int32_t kLabelGap = 3;

// Reads the points of a file into CollectedPoints; holds what is the same for every point.
class PointsCollector {
public:
    PointsCollector(PointMapping mapping, std::int64_t width, std::int64_t height, bool drawsMarkers,
                    MarkerReach reach, const LabelFont* font)
        : m_mapping(std::move(mapping)), m_width(width), m_height(height), m_drawsMarkers(drawsMarkers),
          m_reach(reach), m_font(font), m_labelShift(font ? (font->Ascent() - font->Descent()) / 2 : 0)
    {
    }

    // Adds the points of the file to `points`. A failure names the file and, for a fault on one of
    // its lines, the line; the points before it are placed and counted.
    void Collect(const std::string& path, CollectedPoints& points) const;

private:
    // Lines read and mapped together.
    static constexpr std::size_t kBatch = 64;
    // A file of this size or more (some 50,000 lines, a few milliseconds of reading) is read in
    // two halves at once; a smaller one costs less than the second thread's start.
    static constexpr std::uint64_t kHalvesFromBytes = std::uint64_t(1) << 20;

    // Reads the points of the reader's file, or its part, into `points`.
    void ReadAll(PointsReader& reader, const std::string& path, CollectedPoints& points) const;
    // Reads a large file in two halves at once, the second from byte `secondHalf` on a thread of
    // its own; faults are named as from one reading.
    void CollectInTwo(const std::string& path, PointsReader& first, std::uint64_t secondHalf,
                      CollectedPoints& points) const;
    void Place(const PointFields* fields, const PointPixel* pixels, std::size_t n, CollectedPoints& points) const;
    void AddLabel(std::int64_t x, std::int64_t y, std::string_view label, CollectedPoints& points) const;

    PointMapping m_mapping;
    std::int64_t m_width;
    std::int64_t m_height;
    bool m_drawsMarkers;
    MarkerReach m_reach;
    const LabelFont* m_font;
    std::int32_t m_labelShift;
};

} // namespace kartiva
