/*
 * Parses the text lists that describe value sets: enumeration lists of "text=value" items or a
 * "range low,high" form, file-extension filters and four-number voltage scales. EnumList parses
 * its text once into items, or range bounds, plus a well-formed flag; lookups, the free helpers
 * and the it_enum_list iterator all go through it, and the helpers build a fresh EnumList on each
 * call. Numbers are read by the strict parsers here, which allow surrounding spaces or tabs and a
 * leading '+' but refuse trailing text, overflow and non-finite reals.
 */
#include "engine/value_lists.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace mv {

// Items without '=' count on from the previous value, starting after "All=-1", so the text "1" has
// value 0 and "16" has value 15.
const char kMidiChannelList[] = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";

const char kMidiControllerList[] =
    "<none>=-1,0 - Bank Select,1 - Mod Wheel,2 - Breath,3,4 - Foot pedal,5 - Portamento Time,6 - Data Entry "
    "Slider,7 - Volume,8 - Balance,9,10 - Pan,11 - Expression,12 - Effect 1 Control,13 - Effect 2 Control,14,15,16 "
    "- General Purpose Slider,17 - General Purpose Slider,18 - General Purpose Slider,19 - General Purpose "
    "Slider,20,21,22,23,24,25,26,27,28,29,30,31,32,33 - Mod Wheel LSB=33,34 - Breath LSB,35 - LSB,36 - Foot LSB,37 "
    "- Portamento Time LSB,38 - Data Entry Slider LSB,39 - Volume LSB,40 - Balance LSB,41,42 - Pan LSB=42,43 - "
    "Expression LSB,44 - Effect 1 LSB,45 - Effect 2 LSB,46,47,48 - General Purpose LSB=48,49 - General Purpose "
    "LSB,50 - General Purpose LSB,51 - General Purpose LSB,52,53,54,55,56,57,58,59,60,61,62,63,64 - Hold "
    "Pedal=64,65 - Portamento,66 - Sustenuto,67 - Soft pedal,68 - Legato,69 - Hold 2 Pedal,70 - Sound "
    "Variation,71 - Sound Timbre,72 - Release Time,73 - Attack Time,74 - Sound Brightness,75 - Sound Control,76 - "
    "Sound Control,77 - Sound Control,78 - Sound Control,79 - Sound Control,80 - General Purpose button,81 - "
    "General Purpose button,82 - General Purpose button,83 - General Purpose button,84,85,86,87,88,89,90,91 - "
    "Effects Level,92 - Tremelo Level,93 - Chorus Level,94 - Celeste level,95 - phaser level,96 - Data button "
    "Increment,97 - data button decrement,98/99 - NRPN=99,100/101 - RPN=101,102=102,103,104,105,106,107,108,109,"
    "110,111,112,113,114,115,116,117,118,119,120 - All sound off,121 - All controllers off,122 - local keybord "
    "on/off,123 - All notes off,124 - Omni Off,125 - Omni on,126 - Monophonic,127 - Polyphonic";

namespace {

// Only space and tab; CR and LF are not trimmed by trim_spaces.
bool is_space(char c) { return c == ' ' || c == '\t'; }

// ASCII-only case folding; other bytes compare unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Allows spaces or tabs around and one '+', then needs the whole rest to be a base-10 int: " +12 "
// gives 12, while "12a", "1.0", "" and values beyond int fail and leave out untouched.
bool parse_int_strict(std::string_view text, int& out) {
  text = trim_spaces(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

// The same rules for a real in fixed or exponent notation; NaN and infinities fail.
bool parse_real_strict(std::string_view text, double& out) {
  text = trim_spaces(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double value = 0.0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
  out = value;
  return true;
}

// --- Enumeration lists ------------------------------------------------------

EnumList::EnumList(std::string_view list) {
  // "range 0,127" holds the values 0 to 127; bad numbers or low above high leave a range with no
  // values and well_formed_ false.
  if (list.substr(0, 5) == "range") {
    is_range_ = true;
    std::string_view rest = list.substr(5);
    auto comma = rest.find(',');
    int low = 0, high = 0;
    if (comma != std::string_view::npos && parse_int_strict(rest.substr(0, comma), low) &&
        parse_int_strict(rest.substr(comma + 1), high) && low <= high) {
      range_low_ = low;
      range_high_ = high;
      bounds_ = {low, high};
    } else {
      well_formed_ = false;  // holds no values
    }
    return;
  }

  // Items without '=' take the previous value plus one, so the first such item is 0; long long
  // lets INT_MAX + 1 be caught below.
  long long running = -1;
  std::size_t pos = 0;
  // <= so the piece after the last comma is handled too.
  while (pos <= list.size()) {
    auto comma = list.find(',', pos);
    std::string_view piece = list.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    bool last = comma == std::string_view::npos;
    pos = last ? list.size() + 1 : comma + 1;
    // A list that is empty, or ends with a comma, has no item after it.
    if (last && trim_spaces(piece).empty()) break;

    std::string_view text = piece;
    long long value = running + 1;
    auto eq = piece.find('=');
    // An '=' at the start is not a separator, so "=5" is plain text with the next running value; a
    // bad value after '=' keeps the item at its running value and marks the list malformed.
    if (eq != std::string_view::npos && eq > 0) {
      text = piece.substr(0, eq);
      int given = 0;
      if (parse_int_strict(piece.substr(eq + 1), given))
        value = given;
      else
        well_formed_ = false;
    }
    // Only an item without '=' after INT_MAX gets here; it is dropped and the running value stays.
    if (value > std::numeric_limits<int>::max()) {
      well_formed_ = false;
      continue;
    }
    running = value;
    // Duplicates and empty texts ("a,,b") are kept as items; the lookups below return the first
    // match.
    items_.push_back({static_cast<int>(value), std::string(trim_spaces(text))});
    // The starting values only stand for "no values": a list of values all
    // beyond them still gets its true bounds.
    if (items_.size() == 1) bounds_ = {static_cast<int>(value), static_cast<int>(value)};
    bounds_.lowest = std::min(bounds_.lowest, static_cast<int>(value));
    bounds_.highest = std::max(bounds_.highest, static_cast<int>(value));
  }
}

long long EnumList::count() const {
  // long long, so a full int range counts 4294967296 values without overflow.
  if (is_range_) return well_formed_ ? static_cast<long long>(range_high_) - range_low_ + 1 : 0;
  return static_cast<long long>(items_.size());
}

bool EnumList::has_value(int value) const {
  if (is_range_) return well_formed_ && value >= range_low_ && value <= range_high_;
  return std::any_of(items_.begin(), items_.end(), [value](const EnumItem& i) { return i.value == value; });
}

std::string EnumList::text(int value) const {
  if (is_range_) return has_value(value) ? std::to_string(value) : std::string();
  for (const EnumItem& item : items_)
    if (item.value == value) return item.text;
  return {};
}

int EnumList::value_of(std::string_view text, int fallback) const {
  if (is_range_) {
    int v = 0;
    // The text must be a strict integer inside the range; anything else gives fallback.
    return parse_int_strict(text, v) && has_value(v) ? v : fallback;
  }
  // Exact, case-sensitive match on the trimmed item text, first item wins; the text asked for is
  // not trimmed.
  for (const EnumItem& item : items_)
    if (item.text == text) return item.value;
  return fallback;
}

bool EnumList::at(long long n, int& value, std::string& text) const {
  // n is a position, not a value: for "range 10,20" position 0 gives 10.
  if (n < 0 || n >= count()) return false;
  if (is_range_) {
    value = static_cast<int>(range_low_ + n);
    text = std::to_string(value);
  } else {
    value = items_[static_cast<std::size_t>(n)].value;
    text = items_[static_cast<std::size_t>(n)].text;
  }
  return true;
}

// Each of these helpers parses the list afresh.
EnumBounds enum_list_bounds(std::string_view list) { return EnumList(list).bounds(); }

std::string enum_list_text(std::string_view list, int value) { return EnumList(list).text(value); }

bool enum_lists_equal(std::string_view a_text, std::string_view b_text) {
  EnumList a(a_text), b(b_text);
  const EnumBounds& ba = a.bounds();
  // Different bounds settle it; matching empty bounds mean equal lists.
  if (ba.lowest != b.bounds().lowest || ba.highest != b.bounds().highest) return false;
  if (ba.empty()) return true;
  // hi itself is not compared, so the texts of the highest value may differ.
  const long long lo = ba.lowest, hi = ba.highest;  // compare [lo, hi)
  if (a.is_range() && b.is_range()) return true;     // same bounds, decimal texts
  if (a.is_range() || b.is_range()) {
    // Every value of the range has a text, so the item list needs one for
    // each value too: more values than items cannot match.
    const EnumList& items = a.is_range() ? b : a;
    // e.g. "range 0,3" against "a,b" fails at once: three values to compare against two items.
    if (hi - lo > static_cast<long long>(items.items().size())) return false;
    for (long long v = lo; v < hi; ++v)
      if (a.text(static_cast<int>(v)) != b.text(static_cast<int>(v))) return false;
    return true;
  }
  // Values that neither list names have the empty text in both.
  std::set<int> values;
  for (const EnumItem& i : a.items()) values.insert(i.value);
  for (const EnumItem& i : b.items()) values.insert(i.value);
  for (int v : values) {
    if (v < lo || v >= hi) continue;
    if (a.text(v) != b.text(v)) return false;
  }
  return true;
}

// The list is parsed once; first() loads position 0 so the iterator is ready at once.
it_enum_list::it_enum_list(std::string_view list) : list_(list) { first(); }

void it_enum_list::first() {
  index_ = 0;
  load();
}

void it_enum_list::next() {
  // Past the end, next stays on kDoneValue and "DONE".
  if (done_) return;
  ++index_;
  load();
}

void it_enum_list::load() {
  // done_ when at() finds no item at index_: past the end, or a malformed range.
  done_ = !list_.at(index_, value_, text_);
  if (done_) {
    value_ = kDoneValue;
    text_ = "DONE";
  }
}

// Exact and case-sensitive after trimming spaces and tabs.
bool is_auto_list(std::string_view list) { return trim_spaces(list) == "{AUTO}"; }

// --- File extensions ----------------------------------------------------------

std::vector<std::string> file_extensions(std::string_view list) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < list.size()) {
    // Splits at commas, semicolons, spaces and tabs; runs of separators leave empty pieces, which
    // are dropped.
    auto end = list.find_first_of(",; \t", pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view piece = list.substr(pos, end - pos);
    pos = end + 1;
    // One leading '*' and then one '.' are stripped: "*.wav" gives "wav", "*.*" gives "*", and "*"
    // alone gives nothing.
    if (piece.substr(0, 1) == "*") piece.remove_prefix(1);
    if (piece.substr(0, 1) == ".") piece.remove_prefix(1);
    if (!piece.empty()) out.emplace_back(piece);
  }
  return out;
}

bool file_extension_matches(std::string_view list, std::string_view file_name) {
  std::vector<std::string> exts = file_extensions(list);
  // This includes a list of just "*" or separators, which strips to nothing.
  if (exts.empty()) return true;  // no extension given: anything goes
  // The extension follows the last dot after the last '/' or '\': "a.tar.gz" gives "gz",
  // "dir.v2/file" has none.
  auto sep = file_name.find_last_of("/\\");
  std::string_view base = sep == std::string_view::npos ? file_name : file_name.substr(sep + 1);
  auto dot = base.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : base.substr(dot + 1);
  for (const std::string& e : exts) {
    if (e == "*") return true;
    // A name without a dot matches only "*"; otherwise ASCII case is ignored, so "WAV" matches
    // "wav".
    if (dot != std::string_view::npos && iequals(e, ext)) return true;
  }
  return false;
}

// --- Voltage scale --------------------------------------------------------------

VoltageScale parse_voltage_scale(std::string_view list, bool* parsed) {
  // Cut at every space or comma; a delimiter followed by spaces is one cut,
  // and so is a space run with one comma in it ("5 , -5"). Two commas
  // leave an empty token between them.
  std::vector<std::string_view> tokens;
  std::string_view rest = trim_spaces(list);
  // Stops once a fifth token is read, which fails the count check below.
  while (!rest.empty() && tokens.size() <= 4) {
    auto cut = rest.find_first_of(" ,");
    if (cut == std::string_view::npos) {
      tokens.push_back(rest);
      break;
    }
    tokens.push_back(rest.substr(0, cut));
    bool comma = rest[cut] == ',';
    rest.remove_prefix(cut + 1);
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    if (!comma && !rest.empty() && rest.front() == ',') {
      rest.remove_prefix(1);
      while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    }
    if (rest.empty()) tokens.emplace_back();  // ends with a comma
  }

  VoltageScale scale;
  double v[4];
  // Anything but exactly four strictly parsed reals leaves scale at its default and *parsed false:
  // "10, 0, 10, -10" parses, while "5,,1,2" has an empty token and fails.
  bool ok = tokens.size() == 4;
  for (std::size_t i = 0; ok && i < 4; ++i) ok = parse_real_strict(tokens[i], v[i]);
  if (ok) scale = {v[0], v[1], v[2], v[3]};
  if (parsed) *parsed = ok;
  return scale;
}

}  // namespace mv
