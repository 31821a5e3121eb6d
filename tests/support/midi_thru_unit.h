// A MIDI pass-through unit for tests: what reaches "MIDI In" leaves "MIDI
// Out" at the same times.
#pragma once

#include "engine/ug_base.h"
#include "engine/uplug.h"

namespace mv::test {

class MidiThruUnit : public ug_base {
 public:
  ug_base* create() override { return new MidiThruUnit(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI);
    d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI);
  }
  void process(int count) override {
    midi_reader* r = plug(0)->reader();
    bool moved = false;
    while (r && !r->empty()) {
      plug(1)->midi_buffer()->append(r->take());
      moved = true;
    }
    if (moved) plug(1)->announce_midi();
    ug_base::process(count);
  }
};

}  // namespace mv::test
