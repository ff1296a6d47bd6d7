#pragma once

#include <string>

namespace kartiva::test {

// Where the tests find what lies outside their own build: the folder of the test data files
// (tests/data of the source tree) and, for the window's tests, the kartiva-cli they compare
// with. They are compiled into one small file (build_paths.cpp), not into every test, so that a
// test's object file is the same whichever folder the tree was checked out into, and a compiler
// cache serves it to every checkout.
std::string TestDataPath(const std::string& relative);
std::string CliProgramPath();

} // namespace kartiva::test
