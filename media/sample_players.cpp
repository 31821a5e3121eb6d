// SoundFont players: "Soundfont Player" (polyphonic MIDI instrument),
// "Soundfont Oscillator" (one zone per gate) and the obsolete "Sample Player
// obsolete".
#include "engine/module_registry.h"

namespace mv {

namespace {

// The lists are placeholders; the module's panel supplies the real choices.
void bank_and_patch(PlugList& p, int bank) {
  // Declares two plugs, Bank at index bank and Patch at bank + 1, so every caller's enum must keep
  // PN_PATCH right after PN_BANK: the player uses 3 and 4, the oscillator 1 and 2.
  p.in(bank, "Bank", DT_ENUM, "0")
      .list("1,2,3")
      .help("Provides external choice of bank. NOTE: Changing bank via external control only works while audio "
            "engine is running");
  p.in(bank + 1, "Patch", DT_ENUM, "0")
      .list("1,2,3")
      .help("Provides external choice of patch. NOTE: Changing patch via external control only works while audio "
            "engine is running");
}

// ---- "Soundfont Player" -------------------------------------------------------------

namespace soundfont_player {
// Positions of the plugs in the order declare() adds them: MIDI In is 0 and the two outputs are 1
// and 2, which leaves 3 and 4 for bank_and_patch.
enum PlugIndex : int { PN_MIDI_IN, PN_LEFT, PN_RIGHT, PN_BANK, PN_PATCH };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI, "0");
  p.out(PN_LEFT, "Left Out", DT_VOLTS);
  p.out(PN_RIGHT, "Right Out", DT_VOLTS);
  bank_and_patch(p, PN_BANK);
}

// Number 86 matches the "Soundfont Player" record in the built-in table, which carries the same
// document class.
const RegisterModule reg{ModuleType("Soundfont Player", 86, MT_INSERTABLE | MT_PANEL | MT_VOICE_SOURCE)
                             .declare(&declare)
                             .document_class("Ctl_SamplePlay2")};
}  // namespace soundfont_player

// ---- "Soundfont Oscillator" ---------------------------------------------------------

namespace soundfont_oscillator {
// PN_UNUSED keeps index 0 for the hidden file-name parameter, which moves Bank and Patch to 1 and
// 2 and Gate to 3.
enum PlugIndex : int { PN_UNUSED, PN_BANK, PN_PATCH, PN_GATE, PN_PITCH, PN_VELOCITY, PN_LEFT, PN_RIGHT,
                       PN_IGNORE_PROGRAM_CHANGE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.param(PN_UNUSED, "Unused", DT_TEXT)
      .list("sf2")
      .flags(IO_HIDE | IO_FILENAME | IO_IGNORE_PATCH_CHANGE)
      .help("A Soundfont-2 (*.sf2) file. (Use a 'Audio In' module for wave files, *.wav)");
  bank_and_patch(p, PN_BANK);
  p.in(PN_GATE, "Gate", DT_VOLTS, "0").help("Triggers the sample when greater then 0 V ");
  p.in(PN_PITCH, "Pitch", DT_VOLTS, "5").list("100, 0, 10, 0").help(kPitchHelp);
  p.in(PN_VELOCITY, "Velocity", DT_VOLTS, "8")
      .list("100, 0, 10, 0")
      .help("Chooses between velocity-split samples in soundfont file (if any)");
  p.out(PN_LEFT, "Left (mono)", DT_VOLTS);
  p.out(PN_RIGHT, "Right", DT_VOLTS);
  p.param(PN_IGNORE_PROGRAM_CHANGE, "Ignore Program Change", DT_BOOL, "1").help(kIgnoreProgramChangeHelp);
}

// Number 114 lies past the built-in table's last record, 112. group() gives the type "Waveform" as
// its group.
const RegisterModule reg{ModuleType("Soundfont Oscillator", 114, MT_INSERTABLE | MT_PANEL)
                             .declare(&declare)
                             .document_class("Cosc_sf")
                             .group("Waveform")};
}  // namespace soundfont_oscillator

// ---- "Sample Player obsolete" -------------------------------------------------------

namespace sample_player_obsolete {
// File Name is an input here, at index 0, before the two outputs.
enum PlugIndex : int { PN_FILE_NAME, PN_LEFT, PN_RIGHT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_FILE_NAME, "File Name", DT_TEXT, "SoundFont").list("sf2").flags(IO_FILENAME);
  p.out(PN_LEFT, "Left Out", DT_VOLTS);
  p.out(PN_RIGHT, "Right Out", DT_VOLTS);
}

// Number 27 matches the obsolete record of the same name in the built-in table. No panel flag and
// no document class are given.
const RegisterModule reg{
    ModuleType("Sample Player obsolete", 27, MT_INSERTABLE | MT_VOICE_SOURCE | MT_INTERNAL).declare(&declare)};
}  // namespace sample_player_obsolete

}  // namespace

}  // namespace mv
