#pragma once

#include <string>
#include <vector>

namespace kartiva {

// The program's arguments, argv[0] first, as UTF-8 texts, and standard output and error made
// ready for UTF-8 text. On Windows argv holds the arguments in the ANSI code page, where a
// folder such as "Montaña" may not fit, so they are taken in UTF-16 from the system instead, and
// the console is set to show UTF-8; elsewhere they are argv as given.
std::vector<std::string> ProgramArguments(int argc, char** argv);

} // namespace kartiva
