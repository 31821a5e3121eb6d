// Every module type of the catalogue: its registration index, type flags and
// the direction and data type of each plug, in plug order. The expected
// table is written from the module descriptions, independently of the
// declaration code: "name|index|flags|plugs" where each plug is a direction
// letter (i in, o out, c container IO, p parameter) and a data type digit
// (0 enum, 1 text, 2 MIDI, 3 double, 4 bool, 5 volts, 6 float). "N*x" repeats
// x N times; a trailing "~16" means the list is padded with volts inputs to
// 16 plugs (types whose plugs are not described, kept so patches load).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/module_registry.h"
#include "engine/value_lists.h"

namespace mv {
namespace {

const char* const kCatalogue[] = {
    // Oscillators
    "Oscillator|0|0x100|i5,i5,i0,o5,i5,i5,p0,i5,p4,p4",
    "Phase Dist Osc|87|0x100|i5,i5,o5,i0,i0,p0",
    // Filters
    "SV Filter|12|0x100|i5,i5,i5,o5,o5,o5,o5,p0",
    "Moog Filter|48|0x100|i5,i5,i5,o5,i0,i5,p0",
    "Filter2 obsolete|21|0x100|i5,i5,i5,o5,i0,i5,p0",
    "Filter obs|25|0x108|i5,i5,i5,o5,i0,i5,p0",
    "Parametric EQ|109|0x100|i5,i5,i5,o5,i0,i5,p0",
    "1 Pole LP|58|0x100|i5,i5,o5,p0",
    "1 Pole HP|101|0x100|i5,i5,o5,p0",
    "All Pass|67|0x100|i5,i5,i5,o5,p0",
    // Envelopes
    "ADSR|2|0x100|i5,5*i5,o5",
    "8 Stage Env|50|0x100|i5,16*i5,i5,o5,i0,i0",
    "Multistage Env|96|0x180|i5,i5,o5,p4",
    // Note sources
    "Notesource|28|0x8|i2,i0",
    "Midi to CV|9|0x120|i2,i0,i0,4*o5,i0,i0,i5",
    "Drum Trigger|14|0x120|i2,i0,3*i5,27*o5,4*p0,4*o5",
    "Trigger to MIDI|84|0x100|i5,i5,i5,i0,o2,p0",
    // Signal utilities
    "1 KHz Tone|80|0x100|o5",
    "VCA|13|0x100|i5,i5,o5,p0",
    "Level Adj|11|0x100|i5,i5,o5",
    "Ring Modulator|61|0x100|i5,i5,o5",
    "X-Mix|36|0x100|i5,i5,i5,o5,p0",
    "Pan|37|0x100|i5,i5,o5,o5,i5,p0",
    "Clipper|19|0x100|i5,i5,i5,o5",
    "Comparator|98|0x100|i5,i5,o5,p3,p3",
    "Inverter|26|0x100|i5,o5",
    "Phaser|66|0x100|i5,o5",
    "Tester|75|0x100|i5,o5",
    "UConverter_SB|69|0x8|i5,o5",
    "UConverter_BS|70|0x8|i5,o5",
    "UConverter_SB_Midi|72|0x8|i5,o5",
    "UConverter_BS_Midi|73|0x8|i5,o5",
    "Rectifier|51|0x100|i5,o5",
    "Multiply|106|0x100|i5,i5,o5",
    "Divide|107|0x100|i5,i5,o5",
    "Subtract|108|0x100|i5,i5,o5",
    "Floor|111|0x100|i5,o5",
    "Ceil|112|0x100|i5,o5",
    "AND Gate|52|0x100|o5,i5",
    "OR Gate|53|0x100|o5,i5",
    "XOR Gate|54|0x100|o5,i5",
    "NAND Gate|55|0x100|o5,i5",
    "NOR Gate|57|0x100|o5,i5",
    "NOT Gate|56|0x100|i5,o5",
    "Step Counter|93|0x100|i5,i5,o5",
    "Step Counter2|125|0x100|i5,i5,o5",
    "Decade Counter|83|0x100|i5,i5,10*o5",
    "Binary Counter|82|0x100|i5,i5,8*o5",
    "Shift Register|85|0x100|i5,i5,i5,10*o5",
    "Monostable|89|0x100|i5,i5,o5",
    "Peak Follower|41|0x100|i5,i5,i5,o5",
    "Quantiser|103|0x100|i5,i5,o5",
    "Sample and Hold|65|0x100|i5,i5,o5",
    "Switch (1->Many)|38|0x100|i0,i5,o5",
    "Z-Filter obsolete|34|0x100|i0,i5,o5",
    "Switch (Many->1)|39|0x100|i0,o5,i5",
    "Switch|23|0x108|i0,i5,4*o5",
    "Switch2|24|0x108|i0,4*i5,o5",
    "Float Adder|71|0x8|o5,i5",
    "Denormal Cleaner|104|0x100|i5,o5",
    "Denormal Detector|105|0x100|i5,o5",
    "OS Command|110|0x100|i5,i1",
    // Delays
    "Delay|17|0x100|i5,i5,o5,p6,p4,i5",
    "Delay2|117|0x100|i5,i5,o5,p6,p4,i5",
    "Feedback Delay|124|0x100|i5,o5,o5",
    // Panel controls
    "Slider|5|0x180|i0,i2,o2,p0,p4,p0,o5,p6,p6,p0,p4,p4",
    "List Entry|7|0x180|i0,i2,o2,p0,p4,p0,o0,p0,p4",
    "Text Entry|6|0x180|i0,i2,o2,p0,p4,p0,o1,p4",
    "Fixed Values|62|0x100|o5",
    "Patch Parameter - Voltage|-1|0x100|o5,i2,o2",
    "Patch Parameter - Level Out|-1|0x100|i5,i2,o2",
    "Voltage To List|99|0x100|i5,o0",
    "LED Indicator|49|0x180|i5,i5,p0,i2,o2",
    "obs1|45|0x8|i5,i5,p0,i2,o2",
    "Peak Meter|60|0x180|i5,i0,i2,o2",
    "Volt Meter|100|0x180|i5,p0,p0,i2,o2",
    "Scope|63|0x180|i5,i5",
    "Button|33|0x188|i0,i2,o2,p0,p4,p0,o5,o5,p6,p6,p4",
    // MIDI utilities
    "MIDI In|16|0x100|o2",
    "MIDI Out|30|0x100|i2",
    "MIDI Filter|92|0x100|i2,o2,6*i0",
    "MIDI Adder2|74|0x8|o2,i2",
    "MIDI Adder(obsolete)|18|0x8|o2,i2",
    "Controllers|31|0x100|i0,i2,4*i0,o5,o5,4*o5",
    "MIDI Automator|90|0x500|i0,i2,o2,o2",
    "MIDI Automator Output|91|0x8|i0,i2,o2,o2",
    "KeyBoard|64|0x180|i0,o2",
    "MIDI Monitor|77|0x180|i2,i0",
    "Patch Select|15|0x100|i0,i2,o2",
    "VST Input|94|0x8|o2,o5",
    "VST Output|95|0x8|i2,i5",
    // Sequencers, analyser
    "Step Sequencer|44|0x180|i0,i2,p4,o2,p0",
    "Drum Sequencer|46|0x180|i0,i2,p4,o2,p0",
    "Freq Analyser|68|0x180|i5,p0",
    // Media
    "Soundfont Player|86|0x1a0|i2,o5,o5,i0,i0",
    "Soundfont Oscillator|114|0x180|p1,i0,i0,i5,i5,i5,o5,o5,p4",
    "Sample Player obsolete|27|0x128|i1,o5,o5",
    "Audio In|29|0x108|i5,i5,o5,o5,i1,i0",
    "Wave Player|122|0x100|i5,i5,o5,o5,i1",
    "Audio Out|1|0x108|i5,i5,i1,i0,p3,p4,p4,p0",
    "Wave Recorder|123|0x100|i5,i5,i1,p0,p3,p4,p4",
    "MIDI Player|8|0x100|i1,i5,o2,p4,p4",
    "MIDI Recorder|81|0x100|i1,i2,i0",
    // Containers and voices
    "Container|3|0x103|c5,p0,p4,p0",
    "IO Mod|4|0x106|c5",
    "Voice Combiner|118|0x100|o5,i5",
    "VoiceMonitor|32|0x108|o5,i5",
    "Control Plugs|121|0x100|i5",
    // Hosting, expressions
    "Plugin|113|0x100|20*c5",
    "VST Plugin|40|0x108|i2,i0,o2,i5,o5,p4,p4,p4",
    "WaveShaper|47|0x180|i5,o5,p4",
    "WaveShaper2|76|0x180|i5,o5,p4",
    // Editor-only and diagnostics types: loaded, not run
    "Sound Out|115|0x100|i5,i5~16",
    "Sound In|116|0x100|o5,o5~16",
    "GenProg|78|0x100|i5,i5~16",
    "GenProg Trigger|79|0x100|o5~16",
    "Monitor|20|0x180|i5~16",
    "Freq Response Test|59|0x100|o5,i5~16",
    "Thrasher|22|0x100|o5~16",
    // Document and panel objects without a unit
    "|10|0x100|",
    "Panel Group|35|0x80|",
    "Line|42|0x108|",
    "Group|43|0x88|",
    "Tabbed Box|97|0x80|",
    "Sub Panel|102|0x80|",
    "Control Group|120|0x88|",
    "Image|-1|0x180|",
    "Tinted Image|-1|0x180|",
    "Scaler|-1|0x100|",
};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, sep)) out.push_back(item);
  return out;
}

// "i5,3*o5~16" -> {"i5","o5","o5","o5", padded with "i5" to 16}
std::vector<std::string> expand(const std::string& plugs) {
  std::string list = plugs;
  std::size_t pad_to = 0;
  if (auto tilde = list.find('~'); tilde != std::string::npos) {
    pad_to = std::stoul(list.substr(tilde + 1));
    list.resize(tilde);
  }
  std::vector<std::string> out;
  for (const std::string& item : split(list, ',')) {
    if (auto star = item.find('*'); star != std::string::npos) {
      out.insert(out.end(), std::stoul(item.substr(0, star)), item.substr(star + 1));
    } else if (!item.empty()) {
      out.push_back(item);
    }
  }
  while (out.size() < pad_to) out.push_back("i5");
  return out;
}

std::string describe(const InterfaceObject& d) {
  static const char kDir[] = "iocp";
  std::string s;
  s += (d.direction >= 0 && d.direction <= 3) ? kDir[d.direction] : '?';
  s += std::to_string(d.data_type);
  return s;
}

TEST(Catalogue, EveryTypeHasItsIndexFlagsAndPlugs) {
  std::set<std::string> names;
  for (const char* line : kCatalogue) {
    std::vector<std::string> f = split(line, '|');
    if (f.size() == 3) f.emplace_back();  // no plugs
    ASSERT_EQ(f.size(), 4u) << line;
    SCOPED_TRACE(line);
    names.insert(f[0]);
    const Module_Info* info = registry().find(f[0]);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type_name(), f[0]);
    EXPECT_EQ(info->index, std::stoi(f[1]));
    EXPECT_EQ(info->flags, std::stoul(f[2], nullptr, 16));
    std::vector<std::string> expected = expand(f[3]);
    std::vector<std::string> actual;
    for (const InterfaceObject& d : info->declarations) actual.push_back(describe(d));
    EXPECT_EQ(actual, expected);
  }
  // And nothing registered that the catalogue does not list.
  for (const Module_Info* info : registry().all()) {
    if (info->type_name().rfind("Probe", 0) == 0) continue;  // registered by other tests
    EXPECT_TRUE(names.count(info->type_name())) << "unexpected type " << info->type_name();
  }
  EXPECT_EQ(names.size(), std::size(kCatalogue));
}

// The small languages inside the declarations must parse: a slip in a list or
// a default would only show much later, on a panel.
TEST(Catalogue, DeclarationTextsParse) {
  for (const Module_Info* info : registry().all()) {
    for (std::size_t i = 0; i < info->declarations.size(); ++i) {
      const InterfaceObject& d = info->declarations[i];
      SCOPED_TRACE(info->type_name() + " plug " + std::to_string(i) + " \"" + d.name + "\"");
      switch (d.data_type) {
        case DT_ENUM:
          if (!d.value_list.empty() && !is_auto_list(d.value_list)) {
            EnumList list(d.value_list);
            EXPECT_TRUE(list.well_formed());
            int value = 0;
            if (!d.default_value.empty()) {
              ASSERT_TRUE(parse_int_strict(d.default_value, value));
              // The volt meter's "Update Rate" starts at 0, which its unit reads as "Regular".
              if (d.name != "Update Rate") {
                EXPECT_TRUE(list.has_value(value)) << d.default_value << " not in " << d.value_list;
              }
            }
          }
          break;
        case DT_VOLTS: {
          bool parsed = false;
          if (!d.value_list.empty()) {
            parse_voltage_scale(d.value_list, &parsed);
            EXPECT_TRUE(parsed) << d.value_list;
          }
          double volts = 0;
          if (!d.default_value.empty()) {
            EXPECT_TRUE(parse_real_strict(d.default_value, volts));
          }
          if (d.direction == DR_IN) {
            EXPECT_NE(d.flags & (IO_POLY_DEFAULT | IO_NOT_POLYPHONIC), 0u);
          }
          break;
        }
        case DT_BOOL:
          EXPECT_TRUE(d.default_value == "0" || d.default_value == "1");
          break;
        case DT_DOUBLE:
        case DT_FLOAT: {
          double value = 0;
          EXPECT_TRUE(parse_real_strict(d.default_value, value));
          break;
        }
        default:
          break;
      }
      if (d.flags & IO_FILENAME) {
        EXPECT_EQ(d.data_type, DT_TEXT);
        EXPECT_FALSE(file_extensions(d.value_list).empty());
      }
      if (d.name == "Channel" && d.data_type == DT_ENUM) {
        EXPECT_EQ(d.flags & 0x003u, 0x003u);
      }
      EXPECT_EQ(d.variable, nullptr);
      EXPECT_EQ(d.block_variable, nullptr);
    }
  }
}

// A few declarations in full, where a slip would change behaviour.
TEST(Catalogue, DeclarationDetails) {
  struct Case {
    const char* type;
    std::size_t plug;
    const char* name;
    const char* default_value;
    const char* value_list;
    std::uint32_t flags;
  } cases[] = {
      {"Oscillator", 0, "Pitch", "5", "100, 0, 10, 0", 0x001},
      {"Oscillator", 6, "Freq Scale", "0", "1 Volt/Octave, 1 Volt/kHz ", 0},
      {"SV Filter", 0, "Signal", "0", "", 0x200},
      {"1 Pole LP", 3, "Freq Scale", "0", "1 Volt/Octave, 1 Volt/kHz ", 0x001},
      {"Moog Filter", 5, "Boost/Cut", "0", "10,-10,10,-10", 0x101},
      {"Parametric EQ", 4, "Mode", "0", "4 Pole LP", 0},
      {"8 Stage Env", 19, "Sus Seg", "2", "None=10,0=0,1,2,3,4,5,6,7", 0},
      {"8 Stage Env", 7, "Rate 3", "3", "", 0x001},
      {"Midi to CV", 9, "Portamento Time", "0", "", 0x202},
      {"Drum Trigger", 34, "User3 Note #", "70", "range 0,127", 0},
      {"Float Adder", 1, "In", "", "", 0x280},
      {"AND Gate", 1, "Input", "0", "", 0x049},
      {"Switch (Many->1)", 2, "Spare Input", "0", "", 0x24C},
      {"Fixed Values", 0, "Spare Value", "0", "", 0x06C},
      {"Slider", 0, "Channel", "-1", "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0x103},
      {"Slider", 3, "MIDI Controller ID", "-1", kMidiControllerList, 0x001},
      {"Button", 3, "MIDI Controller ID", "11", kMidiControllerList, 0x001},
      {"Container", 0, "Spare", "0", "", 0x04C},
      {"Container", 1, "Polyphony", "6", "range 1,200", 0},
      {"VST Output", 1, "Audio", "", "", 0x248},
      {"VST Plugin", 3, "Signal in", "0", "", 0x041},
      {"Soundfont Oscillator", 0, "Unused", "", "sf2", 0x112},
      {"Audio In", 4, "File Name", "Wavefile", "wav", 0x010},
      {"MIDI Player", 1, "Tempo", "12", "16,5,16,5", 0x200},
      {"Plugin", 19, "", "0", "", 0x044},
      {"Delay2", 3, "Delay Time (secs)", "1.0", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " plug " + std::to_string(c.plug));
    const Module_Info* info = registry().find(c.type);
    ASSERT_NE(info, nullptr);
    ASSERT_LT(c.plug, info->declarations.size());
    const InterfaceObject& d = info->declarations[c.plug];
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.default_value, c.default_value);
    EXPECT_EQ(d.value_list, c.value_list);
    EXPECT_EQ(d.flags, c.flags);
  }
}

}  // namespace
}  // namespace mv
