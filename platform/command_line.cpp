// Command-line words, split the same way on every system.
#include "platform/platform.h"

namespace mv::platform {

std::vector<std::string> split_command_line(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    const char c = line[i];
    // A whole run of backslashes is read first, because what it means depends on whether a double
    // quote follows it: three backslashes and a quote give one backslash and a literal quote; four
    // and a quote give two backslashes and toggle quoting.
    if (c == '\\') {
      std::size_t slashes = 0;
      while (i < n && line[i] == '\\') {
        ++slashes;
        ++i;
      }
      in_word = true;
      if (i < n && line[i] == '"') {
        word.append(slashes / 2, '\\');
        if (slashes % 2) {
          word += '"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        word.append(slashes, '\\');
      }
      continue;
    }
    // A quote marks a word as present even when nothing is added to it, so a lone "" yields an
    // empty word instead of nothing.
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t' || c == '\n' || c == '\r') && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
    ++i;
  }
  // The last word has no trailing blank to end it, so it is pushed here.
  if (in_word) words.push_back(word);
  return words;
}

}  // namespace mv::platform
