/*
 * Copies each of the argc texts of argv, argv[0] first, unchanged.
 */
#include "platform/program_arguments.h"

namespace kartiva {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

} // namespace kartiva
