// Win32 child processes (CreateProcess, output through a pipe) and consoles.
#include "platform/process.h"

#include <windows.h>
#include <io.h>
// The memory query from kernel32 (Windows 7 and later), not psapi.dll.
#define PSAPI_VERSION 2
#include <psapi.h>

#include <cstdio>
#include <mutex>

namespace mv::platform {

namespace {

std::wstring widen_utf8(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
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

// Reads the pipe on its own thread, so a child that fills it never blocks
// the wait with its time limit.
// It is shared with the thread: a process the child started may hold the
// pipe open after the child ended, and then the thread is left behind.
struct PipeReader {
  HANDLE pipe = nullptr;
  std::mutex lock;
  std::string text;
  LONG owners = 2;
  void release() {
    if (InterlockedDecrement(&owners) == 0) {
      CloseHandle(pipe);
      delete this;
    }
  }
  static DWORD WINAPI run(void* self) {
    auto* r = static_cast<PipeReader*>(self);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(r->pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      const std::lock_guard<std::mutex> hold(r->lock);
      r->text.append(buffer, got);
    }
    r->release();
    return 0;
  }
};

LONG WINAPI end_with_exception_code(EXCEPTION_POINTERS* info) {
  const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0xC0000001u;
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

ChildResult run_child(const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& extra_env, int timeout_seconds,
                      const std::string& folder) {
  ChildResult result;
  if (args.empty()) return result;
  std::wstring command;
  for (const std::string& a : args) command += (command.empty() ? L"" : L" ") + quote(widen_utf8(a));
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return result;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  // The child inherits the environment; extra variables are set around the start.
  std::vector<std::pair<std::wstring, std::wstring>> saved;
  std::vector<bool> existed;
  for (const auto& [name, value] : extra_env) {
    const std::wstring wname = widen_utf8(name);
    wchar_t old[4096];
    const DWORD n = GetEnvironmentVariableW(wname.c_str(), old, 4096);
    saved.emplace_back(wname, n && n < 4096 ? std::wstring(old, n) : std::wstring());
    existed.push_back(n != 0 && n < 4096);
    SetEnvironmentVariableW(wname.c_str(), widen_utf8(value).c_str());
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  const std::wstring wfolder = widen_utf8(folder);
  const BOOL ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                 wfolder.empty() ? nullptr : wfolder.c_str(), &si, &pi);
  for (std::size_t i = 0; i < saved.size(); ++i)
    SetEnvironmentVariableW(saved[i].first.c_str(), existed[i] ? saved[i].second.c_str() : nullptr);
  CloseHandle(write_end);
  if (!ok) {
    CloseHandle(read_end);
    return result;
  }
  result.started = true;
  auto* reader = new PipeReader;
  reader->pipe = read_end;
  HANDLE thread = CreateThread(nullptr, 0, &PipeReader::run, reader, 0, nullptr);
  if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout_seconds) * 1000) == WAIT_TIMEOUT) {
    TerminateProcess(pi.hProcess, 1);  // our own child, by its handle
    WaitForSingleObject(pi.hProcess, INFINITE);
    result.timed_out = true;
  }
  if (thread) {
    // The rest of the output arrives at once when only the child wrote it.
    if (WaitForSingleObject(thread, 5000) == WAIT_TIMEOUT) {
      CancelSynchronousIo(thread);
      WaitForSingleObject(thread, 1000);
    }
    CloseHandle(thread);
  } else {
    PipeReader::run(reader);
  }
  // What the thread read so far; it stops on its own once the pipe closes.
  {
    const std::lock_guard<std::mutex> hold(reader->lock);
    result.output = reader->text;
  }
  reader->release();
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  // NTSTATUS error codes: access violation 0xC0000005 and the like.
  result.crashed = !result.timed_out && (code & 0xC0000000u) == 0xC0000000u;
  if (result.crashed) {
    char text[32];
    std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
    result.crash = text;
  }
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(pi.hProcess, &counters, sizeof counters))
    result.peak_memory_kb = static_cast<long>(counters.PeakWorkingSetSize / 1024);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return result;
}

void end_quietly_on_crash() {
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(&end_with_exception_code);
}

bool is_terminal(std::FILE* stream) { return stream && _isatty(_fileno(stream)) != 0; }

}  // namespace mv::platform
