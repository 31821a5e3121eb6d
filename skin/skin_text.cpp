/*
 * Parses the two skin text files line by line: global.txt into font categories and an image's
 * descriptor into a CAnimBitmap's animation fields. Both split the text with lines_of, tokenise
 * each line with their own splitter and act on the first token as a key; lines with fewer than two
 * tokens and unknown keys are ignored. Numbers go through leading_int, which saturates instead of
 * overflowing.
 */
#include "skin/skin_text.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace mv {

namespace {

// The six characters the C library's isspace accepts in the C locale, without a locale lookup.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_space(s[a])) ++a;
  while (b > a && is_space(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// ASCII letters only; other bytes, UTF-8 included, are unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Running while start <= size gives a final empty line: "a\r\nb\n" yields "a", "b", ""; an empty
  // text yields one empty line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// A decimal integer at the start of the text (sign, digits), as the C
// library reads one; none when there is no digit. Values beyond 32 bits
// are held at the nearest end.
bool leading_int(const std::string& text, std::int32_t& out, int base = 10) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t v = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    const char c = lower(text[i]);
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) break;
    any = true;
    // Capping at 2^33 keeps v * base within 64 bits however many digits follow; a value that high
    // is already outside 32 bits.
    v = std::min<std::int64_t>(v * base + digit, std::int64_t{1} << 33);
  }
  if (!any) return false;
  if (negative) v = -v;
  if (base == 16) {
    // A colour number: its low 32 bits.
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
  }
  // "3000000000" becomes 2147483647 and "-3000000000" becomes -2147483648; trailing text stops the
  // digits, so "12px" gives 12.
  out = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
  return true;
}

}  // namespace

// ---- global.txt --------------------------------------------------------------

std::vector<std::string> GlobalTxtTokens(const std::string& line) {
  // Space and comma delimit: `font-family "Times New Roman", Arial` gives "font-family", "Times
  // New Roman", "Arial".
  std::vector<std::string> tokens;
  auto delimiter = [](char c) { return c == ' ' || c == ','; };
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && delimiter(line[i])) ++i;
    if (i >= line.size()) break;
    const std::size_t start = i;
    const char quote = line[i];
    // A quote keeps delimiters inside the token up to the matching quote, or to the line's end
    // when unclosed; scanning then continues to the next delimiter.
    if (quote == '"' || quote == '\'') {
      const std::size_t close = line.find(quote, i + 1);
      i = close == std::string::npos ? line.size() : close + 1;
    }
    while (i < line.size() && !delimiter(line[i])) ++i;
    std::string token = trim(line.substr(start, i - start));
    if (token.empty()) continue;
    // Only a token starting with ';' ends the line; a ';' inside a token does not.
    if (token[0] == ';') break;
    // Strips the opening quote and a closing quote of either kind.
    if (token[0] == '"' || token[0] == '\'') {
      token.erase(0, 1);
      if (!token.empty() && (token.back() == '"' || token.back() == '\'')) token.pop_back();
    }
    tokens.push_back(token);
  }
  return tokens;
}

void ParseGlobalTxt(const std::string& text, const std::vector<std::string>& installed,
                    std::vector<std::unique_ptr<SkinFontInfo>>& fonts) {
  // Settings before the first FONT_CATEGORY land in this scratch record and are discarded.
  SkinFontInfo scratch;
  SkinFontInfo* current = &scratch;
  for (const std::string& line : lines_of(text)) {
    const std::vector<std::string> t = GlobalTxtTokens(line);
    if (t.size() < 2) continue;  // no key, or a key without a value
    const std::string& key = t[0];
    if (key == "FONT_CATEGORY") {
      auto font = std::make_unique<SkinFontInfo>();
      font->category = t[1];
      std::transform(font->category.begin(), font->category.end(), font->category.begin(), lower);
      // Each new category starts from these values until its following lines override them.
      font->face = "Arial";
      font->size = 12;
      font->colour = 7368959;
      current = font.get();
      fonts.push_back(std::move(font));
    } else if (key == "font-family") {
      bool found = false;
      // Listed names are tried in order against every installed family; the first installed one
      // wins, and with none the face is kept.
      for (std::size_t i = 1; i < t.size() && !found; ++i)
        for (const std::string& family : installed)
          if (same_skin_name(family, t[i])) {
            current->face = family;
            found = true;
            break;
          }
    } else if (key == "font-size") {
      std::int32_t v = 0;
      if (leading_int(t[1], v)) current->size = v;
    } else if (key == "font-color") {
      std::int32_t v = 0;
      // A '#' prefix reads hex, otherwise decimal: "#10" gives 16, "10" gives 10.
      const bool ok = t[1][0] == '#' ? leading_int(t[1].substr(1), v, 16) : leading_int(t[1], v);
      if (ok) current->colour = static_cast<std::uint32_t>(v);
    }
  }
}

// ---- Descriptors ---------------------------------------------------------------

std::vector<std::string> DescriptorTokens(const std::string& line) {
  std::vector<std::string> tokens;
  if (line.empty()) return tokens;
  std::string rest = line;
  // A line starting with a delimiter becomes one token, which ParseDescriptor skips as too short.
  if (rest[0] == ' ' || rest[0] == ',') return {rest};
  for (;;) {
    // Whitespace after a delimiter is skipped, so "1, 2" gives "1", "2"; two delimiters in a row
    // give an empty token, "1,,2" gives "1", "", "2".
    const std::size_t cut = rest.find_first_of(" ,");
    if (cut == std::string::npos) {
      tokens.push_back(rest);
      break;
    }
    std::string token = rest.substr(0, cut);
    if (!token.empty() && token[0] == ';') break;  // a comment ends the line
    tokens.push_back(std::move(token));
    std::size_t next = cut + 1;
    while (next < rest.size() && is_space(rest[next])) ++next;
    rest.erase(0, next);
  }
  return tokens;
}

DescriptorResult ParseDescriptor(const std::string& text, CAnimBitmap& b) {
  DescriptorResult result;
  for (const std::string& line : lines_of(text)) {
    const std::vector<std::string> t = DescriptorTokens(line);
    if (t.size() < 2) continue;
    const std::string& key = t[0];
    // The integers a key takes; a line with fewer is ignored.
    auto ints = [&](std::size_t n, std::int32_t* out) {
      if (t.size() < n + 1) return false;
      for (std::size_t i = 0; i < n; ++i)
        if (!leading_int(t[i + 1], out[i])) return false;
      return true;
    };
    std::int32_t v[4] = {};
    if (key == "type") {
      const std::string& w = t[1];
      // Any other type word leaves type unchanged.
      if (w == "slider") b.type = 0;
      else if (w == "knob" || w == "animated") b.type = 1;
      else if (w == "button") b.type = 2;
      else if (w == "bargraph") b.type = 3;
    } else if (key == "frame_size") {
      if (ints(2, v)) {
        b.frame_size = {v[0], v[1]};
        result.frame_size_given = true;
      }
    } else if (key == "handle_rect") {
      if (ints(4, v)) b.handle_rect = {v[0], v[1], v[2], v[3]};
    } else if (key == "handle_range" || key == "segment") {
      if (ints(2, v)) {
        b.range_a = v[0];
        b.range_b = v[1];
      }
    } else if (key == "orientation" || key == "tiled" || key == "mouse_response") {
      // Only the first letter counts, so "horizontal" and "h" are the same; all three keys write
      // anim_mode, and an empty token changes nothing.
      switch (t[1].empty() ? '\0' : t[1][0]) {
        case 'f': b.anim_mode = 1; break;
        case 't': b.anim_mode = 0; break;
        case 'h': b.anim_mode = 1; break;
        case 'c': b.anim_mode = 2; break;
        case 's': b.anim_mode = 4; break;
        case 'r': b.anim_mode = 3; break;
        default: break;
      }
    } else if (key == "segment_count" || key == "line_end_length") {
      // Both keys write segment_count.
      if (ints(1, v)) b.segment_count = v[0];
    } else if (key == "transparent_pixel") {
      // Left at (-1, -1) when no line gives it; frame_size_given likewise tells the caller whether
      // frame_size was set.
      if (ints(2, v)) result.transparent = {v[0], v[1]};
    }
  }
  return result;
}

}  // namespace mv
