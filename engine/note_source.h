// Note sources: units that turn a MIDI stream into played notes ("Midi to
// CV", "Drum Trigger", the sample players). The copy in voice 0 of its
// container (the master) reads "MIDI In", keeps the per-channel controller
// state (bend, bend range, sustain, RPN selection) and hands notes to the
// container's voices; every copy then hears the events of its own voice.
#pragma once

#include <array>
#include <cstdint>

#include "engine/plug_list.h"
#include "engine/steal_notices.h"
#include "engine/ug_base.h"
#include "engine/voice_source.h"

namespace mv {

class ug_notesource : public ug_base, public voice_source_hooks, public steal_notice_source {
 public:
  enum PlugIndex : int { PN_MIDI_IN, PN_CHANNEL, PN_COUNT };
  // "Notesource": the two plugs every note source starts with.
  static void declare(InterfaceObjectArray& d);
  static void declare_base(PlugList& p);

  static constexpr int kChannels = 16;
  // Shared by every copy: the master's.
  struct ChannelState {
    float bend = 0.0f;        // -1 ... +1
    float bend_range = 2.0f;  // semitones
  };

  ug_notesource();
  ug_base* create() override { return new ug_notesource(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;
  void close() override;
  // The master first turns its waiting MIDI into events.
  void process(int count) override;
  void handle_event(ug_event* e) override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;
  bool is_polyphonic() const override { return true; }

  // The copy in voice 0 that reads MIDI and drives the voices.
  bool is_master() const;
  ChannelState& channel_state(int channel) { return (*table_)[static_cast<std::size_t>(channel & 15)]; }
  // The note this copy plays or played last (channel -1: none yet).
  int note_channel() const { return note_channel_; }
  int note() const { return note_; }

  // Private event types of the note sources (the voice events are 7 ... 11).
  static constexpr int UET_GLIDE = 12;       // "Midi to CV": {start, target} pitch, float bits
  static constexpr int UET_GATE_LEVEL = 13;  // "Midi to CV": the gate at a later sample
  static constexpr int UET_DRUM_LEVEL = 14;  // "Drum Trigger": {slot, level}

 protected:
  // Binds the base plugs (a derived list_plugs calls it).
  void bind_base(PlugList& p);

  // ---- Master: MIDI from "MIDI In" (channel filter applied).
  virtual void on_midi(std::uint32_t time, int message);
  // A note to play: by default the container picks a voice.
  virtual void start_note(std::uint32_t time, int channel, int note, int velocity);
  // A note released: held by the pedal while it is down.
  virtual void end_note(std::uint32_t time, int channel, int note, int velocity);
  // Every note of the channel (-1: of every channel) released.
  virtual void release_all(std::uint32_t time, int channel);
  // The channel's bend range changed (data entry of RPN 0).
  virtual void on_bend_range(int /*channel*/) {}
  // Bank select (channel 10's bank 0 reads as 128) and program change;
  // program changes reach every copy. Used by the sample players.
  virtual void on_bank(int /*channel*/, int /*bank*/) {}
  virtual void on_program(int /*channel*/, int /*program*/) {}

  // ---- Every copy: the events of its voice.
  virtual void on_note_on(std::uint32_t /*time*/, int /*channel*/, int /*note*/, int /*velocity*/) {}
  // note -1: every note.
  virtual void on_note_off(std::uint32_t /*time*/, int /*channel*/, int /*note*/) {}
  // bend -8192 ... 8191.
  virtual void on_bend(std::uint32_t /*time*/, int /*bend*/) {}
  virtual void on_pressure(std::uint32_t /*time*/, int /*pressure*/) {}

  // Queues an event at every copy whose note is on the channel (sleeping
  // copies excepted: a voice that wakes takes the channel's state afresh).
  void send_to_copies(std::uint32_t time, int type, int channel, int parm);

  std::int16_t channel_filter_ = -1;  // "Channel": -1 all, 0 ... 15

 private:
  void on_controller(std::uint32_t time, int channel, int number, int value);

  // The master's table; the copies point at it.
  std::array<ChannelState, kChannels> own_table_{};
  std::array<ChannelState, kChannels>* table_ = &own_table_;
  // Master: pedal, RPN number (0 at start, -1 once an NRPN is selected) and
  // the 14-bit data entry, per channel.
  std::array<bool, kChannels> sustain_{};
  std::array<int, kChannels> parameter_{};
  std::array<int, kChannels> data_entry_{};
  int last_filter_ = -1;
  int note_channel_ = -1;
  int note_ = -1;
};

}  // namespace mv
