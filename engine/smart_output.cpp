/*
 * Carries out the smart_output contract: set_value either jumps to the new value or starts a ramp,
 * and render writes the samples that result. A jump marks the plug ST_ONE_OFF and asks for one
 * sub-block of constant fill. A ramp marks it ST_RUN, and render then computes each of its samples
 * from its position in the ramp. When the ramp ends, the plug is marked ST_ONE_OFF again and the
 * fill begins. busy() goes false once both the ramp count and the fill count have reached zero.
 */
#include "engine/smart_output.h"

#include <algorithm>

#include "engine/ug_base.h"
#include "engine/uplug.h"

namespace mv {

// With no plug or owner this answers 1, so fill_ is always at least one sample.
int smart_output::block_size() const { return plug_ && plug_->owner ? plug_->owner->subblock_size() : 1; }

void smart_output::jump(std::uint32_t time, float value) {
  value_ = target_ = value;
  ramp_left_ = 0;
  // A whole sub-block of fill rewrites every sample of the block once, so the block holds only the
  // new value afterwards.
  fill_ = block_size();
  if (plug_) plug_->set_state(time, ST_ONE_OFF);
}

void smart_output::start(std::uint32_t time, float value) {
  // Only NaN compares unequal to itself.
  if (!(value == value)) value = 0.0f;
  jump(time, value);
}

void smart_output::reset(float value) {
  if (!(value == value)) value = 0.0f;
  value_ = target_ = value;
  ramp_left_ = 0;
  fill_ = block_size();
}

void smart_output::set_value(std::uint32_t time, float value, int ramp) {
  if (!(value == value)) value = 0.0f;  // NaN never reaches an output
  // The check is against target_ and not value_, so repeating the same target during a ramp leaves
  // that ramp running.
  if (value == target_) return;
  if (ramp < 0) ramp = default_ramp_;
  if (mode_ == SO_STEP || ramp <= 0) {
    jump(time, value);
    return;
  }
  // The ramp starts from the last rendered sample, so changing the target in mid-ramp continues
  // from where the output stands, without a jump.
  from_ = value_;
  delta_ = value - value_;
  target_ = value;
  // The shape is captured here, so a set_mode call during a ramp does not bend the ramp already
  // under way.
  ramp_mode_ = mode_;
  ramp_length_ = ramp;
  ramp_pos_ = 0;
  ramp_left_ = ramp;
  fill_ = 0;
  if (plug_) plug_->set_state(time, ST_RUN);
}

void smart_output::render(int start, int count) {
  // The unit's clock serves as the run's start time; without an owner the time is 0.
  render(plug_ && plug_->owner ? plug_->owner->clock : 0, start, count);
}

void smart_output::render(std::uint32_t time, int start, int count) {
  if (count <= 0) return;
  float* block = plug_ ? plug_->get_samples() : nullptr;
  float* __restrict out = block ? block + start : nullptr;
  int done = 0;
  if (ramp_left_ > 0) {
    const int n = std::min(count, ramp_left_);
    // Each sample from its position in the ramp, not by accumulation: no
    // drift, and the loops vectorise.
    const float from = from_, delta = delta_;
    const float inv = 1.0f / static_cast<float>(ramp_length_);
    // For example, with length 4, position 0, from 0 and delta 1, the linear loop writes 0.25,
    // 0.5, 0.75 and 1.0.
    const float first = static_cast<float>(ramp_pos_ + 1);
    if (out) {
      if (ramp_mode_ == SO_SMOOTH) {
        for (int k = 0; k < n; ++k) {
          const float u = (first + static_cast<float>(k)) * inv;
          out[k] = from + delta * (u * u * (3.0f - 2.0f * u));
        }
      } else {
        for (int k = 0; k < n; ++k) out[k] = from + delta * ((first + static_cast<float>(k)) * inv);
      }
    }
    ramp_pos_ += n;
    ramp_left_ -= n;
    done = n;
    if (ramp_left_ == 0) {
      // The last step lands on the target exactly; still from the next sample.
      value_ = target_;
      // Rounding in u can leave the last computed sample just short of the target, so it is
      // overwritten.
      if (out) out[n - 1] = target_;
      // The ramp's last sample is at time + n - 1, so the still value is announced at the next
      // sample.
      if (plug_) plug_->set_state(time + static_cast<std::uint32_t>(n), ST_ONE_OFF);
      fill_ = block_size();
    } else {
      // value_ follows the last sample written, so a retarget picks up from there.
      const float u = static_cast<float>(ramp_pos_) * inv;
      value_ = from + delta * (ramp_mode_ == SO_SMOOTH ? u * u * (3.0f - 2.0f * u) : u);
    }
  }
  // The constant fill can begin in the same call as the one that ended the ramp.
  if (done < count && fill_ > 0) {
    const int n = std::min(count - done, fill_);
    if (out) {
      const float v = value_;
      float* __restrict p = out + done;
      for (int k = 0; k < n; ++k) p[k] = v;
    }
    fill_ -= n;
  }
}

}  // namespace mv
