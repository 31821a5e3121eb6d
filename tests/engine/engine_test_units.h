// Small units for engine tests: a volts source whose value and state change
// at queued times, a recorder that keeps every input sample with its clock,
// MIDI source and sink, and a helper that builds units inside a container.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/audio_master.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"

namespace mv::test {

// Creates a unit, gives it its declared plugs and buffers, a sort order and
// a place in the container.
template <class T>
T* make_unit_in(ug_container& box, int sort_order) {
  auto* u = new T();
  u->master = box.master;
  InterfaceObjectArray d;
  u->list_plugs(d);
  for (std::size_t i = 0; i < d.size(); ++i) u->add_plug(d[i], static_cast<int>(i));
  u->create_buffers();
  u->sort_order = sort_order;
  box.add_unit(u);
  return u;
}

// Volts source: writes value + slope * clock to its output every sample.
class TestSource : public ug_base {
 public:
  static constexpr int kChange = 100;
  TestSource() { set_process_fn(&TestSource::write); }
  ug_base* create() override { return new TestSource(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS, "", "", 0, "", &out);
  }
  // From time on the output is value (+ slope per sample) in the given state.
  void change_at(std::uint32_t time, float v, int state, float s = 0.0f) {
    changes.push_back({v, s, state});
    queue_event(new_event(time, kChange, static_cast<int>(changes.size()) - 1), true);
  }
  void handle_event(ug_event* e) override {
    if (e->type != kChange) return ug_base::handle_event(e);
    const Change& c = changes[static_cast<std::size_t>(e->parm1)];
    value = c.value;
    slope = c.slope;
    plug(0)->set_state(e->time, c.state);
  }
  void write(int start, int count) {
    for (int i = 0; i < count; ++i) out[start + i] = value + slope * static_cast<float>(clock + static_cast<std::uint32_t>(i));
  }
  float* out = nullptr;
  float value = 0.0f;
  float slope = 0.0f;
  struct Change {
    float value, slope;
    int state;
  };
  std::vector<Change> changes;
};

// Keeps (clock, sample) of its volts input, the state changes it receives,
// the slices it runs and the panel messages it gets.
class TestRecorder : public ug_base {
 public:
  TestRecorder() { set_process_fn(&TestRecorder::record); }
  ug_base* create() override { return new TestRecorder(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS, "", "", 0, "", &in);
  }
  void process(int count) override {
    slices.push_back({clock, count});
    offsets.push_back(block_offset());
    if (on_process) on_process(*this, count);
    ug_base::process(count);
  }
  void record(int start, int count) {
    if (!keep_samples) return;
    for (int i = 0; i < count; ++i) samples.push_back({clock + static_cast<std::uint32_t>(i), in ? in[start + i] : 0.0f});
  }
  void on_input_state(std::uint32_t time, UPlug*, int state) override { states.push_back({time, state}); }
  void on_ui_notify(int code, std::intptr_t parm) override {
    notes.push_back({clock, code});
    parms.push_back(parm);
  }
  // Sample recorded at an absolute clock (NaN when none).
  float at(std::uint32_t t) const {
    for (const auto& [c, v] : samples)
      if (c == t) return v;
    return __builtin_nanf("");
  }

  float* in = nullptr;
  bool keep_samples = true;
  std::vector<std::pair<std::uint32_t, float>> samples;
  std::vector<std::pair<std::uint32_t, int>> states;
  std::vector<std::pair<std::uint32_t, int>> slices;
  std::vector<int> offsets;
  std::vector<std::pair<std::uint32_t, int>> notes;
  std::vector<std::intptr_t> parms;
  std::function<void(TestRecorder&, int)> on_process;
};

// MIDI output the test writes into.
class TestMidiSource : public ug_base {
 public:
  ug_base* create() override { return new TestMidiSource(); }
  void list_plugs(InterfaceObjectArray& d) override { d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI); }
  void send(std::uint32_t time, int message) {
    plug(0)->midi_buffer()->append(time, message);
    plug(0)->announce_midi();
  }
};

// MIDI input that turns records into events and keeps (time, message).
class TestMidiSink : public ug_base {
 public:
  ug_base* create() override { return new TestMidiSink(); }
  void list_plugs(InterfaceObjectArray& d) override { d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI); }
  void process(int count) override {
    if (midi_reader* r = plug(0)->reader()) queue_midi_from(*r, channel);
    ug_base::process(count);
  }
  void handle_event(ug_event* e) override {
    if (e->type == UET_MIDI) {
      received.push_back({clock, e->parm1});
      return;
    }
    ug_base::handle_event(e);
  }
  int channel = -1;
  std::vector<std::pair<std::uint32_t, int>> received;  // (clock when handled, message)
};

}  // namespace mv::test
