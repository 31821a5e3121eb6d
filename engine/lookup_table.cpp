/*
 * Sizes and fills the shared tables. Allocation gives zeroed entries and marks the table unfilled,
 * writes flush tiny values to zero, interpolate reads a float table by position, and the sinc
 * filler builds its rows, normalises them and then marks the table filled.
 */
#include "engine/lookup_table.h"

#include <cmath>

namespace mv {

void ULookup::allocate(int n) {
  if (n < 0) n = 0;
  // make_unique for an array value-initialises, so every entry starts at 0; initialised_ stays
  // false until a filler sets it again.
  data_ = std::make_unique<float[]>(static_cast<std::size_t>(n));
  size_ = n;
  initialised_ = false;
}

void ULookup::set(int i, float value) {
  if (value != 0.0f && std::fabs(value) < 1e-20f) value = 0.0f;
  data_[i] = value;
}

float ULookup::interpolate(float x) const {
  if (size_ < 2) return size_ == 1 ? data_[0] : 0.0f;
  // Example: 514 entries give 512 steps and last = 513; x = 0.5 reads entry 256 exactly, and x = 1
  // reads entries 512 and 513 with f = 0.
  const float steps = static_cast<float>(size_ - 2 > 0 ? size_ - 2 : 1);
  const float last = static_cast<float>(size_ - 1);
  float pos = x * steps;
  // Written so that NaN falls to the first branch.
  if (!(pos > 0.0f)) return data_[0];
  if (pos >= last) return data_[size_ - 1];
  const int i = static_cast<int>(pos);
  const float f = pos - static_cast<float>(i);
  return data_[i] + f * (data_[i + 1] - data_[i]);
}

void ULookup_Integer::allocate(int n) {
  if (n < 0) n = 0;
  data_ = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(n));
  size_ = n;
  initialised_ = false;
}

void fill_sine_c_interpolation(ULookup& table) {
  constexpr int kRows = 33;
  constexpr int kTaps = 8;
  table.allocate(320);
  for (int r = 0; r < 32; ++r) {
    for (int t = 0; t < kTaps; ++t) {
      // x is the tap's distance from position r/32, centred on tap 3; only r = 0, t = 3 gives x =
      // 0, the one tap set straight to 1.
      const float x = static_cast<float>(r) / 32.0f + 3.0f - static_cast<float>(t);
      float v;
      if (x == 0.0f) {
        v = 1.0f;
      } else {
        const float w = std::cos((32.0f * x) * 0.012271847f);
        const float px = 3.1415927f * x;
        v = w * w * std::sin(px) / px;
      }
      table.set(r * kTaps + t, v);
    }
  }
  // Row 32 is row 0 moved one tap along.
  table.set(256, 0.0f);
  for (int t = 0; t < kTaps; ++t) table.set(257 + t, table.get(t));
  // Entry 264 keeps row 0's last tap; entries past it stay 0.
  for (int r = 0; r < kRows; ++r) {
    float sum = 0.0f;
    for (int t = 0; t < kTaps; ++t) sum += table.get(r * kTaps + t);
    // A row whose taps sum to exactly 0 is left undivided.
    if (sum != 0.0f)
      for (int t = 0; t < kTaps; ++t) table.set(r * kTaps + t, table.get(r * kTaps + t) / sum);
  }
  table.set_initialised(true);
}

}  // namespace mv
