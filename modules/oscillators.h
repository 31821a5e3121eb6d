// "Oscillator": the main sound source, a wavetable oscillator whose tones
// come from band-limited tables chosen by pitch, with white and pink noise,
// hard sync with an anti-alias cross-fade, and phase modulation.
// "Phase Dist Osc": a cosine whose phase is bent through piecewise-linear
// breakpoint maps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ug_base.h"
#include "modules/wavetables.h"

namespace mv {

class ug_oscillator2 : public ug_base {
 public:
  enum PlugIndex : int {
    PN_PITCH = 0,
    PN_PULSE_WIDTH = 1,
    PN_WAVEFORM = 2,
    PN_OUT = 3,
    PN_SYNC = 4,
    PN_PHASE_MOD = 5,
    PN_FREQ_SCALE = 6,
    PN_PM_DEPTH = 7,
    PN_SMOOTH_PEAKS = 8,
    PN_SYNC_XFADE = 9,
  };
  static void declare(InterfaceObjectArray& d);
  enum Waveform : int { WS_SINE, WS_SAW, WS_RAMP, WS_TRIANGLE, WS_PULSE, WS_WHITE_NOISE, WS_PINK_NOISE };

  static constexpr int kTableFade = 20;
  static constexpr int kSyncFade = 4;

  ug_oscillator2() = default;
  ug_base* create() override { return new ug_oscillator2(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;

  // What the render loops read and advance. Saved and restored whole when a
  // fade renders the same samples twice.
  struct RenderState {
    std::uint32_t phase = 0;
    std::uint32_t increment = 0;
    std::int32_t pm_offset = 0;
    std::uint32_t pulse_offset = 0x80000000u;
    const Uwavetable* current = nullptr;
    const Uwavetable* target = nullptr;
    std::uint32_t window_low = 1;  // empty window: the next selection runs
    std::uint32_t window_high = 0;
    int table_fade = 0;
  };
  const RenderState& render_state() const { return r_; }
  // Level of the current set that serves an increment (the silent table
  // above the sparsest level).
  const Uwavetable* level_for(std::uint32_t increment) const;

 private:
  using tone_func = void (ug_oscillator2::*)(float* dst, int start, int count);

  template <int Shape, bool PitchRun, bool PwRun, bool PmRun>
  void render_tone(float* dst, int start, int count);
  static tone_func tone_function(int shape, bool pitch_run, bool pw_run, bool pm_run);

  void process_tone(int start, int count);
  void process_general(int start, int count);
  void process_white(int start, int count);
  void process_pink(int start, int count);
  void render_sync_faded(float* dst, int start, int count);
  void render_levels(float* dst, int start, int count);

  void choose_render();
  void select_level(std::uint32_t x);
  void pick_level(std::uint32_t x, const Uwavetable*& level, std::uint32_t& low, std::uint32_t& high) const;
  void set_waveform();
  void start_phase();
  void sync_edge(int i, float before, float now);
  std::uint32_t increment_for(float pitch) const;
  float now_value(const float* block) const;
  bool is_noise() const { return waveform_ >= WS_WHITE_NOISE; }

  // Plug data.
  float* in_pitch_ = nullptr;
  float* in_pulse_width_ = nullptr;
  float* out_ = nullptr;
  float* in_sync_ = nullptr;
  float* in_phase_mod_ = nullptr;
  float* in_pm_depth_ = nullptr;
  std::int16_t waveform_ = WS_SAW;
  std::int16_t freq_scale_ = 0;
  std::uint8_t smooth_peaks_ = 1;
  std::uint8_t sync_xfade_ = 1;

  RenderState r_;
  int sync_fade_ = 0;
  std::uint32_t sync_phase_delta_ = 0;
  bool sync_low_ = true;
  float last_sync_ = 0.0f;
  float pink_[6] = {};
  bool pitch_run_ = false;
  bool sync_run_ = false;
  float sample_rate_ = 44100.0f;
  tone_func tone_fn_ = nullptr;

  // Tables, held for as long as the unit lives.
  std::shared_ptr<const ULookup_Integer> pitch_table_;
  const std::uint32_t* pitch_ = nullptr;
  std::shared_ptr<const WavetableSet> sine_set_, saw_smooth_set_, saw_plain_set_, triangle_set_;
  std::shared_ptr<const Uwavetable> silent_;
  const WavetableSet* set_ = nullptr;
  std::uint32_t silent_low_ = 0;

  std::vector<float> scratch_sync_;
  std::vector<float> scratch_table_;
  // Constant blocks for inputs that nothing feeds.
  std::vector<std::vector<float>> fallback_;
};

class ug_oscillator_pd : public ug_base {
 public:
  enum PlugIndex : int {
    PN_PITCH = 0,
    PN_DEPTH = 1,
    PN_OUT = 2,
    PN_WAVE1 = 3,
    PN_WAVE2 = 4,
    PN_FREQ_SCALE = 5,
  };
  static void declare(InterfaceObjectArray& d);
  // One breakpoint: position X and phase K in cycles, Y the shift of X per
  // unit of depth (or the resonant window's height).
  struct Breakpoint {
    float x, y, k;
  };
  static constexpr int kMaxPoints = 12;

  ug_oscillator_pd() = default;
  ug_base* create() override { return new ug_oscillator_pd(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;

  std::uint32_t increment() const { return increment_; }
  int current_wave() const { return current_wave_; }

 private:
  template <bool PitchRun>
  void render(int start, int count);
  void build_maps();
  std::uint32_t increment_for(float pitch) const;

  float* in_pitch_ = nullptr;
  float* in_depth_ = nullptr;
  float* out_ = nullptr;
  std::int16_t wave1_ = 0;
  std::int16_t wave2_ = 0;
  std::int16_t freq_scale_ = 0;

  Breakpoint points_[kMaxPoints] = {};
  int wave_start_[2] = {0, 0};
  int wave_count_[2] = {0, 0};
  bool resonant_[2] = {false, false};
  int waves_ = 1;
  int current_wave_ = 0;
  int segment_ = 0;

  std::uint32_t phase_ = 0;
  std::uint32_t increment_ = 0;
  float dc_ = 0.0f;
  float dc_coefficient_ = 0.0f;
  float sample_rate_ = 44100.0f;

  std::shared_ptr<const ULookup_Integer> pitch_table_;
  const std::uint32_t* pitch_ = nullptr;
  std::shared_ptr<const WavetableSet> cosine_set_;
  const Uwavetable* cosine_ = nullptr;
  std::vector<std::vector<float>> fallback_;
};

}  // namespace mv
