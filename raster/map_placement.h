#pragma once

#include "platform/number.h"
#include "raster/working_state.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kartiva {

// Where the raster lies on the map, worked out from the documentation file's texts exactly
// (RSTinfo's exact fields), not from its Singles: a Single keeps about seven digits, and
// "max. Y : 7465432.75" would move the image a cell north.

// One axis of the raster's grid: the cell of a map coordinate v is floor((v - origin) * scale),
// in exact rational arithmetic.
//   columns: origin minX, scale columns / (maxX - minX), so the column counts whole cells
//            east of minX;
//   rows:    origin maxY, scale -rows / (maxY - minY), so the row counts whole cells south
//            of maxY.
// A point on the edge between two cells lies in the cell east or south of it, and one on the east
// or south edge of the raster lies outside it (column `columns`, row `rows`).
class GridAxis {
public:
    GridAxis() = default;
    static GridAxis Columns(const RSTinfo& info);
    static GridAxis Rows(const RSTinfo& info);

    // The cell of v. Cells more than 2^62 away are given as -2^62 or 2^62: every image lies far
    // within that. An axis whose extent is 0 has no cells: the division by it raises
    // "Floating point division by zero", or "Invalid floating point operation" for 0 / 0, as the
    // extended arithmetic does.
    std::int64_t Cell(const ExactDecimal& v) const;
    // The same for a short decimal: in extended precision where that provably decides the cell,
    // as it does for nearly every number of up to 19 digits, else exactly.
    std::int64_t Cell(const ShortDecimal& v) const;

    // The origin and the scale, each rounded to the nearest double, for a quick path in double
    // precision; the scale is NaN when the extent is 0.
    double Origin() const { return m_origin; }
    double Scale() const { return m_scale; }

    static constexpr std::int64_t kFar = std::int64_t(1) << 62;

    struct Exact; // the exact values, shared by the copies of an axis

private:
    void SetRounded();

    std::shared_ptr<const Exact> m_exact;
    double m_origin = 0;
    double m_scale = 0;
    // The origin and the scale within 2^-63 of their exact values, for Cell(ShortDecimal); the
    // extended path is taken only when both are finite and the scale is not 0.
    long double m_extendedOrigin = 0;
    long double m_extendedScale = 0;
    bool m_extended = false;
};

// What a world file says: the cell sizes and the centre of the top-left cell, each the exact
// value of the documentation file's texts rounded to the nearest double.
struct MapPlacement {
    double cellWidth;   // (maxX - minX) / columns
    double cellHeight;  // (maxY - minY) / rows
    double centreX;     // minX + cellWidth / 2
    double centreY;     // maxY - cellHeight / 2
};

// Nothing when a cell size is not positive, or a value beyond the range of a double or too
// small to be told from 0 in one: such an image has no place on a map.
std::optional<MapPlacement> PlaceOnMap(const RSTinfo& info);

} // namespace kartiva
