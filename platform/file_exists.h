#pragma once

#include <string>

namespace kartiva {

// True when `path` names a file that is not a folder and whose last-write time, in local time,
// lies in the years 1980 to 2107. Anything else counts as missing.
bool FileExists(const std::string& path);

} // namespace kartiva
