// Win32 backend of the platform layer. Texts are UTF-8 at the interface and
// UTF-16 towards the system.
#include "platform/message_sink.h"
#include "platform/platform.h"

#include <windows.h>
#include <mmsystem.h>
#include <share.h>

#include <algorithm>
#include <cstdio>

namespace mv::platform {

namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int len = static_cast<int>(text.size());
  UINT code_page = CP_UTF8;
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), len, nullptr, 0);
  if (n <= 0) {
    // Not UTF-8: an 8-bit text in the system's code page.
    code_page = CP_ACP;
    n = MultiByteToWideChar(CP_ACP, 0, text.data(), len, nullptr, 0);
    if (n <= 0) return {};
  }
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text.data(), len,
                      out.data(), n);
  return out;
}

std::string narrow(const wchar_t* text, std::size_t len) {
  if (len == 0) return {};
  const int wlen = static_cast<int>(len);
  int n = WideCharToMultiByte(CP_UTF8, 0, text, wlen, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, wlen, out.data(), n, nullptr, nullptr);
  return out;
}

std::string narrow(const std::wstring& text) { return narrow(text.data(), text.size()); }

// The system's text for an error code, e.g. "The specified module could not be
// found. (error 126)".
std::string system_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n && buffer) {
    text = narrow(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.'))
      text.pop_back();
  }
  if (buffer) LocalFree(buffer);
  if (text.empty()) text = "system error";
  return text + " (error " + std::to_string(code) + ")";
}

HMODULE own_module() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&own_module), &module))
    return nullptr;
  return module;
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char last = folder.back();
  return (last == '\\' || last == '/') ? folder + name : folder + "\\" + name;
}

}  // namespace

// ---- Dynamic libraries -----------------------------------------------------

LibraryHandle load_library(const std::string& path, std::string* error) {
  // No "missing DLL" dialog boxes for the user while a plug-in scans.
  UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE h = LoadLibraryW(widen(path).c_str());
  DWORD code = h ? 0 : GetLastError();
  SetErrorMode(old_mode);
  if (!h && error) *error = system_error_text(code);
  return reinterpret_cast<LibraryHandle>(h);
}

void* find_symbol(LibraryHandle lib, const char* name) {
  if (!lib || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}

void unload_library(LibraryHandle lib) {
  if (lib) FreeLibrary(static_cast<HMODULE>(lib));
}

std::string own_library_path() {
  HMODULE module = own_module();
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return narrow(buffer.data(), n);
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool own_resource(const char* type, int id, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!type) return false;
  HMODULE module = own_module();
  std::wstring wtype = widen(type);
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), wtype.c_str());
  if (!info) return false;
  DWORD size = SizeofResource(module, info);
  HGLOBAL handle = LoadResource(module, info);
  const void* data = handle ? LockResource(handle) : nullptr;
  if (!data) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out.assign(bytes, bytes + size);
  return true;
}

// ---- Message boxes -------------------------------------------------------------

int message_box(const std::string& text, const std::string& caption, unsigned flags) {
  record_message(text, caption, flags);
  if (message_boxes_silent()) return (flags & 0xF) == MB_YES_NO ? MB_RESULT_YES : MB_RESULT_OK;
  // Our flag and answer values are the system's own.
  return MessageBoxW(nullptr, widen(text).c_str(), widen(caption).c_str(),
                     flags | MB_TASKMODAL | MB_SETFOREGROUND);
}

// ---- Time ---------------------------------------------------------------------------

void yield_thread() { Sleep(0); }

void sleep_ms(unsigned milliseconds) { Sleep(milliseconds); }

std::uint32_t milliseconds() { return timeGetTime(); }

// ---- Environment and files ------------------------------------------------------

std::optional<std::string> get_env(const std::string& name) {
  std::wstring wname = widen(name);
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  if (got >= n) return std::nullopt;  // changed under us
  return narrow(value.data(), got);
}

char path_separator() { return '\\'; }

std::vector<std::string> find_files(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  // The system narrows the search; the names are checked again with our own
  // matcher because the system also matches generated short (8.3) names.
  std::wstring query = widen(join(folder.empty() ? "." : folder, pattern));
  WIN32_FIND_DATAW data{};
  HANDLE h = FindFirstFileW(query.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string name = narrow(std::wstring(data.cFileName));
    if (wildcard_match(name, pattern)) names.push_back(name);
  } while (FindNextFileW(h, &data));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

std::FILE* open_shared_read(const std::string& path) {
  // Deny nothing: other programs may go on reading and writing the file.
  return _wfsopen(widen(path).c_str(), L"rb", _SH_DENYNO);
}

std::FILE* open_write(const std::string& path) { return _wfsopen(widen(path).c_str(), L"wb", _SH_DENYWR); }

bool file_exists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool make_folder(const std::string& path) {
  std::wstring wpath = widen(path);
  if (CreateDirectoryW(wpath.c_str(), nullptr)) return true;
  DWORD attributes = GetFileAttributesW(wpath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::int64_t> file_time(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  ULARGE_INTEGER t{};
  t.LowPart = data.ftLastWriteTime.dwLowDateTime;
  t.HighPart = data.ftLastWriteTime.dwHighDateTime;
  // 100-ns ticks since 1601 to seconds since 1970.
  constexpr std::uint64_t kEpochDifference = 11644473600ULL;
  return static_cast<std::int64_t>(t.QuadPart / 10000000ULL) -
         static_cast<std::int64_t>(kEpochDifference);
}

// ---- Processes ------------------------------------------------------------------

namespace {

bool is_absolute_path(const std::string& p) {
  return (!p.empty() && (p[0] == '\\' || p[0] == '/')) || (p.size() >= 2 && p[1] == ':');
}

}  // namespace

bool start_process(const std::string& command_line, const std::string& folder, std::string* error) {
  const std::vector<std::string> words = split_command_line(command_line);
  if (words.empty()) {
    if (error) *error = "the command is empty";
    return false;
  }
  // The system would look for a program named without a folder beside the
  // host and in the host's working folder; ours is the one in the folder
  // the program is to run in, so name it in full when it is there.
  std::wstring application;
  const std::string& program = words[0];
  if (!is_absolute_path(program) && !folder.empty()) {
    const std::string local = join(folder, program);
    if (file_exists(local)) {
      application = widen(local);
    } else if (program.find('.') == std::string::npos && file_exists(local + ".exe")) {
      application = widen(local + ".exe");
    }
  }
  // The program reads its own command line: it gets the text as it stands.
  std::wstring line = widen(command_line);
  const std::wstring wfolder = widen(folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), line.data(), nullptr, nullptr,
                      FALSE, 0, nullptr, folder.empty() ? nullptr : wfolder.c_str(), &startup, &info)) {
    if (error) *error = system_error_text(GetLastError());
    return false;
  }
  // Not waited for: nothing of it is kept.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

}  // namespace mv::platform
