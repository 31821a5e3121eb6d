// Child processes for tests (fork/exec on POSIX, CreateProcess on Windows).
#include "support/subprocess.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>

namespace mv::test {

#if defined(_WIN32)

namespace {
std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}
// Quoting by the rules the C runtime uses to split a command line.
std::wstring quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
    } else if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
      out.push_back(c);
      backslashes = 0;
    } else {
      out.append(backslashes, L'\\');
      out.push_back(c);
      backslashes = 0;
    }
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}
}  // namespace

ProcessResult run_process(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& extra_env, int timeout_seconds) {
  ProcessResult result;
  if (args.empty()) return result;
  std::wstring command;
  for (const std::string& a : args) command += (command.empty() ? L"" : L" ") + quote(widen(a));
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return result;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  // The child inherits the environment; extra variables are set around the start.
  std::vector<std::pair<std::wstring, std::wstring>> saved;
  for (const auto& [name, value] : extra_env) {
    std::wstring wname = widen(name);
    wchar_t old[4096];
    DWORD n = GetEnvironmentVariableW(wname.c_str(), old, 4096);
    saved.emplace_back(wname, n && n < 4096 ? std::wstring(old, n) : std::wstring(1, L'\0'));
    SetEnvironmentVariableW(wname.c_str(), widen(value).c_str());
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  for (const auto& [name, value] : saved)
    SetEnvironmentVariableW(name.c_str(), value == std::wstring(1, L'\0') ? nullptr : value.c_str());
  CloseHandle(write_end);
  if (!ok) {
    CloseHandle(read_end);
    return result;
  }
  result.started = true;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) result.output.append(buffer, got);
  CloseHandle(read_end);
  if (WaitForSingleObject(pi.hProcess, DWORD(timeout_seconds) * 1000) == WAIT_TIMEOUT) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    result.timed_out = true;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  result.exit_code = int(code);
  result.crashed = (code & 0xC0000000u) == 0xC0000000u;  // NTSTATUS error codes
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return result;
}

#else

ProcessResult run_process(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& extra_env, int timeout_seconds) {
  ProcessResult result;
  if (args.empty()) return result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    for (const auto& [name, value] : extra_env) setenv(name.c_str(), value.c_str(), 1);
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
    long elapsed_ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    long left = long(timeout_seconds) * 1000 - elapsed_ms;
    if (left <= 0) {
      kill(pid, SIGKILL);  // our own child, by its id
      result.timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int ready = poll(&p, 1, int(left < 1000 ? left : 1000));
    if (ready < 0) continue;
    if (ready == 0) continue;
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, std::size_t(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.crashed = !result.timed_out;
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

#endif

}  // namespace mv::test
