// Note sources: the "Notesource" base, "Midi to CV", "Drum Trigger", and
// "Trigger to MIDI" (the reverse conversion).
#include "engine/value_lists.h"
#include "modules/declarations.h"

namespace mv {

void declare_notesource(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "0");
  d.emplace_back(nullptr, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 0x003, "MIDI Channel");
}

void declare_midi_to_cv(InterfaceObjectArray& d) {
  declare_notesource(d);
  d.emplace_back(nullptr, "Bend Range", DR_IN, DT_ENUM, "12", "range 0,12", 0, "Maximum MIDI bender range in semitones");
  d.emplace_back(nullptr, "Gate", DR_OUT, DT_VOLTS, "0", "", 0, "Use this to control an envelope (ADSR)");
  d.emplace_back(nullptr, "Pitch", DR_OUT, DT_VOLTS, "0", "", 0, "Use this to control an Oscillator or Filter Pitch");
  d.emplace_back(nullptr, "Velocity", DR_OUT, DT_VOLTS, "0", "", 0,
                 "Provides MIDI velocity level (How fast you hit the key)");
  d.emplace_back(nullptr, "Aftertouch", DR_OUT, DT_VOLTS, "0", "", 0, "Provides MIDI Aftertouch level");
  d.emplace_back(nullptr, "Mono Mode", DR_IN, DT_ENUM, "0", "On=1,Off=0", 0x002,
                 "Limit sound to one voice. Enables the Retrigger option");
  d.emplace_back(nullptr, "Retrigger", DR_IN, DT_ENUM, "1", "On=1,Off=0", 0x002,
                 "Retrigger Envelopes when playing legato (you hit a note before releasing previous). Used with Mono "
                 "Mode.");
  d.emplace_back(nullptr, "Portamento Time", DR_IN, DT_VOLTS, "0", "", 0x202,
                 "Time for pitch to slide to a new note (When you play legato)");
}

void declare_drum_trigger(InterfaceObjectArray& d) {
  static const char kUserNoteHelp[] = "Set this to the MIDI note number of the percussion you want to use";
  declare_notesource(d);
  d.emplace_back(nullptr, "Open HH Decay", DR_IN, DT_VOLTS, "5", "", 0x001,
                 "Three different MIDI notes can trigger a hi-hat, but each one will vary the 'Hi Hat Decay' output, "
                 "which you can connect to an envelope generator");
  d.emplace_back(nullptr, "Pedal HH Decay", DR_IN, DT_VOLTS, "3.5", "", 0x001);
  d.emplace_back(nullptr, "Close HH Decay", DR_IN, DT_VOLTS, "2.5", "", 0x001);
  static const char* const kOutputs[] = {"Kick Trig", "Vel",          "Snare Trig",   "Vel",       "Hi Hat Trig",
                                         "Vel",       "Hi Hat Decay", "Cow Bell Trig", "Vel",      "Tom1 Trig",
                                         "Vel",       "Tom2 Trig",    "Vel",          "Tom3 Trig", "Vel",
                                         "Clap Trig", "Vel",          "Crash Trig",   "Vel",       "Tamb Trig",
                                         "Vel",       "Ride Trig",    "Vel",          "User1 Trig", "Vel",
                                         "User2 Trig", "Vel"};
  for (const char* name : kOutputs) d.emplace_back(nullptr, name, DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "User1 Note #", DR_PARAMETER, DT_ENUM, "62", "range 0,127", 0, kUserNoteHelp);
  d.emplace_back(nullptr, "User2 Note #", DR_PARAMETER, DT_ENUM, "64", "range 0,127", 0);
  d.emplace_back(nullptr, "User3 Note #", DR_PARAMETER, DT_ENUM, "70", "range 0,127", 0, kUserNoteHelp);
  d.emplace_back(nullptr, "User4 Note #", DR_PARAMETER, DT_ENUM, "37", "range 0,127", 0);
  d.emplace_back(nullptr, "User3 Trig", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Vel", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "User4 Trig", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Vel", DR_OUT, DT_VOLTS);
}

void declare_trigger_to_midi(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Gate", DR_IN, DT_VOLTS, "0", "", 0x001, "Triggers the Note on message");
  d.emplace_back(nullptr, "Pitch", DR_IN, DT_VOLTS, "5", "", 0x001, "Sets the note pitch");
  d.emplace_back(nullptr, "Velocity", DR_IN, DT_VOLTS, "5", "", 0x001, "Sets the note velocity");
  d.emplace_back(nullptr, "Channel", DR_IN, DT_ENUM, "0", kMidiChannelList, 0x003);
  d.emplace_back(nullptr, "MIDI Data", DR_OUT, DT_MIDI);
  d.emplace_back(nullptr, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", kFreqScaleList);
}

}  // namespace mv
