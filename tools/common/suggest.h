// "Did you mean": the known names closest to a misspelt one, for the
// command-line tools' messages.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace mv::tools {

// Edits (insert, delete, replace, swap of neighbours) from a to b, ignoring
// case.
inline std::size_t edit_distance(const std::string& a, const std::string& b) {
  auto low = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = low(a[i - 1]) == low(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && low(a[i - 1]) == low(b[j - 2]) && low(a[i - 2]) == low(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

// Up to `count` names close to `word` (a third of its letters wrong at
// most, or containing it), closest first.
inline std::vector<std::string> closest_names(const std::string& word, const std::vector<std::string>& names,
                                              std::size_t count = 3) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string w = lower(word);
  std::vector<std::pair<std::size_t, std::string>> scored;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    std::size_t d = edit_distance(word, name);
    const std::size_t allowed = std::max<std::size_t>(2, word.size() / 3);
    if (w.size() >= 3 && lower(name).find(w) != std::string::npos) d = std::min(d, allowed);
    if (d <= allowed) scored.emplace_back(d, name);
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (const auto& [d, name] : scored) {
    if (out.size() == count) break;
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

// "; did you mean "Oscillator"?" or nothing.
inline std::string did_you_mean(const std::string& word, const std::vector<std::string>& names) {
  const std::vector<std::string> near = closest_names(word, names);
  if (near.empty()) return {};
  std::string text = "; did you mean ";
  for (std::size_t i = 0; i < near.size(); ++i)
    text += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + ("\"" + near[i] + "\"");
  return text + "?";
}

}  // namespace mv::tools
