// "Midi to CV": notes as control voltages per voice (gate, pitch with
// portamento and bend, velocity, aftertouch), mono mode and retrigger.
// "Drum Trigger": General MIDI drum notes to trigger and velocity outputs,
// one voice per connected instrument. "Trigger to MIDI": a gate, pitch and
// velocity back into MIDI notes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/note_source.h"
#include "engine/smart_output.h"

namespace mv {

class ug_midi_to_cv : public ug_notesource {
 public:
  enum PlugIndex : int {
    PN_BEND_RANGE = ug_notesource::PN_COUNT,
    PN_GATE,
    PN_PITCH,
    PN_VELOCITY,
    PN_AFTERTOUCH,
    PN_MONO_MODE,
    PN_RETRIGGER,
    PN_PORTAMENTO,
  };
  static void declare(InterfaceObjectArray& d);

  // Samples a gate rise waits after the note-on (the drop before it lets
  // envelopes see a new note).
  static constexpr int kGateDelay = 3;

  ug_base* create() override { return new ug_midi_to_cv(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;
  void handle_event(ug_event* e) override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;

  // Pitch of a MIDI note in the block (1 V per octave, note 69 = 5 V).
  static float note_pitch(int note) { return static_cast<float>(note - 69) / 120.0f + 0.5f; }
  // Portamento time in seconds for the "Portamento Time" plug in volts.
  static double portamento_seconds(float volts);
  // A glide's length in samples at the rate; 0: no glide.
  static int glide_samples(float volts, float rate);

 protected:
  void start_note(std::uint32_t time, int channel, int note, int velocity) override;
  void end_note(std::uint32_t time, int channel, int note, int velocity) override;
  void release_all(std::uint32_t time, int channel) override;
  void on_note_on(std::uint32_t time, int channel, int note, int velocity) override;
  void on_note_off(std::uint32_t time, int channel, int note) override;
  void on_bend(std::uint32_t time, int bend) override;
  void on_pressure(std::uint32_t time, int pressure) override;

 private:
  void render(int start, int count);
  void render_glides(float* out, int count);
  // The "Pitch" output moves from time on, or stands still.
  void pitch_changed(std::uint32_t time);
  float portamento_volts() const;
  // The master's tracking glide at a time.
  float tracking_value(std::uint32_t time) const;
  float bend_semitones(int channel);

  std::int16_t bend_range_ = 12;
  std::int16_t mono_mode_ = 0;
  std::int16_t retrigger_ = 1;
  float* out_gate_ = nullptr;
  float* out_pitch_ = nullptr;
  float* out_velocity_ = nullptr;
  float* out_aftertouch_ = nullptr;
  float* in_portamento_ = nullptr;

  smart_output gate_{smart_output::SO_STEP, 4};
  smart_output velocity_{smart_output::SO_SMOOTH, 8};
  smart_output aftertouch_{smart_output::SO_LINEAR, 4};

  // This voice's pitch and its glide; the bend and its glide (block units).
  float pitch_ = 0.0f;
  float pitch_from_ = 0.0f;
  float pitch_target_ = 0.0f;
  int pitch_length_ = 0;
  int pitch_left_ = 0;
  float bend_ = 0.0f;
  float bend_from_ = 0.0f;
  float bend_target_ = 0.0f;
  int bend_length_ = 0;
  int bend_left_ = 0;
  int pitch_fill_ = 0;

  // Master: where the last note's pitch stands (a glide from the previous
  // note towards it, computed from the time) and the held legato note.
  float track_from_ = 0.5f;
  float track_target_ = 0.5f;
  int track_length_ = 0;
  std::uint32_t track_time_ = 0;
  int legato_note_ = -1;
};

class ug_drum_trigger : public ug_notesource {
 public:
  // Trigger and velocity outputs of the General MIDI drums, in plug order.
  static constexpr int kOutputCount = 27;
  enum PlugIndex : int {
    PN_OPEN_HH_DECAY = ug_notesource::PN_COUNT,
    PN_PEDAL_HH_DECAY,
    PN_CLOSED_HH_DECAY,
    PN_KICK_TRIG,
    PN_HIHAT_DECAY = PN_KICK_TRIG + 6,
    PN_USER1_NOTE = PN_KICK_TRIG + kOutputCount,
    PN_USER2_NOTE,
    PN_USER3_NOTE,
    PN_USER4_NOTE,
    PN_USER3_TRIG,
    PN_USER3_VEL,
    PN_USER4_TRIG,
    PN_USER4_VEL,
  };
  static void declare(InterfaceObjectArray& d);

  static constexpr int kSlots = 15;
  static constexpr int kHiHatSlot = 2;
  static constexpr int kFirstUserSlot = 11;
  static constexpr int kTriggerDelay = 3;

  struct Slot {
    int key = 0;  // the General MIDI note; user slots: their "Note #" plug
    int trigger_plug = 0;
    int velocity_plug = 0;
    int voice = -1;  // -1: nothing connected, never sounds
    smart_output trigger{smart_output::SO_STEP, 0};
    smart_output velocity{smart_output::SO_LINEAR, 4};
    std::uint32_t last_on = 0;
  };

  ug_drum_trigger();
  ug_base* create() override { return new ug_drum_trigger(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;
  void handle_event(ug_event* e) override;
  bool is_polyphonic() const override { return false; }
  bool is_drum_trigger() const override { return true; }
  void assign_voice_numbers() override;

  // The slot a note plays, or -1 (notes of 58 and above, and notes no slot
  // takes).
  int slot_for_note(int note) const;
  const Slot& slot(int i) const { return slots_[static_cast<std::size_t>(i)]; }
  int minimum_trigger_length() const { return min_length_; }

 protected:
  void start_note(std::uint32_t time, int channel, int note, int velocity) override;
  void on_note_on(std::uint32_t time, int channel, int note, int velocity) override;
  void on_note_off(std::uint32_t time, int channel, int note) override;

 private:
  void render(int start, int count);
  void release_slot(std::uint32_t time, int slot);
  float input_value(const float* block, float fallback) const;

  std::array<Slot, kSlots> slots_;
  smart_output hihat_decay_{smart_output::SO_STEP, 0};
  std::array<std::int16_t, 4> user_note_{62, 64, 70, 37};
  float* in_open_decay_ = nullptr;
  float* in_pedal_decay_ = nullptr;
  float* in_closed_decay_ = nullptr;
  int min_length_ = 882;
};

class ug_cv_midi : public ug_base {
 public:
  enum PlugIndex : int { PN_GATE, PN_PITCH, PN_VELOCITY, PN_CHANNEL, PN_MIDI_OUT, PN_FREQ_SCALE };
  static void declare(InterfaceObjectArray& d);

  ug_cv_midi();
  ug_base* create() override { return new ug_cv_midi(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;

  // The note for a pitch in the block: 1 V per octave, or 1 V per kHz
  // (freq_scale 1); always within 0 ... 127.
  static int pitch_to_note(float pitch, int freq_scale);
  // The velocity for a level in the block, within 1 ... 127.
  static int level_to_velocity(float level);

 private:
  void scan(int start, int count);
  void edge(std::uint32_t time, int at, bool high);
  float read(const float* block, int at, float fallback) const;

  float* in_gate_ = nullptr;
  float* in_pitch_ = nullptr;
  float* in_velocity_ = nullptr;
  std::int16_t channel_ = 0;
  std::int16_t freq_scale_ = 0;
  bool high_ = false;
  int note_ = 0;
  int note_channel_ = 0;
};

}  // namespace mv
