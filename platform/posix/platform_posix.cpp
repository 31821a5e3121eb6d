// POSIX backend of the platform layer.
#include "platform/message_sink.h"
#include "platform/platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>

extern char** environ;

namespace mv::platform {

LibraryHandle load_library(const std::string& path, std::string* error) {
  dlerror();  // forget an earlier failure
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h && error) {
    const char* e = dlerror();
    *error = e ? e : "unknown error";
  }
  return h;
}

void* find_symbol(LibraryHandle lib, const char* name) {
  return lib ? dlsym(lib, name) : nullptr;
}

void unload_library(LibraryHandle lib) {
  if (lib) dlclose(lib);
}

std::string own_library_path() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&own_library_path), &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) &&
      map && map->l_name && map->l_name[0] != '\0') {
    char resolved[PATH_MAX];
    if (realpath(map->l_name, resolved)) return resolved;
    return map->l_name;
  }
  // The main program: the loader knows it only by the name it was started
  // with, so ask the kernel.
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) return std::string(exe, static_cast<std::size_t>(n));
  return {};
}

bool own_resource(const char*, int, std::vector<std::uint8_t>& out) {
  out.clear();
  return false;
}

int message_box(const std::string& text, const std::string& caption, unsigned flags) {
  record_message(text, caption, flags);
  if (!message_boxes_silent()) std::cerr << caption << ": " << text << std::endl;
  return (flags & 0xF) == MB_YES_NO ? MB_RESULT_YES : MB_RESULT_OK;
}

void yield_thread() { sched_yield(); }

void sleep_ms(unsigned ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::uint32_t milliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

std::optional<std::string> get_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

char path_separator() { return '/'; }

std::vector<std::string> find_files(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!wildcard_match(name, pattern)) continue;
    std::string full = (folder.empty() ? std::string(".") : folder) + "/" + name;
    struct stat st {};
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// POSIX has no share modes: readers and writers never lock each other out.
// Close-on-exec keeps the handle out of programs the product starts.
std::FILE* open_shared_read(const std::string& path) { return std::fopen(path.c_str(), "rbe"); }

std::FILE* open_write(const std::string& path) { return std::fopen(path.c_str(), "wbe"); }

bool file_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool make_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::int64_t> file_time(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtime);
}

// ---- Processes ------------------------------------------------------------------

namespace {

// Programs started and not yet collected. Nobody waits for them, but a
// finished child stays a zombie until its parent collects it, so every start
// first collects those that have ended.
std::mutex g_children_mutex;
std::vector<pid_t> g_children;

void collect_finished_children() {
  std::lock_guard<std::mutex> lock(g_children_mutex);
  g_children.erase(std::remove_if(g_children.begin(), g_children.end(),
                                  [](pid_t pid) {
                                    int status = 0;
                                    const pid_t r = waitpid(pid, &status, WNOHANG);
                                    // Ended, or collected by someone else.
                                    return r == pid || (r < 0 && errno == ECHILD);
                                  }),
                   g_children.end());
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// RAII for the spawn records.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

bool start_process(const std::string& command_line, const std::string& folder, std::string* error) {
  collect_finished_children();
  std::vector<std::string> words = split_command_line(command_line);
  if (words.empty()) {
    if (error) *error = "the command is empty";
    return false;
  }
  // A program named without a folder is looked for in the working folder
  // first, as it would be on Windows; a relative path starts there.
  std::string program = words[0];
  if (program.front() != '/' && !folder.empty()) {
    const std::string local = folder + "/" + program;
    if (program.find('/') != std::string::npos || is_executable_file(local)) program = local;
  }
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  // The child runs in the folder; this process stays where it is. It reads
  // nothing from the host's input and inherits none of its other files.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, folder.c_str());
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  // Signals as a freshly started program expects them, whatever the host
  // blocks or ignores.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return false;
  }
  std::lock_guard<std::mutex> lock(g_children_mutex);
  g_children.push_back(pid);
  return true;
}

}  // namespace mv::platform
