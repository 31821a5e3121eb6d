// File-name wildcard matching shared by the backends, so "*" and "?" mean the
// same on every system (no brackets, no special leading dot).
#include "platform/platform.h"

namespace mv::platform {

namespace {
#if defined(_WIN32)
constexpr bool kFoldCase = true;
#else
constexpr bool kFoldCase = false;
#endif

char fold(char c) {
  if (kFoldCase && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}
}  // namespace

bool wildcard_match(const std::string& name, const std::string& pattern) {
  // Greedy match with one backtrack point: linear in practice, no recursion.
  std::size_t n = 0, p = 0;
  std::size_t star = std::string::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace mv::platform
