#pragma once

namespace kartiva {

// The characters that end a folder's part of a path: '/' on POSIX systems; on Windows also '\'
// and the ':' of a drive ("C:name.rdc").
#ifdef _WIN32
inline constexpr const char* kPathSeparators = "/\\:";
#else
inline constexpr const char* kPathSeparators = "/";
#endif

} // namespace kartiva
