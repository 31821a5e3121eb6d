// Panel-control units the panel and the tests read: the LED, the peak meter
// and the patch's level output reduce a signal to one display value on a
// tick every sixth of a second while their input moves, and sleep once it
// has stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/display_unit.h"
#include "engine/ug_base.h"

namespace mv {

// "LED Indicator" (mode 0: lit while the input passes the threshold),
// "Peak Meter" and "Patch Parameter - Level Out" (mode 1: the peak of each
// interval as a level).
class ug_led : public ug_base, public DisplayUnit {
 public:
  enum PlugIndex : int { PN_IN, PN_THRESHOLD };

  ug_led();
  ug_base* create() override { return new ug_led(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;
  void open() override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;

  // What the panel shows (LED: 0 or 100; meters: the level, -1 before the
  // first tick). Written on the audio thread, read by the panel without a
  // lock.
  float display() const { return display_.load(std::memory_order_relaxed); }
  float display_value() const override { return display(); }
  bool timer_running() const { return timer_running_; }
  // Samples between ticks: trunc(sample rate) / 6.
  int interval() const { return interval_; }

 protected:
  explicit ug_led(int mode);
  // The level the tick moves the display towards; the meters' own.
  virtual float tick_target() const { return 100.0f * peak_; }

  void scan_led(int start, int count);
  void scan_peak(int start, int count);
  void tick();
  void start_timer();
  void set_display(float value);

  int mode_;
  float* in_signal_ = nullptr;
  float* in_threshold_ = nullptr;
  std::vector<std::vector<float>> unfed_;  // blocks of inputs nothing feeds
  std::atomic<float> display_{-1.0f};
  float peak_ = 0.0f;
  int interval_ = 1;
  bool timer_running_ = false;
  bool input_stopped_ = false;
};

// "Peak Meter": "Response" Decibel (22.5 log10(2 peak) + 90, never below
// -100) or Linear (100 peak); the display rises at once and falls by at
// most 20 a tick.
class ug_peak_meter : public ug_led {
 public:
  enum PlugIndex : int { PN_IN, PN_RESPONSE };
  ug_peak_meter() : ug_led(1) {}
  ug_base* create() override { return new ug_peak_meter(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;

 protected:
  float tick_target() const override;
  std::int16_t response_ = 0;  // 0 decibel, 1 linear
};

// "Patch Parameter - Level Out": the peak meter's decibel level of its
// input, for the host.
class ug_param_float_out : public ug_peak_meter {
 public:
  ug_base* create() override { return new ug_param_float_out(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;
};

// "Voltage To List": a voltage as a choice of the list the output feeds,
// with hysteresis: rising, the next entry is taken a third of a step past
// its rounding point; falling, at the rounding point.
class ug_voltage_to_enum : public ug_base {
 public:
  enum PlugIndex : int { PN_IN, PN_OUT };

  ug_base* create() override { return new ug_voltage_to_enum(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;
  void open() override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;

  int output() const { return out_; }

 private:
  // Longest list taken: a range list can name far more values than anyone
  // can reach with a voltage.
  static constexpr long long kMaxEntries = 65536;
  void scan(int start, int count);
  void evaluate(float s, std::uint32_t time);
  void set_window(int i);

  float* in_signal_ = nullptr;
  std::int16_t out_ = 0;
  std::vector<int> table_;
  int last_ = 0;  // entries - 1
  float low_ = 0.0f;
  float high_ = 0.0f;
  std::vector<std::vector<float>> unfed_;
};

}  // namespace mv
