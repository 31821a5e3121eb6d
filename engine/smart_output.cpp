#include "engine/smart_output.h"

#include "engine/ug_base.h"

namespace mv {

void smart_output::bind(UPlug* plug, int default_ramp, int mode) {
  plug_ = plug;
  default_ramp_ = default_ramp;
  mode_ = mode;
}

void smart_output::reset(float value) {
  value_ = target_ = value;
  ramp_left_ = 0;
  d1_ = d2_ = d3_ = 0.0f;
  fill_left_ = plug_ && plug_->owner ? plug_->owner->subblock_size() : 0;
}

void smart_output::settle(std::uint32_t time) {
  ramp_left_ = 0;
  value_ = target_;
  fill_left_ = plug_ && plug_->owner ? plug_->owner->subblock_size() : 0;
  if (plug_) plug_->set_state(time, ST_ONE_OFF);
}

void smart_output::set_value(std::uint32_t time, float target, int ramp) {
  if (target == target_) return;
  target_ = target;
  const int n = ramp < 0 ? default_ramp_ : ramp;
  if (mode_ == SO_STEP || n <= 0) {
    settle(time);
    return;
  }
  const float delta = target - value_;
  const float fn = static_cast<float>(n);
  if (mode_ == SO_LINEAR) {
    d1_ = delta / fn;
    d2_ = d3_ = 0.0f;
  } else {
    const float n3 = fn * fn * fn;
    d1_ = delta * (3.0f * fn - 2.0f) / n3;
    d2_ = 6.0f * delta * (fn - 2.0f) / n3;
    d3_ = -12.0f * delta / n3;
  }
  ramp_left_ = n;
  fill_left_ = 0;
  if (plug_) plug_->set_state(time, ST_RUN);
}

void smart_output::render(std::uint32_t time, int start, int count) {
  float* block = plug_ ? plug_->get_samples() : nullptr;
  if (!block || count <= 0) return;
  float* out = block + start;
  int i = 0;
  while (i < count && ramp_left_ > 0) {
    value_ += d1_;
    d1_ += d2_;
    d2_ += d3_;
    out[i++] = --ramp_left_ == 0 ? target_ : value_;
    // The last step lands on the target exactly.
    if (ramp_left_ == 0) settle(time + static_cast<std::uint32_t>(i));
  }
  const int n = count - i < fill_left_ ? count - i : fill_left_;
  const float v = value_;
  for (int k = 0; k < n; ++k) out[i + k] = v;
  fill_left_ -= n;
}

}  // namespace mv
