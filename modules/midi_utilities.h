// MIDI utility units the tests and the engine reach by type: the automator
// pair that carries MIDI controllers to the panel controls of its container
// and the controls' changes back out as MIDI.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/midi_learner.h"
#include "engine/partnered_unit.h"
#include "engine/program_source.h"
#include "engine/ug_base.h"
#include "engine/ug_control.h"

namespace mv {

// "Patch Select": a program change on "MIDI In" (its channel, or any with
// -1) that differs from the current program switches every control of its
// container that follows programs, at the message's sample, goes out on
// "MIDI Out", and queues the module, whose document side then switches the
// container's program (program_source).
class ug_patch_sel : public ug_base, public program_source {
 public:
  enum PlugIndex : int { PN_CHANNEL, PN_MIDI_IN, PN_MIDI_OUT };

  ug_patch_sel();
  ug_base* create() override { return new ug_patch_sel(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;
  void process(int count) override;
  void handle_event(ug_event* e) override;
  // Code 5 sends the current program again.
  void on_ui_notify(int code, std::intptr_t parm) override;
  // Any thread.
  int current_program() const override { return program_.load(std::memory_order_relaxed); }

 private:
  void send(std::uint32_t time);
  std::int16_t channel_ = -1;
  std::atomic<int> program_{0};
};

// "MIDI Automator": control changes on "MIDI In" (on its channel, or any with
// -1) reach the controls its container files under the controller number,
// as x = min(14-bit value, 16256) / 16256. Controllers 0 ... 31 take a
// 14-bit value (their LSB is 32 more); 98/99 and 100/101 choose the NRPN or
// RPN that data entry (controller 6) then reaches.
class ug_midi_automator_out;

class ug_midi_automator : public ug_base, public midi_learner, public PartneredUnit {
 public:
  enum PlugIndex : int { PN_CHANNEL, PN_MIDI_IN, PN_MIDI_OUT, PN_HIDDEN_OUT };

  ug_midi_automator();
  ug_base* create() override { return new ug_midi_automator(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;
  void process(int count) override;
  void handle_event(ug_event* e) override;
  void on_midi(std::uint32_t time, int message);

  std::int16_t channel() const { return channel_; }
  int current_nrpn() const { return nrpn_; }
  int current_rpn() const { return rpn_; }
  void arm_learn(bool on) override { learn_armed_.store(on, std::memory_order_release); }
  // "MIDI Automator Output", linked to this unit: lines from this unit's
  // "MIDI Out" start at the partner's, which sends the controls' changes.
  ug_base* create_partner() override;
  ug_midi_automator_out* partner() const { return partner_; }
  bool take_learned(int& controller, int& number) override;

 private:
  void send(std::uint32_t time, int controller, int word);
  void learn(int c);
  ug_midi_automator_out* partner_ = nullptr;
  std::atomic<bool> learn_armed_{false};
  // Controller | number << 8; -1 none.
  std::atomic<int> learned_{-1};

  std::int16_t channel_ = -1;
  std::uint16_t values_[32] = {};
  int nrpn_ = -1;
  int rpn_ = -1;
};

// "MIDI Automator Output": what the container calls when a control changes
// while "MIDI Automation" is on; writes the control's controller as MIDI
// (a 14-bit pair below 32 and for parameter numbers) on "MIDI Out", on the
// channel of its automator.
class ug_midi_automator_out : public ug_base, public controller_sender {
 public:
  enum PlugIndex : int { PN_CHANNEL, PN_HIDDEN_IN, PN_MIDI_OUT, PN_HIDDEN_OUT };

  ug_base* create() override { return new ug_midi_automator_out(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;
  void open() override;
  void close() override;
  void send_control(std::uint32_t time, int controller, int number, float x) override;

  // The automator whose channel it sends on.
  ug_midi_automator* automator = nullptr;

 private:
  void send_cc(std::uint32_t time, int controller, int word);
  std::uint32_t last_sent_ = 0;
};

}  // namespace mv
