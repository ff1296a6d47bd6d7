#pragma once

#include <string>

namespace kartiva {

// Files copied from a disk that ignores the case of names keep whatever case they had there
// ("DEM.RST" beside "DEM.RDC"). When `path` names nothing, this gives the path of a file in the
// same folder whose name equals path's last part without regard to the case of ASCII letters,
// the first in byte order when several do; `path` itself when it names something, when no such
// file is there, or when the folder cannot be read. Folders are never taken.
std::string FindIgnoringCase(const std::string& path);

} // namespace kartiva
