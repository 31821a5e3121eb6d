// The driver of a volts output whose value changes at events (gates,
// counters, note velocities): a new value either steps at its sample or
// moves there along a short linear or smooth ramp, so a change does not
// click. Between changes the output is constant and costs nothing.
#pragma once

#include <cstdint>

namespace mv {

class UPlug;

class smart_output {
 public:
  enum Mode : int {
    SO_STEP = 0,    // jumps at its sample
    SO_LINEAR = 1,  // straight line over the ramp
    SO_SMOOTH = 2,  // 3u^2 - 2u^3 over the ramp
  };

  // The plug whose block this output writes (its samples are taken at open)
  // and the ramp used when set_value gives none.
  void bind(UPlug* plug, int default_ramp, int mode);
  // Sets the value without a ramp and without telling anyone (open).
  void reset(float value);

  // The value changes at time (the unit's clock at that sample) over ramp
  // samples (-1: the default ramp). The plug's state follows: ST_RUN while
  // ramping, ST_ONE_OFF when the value settles.
  void set_value(std::uint32_t time, float target, int ramp = -1);
  // Writes count samples from start (the block offset) of the run that
  // begins at time; the ramp advances, a settled value is written until the
  // block holds it everywhere.
  void render(std::uint32_t time, int start, int count);
  // Whether render still has something to write.
  bool busy() const { return ramp_left_ > 0 || fill_left_ > 0; }

  float value() const { return value_; }
  float target() const { return target_; }
  UPlug* plug() const { return plug_; }

 private:
  void settle(std::uint32_t time);

  UPlug* plug_ = nullptr;
  int default_ramp_ = 0;
  int mode_ = SO_STEP;
  float value_ = 0.0f;
  float target_ = 0.0f;
  int ramp_left_ = 0;
  // Forward differences of the ramp (linear: d1 only).
  float d1_ = 0.0f, d2_ = 0.0f, d3_ = 0.0f;
  int fill_left_ = 0;
};

}  // namespace mv
