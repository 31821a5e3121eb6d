// Drives one unit under test through the real engine: an audio master and a
// top container, inputs given as defaults (hidden parameter plugs) or fed
// by source units, the output collected over many sub-blocks.
//
//   UnitHarness h(48000.0f);
//   ug_base* osc = h.add("Oscillator");
//   h.set(osc, 0, "6");                      // Pitch 6 V
//   h.feed(osc, 5, {0.1f, 0.2f, ...});       // Phase Mod streams samples
//   h.start();
//   std::vector<float> out = h.run(osc, 3, 48000);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio_master.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"

namespace mv::test {

// A volts source. Streaming: plays samples (ST_RUN) and then holds the last
// one. Stepping: holds a value that changes at queued clocks, each change
// announced as a one-off.
class SignalSource : public ug_base {
 public:
  SignalSource();
  ug_base* create() override { return new SignalSource(); }
  void list_plugs(InterfaceObjectArray& d) override;
  void open() override;
  void handle_event(ug_event* e) override;

  // Before start: what the source plays.
  void stream(std::vector<float> samples);
  void stream(std::function<float(std::uint32_t clock)> fn);
  void hold(float value);
  // A step to value (a sample: volts x 0.1) at an absolute clock.
  void step_at(std::uint32_t clock, float value);

 private:
  static constexpr int kStep = 1000;
  void write(int start, int count);
  float* out_ = nullptr;
  std::vector<float> samples_;
  std::function<float(std::uint32_t)> fn_;
  bool streaming_ = false;
  float value_ = 0.0f;
  std::vector<float> steps_;
};

class UnitHarness {
 public:
  explicit UnitHarness(float sample_rate = 44100.0f, int subblock = 64, EngineHost* app = nullptr);
  ~UnitHarness();
  UnitHarness(const UnitHarness&) = delete;
  UnitHarness& operator=(const UnitHarness&) = delete;

  // A unit of a registered type (throws when the type has no unit), or one
  // made by the caller; the harness owns it. Units added later run earlier,
  // so add sources after the units they feed, or use feed().
  ug_base* add(const std::string& type_name);
  ug_base* add(ug_base* unit);
  template <class T>
  T* add() {
    return static_cast<T*>(add(new T()));
  }

  // Default or parameter value of an input, as the patch gives it (volts in
  // volts, lists as numbers). Before or after start.
  void set(ug_base* unit, int plug, const std::string& text);
  // A source unit connected to the input.
  SignalSource* feed(ug_base* unit, int plug, std::vector<float> samples);
  SignalSource* feed(ug_base* unit, int plug, std::function<float(std::uint32_t clock)> fn);
  SignalSource* feed_steps(ug_base* unit, int plug, float initial);
  // Connects an output of one unit to an input of another.
  void connect(ug_base* from, int out_plug, ug_base* to, int in_plug);

  void start();
  // Runs n samples in sub-block steps and collects one output's samples.
  std::vector<float> run(ug_base* unit, int out_plug, int samples);
  // Runs n samples without collecting.
  void skip(int samples);

  MvAudioMaster& master() { return master_; }
  ug_container& top() { return *top_; }
  std::uint32_t clock() const { return master_.sample_clock(); }

 private:
  MvAudioMaster master_;
  std::unique_ptr<ug_container> top_;
  int next_sort_ = 1000;
};

}  // namespace mv::test
