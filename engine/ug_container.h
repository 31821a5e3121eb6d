// The engine container: owns the units made from one container of the patch
// (grouped in voices) and the "IO Mod" unit that holds the hidden parameter
// plugs feeding unconnected inputs; it makes the adders that sum several
// sources into one input. A container with a voice source plays notes
// polyphonically: voice 0 holds every unit, the units on the voice source's
// signal path are copied into further voices, each note takes a voice, and
// the container routes MIDI controllers to its panel controls.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ug_base.h"

namespace mv {

class ug_control;
class controller_sender;
class voice_source_hooks;

struct Voice {
  // release_time while the note is held.
  static constexpr int kHeld = INT_MAX;

  std::vector<ug_base*> units;
  ug_base* voice_source = nullptr;  // this voice's copy of the voice source
  // kHeld while the note is held; the clock of the note-off once released;
  // 0 once suspended (and before the first note).
  int release_time = 0;
  int start_time = 0;
  std::int16_t channel = 0;
  std::int16_t note = 0;
  bool stolen = false;
  int index = 0;
  bool suspended = false;
  bool open = false;
  bool pedal_held = false;
  // Has started a note since the engine was built.
  bool played = false;

  bool held() const { return release_time == kHeld; }
};

class VoiceList {
 public:
  VoiceList();
  virtual ~VoiceList() = default;
  // The voice units are being added to (the last one).
  Voice& current_voice() { return *voices.back(); }
  Voice& add_voice();
  int voice_count() const { return static_cast<int>(voices.size()); }

  std::vector<std::unique_ptr<Voice>> voices;  // voice 0 exists from the start
};

class ug_container : public VoiceList, public ug_base {
 public:
  ug_container();
  ~ug_container() override;

  enum PlugIndex : int { PN_SPARE, PN_POLYPHONY, PN_MIDI_AUTOMATION, PN_SHOW_CONTROLS };
  static void declare(InterfaceObjectArray& d);

  ug_base* create() override { return new ug_container(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  // Opens itself, then every unit of every voice in order.
  void open() override;
  void close() override;

  // Adds a unit to the current voice; the container owns it from now on
  // (also when adding fails). A voice source is remembered per voice; a
  // second one in the same voice is reported and the master asked to stop.
  void add_unit(ug_base* unit, bool is_voice_source = false);
  // The "IO Mod" unit (first unit of voice 0 flagged as such), made when
  // there is none.
  ug_base* io_mod();
  // A new "Float Adder" (volts) or "MIDI Adder2" (MIDI) with its plugs and
  // buffers, added to the current voice.
  ug_base* create_adder(int data_type);
  // ---- Build steps, called on the top container once every unit exists.
  // Turns the container plugs into direct connections, nested containers
  // first: afterwards no signal passes through a container plug or an
  // "IO Mod" plug.
  void resolve_container_io();
  // Gives every unit of the tree a sort order above that of every unit it
  // feeds. Throws MvException (code 1) on a feedback loop. Iterative: any
  // length of chain is fine.
  void compute_sort_order();
  // Every voice's unit list in ascending sort order (nested containers too).
  void sort_voice_lists();
  // Once sorted: a polyphonic voice source gets its voices 1 ... polyphony-1
  // now, each a copy of voice 0's voice path connected like it (nested
  // containers too). Nothing is copied later: a note never allocates.
  void clone_voices();
  // The units of the tree: nested containers' units first, then this
  // container's own, each in voice and insertion order.
  void collect_units(std::vector<ug_base*>& out) const;

  // Every unit the container owns, in the order added.
  const std::vector<std::unique_ptr<ug_base>>& owned_units() const { return owned_; }

  // ---- Voices (audio thread). Times are sample clocks.
  // Starts a note in a voice and answers its index: requested_voice when it
  // is 0 or more (monophonic and drum sources), else a voice never played,
  // the longest released one, or the one holding the oldest note (stolen).
  // A released voice still sounding the same channel and note is cut first.
  int note_on(std::uint32_t time, int channel, int note, int velocity, int requested_voice);
  // Releases the newest held voice playing channel and note (not one the
  // pedal holds); note -1 (bit 15 set) releases every sounding voice.
  void note_off(std::uint32_t time, int channel, int note, int velocity);
  // The held voice playing the note is held by the sustain pedal instead.
  void mark_pedal_held(std::uint32_t time, int channel, int note);
  // Releases every pedal-held voice of the channel.
  void pedal_release(std::uint32_t time, int channel);
  // Every control of every open voice whose patch owner is owner (in this
  // container or in containers placed in it) recalls the program, at the end
  // of the current slice, or at `time` (a sample within the run).
  void program_change(ug_container* owner, int program);
  void program_change(ug_container* owner, int program, std::uint32_t time);
  // The voice source's answer to UET_SUSPEND: unless the voice is held or
  // asleep already, its units sleep (those with unit flag 0x20 excepted) and
  // it becomes the first choice for the next note.
  void suspend_voice(Voice& voice);
  // The voice a unit of this container belongs to (by its voice id), or null.
  Voice* voice_of(const ug_base* unit) const;

  // ---- Controllers (controls file themselves when they open and when their
  // controller number changes; the MIDI automator dispatches).
  struct ControlList {
    ug_control* head = nullptr;
    ug_control* tail = nullptr;
  };
  // Appends the control to the list of its controller number (99 and 101 go
  // to 6, data entry), after taking it out of any list. A negative number,
  // or one beyond the lists, files it nowhere.
  void file_control(ug_control* control);
  void refile_control(ug_control* control) { file_control(control); }
  void unfile_control(ug_control* control);
  // While "MIDI Automation" is on: a UET_CONTROLLER {number, value} for
  // every control of list number (one on 99 or 101 only when its NRPN
  // number equals nrpn or rpn). A number outside 0 ... 127 reaches nothing.
  void dispatch_controller(std::uint32_t time, int number, int rpn, int nrpn, float value);
  // While "MIDI Automation" is on: the automator output sends the control's
  // controller, NRPN number and normalised value as MIDI.
  void notify_control_changed(std::uint32_t time, ug_control* control);

  static constexpr int kMaxPolyphony = 200;

  std::int16_t polyphony = 8;
  std::int16_t spare = 0;
  ug_base* voice_source = nullptr;
  std::array<ControlList, 128> controller_lists;
  std::uint8_t midi_automation = 0;
  std::int16_t show_controls = 0;
  controller_sender* automator_output = nullptr;

 private:
  // Re-makes the signal of each linked pair of plugs as direct connections.
  void bypass_io_plugs();
  // First half of the voice preparation, before the wall plugs go: marks
  // the voice path, fits its exits with adders and a voice monitor, or
  // gives a drum trigger's outputs their voices.
  void mark_voice_path();
  void fit_exit_adders(const std::vector<ug_base*>& path);
  void fit_voice_monitor(const std::vector<ug_base*>& path);
  void number_drum_voices(voice_source_hooks& hooks, ug_base* trigger);
  ug_base* create_voice_monitor();
  void release(Voice& voice, std::uint32_t time);
  void start_note(Voice& voice, std::uint32_t time, int channel, int note, int velocity);
  // The held voice of channel and note, newest first (not pedal-held).
  Voice* held_voice(int channel, int note);

  std::vector<std::unique_ptr<ug_base>> owned_;
};

// Reported by a unit that joins a voice already holding a voice source.
extern const char kMsgSeveralVoiceSources[];

// The container's inside end of its plugs, and owner of the hidden
// parameter plugs. Computes nothing.
class ug_io_mod : public ug_base {
 public:
  enum PlugIndex : int { PN_SPARE };
  static void declare(InterfaceObjectArray& d);

  ug_io_mod();
  ug_base* create() override { return new ug_io_mod(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;
};

}  // namespace mv
