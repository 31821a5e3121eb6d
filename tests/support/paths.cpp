// Paths of test libraries, tools and scratch files.
#include "support/paths.h"

#include <filesystem>
#include <string>

#include "platform/platform.h"

#if defined(_WIN32)
#include <process.h>
#define MV_GETPID _getpid
#else
#include <unistd.h>
#define MV_GETPID getpid
#endif

namespace mv::test {

namespace {
// Returns everything before the last / or \, or "." when there is none; "a/b/t.so" gives "a/b".
std::string parent(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
std::string join(const std::string& a, const std::string& b) { return a + platform::path_separator() + b; }
}  // namespace

// The build root is taken to be one level above this folder.
std::string test_program_dir() { return parent(platform::own_library_path()); }

std::string build_dir() { return parent(test_program_dir()); }

std::string test_library(const std::string& base) {
#if defined(_WIN32)
  return join(test_program_dir(), base + ".dll");
#else
  return join(test_program_dir(), base + ".so");
#endif
}

// For the name "x" on a non-Windows build this gives <build>/tools/x/x.
std::string tool_program(const std::string& name) {
#if defined(_WIN32)
  return join(join(join(build_dir(), "tools"), name), name + ".exe");
#else
  return join(join(join(build_dir(), "tools"), name), name);
#endif
}

namespace {
// The scratch folder of this test program, removed when the program ends.
struct ScratchFolder {
  std::filesystem::path path;
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};
// A static object, so its destructor deletes the folder and everything in it when the program
// exits.
ScratchFolder g_scratch;
}  // namespace

// The folder is named once per process by its process id, so concurrent test programs don't share
// files. It is re-created on each call, and errors are ignored. The same name returns the same
// path.
std::string temp_file(const std::string& name) {
  if (g_scratch.path.empty())
    g_scratch.path = std::filesystem::temp_directory_path() / ("mv_test_" + std::to_string(MV_GETPID()));
  std::error_code ec;
  std::filesystem::create_directories(g_scratch.path, ec);
  return (g_scratch.path / name).string();
}

bool file_present(const std::string& path) { return platform::file_exists(path); }

}  // namespace mv::test
