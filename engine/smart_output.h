// Output driver for a volts plug whose value changes at events (gates,
// counters, note velocities): a step, a linear ramp or a smooth ramp
// (3u^2 - 2u^3), so a change does not click. Note sources, envelopes,
// controls and the logic utilities drive their outputs through it, so every
// such output tells the inputs it feeds exactly when it moves and when it is
// still again, and its unit can sleep once nothing moves.
//
//   smart_output gate_{smart_output::SO_STEP, 4};
//   open:     gate_.bind(plug(PN_GATE));  gate_.start(clock, 0.0f);
//   an event: gate_.set_value(e->time, 1.0f);
//   process:  gate_.render(start, count);  ...  if (!gate_.busy()) sleep
#pragma once

#include <cstdint>

namespace mv {

class UPlug;

class smart_output {
 public:
  enum Mode : int {
    SO_STEP = 0,    // jumps at its sample
    SO_LINEAR = 1,  // n equal steps, the last on the target
    SO_SMOOTH = 2,  // 3u^2 - 2u^3 over n samples
  };

  smart_output() = default;
  smart_output(int mode, int default_ramp) : mode_(mode), default_ramp_(default_ramp) {}

  // The volts output it writes (its block is looked up as it renders).
  void bind(UPlug* plug) { plug_ = plug; }
  void bind(UPlug* plug, int default_ramp, int mode) {
    plug_ = plug;
    set_mode(mode, default_ramp);
  }
  void set_mode(int mode, int default_ramp) {
    mode_ = mode;
    default_ramp_ = default_ramp;
  }
  // The value from time on, announced and written for a sub-block even when
  // it is unchanged (open, restart).
  void start(std::uint32_t time, float value);
  // The value, written for a sub-block without telling anyone (open, before
  // the inputs it feeds are listening).
  void reset(float value);
  // The value from time on, over `ramp` samples (-1: the default ramp; 0, or
  // step mode: at once). An unchanged target does nothing; a ramp starts
  // from wherever the output stands. The plug's state follows: ST_RUN while
  // ramping, ST_ONE_OFF when the value settles.
  void set_value(std::uint32_t time, float value, int ramp = -1);

  // Writes count samples from block position start of the run that begins
  // at time (the unit's clock at start). A ramp that ends here announces the
  // still output at the sample after its last.
  void render(std::uint32_t time, int start, int count);
  // The same, the unit's clock standing at start.
  void render(int start, int count);
  // Samples still to write before the output is constant in its whole block.
  bool busy() const { return ramp_left_ > 0 || fill_ > 0; }

  float value() const { return value_; }   // as written at the last rendered sample
  float target() const { return target_; }  // where it stands or is heading
  int mode() const { return mode_; }
  int default_ramp() const { return default_ramp_; }
  UPlug* plug() const { return plug_; }

 private:
  void jump(std::uint32_t time, float value);
  int block_size() const;

  UPlug* plug_ = nullptr;
  int mode_ = SO_STEP;
  int default_ramp_ = 0;
  float value_ = 0.0f;
  float target_ = 0.0f;
  // Ramp: from_ + delta_ * shape((pos + 1) / length) for the next sample.
  float from_ = 0.0f;
  float delta_ = 0.0f;
  int ramp_length_ = 0;
  int ramp_pos_ = 0;
  int ramp_left_ = 0;
  int ramp_mode_ = SO_STEP;
  // Samples of constant value still to write.
  int fill_ = 0;
};

}  // namespace mv
