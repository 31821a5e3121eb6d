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

}  // namespace
}  // namespace mv
