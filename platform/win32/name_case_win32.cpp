#include "platform/name_case.h"

namespace kartiva {

// Windows finds a file whatever the case of the letters in its name, and so does every file it
// opens: the path serves as it is.
std::string FindIgnoringCase(const std::string& path) { return path; }

} // namespace kartiva
