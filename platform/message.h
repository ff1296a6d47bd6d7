#pragma once

#include "platform/errors.h"

#include <string>

namespace kartiva {

// The text of the standard error box for an error message: a full stop is added when the
// message's last character sorts after "." in byte order ("File not found" gets one, a message
// ending in ")" or "." does not).
std::string ErrorBoxText(const std::string& message);

// The error as a command-line tool reports it on one line: "PATH: TEXT", "PATH:LINE: TEXT", or
// "TEXT" alone when it names no file; TEXT is the error box text.
std::string ErrorLineText(const KartivaError& error);

} // namespace kartiva
