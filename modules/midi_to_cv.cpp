// Note sources: the "Notesource" base, "Midi to CV", "Drum Trigger", and
// "Trigger to MIDI" (the reverse conversion).
#include "engine/module_registry.h"
#include "engine/value_lists.h"

namespace mv {

namespace {

// ---- "Notesource" -------------------------------------------------------------------

// The base of the note sources: their first two plugs.
namespace notesource {
enum PlugIndex : int { PN_MIDI_IN, PN_CHANNEL, PN_COUNT };

void declare_base(PlugList& p) {
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI, "0");
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "-1")
      .list(kMidiChannelList)
      .flags(IO_IGNORE_PATCH_CHANGE | IO_POLY_DEFAULT)
      .help("MIDI Channel");
}

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  declare_base(p);
}

const RegisterModule reg{ModuleType("Notesource", 28, MT_INTERNAL).declare(&declare)};
}  // namespace notesource

// ---- "Midi to CV" -------------------------------------------------------------------

namespace midi_to_cv {
enum PlugIndex : int { PN_BEND_RANGE = notesource::PN_COUNT, PN_GATE, PN_PITCH, PN_VELOCITY, PN_AFTERTOUCH,
                       PN_MONO_MODE, PN_RETRIGGER, PN_PORTAMENTO };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  notesource::declare_base(p);
  p.in(PN_BEND_RANGE, "Bend Range", DT_ENUM, "12")
      .list("range 0,12")
      .help("Maximum MIDI bender range in semitones");
  p.out(PN_GATE, "Gate", DT_VOLTS, "0").help("Use this to control an envelope (ADSR)");
  p.out(PN_PITCH, "Pitch", DT_VOLTS, "0").help("Use this to control an Oscillator or Filter Pitch");
  p.out(PN_VELOCITY, "Velocity", DT_VOLTS, "0").help("Provides MIDI velocity level (How fast you hit the key)");
  p.out(PN_AFTERTOUCH, "Aftertouch", DT_VOLTS, "0").help("Provides MIDI Aftertouch level");
  p.in(PN_MONO_MODE, "Mono Mode", DT_ENUM, "0")
      .list("On=1,Off=0")
      .flags(IO_IGNORE_PATCH_CHANGE)
      .help("Limit sound to one voice. Enables the Retrigger option");
  p.in(PN_RETRIGGER, "Retrigger", DT_ENUM, "1")
      .list("On=1,Off=0")
      .flags(IO_IGNORE_PATCH_CHANGE)
      .help("Retrigger Envelopes when playing legato (you hit a note before releasing previous). Used with Mono "
            "Mode.");
  p.in(PN_PORTAMENTO, "Portamento Time", DT_VOLTS, "0")
      .flags(IO_NOT_POLYPHONIC | IO_IGNORE_PATCH_CHANGE)
      .help("Time for pitch to slide to a new note (When you play legato)");
}

const RegisterModule reg{ModuleType("Midi to CV", 9, MT_INSERTABLE | MT_VOICE_SOURCE).declare(&declare)};
}  // namespace midi_to_cv

// ---- "Drum Trigger" -----------------------------------------------------------------

namespace drum_trigger {
// Trigger and velocity outputs of the General-MIDI drums, in plug order.
const char* const kOutputs[] = {"Kick Trig",  "Vel",          "Snare Trig",    "Vel", "Hi Hat Trig", "Vel",
                                "Hi Hat Decay", "Cow Bell Trig", "Vel",          "Tom1 Trig", "Vel", "Tom2 Trig",
                                "Vel",        "Tom3 Trig",    "Vel",           "Clap Trig", "Vel", "Crash Trig",
                                "Vel",        "Tamb Trig",    "Vel",           "Ride Trig", "Vel", "User1 Trig",
                                "Vel",        "User2 Trig",   "Vel"};
constexpr int kOutputCount = static_cast<int>(sizeof kOutputs / sizeof kOutputs[0]);

enum PlugIndex : int {
  PN_OPEN_HH_DECAY = notesource::PN_COUNT,
  PN_PEDAL_HH_DECAY,
  PN_CLOSED_HH_DECAY,
  PN_FIRST_OUT,  // kOutputs
  PN_USER1_NOTE = PN_FIRST_OUT + kOutputCount,
  PN_USER2_NOTE,
  PN_USER3_NOTE,
  PN_USER4_NOTE,
  PN_USER3_TRIG,
  PN_USER3_VEL,
  PN_USER4_TRIG,
  PN_USER4_VEL,
};

void declare(InterfaceObjectArray& d) {
  static const char kUserNoteHelp[] = "Set this to the MIDI note number of the percussion you want to use";
  PlugList p{d};
  notesource::declare_base(p);
  p.in(PN_OPEN_HH_DECAY, "Open HH Decay", DT_VOLTS, "5")
      .help("Three different MIDI notes can trigger a hi-hat, but each one will vary the 'Hi Hat Decay' output, "
            "which you can connect to an envelope generator");
  p.in(PN_PEDAL_HH_DECAY, "Pedal HH Decay", DT_VOLTS, "3.5");
  p.in(PN_CLOSED_HH_DECAY, "Close HH Decay", DT_VOLTS, "2.5");
  for (int i = 0; i < kOutputCount; ++i) p.out(PN_FIRST_OUT + i, kOutputs[i], DT_VOLTS);
  p.param(PN_USER1_NOTE, "User1 Note #", DT_ENUM, "62").list("range 0,127").help(kUserNoteHelp);
  p.param(PN_USER2_NOTE, "User2 Note #", DT_ENUM, "64").list("range 0,127");
  p.param(PN_USER3_NOTE, "User3 Note #", DT_ENUM, "70").list("range 0,127").help(kUserNoteHelp);
  p.param(PN_USER4_NOTE, "User4 Note #", DT_ENUM, "37").list("range 0,127");
  p.out(PN_USER3_TRIG, "User3 Trig", DT_VOLTS);
  p.out(PN_USER3_VEL, "Vel", DT_VOLTS);
  p.out(PN_USER4_TRIG, "User4 Trig", DT_VOLTS);
  p.out(PN_USER4_VEL, "Vel", DT_VOLTS);
}

const RegisterModule reg{ModuleType("Drum Trigger", 14, MT_INSERTABLE | MT_VOICE_SOURCE).declare(&declare)};
}  // namespace drum_trigger

// ---- "Trigger to MIDI" --------------------------------------------------------------

namespace trigger_to_midi {
enum PlugIndex : int { PN_GATE, PN_PITCH, PN_VELOCITY, PN_CHANNEL, PN_MIDI_OUT, PN_FREQ_SCALE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_GATE, "Gate", DT_VOLTS, "0").help("Triggers the Note on message");
  p.in(PN_PITCH, "Pitch", DT_VOLTS, "5").help("Sets the note pitch");
  p.in(PN_VELOCITY, "Velocity", DT_VOLTS, "5").help("Sets the note velocity");
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "0").list(kMidiChannelList).flags(IO_IGNORE_PATCH_CHANGE | IO_POLY_DEFAULT);
  p.out(PN_MIDI_OUT, "MIDI Data", DT_MIDI);
  p.param(PN_FREQ_SCALE, "Freq Scale", DT_ENUM, "0").list(kFreqScaleList);
}

const RegisterModule reg{ModuleType("Trigger to MIDI", 84, MT_INSERTABLE).declare(&declare)};
}  // namespace trigger_to_midi

}  // namespace

}  // namespace mv
