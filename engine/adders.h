// Adders, engine plumbing: "Float Adder" sums any number of volts
// connections, "MIDI Adder2" (and the obsolete "MIDI Adder") merges MIDI
// streams in time order. The engine builder puts them in front of an input
// that several sources feed, and at the exits of a voice path. "Voice
// Combiner" is a float adder outside the voice machinery: placed after a
// voice path, it sums every voice itself.
#pragma once

#include <vector>

#include "engine/ug_base.h"

namespace mv {

class ug_adder : public ug_base {
 public:
  enum PlugIndex : int { PN_OUT, PN_IN };
  static void declare(InterfaceObjectArray& d);

  ug_base* create() override { return new ug_adder(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;

  float constant() const { return constant_; }

 protected:
  // Static inputs are summed once into a constant; streaming inputs are
  // added per sample.
  void recompute(std::uint32_t time);
  void sub_process_const(int start, int count);
  void sub_process(int start, int count);

  float* out_ = nullptr;
  float constant_ = 0.0f;
  std::vector<const float*> streaming_;
};

// "Voice Combiner": a float adder that stays outside the voice machinery, so
// the copies of a voice path all feed the one unit.
class ug_voice_combiner : public ug_adder {
 public:
  ug_voice_combiner();
  ug_base* create() override { return new ug_voice_combiner(); }
};

class ug_adder_midi : public ug_base {
 public:
  enum PlugIndex : int { PN_OUT, PN_IN };
  static void declare(InterfaceObjectArray& d);

  ug_base* create() override { return new ug_adder_midi(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void process(int count) override;

 private:
  // Moves every waiting record to the output, oldest first.
  bool merge();
};

}  // namespace mv
