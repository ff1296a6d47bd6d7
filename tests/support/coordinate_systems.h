#pragma once

#include "platform/coordinate_system.h"
#include "platform/library_files.h"

#include <algorithm>
#include <string>

namespace kartiva::test {

// Whether PROJ is installed here. Where the programs go without it (Windows, see
// platform/library_files.h), a test of coordinate systems expects there what a system that PROJ
// does not know gives; elsewhere PROJ is part of the installation and this is always true.
inline bool ProjInstalled()
{
    static const bool installed = !kProjOptional || CoordinateSystemOf("EPSG:4326").has_value();
    return installed;
}

// The names of a folder's files as Join gives them, without the coordinate system files
// (".aux.xml") where PROJ is not installed.
inline std::string WithoutAuxFilesUnlessProj(std::string names)
{
    if (ProjInstalled())
        return names;
    std::string kept;
    std::size_t begin = 0;
    while (begin <= names.size()) {
        const std::size_t end = std::min(names.find(',', begin), names.size());
        const std::string name = names.substr(begin, end - begin);
        if (!name.ends_with(".aux.xml"))
            kept += (kept.empty() ? "" : ",") + name;
        begin = end + 1;
    }
    return kept;
}

} // namespace kartiva::test
