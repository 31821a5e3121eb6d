// The display gamma tables of the gamma-correct blends: 8-bit channel to
// linear light in 14-bit fixed point, and back. Built once, read-only after.
#pragma once

#include <array>
#include <cstdint>

namespace mv {

struct GammaTables {
  std::array<std::int32_t, 256> linear{};  // L
  std::array<std::int32_t, 256> mid{};     // M: halfway between neighbours of L
  // The 8-bit channel whose linear value lies nearest below `value`: the
  // greatest k with M[k] < value, 0 when there is none.
  int back(std::int32_t value) const {
    int k = 0;
    for (int step = 128; step >= 1; step >>= 1)
      if (k + step <= 255 && mid[static_cast<std::size_t>(k + step)] < value) k += step;
    return k;
  }
};

const GammaTables& gamma_tables();

}  // namespace mv
