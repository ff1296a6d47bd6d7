#pragma once

#include <optional>
#include <string>

namespace kartiva {

// A coordinate reference system as GDAL keeps it in the .aux.xml file beside an image: WKT 1 in
// GDAL's flavour, and the order in which the image's x and y map onto the system's axes
// ("1,2", or "2,1" for a system whose first axis points north, such as EPSG:4326).
struct CoordinateSystem {
    std::string wkt;
    std::string axisMapping;
};

// The system that PROJ builds from `definition`: an authority code ("EPSG:32723") or a PROJ
// string ("+proj=tmerc ... +type=crs"). A system that matches one of the EPSG registry is given
// as that one, with its name and code. Nothing when PROJ does not know the definition or it is
// no coordinate reference system, and where PROJ is optional (see library_files.h) when it is
// not installed. Raises CommandError when PROJ cannot be loaded where it is part of the installation.
std::optional<CoordinateSystem> CoordinateSystemOf(const std::string& definition);

} // namespace kartiva
