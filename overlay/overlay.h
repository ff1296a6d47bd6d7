#pragma once

#include "platform/color.h"
#include "raster/working_state.h"

#include <cstdint>
#include <string>

namespace kartiva {

// Draws a marker for every point of a tab-delimited points file onto the current numbered image
// (ImageFileName(state.imageNo)) and writes the result as the next free numbered image, never
// over an existing file. Advances state.imageNo to the number written and returns its path.
// shapeText is compared exactly with "Puntos", "Triangulo", "Circulo" and "Cuadrado"; any other
// text draws nothing. Failures raise KartivaError.
std::string OverlayPoints(WorkingState& state, const std::string& pointsPath, const std::string& shapeText,
                          std::int32_t size, TColor color);

} // namespace kartiva
