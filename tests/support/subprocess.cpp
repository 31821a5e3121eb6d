// Child processes for tests: the platform's runner.
#include "support/subprocess.h"

#include "platform/process.h"

namespace mv::test {

// Hands the call to the platform's runner, which does the starting, waiting and timing out, then
// copies each of its result's fields one by one into the test-side ProcessResult.
ProcessResult run_process(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& extra_env, int timeout_seconds,
                          const std::string& folder) {
  const platform::ChildResult child = platform::run_child(args, extra_env, timeout_seconds, folder);
  ProcessResult result;
  result.started = child.started;
  result.crashed = child.crashed;
  result.timed_out = child.timed_out;
  result.exit_code = child.exit_code;
  result.output = child.output;
  result.peak_memory_kb = child.peak_memory_kb;
  return result;
}

}  // namespace mv::test
