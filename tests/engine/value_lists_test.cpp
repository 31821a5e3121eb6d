/*
 * Tests for parsing the text lists attached to plugs. An enum list is a comma-separated set of
 * items, each either plain text or text=value; an item without a value takes one more than the
 * item before it, starting at 0. The form "range lo,hi" lists every integer from lo to hi, each
 * with its number as its text. it_enum_list walks a list; enum_list_bounds, enum_list_text,
 * EnumList and enum_lists_equal each read the same grammar. The same file checks the {AUTO}
 * marker, file-extension lists and four-number voltage scales.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/value_lists.h"

namespace mv {
namespace {

// Renders a list as "value:text|value:text..." through the iterator.
std::string render(const std::string& list) {
  std::string out;
  it_enum_list it(list);
  // The guard stops after 1000 items, so an iterator that never finishes fails the test instead of
  // hanging it.
  int guard = 0;
  for (; !it.is_done() && guard < 1000; it.next(), ++guard) {
    if (!out.empty()) out += '|';
    out += std::to_string(it.value()) + ":" + it.text();
  }
  // Once the list is done, the iterator reports the sentinel value -999999 with the text "DONE".
  EXPECT_EQ(it.value(), -999999);
  EXPECT_EQ(it.text(), "DONE");
  return out;
}

struct ListCase {
  const char* list;
  // pairs is the expected render output; lowest and highest are the expected bounds, and
  // well_formed says whether the whole list parsed.
  const char* pairs;  // iteration result
  int lowest, highest;
  bool well_formed;
};

TEST(EnumList, GrammarAndMalformedText) {
  // A list with no values reports inverted bounds: lowest above highest.
  const int kNoLo = 99999999, kNoHi = -99999999;
  // Worked examples: in "A=5,B,C=2,D", B follows A as 6 and D follows C as 3, giving bounds 2 to
  // 6. A value that fails to parse, such as "abc", "5abc" or an overflowing number, is ignored:
  // the item keeps its counted value and the list is marked malformed. In "A=2147483647,B,C=1", B
  // would pass INT_MAX, so it is dropped and C still takes 1.
  const ListCase cases[] = {
      {"Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise",
       "0:Sine|1:Saw|2:Ramp|3:Triangle|4:Pulse|5:White Noise|6:Pink Noise", 0, 6, true},
      {"None=10,0=0,1,2,3", "10:None|0:0|1:1|2:2|3:3", 0, 10, true},
      {"On=1,Off=0", "1:On|0:Off", 0, 1, true},
      {"Regular=2, Fast=5", "2:Regular|5:Fast", 2, 5, true},
      {"None=-1,Saw,Square", "-1:None|0:Saw|1:Square", -1, 1, true},
      {"All=-1,1,2", "-1:All|0:1|1:2", -1, 1, true},
      {"A=5,B,C=2,D", "5:A|6:B|2:C|3:D", 2, 6, true},
      {"=5,B", "0:=5|1:B", 0, 1, true},                   // "=" first: whole item is the text
      {"  spaced  =  7 , next ", "7:spaced|8:next", 7, 8, true},
      {"A,,B", "0:A|1:|2:B", 0, 2, true},                 // empty item in the middle
      {"A,B,", "0:A|1:B", 0, 1, true},                    // trailing comma adds nothing
      {"", "", kNoLo, kNoHi, true},
      {"   ", "", kNoLo, kNoHi, true},
      {"range 0,3", "0:0|1:1|2:2|3:3", 0, 3, true},
      {"range -2, 1", "-2:-2|-1:-1|0:0|1:1", -2, 1, true},
      {"range 4,4", "4:4", 4, 4, true},
      // Malformed.
      {"range 5", "", kNoLo, kNoHi, false},
      {"range a,b", "", kNoLo, kNoHi, false},
      {"range 9,2", "", kNoLo, kNoHi, false},
      {"range 1,99999999999999999999", "", kNoLo, kNoHi, false},
      {"range", "", kNoLo, kNoHi, false},
      {"X=abc,Y", "0:X|1:Y", 0, 1, false},
      {"X=5abc,Y", "0:X|1:Y", 0, 1, false},
      {"X=", "0:X", 0, 0, false},
      {"A=3,X=99999999999999999999,Y", "3:A|4:X|5:Y", 3, 5, false},
      {"A=2147483647,B,C=1", "2147483647:A|1:C", 1, INT_MAX, false},  // B would pass INT_MAX: dropped
      {"A=-2147483648,B", "-2147483648:A|-2147483647:B", INT_MIN, INT_MIN + 1, true},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(render(c.list), c.pairs);
    EnumBounds b = enum_list_bounds(c.list);
    EXPECT_EQ(b.lowest, c.lowest);
    EXPECT_EQ(b.highest, c.highest);
    EXPECT_EQ(EnumList(c.list).well_formed(), c.well_formed);
  }
}

TEST(EnumList, TextOfValue) {
  // Text is found by value, not by position: value 0 is the item "1", and value 2 is absent, so
  // the result is empty.
  EXPECT_EQ(enum_list_text("All=-1,1,2", -1), "All");
  EXPECT_EQ(enum_list_text("All=-1,1,2", 0), "1");
  EXPECT_EQ(enum_list_text("All=-1,1,2", 2), "");
  EXPECT_EQ(enum_list_text("A=1,B=1", 1), "A");  // first item wins
  EXPECT_EQ(enum_list_text("range 0,127", 127), "127");
  EXPECT_EQ(enum_list_text("range 0,127", 128), "");
  EXPECT_EQ(EnumList("range 0,127").count(), 128);
  // Count runs past INT_MAX here, so it is compared against a 64-bit number.
  EXPECT_EQ(EnumList("range 0,2147483647").count(), 2147483648LL);
  EXPECT_EQ(enum_list_text("range 5", 5), "");
}

// Lists are equal when they hold the same values with the same texts, except for the text of the
// highest value. "range 0,3" therefore equals "0,1,2,x", because x sits at that highest value.
TEST(EnumList, Equality) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Off,On", "Off, On", true},
      {"Off,On", "Off,Yes", true},  // highest value's text is not compared
      {"Off,On", "off,On", false},  // case-sensitive
      {"Off,On", "Off,On,More", false},
      {"range 0,3", "0,1,2,x", true},
      {"range 0,3", "0,1,x,3", false},
      {"range 0,3", "0,1,2=2,3=3", true},
      {"range 0,3", "range 0,3", true},
      {"range 0,1000000", "A=0,B=1000000", false},
      {"A=0,B=1000000", "A=0,C=1000000", true},
      {"A=0,B=500,C=1000000", "A=0,C=1000000", false},
      {"", "", true},
      {"", "range 5", true},  // neither has values
      {"A", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(enum_lists_equal(c.a, c.b), c.equal);
    // Each pair is checked in both orders, so the comparison must be symmetric.
    EXPECT_EQ(enum_lists_equal(c.b, c.a), c.equal);
  }
}

TEST(ValueLists, AutoAndFileExtensions) {
  EXPECT_TRUE(is_auto_list("{AUTO}"));
  // The auto marker is matched case-sensitively and only as the whole string.
  EXPECT_FALSE(is_auto_list("{auto}"));
  EXPECT_FALSE(is_auto_list("A,{AUTO}"));
  EXPECT_EQ(file_extensions("wav"), (std::vector<std::string>{"wav"}));
  // Extensions are split on semicolons, commas and spaces, and a leading "*." or "." is dropped.
  EXPECT_EQ(file_extensions("*.mid; kar,.sf2"), (std::vector<std::string>{"mid", "kar", "sf2"}));
  // Only the final extension of the last path component counts, and case is ignored; a bare name
  // with no dot does not match, while an empty list or "*" matches any file.
  EXPECT_TRUE(file_extension_matches("wav", "C:\\x\\Drum.WAV"));
  EXPECT_FALSE(file_extension_matches("wav", "drum.wav.txt"));
  EXPECT_FALSE(file_extension_matches("wav", "wav"));
  EXPECT_FALSE(file_extension_matches("mid", "dir.mid/file"));
  EXPECT_TRUE(file_extension_matches("", "anything"));
  EXPECT_TRUE(file_extension_matches("*", "anything.x"));
}

TEST(VoltageScale, FourNumbersOrTheDefault) {
  // Any text that is not exactly four finite numbers gives this default scale.
  const VoltageScale def{100, 0, 10, 0};
  struct Case {
    const char* text;
    VoltageScale scale;
    bool parsed;
  } cases[] = {
      {"5,-5,5,-5", {5, -5, 5, -5}, true},
      {"10,0,10,0", {10, 0, 10, 0}, true},
      {"16,5,16,5", {16, 5, 16, 5}, true},
      {"100, 0, 10, 0", {100, 0, 10, 0}, true},
      {"100, 0, 5, -5", {100, 0, 5, -5}, true},
      {"-100, 0, 0, -10", {-100, 0, 0, -10}, true},
      {"1 2 3 4", {1, 2, 3, 4}, true},
      {" 1.5 , 2 ,3,4 ", {1.5, 2, 3, 4}, true},
      {"", def, false},
      {"1,2,3", def, false},
      {"1,2,3,4,5", def, false},
      {"1,,2,3", def, false},
      {"1,2,3,4,", def, false},
      {"a,b,c,d", def, false},
      {"1,2,3,4x", def, false},
      {"1e999,0,1,0", def, false},
      {"nan,0,1,0", def, false},
      {"{AUTO}", def, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The flag starts as the opposite of the expected result, so the check proves that
    // parse_voltage_scale writes it.
    bool parsed = !c.parsed;
    EXPECT_EQ(parse_voltage_scale(c.text, &parsed), c.scale);
    EXPECT_EQ(parsed, c.parsed);
  }
}

}  // namespace
}  // namespace mv
