// Standard MIDI File modules: "MIDI Player" and "MIDI Recorder".
#include "engine/module_registry.h"
#include "engine/value_lists.h"

namespace mv {

namespace {

// ---- "MIDI Player" ------------------------------------------------------------------

namespace midi_player {
enum PlugIndex : int { PN_FILE_NAME, PN_TEMPO, PN_MIDI_OUT, PN_IGNORE_TEMPO, PN_LOOP };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_FILE_NAME, "File Name", DT_TEXT, "popcorn").list("mid").flags(IO_FILENAME).help("A MIDI filename(*.mid)");
  p.in(PN_TEMPO, "Tempo", DT_VOLTS, "12").list("16,5,16,5").flags(IO_NOT_POLYPHONIC).help("10V = 100 bpm");
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI);
  p.param(PN_IGNORE_TEMPO, "Ignore MIDI tempo Changes", DT_BOOL, "0")
      .help("Tempo is usually set by the MIDI file, this setting overrides it.");
  p.param(PN_LOOP, "Loop Mode", DT_BOOL, "0").help("Entire sequence loops from end, back to beginning");
}

const RegisterModule reg{ModuleType("MIDI Player", 8, MT_INSERTABLE).declare(&declare)};
}  // namespace midi_player

// ---- "MIDI Recorder" ----------------------------------------------------------------

namespace midi_recorder {
enum PlugIndex : int { PN_FILE_NAME, PN_MIDI_IN, PN_CHANNEL };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_FILE_NAME, "File Name", DT_TEXT, "morvato").list("mid").flags(IO_FILENAME).help("A MIDI (*.mid) file.");
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI);
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "-1")
      .list(kMidiChannelList)
      .flags(IO_IGNORE_PATCH_CHANGE | IO_POLY_DEFAULT)
      .help("MIDI Channel");
}

const RegisterModule reg{ModuleType("MIDI Recorder", 81, MT_INSERTABLE).declare(&declare)};
}  // namespace midi_recorder

}  // namespace

}  // namespace mv
