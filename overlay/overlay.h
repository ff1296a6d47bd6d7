#pragma once

#include "platform/color.h"
#include "raster/working_state.h"

#include <cstdint>
#include <string>

namespace kartiva {

// How the points of a file are placed and what is drawn beside them.
struct OverlayOptions {
    // False: the first number is measured from minY in cell heights and gives the column, the
    // second is measured from minX in cell widths and gives the row, each rounded and reduced to
    // 16 bits, as points files have always been read. True: the first number is X (easting or
    // longitude) and the second Y (northing or latitude) in the raster's own coordinates, and
    // each point lands on the cell that holds it: the column counts whole cell widths from minX,
    // the row whole cell heights down from maxY.
    bool mapCoordinates = false;
    // Draws each point's label (the third field of its line) beside its marker.
    bool labels = false;
};

// What an overlay wrote and what it could not show.
struct OverlayResult {
    std::string path;           // the numbered image written
    std::uint64_t points = 0;   // data lines read
    std::uint64_t outside = 0;  // points whose own pixel lies off the image
    std::uint64_t markers = 0;  // markers with at least one pixel on the image
};

// Draws a marker for every point of a tab-delimited points file onto the current numbered image
// (ImageFileName(state.imageNo)) and writes the result as the next free numbered image, never
// over an existing file. Advances state.imageNo to the number written and returns its path with
// the counts. shapeText is compared exactly with "Puntos", "Triangulo", "Circulo" and
// "Cuadrado"; any other text draws nothing. Failures raise KartivaError.
OverlayResult OverlayPoints(WorkingState& state, const std::string& pointsPath, const std::string& shapeText,
                            std::int32_t size, TColor color, const OverlayOptions& options);

// The same with the options of the window's defaults (the first number gives the column, no
// labels); returns the path of the image written.
std::string OverlayPoints(WorkingState& state, const std::string& pointsPath, const std::string& shapeText,
                          std::int32_t size, TColor color);

} // namespace kartiva
