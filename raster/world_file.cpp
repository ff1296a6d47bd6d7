#include "raster/world_file.h"

#include "raster/map_placement.h"

#include <charconv>
#include <cmath>

namespace kartiva {

namespace {

// The shortest text that reads back as the same double, without an exponent where a map's
// numbers lie ("0.0001" and "4524000.627", not "1e-04" and "4.524000627e+06").
std::string Shortest(double value)
{
    char text[64];
    const bool plain = value == 0 || (std::fabs(value) >= 1e-5 && std::fabs(value) < 1e17);
    const auto result = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                              : std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

std::string WorldFileName(const WorkingState& state, unsigned n)
{
    std::string name = ImageFileName(state, n);
    name.replace(name.size() - 3, 3, "bpw");
    return name;
}

std::optional<std::string> WorldFileText(const RSTinfo& info)
{
    const std::optional<MapPlacement> place = PlaceOnMap(info);
    if (!place)
        return std::nullopt;
    // Each number is the nearest double to the exact value of the documentation file's texts,
    // printed as the shortest text that reads back as that double ("0.25", "333333.375").
    // The image's top edge is maxY: its first row is the raster's top row.
    return Shortest(place->cellWidth) + "\n0\n0\n" + Shortest(-place->cellHeight) + "\n" + Shortest(place->centreX) +
           "\n" + Shortest(place->centreY) + "\n";
}

} // namespace kartiva
