#pragma once

#include <string>

namespace kartiva {

// Opens an existing file for reading only and returns its descriptor. Failures raise IoError
// with the code a person is shown: 2 "File not found" when the folder exists but the file does
// not, 3 "Invalid filename" when a folder on the path is missing, 4 "Too many open files",
// 5 "File access denied" when the system refuses access or the name is a folder.
int OpenForReading(const std::string& path);

} // namespace kartiva
