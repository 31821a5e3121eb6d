// Panel-control units the panel and the tests read: the LED, the peak meter
// and the patch's level output reduce a signal to one display value on a
// tick every sixth of a second while their input moves, and sleep once it
// has stopped.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/display_unit.h"
#include "engine/smart_output.h"
#include "engine/trace_source.h"
#include "engine/ug_base.h"
#include "engine/ug_control.h"

namespace mv {

// "Slider": the value its document module keeps for the current patch, in
// volts between "Lo Value" and "Hi Value", gliding to every new value
// (trunc(rate) / 32 samples; 4 for the button appearances). It follows its
// MIDI controller and program changes.
//
// The panel's side (user-interface thread):
//   - reads value_volts() (what the unit last took, from the patch, a
//     controller or the host) and normalised_value() (0 ... 1 between Lo and
//     Hi; 0 when Hi equals Lo), atomics, without a lock;
//   - writes a value through the document module's patch memory
//     (CControl::SetPatchDouble(-1, volts)), never into the unit: the module
//     hands it to the unit and its voice copies, which glide to it.
// A controller or host value that moves the unit queues the module for a
// panel refresh, after which value_volts() holds the new value.
class ug_slider : public ug_control {
 public:
  enum PlugIndex : int { PN_OUT = 6, PN_LO_VALUE, PN_HI_VALUE, PN_APPEARANCE, PN_SHOW_READOUT, PN_SHOW_TITLE };

  ug_slider();
  ug_base* create() override { return new ug_slider(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;
  void open() override;

  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;
  void load_value(int program, bool glide) override;
  bool set_from_controller(float x) override;
  std::string display_text() const override;
  // Any thread.
  float normalised_value() const override;
  float value_volts() const { return volts_.load(std::memory_order_relaxed); }
  float lo_value() const { return range_lo_.load(std::memory_order_relaxed); }
  float hi_value() const { return range_hi_.load(std::memory_order_relaxed); }
  // Samples a glide takes.
  int glide_length() const { return glide_; }

 protected:
  // "Patch Parameter - Voltage": the same unit with only its own plugs.
  explicit ug_slider(int out_plug);
  void render(int start, int count);
  void move_to(float v, int ramp);
  virtual int glide_for_appearance() const;

  int out_plug_;
  smart_output out_{smart_output::SO_LINEAR, 4};
  float lo_ = 0.0f;
  float hi_ = 10.0f;
  std::int16_t appearance_ = 1;
  float v_ = 0.0f;  // volts x 0.1
  std::atomic<float> volts_{0.0f};
  // Lo and Hi as the panel may read them.
  std::atomic<float> range_lo_{0.0f};
  std::atomic<float> range_hi_{10.0f};
  int glide_ = 1;
};

// "Patch Parameter - Voltage": a slider the host sets, with no controller.
class ug_param_float_in : public ug_slider {
 public:
  enum PlugIndex : int { PN_OUT };
  ug_param_float_in() : ug_slider(PN_OUT) {}
  ug_base* create() override { return new ug_param_float_in(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;

 protected:
  int glide_for_appearance() const override;
};

// "List Entry": the list value its document module keeps, announced on
// "Choice"; a controller value x picks floor((max - min) x + min + 0.5)
// between the lowest and highest value of the module's list (read as the
// unit opens).
class ug_combobox : public ug_control {
 public:
  enum PlugIndex : int { PN_CHOICE = 6, PN_APPEARANCE, PN_SHOW_TITLE };

  ug_combobox();
  ug_base* create() override { return new ug_combobox(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;
  void open() override;

  void load_value(int program, bool glide) override;
  bool set_from_controller(float x) override;
  std::string display_text() const override;
  // 0 ... 1 between the list's lowest and highest value; 0 for a list of
  // one value or none. Any thread.
  float normalised_value() const override;
  int value() const { return shown_.load(std::memory_order_relaxed); }
  // The list's bounds (set before open; open reads them from the module).
  void set_list_bounds(int lo, int hi);

 private:
  void take(int value);
  std::int16_t value_ = 0;
  std::atomic<int> shown_{0};
  std::atomic<int> list_min_{0};
  std::atomic<int> list_max_{0};
  bool bounds_set_ = false;
};

// "Text Entry": the text its document module keeps, on "Text Out". The
// module stages a new current text (stage_text, user-interface thread); the
// programs' texts are the ones the patch held when the engine was built.
class ug_text_entry : public ug_control {
 public:
  enum PlugIndex : int { PN_OUT = 6, PN_SHOW_TITLE };

  ug_text_entry();
  ug_base* create() override { return new ug_text_entry(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;
  void open() override;
  ug_base* clone() override;
  void load_value(int program, bool glide) override;
  void stage_text(const std::string& text) override;
  const std::string& text() const { return text_; }

 private:
  void make_texts();
  std::string text_;
  std::shared_ptr<const std::vector<std::string>> texts_;  // 128 programs
};

// "Fixed Values": outputs that hold the voltages the patch gives them (set
// and announced by the engine's output defaults); the unit only sleeps.
class ug_fixed_values : public ug_base {
 public:
  ug_base* create() override { return new ug_fixed_values(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;
  void open() override;
};

// "Volt Meter": the input's average over about 1000 samples (DC) or its mean
// square (AC RMS), shown 2 or 5 times a second while the input moves.
class ug_volt_meter : public ug_base, public DisplayUnit {
 public:
  enum PlugIndex : int { PN_IN, PN_MODE, PN_UPDATE_RATE };

  ug_volt_meter();
  ug_base* create() override { return new ug_volt_meter(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;
  void open() override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;

  // The shown average (sample units; AC RMS: of the squares). Any thread.
  float display() const { return display_.load(std::memory_order_relaxed); }
  float display_value() const override { return display(); }
  // What the panel prints, in volts: 10 x the average, or 10 x its square
  // root in AC RMS mode. Any thread.
  float reading_volts() const;
  bool timer_running() const { return timer_running_; }
  int interval() const { return interval_; }

 private:
  void average_dc(int start, int count);
  void average_rms(int start, int count);
  void install_averaging();
  void tick();

  float* in_signal_ = nullptr;
  std::int16_t mode_ = 0;
  std::int16_t rate_ = 0;
  std::atomic<std::int16_t> shown_mode_{0};
  std::vector<std::vector<float>> unfed_;
  std::atomic<float> display_{-1.0f};
  float average_ = 0.0f;
  int interval_ = 1;
  bool timer_running_ = false;
  bool input_stopped_ = false;
};

// "Scope": captures 102 samples of "Signal A" and "Signal B" from a rising
// zero crossing of A, at most three times a second (free running when A
// never crosses).
//
// The panel's side (user-interface thread): take_capture() copies the
// newest complete capture, if a new one exists since the last call; the
// audio thread never waits for it (a triple buffer, handed over by one
// atomic exchange each way). input_state_error() is the "IN STATE ERR!"
// flag.
class ug_scope : public ug_base, public TraceSource {
 public:
  enum PlugIndex : int { PN_SIGNAL_A, PN_SIGNAL_B };
  using Trace = TraceSource::Trace;

  ug_scope();
  ug_base* create() override { return new ug_scope(); }
  static void declare(InterfaceObjectArray& d);
  void list_plugs(InterfaceObjectArray& d) override;
  void open() override;

  // Any thread but the audio thread, one reader at a time: true and the
  // traces when a capture completed since the last call.
  bool take_capture(Trace& a, Trace& b);
  bool input_state_error() const { return error_.load(std::memory_order_relaxed); }
  bool take_traces(Trace& a, Trace& b) override { return take_capture(a, b); }
  bool trace_error() const override { return input_state_error(); }
  int captures() const { return captures_.load(std::memory_order_relaxed); }

 private:
  enum State : int { CAPTURE, REARM, TRIGGER, SKIP };
  struct Slot {
    Trace a{};
    Trace b{};
  };
  static constexpr unsigned kFresh = 4;
  void scan(int start, int count);
  void publish();
  bool capture_pending() const { return (middle_.load(std::memory_order_acquire) & kFresh) != 0; }

  float* in_a_ = nullptr;
  float* in_b_ = nullptr;
  std::vector<std::vector<float>> unfed_;
  std::array<Slot, 3> slots_{};
  unsigned write_ = 0;                // the audio thread's slot
  std::atomic<unsigned> middle_{1};   // the handed-over slot, | kFresh when new
  unsigned read_ = 2;                 // the reader's slot
  std::atomic<bool> error_{false};
  std::atomic<int> captures_{0};
  State state_ = CAPTURE;
  int count_ = 0;
  int holdoff_ = 0;
};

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
