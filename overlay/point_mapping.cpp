/*
 * Checked rounding of one coordinate, and the batch mapping of point lines.
 */
#include "overlay/point_mapping.h"

namespace kartiva {

std::int64_t RoundedCoordinate(Extended value, float origin, float cell)
{
    return static_cast<std::uint16_t>(RoundToInt64(Divide(Subtract(value, origin), cell)));
}

void PointMapping::MapAll(const PointFields* fields, std::size_t n, PointPixel* pixels, std::size_t& mapped) const
{
    // mapped advances only after Map returns, so a throw leaves it at the failing line's index.
    for (mapped = 0; mapped < n; ++mapped)
        pixels[mapped] = Map(fields[mapped]);
}

} // namespace kartiva
