// Child processes and terminals, for the command-line tools and the tests:
// a program run as a child with its output collected (a crash ends only the
// child), and whether a stream is a terminal.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace mv::platform {

struct ChildResult {
  bool started = false;
  bool crashed = false;    // ended by a signal (POSIX) or an exception code (Windows)
  bool timed_out = false;  // killed after the time allowed
  int exit_code = -1;      // POSIX: 128 + signal number for a crash
  std::string output;      // standard output and standard error together
  std::string crash;       // how it ended when it crashed: "signal 11 (Segmentation fault)"
  long peak_memory_kb = 0; // largest resident size of the child; 0 when unknown
};

// Runs args[0] with the arguments that follow and waits for it, at most
// timeout_seconds (then it is killed). extra_env adds or replaces variables
// for the child only; folder, when given, is its current folder. Standard
// input is left to the child.
ChildResult run_child(const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& extra_env = {},
                      int timeout_seconds = 300, const std::string& folder = {});

// For a tool that runs plug-ins: a crash ends this process at once with its
// exception code, instead of starting the system's debugger or error report
// (which can keep a caller waiting). A debugger already attached still stops.
void end_quietly_on_crash();

// True when the stream is an interactive terminal (not a file or pipe).
bool is_terminal(std::FILE* stream);

}  // namespace mv::platform
