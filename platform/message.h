#pragma once

#include <string>

namespace kartiva {

// The text of the standard error box for an error message: a full stop is added when the
// message's last character sorts after "." in byte order ("File not found" gets one, a message
// ending in ")" or "." does not).
std::string ErrorBoxText(const std::string& message);

} // namespace kartiva
