// What a polyphonic container asks of its voice source: the module that turns
// MIDI notes into voices ("Midi to CV", "Drum Trigger", the sample players).
// The voice-source unit derives from ug_base and from voice_source_hooks.
//
// The copy of the voice source in voice 0 (the container's `voice_source`,
// the head of the clone chain) reads MIDI and drives the container's voices
// (note_on, note_off, mark_pedal_held, pedal_release, program_change). Every
// copy, the first included, then receives the events of its own voice:
// UET_NOTE_ON {channel, note, velocity()}, UET_NOTE_OFF {channel, note},
// UET_NOTE_CUT {channel, note, velocity 64}, UET_PITCH_BEND, UET_AFTERTOUCH,
// and UET_SUSPEND {extra: the Voice}, which it answers with the container's
// suspend_voice.
#pragma once

namespace mv {

class voice_source_hooks {
 public:
  virtual ~voice_source_hooks() = default;
  // The polyphony query: true when each note may take a voice of its own, so
  // the container copies the voice path up to its "Polyphony".
  virtual bool is_polyphonic() const = 0;
  // The drum trigger: one fixed voice per connected output slot instead of
  // copies.
  virtual bool is_drum_trigger() const { return false; }
  // Drum trigger only, called while voices are set up: gives every slot with
  // a connected output the next voice number (1, 2, ... in slot order) and
  // calls propagate_voice_id_down(number) on the units those outputs feed.
  virtual void assign_voice_numbers() {}
};

// Voice suspension can be switched off for the whole process (diagnostics,
// tests that listen to every voice).
void set_voice_suspension(bool enabled);
bool voice_suspension_enabled();

}  // namespace mv
