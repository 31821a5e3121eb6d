// The system services the product uses, behind one interface with a POSIX and
// a Win32 backend. Engine, document and module code include only this header,
// never a system header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mv::platform {

// Texts crossing this interface (paths, messages, environment) are UTF-8. On
// Windows a path that is not valid UTF-8 is taken in the system's ANSI code
// page, as 8-bit texts from older files are.

// ---- Dynamic libraries -----------------------------------------------------

using LibraryHandle = void*;

// Loads a library by path. On failure returns null and, when error is given,
// stores the system's error text in it.
LibraryHandle load_library(const std::string& path, std::string* error = nullptr);
// Finds an exported entry point; null when absent.
void* find_symbol(LibraryHandle lib, const char* name);
void unload_library(LibraryHandle lib);

// Full file name of the library (or executable) this code was linked into.
std::string own_library_path();

// Reads the running library's own resource of the given type and id into out.
// Answers false when there is none (always on systems without resources).
bool own_resource(const char* type, int id, std::vector<std::uint8_t>& out);

// ---- Message boxes -----------------------------------------------------------

enum MessageBoxFlags : unsigned {
  MB_OK_ONLY = 0,
  MB_OK_CANCEL = 1,
  MB_YES_NO = 4,
  MB_ICON_ERROR = 0x10,
  MB_ICON_QUESTION = 0x20,
  MB_ICON_WARNING = 0x30,   // exclamation
  MB_ICON_INFO = 0x40,
};

enum MessageBoxResult : int { MB_RESULT_OK = 1, MB_RESULT_CANCEL = 2, MB_RESULT_YES = 6, MB_RESULT_NO = 7 };

// Shows a message to the user. On Windows a modal message box; elsewhere the
// text goes to stderr (a plug-in must never block its host on a terminal) and
// to the message sink, and the answer is the default button (OK / Yes).
int message_box(const std::string& text, const std::string& caption = "Morvatone",
                unsigned flags = MB_OK_ONLY | MB_ICON_WARNING);

// Says a message without a window that waits: it is recorded (as below) and
// written to the error stream unless message boxes are silent. For messages
// whose caller shows them itself without blocking (the panel's own pop-up).
void log_message(const std::string& text, const std::string& caption = "Morvatone",
                 unsigned flags = MB_OK_ONLY | MB_ICON_WARNING);

// Every message shown is also recorded here, so tests can read what a user
// would have seen: the newest kMessageSinkLimit, oldest first. Thread-safe.
struct ShownMessage {
  std::string text;
  std::string caption;
  unsigned flags;
};
constexpr std::size_t kMessageSinkLimit = 1024;
std::vector<ShownMessage> message_sink();
void clear_message_sink();
// When set (tests, command-line tools), message boxes are recorded but never
// shown as windows, even on Windows.
void set_message_boxes_silent(bool silent);

// ---- Time and threads --------------------------------------------------------

void yield_thread();                      // give up the rest of this time slice
void sleep_ms(unsigned milliseconds);
std::uint32_t milliseconds();             // wrapping millisecond clock

using Mutex = std::mutex;                 // the standard mutex serves every backend
using LockGuard = std::lock_guard<std::mutex>;

// ---- Environment and files -------------------------------------------------

std::optional<std::string> get_env(const std::string& name);

// The separator this system puts between folder and file names.
char path_separator();

// Files in folder whose names match pattern ("*" and "?" wildcards, compared
// case-insensitively on Windows). Names only, no folders, sorted.
std::vector<std::string> find_files(const std::string& folder, const std::string& pattern);

// Matches a file name against a pattern of "*" (any run) and "?" (any one
// character); every other character is literal. Case-insensitive on Windows.
bool wildcard_match(const std::string& name, const std::string& pattern);

// Opens a file for reading while other programs may keep it open for writing.
// Null on failure.
std::FILE* open_shared_read(const std::string& path);

// Creates (or empties) a file for writing. Null on failure.
std::FILE* open_write(const std::string& path);

// True when path names an existing regular file.
bool file_exists(const std::string& path);
// Creates a folder (not its parents); true when it exists afterwards.
bool make_folder(const std::string& path);
// Modification time of a file in seconds since 1970; nullopt when unknown.
std::optional<std::int64_t> file_time(const std::string& path);

// ---- Processes ----------------------------------------------------------------

// Splits a command line into words: blanks separate words outside double
// quotes; inside them they are part of the word. Backslashes are literal
// except before a double quote: 2n backslashes and a quote give n
// backslashes and toggle quoting, 2n+1 give n backslashes and a literal
// quote (the rules Windows programs read their command lines by).
std::vector<std::string> split_command_line(const std::string& command_line);

// Starts a program without a shell and without waiting for it: the first
// word of the command line names the program (a name without a folder is
// looked for in the working folder, then along the search path), the other
// words are its arguments, passed as they are (no redirection, pipes,
// variables or wildcards). The program runs in working_folder; the working
// folder of this process is not touched. Nothing of the program stays open
// here. False, with the system's reason in error, when it could not be
// started. User-interface thread (it may touch the disk).
bool start_process(const std::string& command_line, const std::string& working_folder,
                   std::string* error = nullptr);

}  // namespace mv::platform
