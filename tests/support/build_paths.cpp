/*
 * Turns the test data folder and CLI program paths, which the build defines as macros, into
 * strings.
 */
#include "support/build_paths.h"

namespace kartiva::test {

std::string TestDataPath(const std::string& relative) { return std::string(KARTIVA_TEST_DATA "/") + relative; }

std::string CliProgramPath()
{
#ifdef KARTIVA_CLI
    return KARTIVA_CLI;
#else
    // Empty when the build defines no KARTIVA_CLI.
    return {};
#endif
}

} // namespace kartiva::test
