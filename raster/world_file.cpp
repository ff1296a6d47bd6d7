#include "raster/world_file.h"

#include <charconv>
#include <cmath>

namespace kartiva {

namespace {

// The shortest text that reads back as the same value of its type.
template <class Number>
std::string Shortest(Number value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool UsableCellSize(float size) { return std::isfinite(size) && size > 0; }

} // namespace

std::string WorldFileName(const WorkingState& state, unsigned n)
{
    std::string name = ImageFileName(state, n);
    name.replace(name.size() - 3, 3, "bpw");
    return name;
}

std::optional<std::string> WorldFileText(const RSTinfo& info)
{
    if (!UsableCellSize(info.cellWidth) || !UsableCellSize(info.cellHeight))
        return std::nullopt;
    // The cell sizes are Singles; printed as such they keep the figures the documentation
    // file gave ("10", "0.1"), not the binary expansion of the nearest Single.
    // The image's top edge is maxY: its first row is the raster's top row.
    const double centreX = double(info.minX) + double(info.cellWidth) / 2;
    const double centreY = double(info.maxY) - double(info.cellHeight) / 2;
    return Shortest(info.cellWidth) + "\n0\n0\n" + Shortest(-info.cellHeight) + "\n" + Shortest(centreX) + "\n" +
           Shortest(centreY) + "\n";
}

} // namespace kartiva
