// Filters: "SV Filter" (state-variable, four outputs), "Moog Filter" (a
// four-pole ladder; older patches call it "Filter2 obsolete" or "Filter
// obs"), "Parametric EQ" (peaking), "1 Pole LP", "1 Pole HP" and "All Pass".
// Their cutoff follows the Pitch input (1 V per octave, or 1 V per kHz) read
// from shared coefficient curves; a filter whose Signal has stopped changing
// and whose state has decayed holds its output for one sub-block and sleeps.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/lookup_table.h"
#include "engine/ug_base.h"

namespace mv {

class ug_filter_base : public ug_base {
 public:
  // Every filter starts with these two plugs.
  enum SharedPlugIndex : int { PN_SIGNAL, PN_PITCH };

  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;

  // The cutoff in Hz of a Pitch sample x (block units), by the direct
  // formulas: 440 * 2^(10x - 5) per octave, 10000 * x per kHz (never below 0).
  float cutoff_hz(float x) const;
  bool octave_mode() const { return freq_scale_ != 1; }

  // Settled: the output holds (then sleeps) until an input changes.
  bool settled() const { return settled_; }
  // Clock of the last settling.
  std::uint32_t settled_at() const { return settled_at_; }
  // Times a non-finite state was reset.
  int resets() const { return resets_; }

 protected:
  // The concrete open: binds what the base reads, gives unfed inputs their
  // defaults, then schedules nothing until an input reports.
  void open_filter(std::vector<float**> inputs, std::vector<float**> outputs, int freq_scale_plug);

  // Any of these inputs streaming: coefficients follow them sample by sample.
  bool any_running(std::initializer_list<int> plug_indexes) const {
    for (int i : plug_indexes)
      if (plug(i)->state == ST_RUN) return true;
    return false;
  }
  // Installs the render for the inputs' states.
  virtual void choose_render() = 0;
  // Coefficients from the static inputs' values at block index `at`.
  virtual void update_coefficients(int at) = 0;
  // The first static Signal value: start the state already there.
  virtual void prime(float /*input*/) {}
  // With this static input: settled? Then the state is fixed on it and
  // write_held writes the values the outputs hold.
  virtual bool try_settle(float input) = 0;
  virtual void write_held(int at, int count) = 0;
  virtual void reset_state() = 0;
  // Whether a change of a coefficient moves the output of a settled filter.
  virtual bool fixed_point_moves() const { return false; }

  // After a render run whose state has left the finite numbers: the state
  // starts again from 0 and the run's outputs lose what is not finite.
  void reset_after_fault(int at, int count);

  float read(const float* block, int at) const;

  float* in_signal_ = nullptr;
  float* in_pitch_ = nullptr;
  std::int16_t freq_scale_ = 0;
  float sample_rate_ = 44100.0f;
  std::vector<float**> out_blocks_;

 private:
  void wake_at(int at);
  void check();
  bool settings_stream() const;
  void schedule_check(std::uint32_t time);
  void cancel_check();
  void process_hold(int start, int count);
  std::uint32_t time_of(int at) const;

  UPlug* signal_plug_ = nullptr;
  UPlug* freq_scale_plug_ = nullptr;
  std::vector<std::vector<float>> fallback_;
  bool primed_ = false;
  std::uint32_t primed_at_ = 0;
  bool settled_ = false;
  bool outputs_run_ = false;
  std::uint32_t settled_at_ = 0;
  int resets_ = 0;
};

// Chamberlin state-variable filter.
class ug_filter_sv : public ug_filter_base {
 public:
  enum PlugIndex : int {
    PN_RESONANCE = PN_PITCH + 1,
    PN_LOW_PASS,
    PN_HIGH_PASS,
    PN_BAND_PASS,
    PN_BAND_REJECT,
    PN_FREQ_SCALE,
  };
  static void declare(InterfaceObjectArray& d);

  ug_filter_sv() = default;
  ug_base* create() override { return new ug_filter_sv(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;

  // Frequency coefficient F and damping q for a Pitch and a Resonance sample.
  struct Coefficients {
    float f, q;
  };
  Coefficients coefficients(float pitch, float resonance) const;

 protected:
  void choose_render() override;
  void update_coefficients(int at) override;
  void prime(float input) override;
  bool try_settle(float input) override;
  void write_held(int at, int count) override;
  void reset_state() override;

 private:
  template <bool PitchRun, bool ResRun>
  void render_all(int start, int count);
  template <bool PitchRun>
  void render_low(int start, int count);
  void render_high(int start, int count);

  float* in_resonance_ = nullptr;
  float* out_low_ = nullptr;
  float* out_high_ = nullptr;
  float* out_band_ = nullptr;
  float* out_reject_ = nullptr;
  std::shared_ptr<const ULookup> cutoff_;
  std::shared_ptr<const ULookup> limit_;
  Coefficients c_{0.1f, 2.0f};
  float low_ = 0.0f, band_ = 0.0f;
  float held_ = 0.0f;
};

// Four one-pole stages in a loop with soft-clipped feedback ("Moog Filter"
// and its older names).
class ug_filter_biquad : public ug_filter_base {
 public:
  enum PlugIndex : int { PN_RESONANCE = PN_PITCH + 1, PN_OUT, PN_MODE, PN_BOOST_CUT, PN_FREQ_SCALE };
  static void declare(InterfaceObjectArray& d);

  ug_filter_biquad() = default;
  ug_base* create() override { return new ug_filter_biquad(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;

  // Stage coefficients k and p and the feedback for a Pitch and a
  // Resonance sample.
  struct Coefficients {
    float k, p, feedback;
  };
  Coefficients coefficients(float pitch, float resonance) const;

 protected:
  void choose_render() override;
  void update_coefficients(int at) override;
  bool try_settle(float input) override;
  void write_held(int at, int count) override;
  void reset_state() override;
  bool fixed_point_moves() const override { return true; }

 private:
  template <bool Run>
  void render(int start, int count);

  float* in_resonance_ = nullptr;
  float* in_boost_ = nullptr;  // declared, not used
  float* out_ = nullptr;
  std::shared_ptr<const ULookup> kp_;
  std::shared_ptr<const ULookup> scale_;
  Coefficients c_{0.0f, 0.5f, 0.0f};
  float x0_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f, y3_ = 0.0f, y4_ = 0.0f;
  float held_ = 0.0f;
  std::int16_t mode_ = 0;
};

// Peaking equaliser: "Resonance" sets the bandwidth (1 octave per volt),
// "Boost/Cut" the gain (10 dB per volt).
class ug_filter_eq_parametric : public ug_filter_base {
 public:
  enum PlugIndex : int { PN_RESONANCE = PN_PITCH + 1, PN_OUT, PN_MODE, PN_BOOST_CUT, PN_FREQ_SCALE };
  static void declare(InterfaceObjectArray& d);

  ug_filter_eq_parametric() = default;
  ug_base* create() override { return new ug_filter_eq_parametric(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;

  // Normalised coefficients (a0 = 1).
  struct Coefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  };
  Coefficients coefficients(float pitch, float resonance, float gain) const;
  // The centre frequency the filter uses for a Pitch sample: kept between
  // 1 Hz and just below half the sample rate.
  double centre_hz(float pitch) const;

 protected:
  void choose_render() override;
  void update_coefficients(int at) override;
  void prime(float input) override;
  bool try_settle(float input) override;
  void write_held(int at, int count) override;
  void reset_state() override;

 private:
  template <bool Run>
  void render(int start, int count);

  float* in_resonance_ = nullptr;
  float* in_gain_ = nullptr;
  float* out_ = nullptr;
  Coefficients c_;
  // Double state: centre frequencies far below the sample rate put the
  // poles too near 1 for single precision.
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
  float held_ = 0.0f;
  std::int16_t mode_ = 0;
};

// One-pole low-pass; "1 Pole HP" outputs the input minus it.
class ug_filter_1pole : public ug_filter_base {
 public:
  enum PlugIndex : int { PN_OUT = PN_PITCH + 1, PN_FREQ_SCALE };
  static void declare(InterfaceObjectArray& d);

  ug_filter_1pole() = default;
  ug_base* create() override { return new ug_filter_1pole(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;

  // The pole for a Pitch sample.
  float pole(float pitch) const;

 protected:
  explicit ug_filter_1pole(bool high_pass) : high_pass_(high_pass) {}
  void choose_render() override;
  void update_coefficients(int at) override;
  void prime(float input) override;
  bool try_settle(float input) override;
  void write_held(int at, int count) override;
  void reset_state() override;

 private:
  template <bool PitchRun, bool HighPass>
  void render(int start, int count);

  float* out_ = nullptr;
  std::shared_ptr<const ULookup> table_;
  bool high_pass_ = false;
  float a_ = 0.5f;
  float s_ = 0.0f;
  float held_ = 0.0f;
};

class ug_filter_1pole_hp : public ug_filter_1pole {
 public:
  ug_filter_1pole_hp() : ug_filter_1pole(true) {}
  ug_base* create() override { return new ug_filter_1pole_hp(); }
};

// Second-order all-pass: unity gain, the phase turns around the cutoff.
class ug_filter_allpass : public ug_filter_base {
 public:
  enum PlugIndex : int { PN_RESONANCE = PN_PITCH + 1, PN_OUT, PN_FREQ_SCALE };
  static void declare(InterfaceObjectArray& d);

  ug_filter_allpass() = default;
  ug_base* create() override { return new ug_filter_allpass(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;

  struct Coefficients {
    float a1, a2;
  };
  Coefficients coefficients(float pitch, float resonance) const;

 protected:
  void choose_render() override;
  void update_coefficients(int at) override;
  void prime(float input) override;
  bool try_settle(float input) override;
  void write_held(int at, int count) override;
  void reset_state() override;

 private:
  template <bool Run>
  void render(int start, int count);

  float* in_resonance_ = nullptr;
  float* out_ = nullptr;
  std::shared_ptr<const ULookup> a_table_;
  std::shared_ptr<const ULookup> b_table_;
  Coefficients c_{0.0f, 0.0f};
  // Double state: at low cutoffs the state grows large against the signal.
  double s1_ = 0, s2_ = 0;
  float held_ = 0.0f;
};

}  // namespace mv
