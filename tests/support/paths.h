// Where test programs find what the build put beside them (test libraries,
// tools), and scratch files. The layout is the same on every target, so the
// paths work for programs run under an emulator too.
#pragma once

#include <string>

namespace mv::test {

std::string test_program_dir();                       // folder of the running test program
std::string build_dir();                              // root of the build tree
std::string test_library(const std::string& base);    // beside the tests: base + .so / .dll
std::string tool_program(const std::string& name);    // build/tools/<name>/<name>[.exe]
std::string temp_file(const std::string& name);       // unique per process, in the temp folder
bool file_present(const std::string& path);

}  // namespace mv::test
