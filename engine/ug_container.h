// The engine container: owns the units made from one container of the patch
// (grouped in voices) and the "IO Mod" unit that holds the hidden parameter
// plugs feeding unconnected inputs; it makes the adders that sum several
// sources into one input.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ug_base.h"

namespace mv {

struct Voice {
  std::vector<ug_base*> units;
  ug_base* voice_source = nullptr;
  int release_time = 0;
  int start_time = 0;
  std::int16_t channel = 0;
  std::int16_t note = 0;
  bool stolen = false;
  int index = 0;
  bool suspended = false;
  bool open = false;
  bool pedal_held = false;
};

class VoiceList {
 public:
  VoiceList();
  virtual ~VoiceList() = default;
  // The voice units are being added to (the last one).
  Voice& current_voice() { return *voices.back(); }
  Voice& add_voice();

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
  // The units of the tree: nested containers' units first, then this
  // container's own, each in voice and insertion order.
  void collect_units(std::vector<ug_base*>& out) const;

  // Every unit the container owns, in the order added.
  const std::vector<std::unique_ptr<ug_base>>& owned_units() const { return owned_; }

  std::int16_t polyphony = 8;
  std::int16_t spare = 0;
  ug_base* voice_source = nullptr;
  std::array<std::vector<ug_base*>, 128> controller_lists;
  std::uint8_t midi_automation = 0;
  std::int16_t show_controls = 0;

 private:
  // Re-makes the signal of each linked pair of plugs as direct connections.
  void bypass_io_plugs();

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
