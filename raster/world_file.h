#pragma once

#include "raster/working_state.h"

#include <optional>
#include <string>

namespace kartiva {

// The world file beside numbered image n: the image's name with ".bpw" for ".bmp"
// (C:/maps/dem.rdc and 1 give C:/maps/dem001.bpw).
std::string WorldFileName(const WorkingState& state, unsigned n);

// The six lines of the world file that places an image of `info`'s raster on the map: the x
// cell size, two rotation terms of 0, minus the y cell size, then the x and y of the centre of
// the top-left cell, from the documentation file's texts at full precision (PlaceOnMap).
// Nothing when the raster has no place on a map.
std::optional<std::string> WorldFileText(const RSTinfo& info);

} // namespace kartiva
