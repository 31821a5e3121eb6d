// Standard MIDI File modules: "MIDI Player" and "MIDI Recorder".
#include "engine/value_lists.h"
#include "modules/declarations.h"

namespace mv {

void declare_midi_player(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "File Name", DR_IN, DT_TEXT, "popcorn", "mid", 0x010, "A MIDI filename(*.mid)");
  d.emplace_back(nullptr, "Tempo", DR_IN, DT_VOLTS, "12", "16,5,16,5", 0x200, "10V = 100 bpm");
  d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI);
  d.emplace_back(nullptr, "Ignore MIDI tempo Changes", DR_PARAMETER, DT_BOOL, "0", "", 0,
                 "Tempo is usually set by the MIDI file, this setting overrides it.");
  d.emplace_back(nullptr, "Loop Mode", DR_PARAMETER, DT_BOOL, "0", "", 0,
                 "Entire sequence loops from end, back to beginning");
}

void declare_midi_recorder(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "File Name", DR_IN, DT_TEXT, "morvato", "mid", 0x010, "A MIDI (*.mid) file.");
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI);
  d.emplace_back(nullptr, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 0x003, "MIDI Channel");
}

}  // namespace mv
