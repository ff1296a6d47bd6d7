#pragma once

#include "overlay/points_reader.h"
#include "platform/float_rules.h"
#include "platform/number.h"
#include "raster/map_placement.h"
#include "raster/working_state.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kartiva {

// The default mapping of one number: (value - origin) / cell, rounded to nearest with ties to even, of which only
// the low 16 bits remain. A column rounding to -1 therefore lands at 65535, far right of any
// ordinary bitmap, where nothing is drawn.
std::int64_t RoundedCoordinate(Extended value, float origin, float cell);

// The same mapping for one axis with the checks that cannot fire taken out of the per-point
// work: with a finite origin and a finite, non-zero cell, a value under 2^62 in size can
// neither overflow the subtraction nor the division, and a quotient under 2^61 in size rounds
// inside the 64-bit range. There, adding 1.5 * 2^63 rounds the extended quotient to an integer
// as rintl does (nearest, ties to even), and the sum lies in [2^63, 2^64), where the 64 bits of
// its significand are the sum itself: their low 16 bits are those of the rounded quotient, as
// 1.5 * 2^63 has none. Everything else goes through the checked functions.
class AxisMapping {
public:
    AxisMapping(float origin, float cell)
        : m_origin(origin), m_cell(cell), m_plain(std::isfinite(origin) && std::isfinite(cell) && cell != 0.0f)
    {
    }

    std::int64_t Rounded(Extended value) const
    {
        static_assert(std::numeric_limits<Extended>::digits == 64, "the x87 extended format");
        if (m_plain && Abs(value) < 0x1p62) {
            const Extended q = (value - m_origin) / m_cell;
            if (Abs(q) < 0x1p61) {
                const Extended shifted = q + 0x1.8p63;
                std::uint64_t significand;
                std::memcpy(&significand, &shifted, sizeof significand);
                return static_cast<std::uint16_t>(significand);
            }
        }
        return RoundedCoordinate(value, m_origin, m_cell);
    }

private:
    float m_origin;
    float m_cell;
    bool m_plain;
};

// The same mappings for a short decimal v, in double precision wherever that provably gives
// the exact result, as it does for nearly every point. Its quotient q = (v - origin) / cell (or
// (origin - v) / cell, reversed) is computed with at most a few roundings of 2^-53, so it lies
// within (|v / cell| + |q|) * 2^-50 of the exact quotient; the extended arithmetic of the exact
// mapping lies within 2^-62 of that. When q is farther than four times that from every point
// where the result changes (the halves for the nearest integer, the integers for the floor),
// both round it the same way. Other values, and one whose digits a double does not hold
// exactly, are left to the exact mapping.
class QuickAxis {
public:
    QuickAxis(float origin, float cell, bool reversed)
        : m_origin(origin), m_scale(reversed ? -1.0 / double(cell) : 1.0 / double(cell)),
          m_usable(std::isfinite(origin) && std::isfinite(cell) && cell != 0.0f)
    {
    }

    // The quotient (v - origin) * scale of an exact grid axis, from its origin and scale rounded to
    // doubles. Their rounding adds at most (|v * scale| + |origin * scale|) * 2^-52 to the error,
    // and |origin * scale| <= |v * scale| + |q|: the error stays within (|v * scale| + |q|) * 2^-50,
    // which the margin above holds four times over.
    static QuickAxis Scaled(double origin, double scale)
    {
        QuickAxis axis(0.0f, 1.0f, false);
        axis.m_origin = origin;
        axis.m_scale = scale;
        axis.m_usable = std::isfinite(origin) && std::isfinite(scale) && scale != 0.0;
        return axis;
    }

    // q rounded to the nearest integer (ties to even), of which the low 16 bits remain, as
    // AxisMapping::Rounded gives it. False when double precision cannot decide.
    bool Rounded(const ShortDecimal& v, std::int64_t& result) const
    {
        double q, margin;
        if (!Quotient(v, q, margin))
            return false;
        const double nearest = (q + 0x1.8p52) - 0x1.8p52;
        if (!(0.5 - std::fabs(q - nearest) > margin))
            return false;
        result = static_cast<std::uint16_t>(static_cast<std::int64_t>(nearest));
        return true;
    }

    // The largest integer not above q, as GridAxis::Cell gives it. False when double precision cannot
    // decide.
    bool Floor(const ShortDecimal& v, std::int64_t& result) const
    {
        double q, margin;
        if (!Quotient(v, q, margin))
            return false;
        const double nearest = (q + 0x1.8p52) - 0x1.8p52;
        if (!(std::fabs(q - nearest) > margin))
            return false;
        result = static_cast<std::int64_t>(nearest) - (q < nearest);
        return true;
    }

private:
    // 10^-k for up to 19 fraction digits, each correctly rounded.
    static constexpr double kTenths[kMaxShortDecimalDigits + 1] = {
        1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,
        1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19,
    };

    bool Quotient(const ShortDecimal& v, double& q, double& margin) const
    {
        if (!m_usable || v.digits >= kExactDigits)
            return false;
        double value = double(v.digits) * kTenths[v.fractionDigits];
        if (v.negative)
            value = -value;
        q = (value - m_origin) * m_scale;
        margin = (std::fabs(value * m_scale) + std::fabs(q)) * 0x1p-48 + 0x1p-900;
        // Far enough from 2^52 for the rounding above, and inside every image.
        return std::fabs(q) < 0x1p31;
    }

    // Every integer below 2^53 is a double.
    static constexpr std::uint64_t kExactDigits = std::uint64_t(1) << 53;

    double m_origin;
    double m_scale;
    bool m_usable;
};


// The pixel a point lands on, before any check against the image.
struct PointPixel {
    std::int64_t x;
    std::int64_t y;
};

// How the two numbers of a points line give a pixel.
//
// By default, as points files have always been read: the first number is measured against the
// Y extent and gives the column, the second against the X extent and gives the row, each by
// RoundedCoordinate.
//
// With map coordinates, the first number is X (easting or longitude) and the second Y (northing
// or latitude), and the point lands on the cell that holds it, as exact decimal arithmetic on the
// documentation file's texts decides (GridAxis): the column counts whole cells from minX, the row
// whole cells down from maxY.
//
// The numbers that a line brings taken apart (PointFields::numbers) give exactly the pixel that
// their text gives.
class PointMapping {
public:
    PointMapping(const RSTinfo& info, bool mapCoordinates)
        : m_info(info), m_mapCoordinates(mapCoordinates), m_columns(info.minY, info.cellHeight),
          m_rows(info.minX, info.cellWidth), m_east(mapCoordinates ? GridAxis::Columns(info) : GridAxis()),
          m_south(mapCoordinates ? GridAxis::Rows(info) : GridAxis()), m_quickColumns(info.minY, info.cellHeight, false),
          m_quickRows(info.minX, info.cellWidth, false), m_quickEast(QuickAxis::Scaled(m_east.Origin(), m_east.Scale())),
          m_quickSouth(QuickAxis::Scaled(m_south.Origin(), m_south.Scale()))
    {
    }

    // The first number is converted and its coordinate computed before the second number is
    // converted, so a failure names the first fault on the line: ConvertError for a text that is
    // no number, the arithmetic errors of the extended format (a zero cell size, a result
    // beyond the 64-bit range) for the coordinate.
    [[gnu::always_inline]] PointPixel Map(const PointFields& fields) const
    {
        PointPixel pixel;
        if (m_mapCoordinates) {
            if (!fields.numbers || !m_quickEast.Floor(fields.firstNumber, pixel.x))
                pixel.x = fields.numbers ? m_east.Cell(fields.firstNumber) : m_east.Cell(ExactDecimalOf(fields.first));
            if (!fields.numbers || !m_quickSouth.Floor(fields.secondNumber, pixel.y))
                pixel.y = fields.numbers ? m_south.Cell(fields.secondNumber) : m_south.Cell(ExactDecimalOf(fields.second));
        } else {
            if (!fields.numbers || !m_quickColumns.Rounded(fields.firstNumber, pixel.x))
                pixel.x = m_columns.Rounded(StrToFloat(fields.first));
            if (!fields.numbers || !m_quickRows.Rounded(fields.secondNumber, pixel.y))
                pixel.y = m_rows.Rounded(StrToFloat(fields.second));
        }
        return pixel;
    }

    // Maps the lines fields[0] to fields[n - 1] into pixels[0] to pixels[n - 1], as Map does each.
    // A failure is that of the first line in order that fails, raised with `mapped` set to its
    // index: the pixels before it are mapped. Otherwise `mapped` ends as n.
    void MapAll(const PointFields* fields, std::size_t n, PointPixel* pixels, std::size_t& mapped) const;

private:
    RSTinfo m_info;
    bool m_mapCoordinates;
    AxisMapping m_columns;
    AxisMapping m_rows;
    GridAxis m_east;
    GridAxis m_south;
    QuickAxis m_quickColumns;
    QuickAxis m_quickRows;
    QuickAxis m_quickEast;
    QuickAxis m_quickSouth;
};

} // namespace kartiva
