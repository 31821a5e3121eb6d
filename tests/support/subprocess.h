// Runs a program as a child process and collects its output, so tests can
// drive tools (and third-party code inside them) without risking the test
// program: a crash ends only the child.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mv::test {

struct ProcessResult {
  bool started = false;
  bool crashed = false;   // ended by a signal (POSIX) or an exception code (Windows)
  bool timed_out = false;
  int exit_code = -1;
  std::string output;     // standard output and standard error together
  long peak_memory_kb = 0;  // largest resident size of the child; 0 when unknown
};

// args[0] is the program's path. extra_env adds or replaces variables for the
// child only; folder, when given, is its current folder.
ProcessResult run_process(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& extra_env = {},
                          int timeout_seconds = 300, const std::string& folder = {});

}  // namespace mv::test
