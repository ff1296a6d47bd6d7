#pragma once

#include "platform/coordinate_system.h"

#include <optional>
#include <string>

namespace kartiva {

// The coordinate system that a documentation file's `ref. system` line names, or why there is
// none that can be told.
struct ReferenceSystem {
    std::optional<CoordinateSystem> system;
    // Empty when the system is known, or when the raster lies on a plane of its own ("plane"),
    // which no coordinate system describes; else a sentence that says what is not known.
    std::string unknown;
};

// The system of `refSystem` (the value of line 7 of the documentation file `rdcPath`), compared
// without regard to case: "latlong" is EPSG:4326 and "utm-NNn" / "utm-NNs" (zones 1 to 60) are
// WGS 84 / UTM, EPSG:326NN / 327NN. Any other name is looked up as the reference file NAME.ref
// beside the documentation file, whose projection (none, Transverse Mercator or Lambert
// Conformal Conic), datum (WGS84, NAD83 or NAD27), parameters and units (metres) are read from
// its labelled lines. Nothing is guessed: what cannot be read this way is unknown.
ReferenceSystem ReferenceSystemOf(const std::string& rdcPath, const std::string& refSystem);

// The text of the .aux.xml file that gives an image the system, as GDAL reads it for a BMP.
std::string PamText(const CoordinateSystem& system);

} // namespace kartiva
