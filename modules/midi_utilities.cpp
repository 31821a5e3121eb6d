// MIDI utility modules: routing, filtering, merging, conversion to voltages,
// controller automation, the on-screen keyboard, the monitor, program
// changes, and the host's MIDI and audio at the top level ("VST Input",
// "VST Output").
#include "engine/value_lists.h"
#include "modules/declarations.h"

namespace mv {

void declare_midi_device_base(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 0x003, "MIDI Channel");
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "0");
}

void declare_midi_in(InterfaceObjectArray& d) { d.emplace_back(nullptr, "MIDI Data", DR_OUT, DT_MIDI); }

void declare_midi_out(InterfaceObjectArray& d) { d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "0"); }

void declare_midi_filter(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug");
  d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "MIDI Output Plug");
  d.emplace_back(nullptr, "Channel Lo", DR_IN, DT_ENUM, "1", "range 1,16", 0x001, "MIDI Channel Low");
  d.emplace_back(nullptr, "Channel Hi", DR_IN, DT_ENUM, "16", "range 1,16", 0x001, "MIDI Channel Hi");
  d.emplace_back(nullptr, "Note Lo", DR_IN, DT_ENUM, "0", "range 0,127", 0x001, "Note Low");
  d.emplace_back(nullptr, "Note Hi", DR_IN, DT_ENUM, "127", "range 0,127", 0x001, "Note Hi");
  d.emplace_back(nullptr, "Velocity Lo", DR_IN, DT_ENUM, "0", "range 0,127", 0x001, "Velocity Low");
  d.emplace_back(nullptr, "Velocity Hi", DR_IN, DT_ENUM, "127", "range 0,127", 0x001, "Velocity Hi");
}

void declare_controllers(InterfaceObjectArray& d) {
  static const char* const kTypeDefaults[4] = {"1", "2", "3", "4"};
  declare_midi_device_base(d);
  for (const char* def : kTypeDefaults)
    d.emplace_back(nullptr, "Type", DR_IN, DT_ENUM, def, kMidiControllerList, 0x001,
                   "Choose which MIDI controller you want converted to a Voltage output");
  d.emplace_back(nullptr, "Aftertouch", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Bender", DR_OUT, DT_VOLTS);
  for (int i = 0; i < 4; ++i) d.emplace_back(nullptr, "Controller", DR_OUT, DT_VOLTS);
}

void declare_midi_automator(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 0x003, "MIDI Channel selection");
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "0", "", 0,
                 "Use this to automate the controls from a MIDI sequence");
  d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0,
                 "Sends MIDI controller messages when control is changed");
  d.emplace_back(nullptr, "Hidden Output", DR_OUT, DT_MIDI, "0", "", 0x100,
                 "Allows routing setup to position this ug correctly in sortorder");
}

void declare_midi_automator_output(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Channel", DR_IN, DT_ENUM, "0", kMidiChannelList, 0x003, "MIDI Channel selection");
  d.emplace_back(nullptr, "Hidden Input", DR_IN, DT_MIDI, "0");
  d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI);
  d.emplace_back(nullptr, "Hidden Output", DR_OUT, DT_MIDI, "0", "", 0x100);
}

void declare_keyboard(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Channel", DR_IN, DT_ENUM, "0", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0x003,
                 "MIDI Channel");
  d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI);
}

void declare_midi_monitor(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug");
  d.emplace_back(nullptr, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 0x003, "MIDI Channel");
}

void declare_midi_adder(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Out", DR_OUT, DT_MIDI);
  d.emplace_back(nullptr, "In", DR_IN, DT_MIDI, "", "", 0x080);
}

void declare_patch_select(InterfaceObjectArray& d) {
  declare_midi_device_base(d);
  d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "Transmits MIDI Program change messages");
}

// One "Audio" plug per host channel: the auto-duplicate list grows as the
// top container's plugs are connected.
void declare_vst_input(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI);
  d.emplace_back(nullptr, "Audio", DR_OUT, DT_VOLTS, "", "", 0x048);
}

void declare_vst_output(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI);
  d.emplace_back(nullptr, "Audio", DR_IN, DT_VOLTS, "", "", 0x248);
}

}  // namespace mv
