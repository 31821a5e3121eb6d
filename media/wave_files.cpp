// WAV file modules: "Audio In" and "Wave Player" play a file at each gate;
// "Audio Out" and "Wave Recorder" write their inputs to a file.
#include "engine/module_registry.h"

namespace mv {

namespace {

// Shared help text for the File Name plug of all four modules, both the player kind and the
// recorder kind.
const char kWaveFileHelp[] =
    "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.";
const char kLengthHelp[] = "Sets length of WAV file, in seconds";

// ---- "Wave Player", "Audio In" ------------------------------------------------------

namespace wave_player {
// PN_COUNT (5) is one past File Name, the last shared plug. Audio In starts its own indices there.
enum PlugIndex : int { PN_GATE, PN_PITCH_SHIFT, PN_LEFT, PN_RIGHT, PN_FILE_NAME, PN_COUNT };

// Declares plugs 0 to 4 for both Wave Player and Audio In, so the two types share these indices.
// File Name comes last at 4, even though it is an input declared after the outputs.
void declare_base(PlugList& p) {
  p.in(PN_GATE, "Gate", DT_VOLTS, "1").help("Triggers wave file playback");
  p.in(PN_PITCH_SHIFT, "Pitch Shift", DT_VOLTS, "5")
      .list("100, 0, 10, 0")
      .help("1 Volt per Octave, 5V = Original Pitch");
  p.out(PN_LEFT, "Left Out", DT_VOLTS);
  p.out(PN_RIGHT, "Right Out", DT_VOLTS);
  p.in(PN_FILE_NAME, "File Name", DT_TEXT, "Wavefile").list("wav").flags(IO_FILENAME).help(kWaveFileHelp);
}

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  declare_base(p);
}

const RegisterModule reg{ModuleType("Wave Player", 122, MT_INSERTABLE).declare(&declare)};
}  // namespace wave_player

namespace audio_in {
// Mode takes index 5, right after the five plugs that declare_base adds.
enum PlugIndex : int { PN_MODE = wave_player::PN_COUNT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  wave_player::declare_base(p);
  p.in(PN_MODE, "Mode", DT_ENUM, "1")
      .list("File,Soundcard In")
      .help("Selects either live audio or Wave file playback");
}

// Number 29 matches record 29, "Audio In", in the built-in table.
const RegisterModule reg{ModuleType("Audio In", 29, MT_INSERTABLE | MT_INTERNAL).declare(&declare)};
}  // namespace audio_in

// ---- "Wave Recorder", "Audio Out" ---------------------------------------------------

namespace recorder {
// Indices 0 to 2 are shared by both recorders. PN_COUNT (3) is where each type's own plugs begin.
enum PlugIndex : int { PN_LEFT, PN_RIGHT, PN_FILE_NAME, PN_COUNT };

void declare_inputs(PlugList& p) {
  p.in(PN_LEFT, "Left (Mono)", DT_VOLTS).flags(IO_NOT_POLYPHONIC);
  p.in(PN_RIGHT, "Right", DT_VOLTS).flags(IO_NOT_POLYPHONIC);
  p.in(PN_FILE_NAME, "File Name", DT_TEXT, "Wavefile").list("wav").flags(IO_FILENAME).help(kWaveFileHelp);
}

// Declares two parameters, at first and first + 1. Both callers pass 5, so Play Wavefile is 5 and
// Report Stats is 6 in each type.
void play_and_stats(PlugList& p, int first) {
  p.param(first, "Play Wavefile", DT_BOOL, "1")
      .help("Plays sound once it is written to file (only applies to 'File' mode)");
  p.param(first + 1, "Report Stats", DT_BOOL, "0").help("After writing to File, shows efficiency statistics");
}

// Format sits wherever the caller says: Wave Recorder puts it at 3 and Audio Out at 7, so code
// that reads it must use each type's own PN_FORMAT.
void format(PlugList& p, int index) {
  p.param(index, "Format", DT_ENUM, "0")
      .list("16 bit, 32 bit float")
      .help("Sets the file format when recording to disk");
}
}  // namespace recorder

namespace wave_recorder {
// Indices 3 to 6 hold Format, Time Limit, Play and Report Stats, in the order declare() must add
// them.
enum PlugIndex : int { PN_FORMAT = recorder::PN_COUNT, PN_TIME_LIMIT, PN_PLAY, PN_REPORT_STATS };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  recorder::declare_inputs(p);
  recorder::format(p, PN_FORMAT);
  p.param(PN_TIME_LIMIT, "Time Limit", DT_DOUBLE, "4").help(kLengthHelp);
  recorder::play_and_stats(p, PN_PLAY);
}

const RegisterModule reg{ModuleType("Wave Recorder", 123, MT_INSERTABLE).declare(&declare)};
}  // namespace wave_recorder

namespace audio_out {
// Indices 3 to 7. Play and Report Stats land on 5 and 6, as in Wave Recorder, while Format moves
// to the end.
enum PlugIndex : int { PN_MODE = recorder::PN_COUNT, PN_SAMPLE_TIME, PN_PLAY, PN_REPORT_STATS, PN_FORMAT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  recorder::declare_inputs(p);
  p.in(PN_MODE, "Mode", DT_ENUM, "1")
      .list("File,Speaker,No Audio")
      .help("'File' mode directs output to a WAV file, 'Speaker' to the default DirectSound device");
  p.param(PN_SAMPLE_TIME, "Sample Time", DT_DOUBLE, "4").help(kLengthHelp);
  recorder::play_and_stats(p, PN_PLAY);
  recorder::format(p, PN_FORMAT);
}

// Number 1 matches record 1, "Audio Out", in the built-in table.
const RegisterModule reg{ModuleType("Audio Out", 1, MT_INSERTABLE | MT_INTERNAL).declare(&declare)};
}  // namespace audio_out

}  // namespace

}  // namespace mv
