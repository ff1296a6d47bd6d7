#pragma once

#include <string>
#include <vector>

namespace kartiva {

// The files of PROJ 9's library as each system names them, the package that installs it, and
// whether the program goes without coordinate systems when none of them loads.
#ifdef _WIN32
// PROJ is no part of Kartiva's Windows installation: a PROJ 9 installation's DLL is used when
// Windows finds it beside the program or on PATH. Its builds name it proj_9.dll or, by the minor
// version, proj_9_N.dll; every 9.x keeps the functions used here. Without it the images are
// written as for a system that PROJ does not know.
inline const std::vector<std::string> kProjLibraryFiles = {
    "proj_9.dll",   "proj_9_9.dll", "proj_9_8.dll", "proj_9_7.dll", "proj_9_6.dll",
    "proj_9_5.dll", "proj_9_4.dll", "proj_9_3.dll", "proj_9_2.dll", "proj_9_1.dll", "proj_9_0.dll",
};
inline constexpr const char* kProjPackage = "PROJ 9";
inline constexpr bool kProjOptional = true;
#else
inline const std::vector<std::string> kProjLibraryFiles = {"libproj.so.25"};
inline constexpr const char* kProjPackage = "libproj25";
inline constexpr bool kProjOptional = false;
#endif

} // namespace kartiva
