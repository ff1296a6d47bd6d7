#include "overlay/points_collector.h"

#include "overlay/points_exports.h"
#include "overlay/points_reader.h"
#include "platform/errors.h"
#include "platform/helper_thread.h"

#include <array>

namespace kartiva {

void CollectedPoints::MoveMarkersToCover()
{
    if (!cover)
        cover.emplace(plan.width, plan.height, plan.s);
    markers.ForEach([this](const MarkerPoint& m) { cover->Add(m.x, m.y); });
    markers.Clear();
}

void CollectedPoints::Merge(CollectedPoints&& later)
{
    points += later.points;
    outside += later.outside;
    markerCount += later.markerCount;
    if (later.labels.Size() > 0) {
        const std::uint64_t shift = labelText.size();
        later.labels.ForEach([shift](LabelItem& l) { l.offset += shift; });
        labelText += later.labelText;
        labels.Append(std::move(later.labels));
    }
    // The list moves into a cover where one reading would have moved it there.
    if (cover || later.cover || markers.Size() + later.markers.Size() >= plan.fromMarkers) {
        MoveMarkersToCover();
        if (later.cover)
            cover->Merge(*later.cover);
        later.markers.ForEach([this](const MarkerPoint& m) { cover->Add(m.x, m.y); });
    } else {
        markers.Append(std::move(later.markers));
    }
}

void PointsCollector::Collect(const std::string& path, CollectedPoints& points) const
{
    std::optional<PointsReader> reader;
    try {
        reader.emplace(path);
        if (points.plan.StartsWithCover(reader->FileBytes()))
            points.MoveMarkersToCover();
        if (reader->FileBytes() >= kHalvesFromBytes) {
            if (const std::optional<std::uint64_t> secondHalf = reader->SecondHalf()) {
                CollectInTwo(path, *reader, *secondHalf, points);
                return;
            }
        }
        ReadAll(*reader, path, points);
        reader->Close();
    } catch (KartivaError& e) {
        e.AttachFile(path, reader ? reader->LineNumber() : 0);
        throw;
    }
}

void PointsCollector::ReadAll(PointsReader& reader, const std::string& path, CollectedPoints& points) const
{
    std::array<PointFields, kBatch> fields;
    std::array<PointPixel, kBatch> pixels;
    while (const std::size_t n = reader.NextBatch(fields.data(), kBatch)) {
        // All points of a run are mapped first. The first field of a line is converted and its
        // coordinate computed before its second field is converted, so a failure names the first
        // fault on the line; the points before it are placed and counted as in a reading line
        // by line.
        std::size_t mapped = 0;
        try {
            m_mapping.MapAll(fields.data(), n, pixels.data(), mapped);
        } catch (KartivaError& e) {
            Place(fields.data(), pixels.data(), mapped, points);
            e.AttachFile(path, reader.LineNumber() - (n - 1 - mapped));
            throw;
        }
        Place(fields.data(), pixels.data(), n, points);
    }
}

void PointsCollector::CollectInTwo(const std::string& path, PointsReader& first, std::uint64_t secondHalf,
                                   CollectedPoints& points) const
{
    // The second half's markers and labels are gathered apart and then merged into the first
    // half's: all markers of an overlay look alike, as do all labels, so the order in which they
    // are drawn does not change the image, which is the same as from one reading.
    CollectedPoints second(m_height, points.markers.BandRows(), m_reach, m_font, points.plan);
    if (points.cover)
        second.MoveMarkersToCover();
    {
        HelperThread helper;
        helper.Start([&] {
            std::optional<PointsReader> reader;
            try {
                reader.emplace(path, secondHalf);
                ReadAll(*reader, path, second);
                reader->Close();
            } catch (KartivaError& e) {
                // Named with the line counted from the second half's start, moved on below.
                e.AttachFile(path, reader ? reader->LineNumber() : 0);
                throw;
            }
        });
        // A fault in the first half is the first in the file; the helper's work is then dropped
        // as the helper is ended.
        ReadAll(first, path, points);
        const std::uint64_t firstLines = first.LineNumber();
        // The text ended at a Ctrl-Z in the first half: the second half holds no points.
        const bool ended = first.EndsAtMark();
        first.Close();
        if (ended)
            return;
        try {
            helper.Wait();
        } catch (KartivaError& e) {
            e.MoveLineOn(firstLines);
            points.points += second.points;
            throw;
        }
    }
    points.Merge(std::move(second));
}

// Counts the points, and keeps the markers and labels of those that touch the image.
void PointsCollector::Place(const PointFields* fields, const PointPixel* pixels, std::size_t n,
                            CollectedPoints& points) const
{
    // Counted here and added at the end, so that the counts of one point need not wait for
    // those of the point before in memory.
    std::uint64_t outside = 0, markers = 0;
    if (points.cover && !m_font) {
        // Squares gathered in a cover are added all at once, and counted as the cover takes them:
        // it leaves out the same points as the test of the reach below does.
        for (std::size_t i = 0; i < n; ++i)
            outside += (std::uint64_t(pixels[i].x) >= std::uint64_t(m_width)) |
                       (std::uint64_t(pixels[i].y) >= std::uint64_t(m_height));
        markers = points.cover->AddAll(&pixels[0].x, &pixels[0].y, 2, n);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const auto [x, y] = pixels[i];
            outside += x < 0 || y < 0 || x >= m_width || y >= m_height;
            if (!m_drawsMarkers || x + m_reach.right < 0 || x - m_reach.left >= m_width || y + m_reach.down < 0 ||
                y - m_reach.up >= m_height)
                continue;
            ++markers;
            points.AddMarker(std::int32_t(x), std::int32_t(y));
            if (m_font && !fields[i].label.empty())
                AddLabel(x, y, fields[i].label, points);
        }
    }
    points.points += n;
    points.outside += outside;
    points.markerCount += markers;
}

void PointsCollector::AddLabel(std::int64_t x, std::int64_t y, std::string_view label, CollectedPoints& points) const
{
    const std::int64_t labelX = x + m_reach.right + 1 + kLabelGap;
    const std::int64_t baseline = y + m_labelShift;
    if (labelX < m_width && baseline + m_font->InkBelow() >= 0 && baseline - m_font->InkAbove() < m_height) {
        const std::uint64_t offset = points.labelText.size();
        AppendLabelText(label, points.labelText);
        points.labels.Add({std::int32_t(labelX), std::int32_t(baseline),
                           std::uint32_t(points.labelText.size() - offset), offset});
    }
}

} // namespace kartiva
