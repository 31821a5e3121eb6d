// The small text languages carried in a plug declaration's value list:
// enumeration lists ("Sine, Saw, Ramp", "None=-1,Saw", "range 0,127"),
// "{AUTO}", file-extension lists and the four-number voltage scale.
// Shared by the document's plugs, the panel controls and the engine.
//
// Malformed text never fails: every parser gives a defined result and says
// whether the text was well formed.
//  - "range" lists whose rest is not two integers with a comma between them,
//    or whose low bound lies above the high bound, hold no values.
//  - An item whose value after "=" is not a decimal integer (or does not fit
//    in an int) keeps its text and takes the running value + 1, as if it had
//    no value. An item whose running value + 1 would pass the int range is
//    dropped.
//  - Bounds of a list without values stay at 99999999 (lowest) and
//    -99999999 (highest); a list with values has its true bounds, even
//    when they lie beyond those starting values.
//  - A voltage scale that is not exactly four finite reals is the default
//    {100, 0, 10, 0}.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

struct EnumItem {
  int value = 0;
  std::string text;
};

// Lowest and highest value; for a list without values they stay at the
// starting values.
struct EnumBounds {
  static constexpr int kNoLowest = 99999999;
  static constexpr int kNoHighest = -99999999;
  int lowest = kNoLowest;
  int highest = kNoHighest;
  bool empty() const { return lowest > highest; }
};

// A parsed enumeration list.
class EnumList {
 public:
  EnumList() = default;
  explicit EnumList(std::string_view list);

  bool is_range() const { return is_range_; }
  // False when some part of the text did not follow the grammar (see above).
  bool well_formed() const { return well_formed_; }
  const EnumBounds& bounds() const { return bounds_; }
  // Number of values (for a range: high - low + 1).
  long long count() const;
  bool empty() const { return count() == 0; }
  // Items in list order (empty for a range list).
  const std::vector<EnumItem>& items() const { return items_; }

  // True when some item (or the range) has this value.
  bool has_value(int value) const;
  // The text of the first item with this value; decimal for a range; empty
  // when no item has the value.
  std::string text(int value) const;
  // The value of the first item with this text, or `fallback`.
  int value_of(std::string_view text, int fallback) const;

  // The n-th value in list order (0-based), for iteration.
  bool at(long long n, int& value, std::string& text) const;

 private:
  bool is_range_ = false;
  bool well_formed_ = true;
  int range_low_ = 0;
  int range_high_ = -1;
  std::vector<EnumItem> items_;
  EnumBounds bounds_;
};

EnumBounds enum_list_bounds(std::string_view list);
std::string enum_list_text(std::string_view list, int value);
// Same lowest and highest value and the same text for every value from the
// lowest up to, but not including, the highest (case-sensitive).
bool enum_lists_equal(std::string_view a, std::string_view b);

// Iterator over a list's (value, text) pairs in list order. After the last
// pair value() is -999999 and text() "DONE".
class it_enum_list {
 public:
  static constexpr int kDoneValue = -999999;

  explicit it_enum_list(std::string_view list);
  void first();
  void next();
  bool is_done() const { return done_; }
  int value() const { return value_; }
  const std::string& text() const { return text_; }
  // Position of the current pair, counted from 0.
  long long index() const { return index_; }

 private:
  void load();

  EnumList list_;
  long long index_ = 0;
  bool done_ = true;
  int value_ = kDoneValue;
  std::string text_ = "DONE";
};

// True when the value list is the "{AUTO}" marker (the module's connected
// auto-duplicate plug names stand in for it).
bool is_auto_list(std::string_view list);

// Extensions of a file-name plug's value list: "wav", "mid;kar", "*.sf2".
// Split at ',', ';' and spaces; a leading "*." or "." is dropped; empty
// pieces are skipped.
std::vector<std::string> file_extensions(std::string_view list);
// True when the file name ends in "." and one of the list's extensions
// (case-insensitive). An empty list or "*" accepts every name.
bool file_extension_matches(std::string_view list, std::string_view file_name);

// Voltage scale of a volts plug: {first, second, high, low}. "high" and
// "low" become a connected slider's "Hi Value" and "Lo Value".
struct VoltageScale {
  double first = 100.0;
  double second = 0.0;
  double high = 10.0;
  double low = 0.0;
  bool operator==(const VoltageScale&) const = default;
};

// The scale in the text, or the default {100, 0, 10, 0} when the text does
// not hold exactly four finite decimal reals; `parsed` tells which.
VoltageScale parse_voltage_scale(std::string_view list, bool* parsed = nullptr);

// Number parsing shared by the value-list languages: the whole text (spaces
// around allowed) must be one decimal integer that fits an int / one finite
// decimal real. False leaves `out` untouched.
bool parse_int_strict(std::string_view text, int& out);
bool parse_real_strict(std::string_view text, double& out);

// Text trimmed of spaces (and tabs) on both sides.
std::string_view trim_spaces(std::string_view text);

// Shared value lists.
// MIDI channel selector: "All" is -1, channels 1 to 16 are values 0 to 15.
extern const char kMidiChannelList[];
// MIDI controller names: "<none>" is -1, then controllers 0 to 127 ("98/99 -
// NRPN" stands for 99, "100/101 - RPN" for 101).
extern const char kMidiControllerList[];

}  // namespace mv
