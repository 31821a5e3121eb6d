// POSIX child processes (fork/exec, output through a pipe) and terminals.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace mv::platform {

// Runs args[0] as a path (execv does no PATH search) with its stdout and stderr both going into
// one pipe; the parent collects that output until end of file or until timeout_seconds have
// passed, then reaps the child.
ChildResult run_child(const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& extra_env, int timeout_seconds,
                      const std::string& folder) {
  ChildResult result;
  if (args.empty()) return result;
  int fds[2];
  // O_CLOEXEC keeps the read end out of the new program; the dup2 copies on 1 and 2 do not carry
  // the flag, so they survive exec.
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    for (const auto& [name, value] : extra_env) setenv(name.c_str(), value.c_str(), 1);
    // A failed chdir or exec shows as exit code 127.
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  result.started = true;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  char buffer[4096];
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, a start at 5.9 s and a now of 7.1 s give 1200 ms.
    const long elapsed_ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    const long left = static_cast<long>(timeout_seconds) * 1000 - elapsed_ms;
    if (left <= 0) {
      kill(pid, SIGKILL);  // our own child, by its id
      result.timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waits at most one second per round, or less near the deadline: 300 ms left gives a 300 ms
    // poll.
    const int ready = poll(&p, 1, static_cast<int>(left < 1000 ? left : 1000));
    if (ready <= 0) continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file comes only once every holder of the write end has closed it.
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  // Retries when interrupted; usage supplies the child's peak resident size.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peak_memory_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // A SIGKILL sent by the timeout is not a crash; SIGKILL (9) gives exit code 137.
    result.crashed = !result.timed_out;
    result.exit_code = 128 + sig;
    const char* name = strsignal(sig);
    result.crash = "signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : std::string());
  }
  return result;
}

// A signal already ends the process with nothing in the way.
void end_quietly_on_crash() {}

// A null stream counts as no terminal.
bool is_terminal(std::FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

}  // namespace mv::platform
