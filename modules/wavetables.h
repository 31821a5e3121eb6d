// Band-limited wavetables of the oscillators and the pitch-to-phase-increment
// table they share. One cycle is 512 points plus 2 guard points; a set holds
// levels of growing harmonic content, each usable up to the phase increment
// at which its top harmonic stays two semitones below half the sample rate.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/lookup_table.h"
#include "engine/shared_tables.h"

namespace mv {

class Uwavetable : public ULookup {
 public:
  // Phase increments: the level serves increments up to upper_limit; a
  // sparser level is left for this one once the increment falls below
  // lower_limit (a semitone under richer_limit, the richer level's limit).
  std::uint32_t lower_limit = 0;
  std::uint32_t upper_limit = 0;
  std::uint32_t richer_limit = 0;
  int id = -1;
};

// Levels ordered from the richest (index 0) to the sparsest.
using WavetableSet = std::vector<Uwavetable>;

enum class WaveShape { Sine, Cosine, Saw, Triangle };

inline constexpr int kWavePoints = 512;
inline constexpr int kWaveTableSize = kWavePoints + 2;

// Builds a set; window rolls the upper harmonics of each level off.
void build_wavetable_set(WavetableSet& set, WaveShape shape, bool window);

// Shared, filled-once tables. owner may be null (the caller's pointer then
// keeps the table alive alone).
std::shared_ptr<const WavetableSet> shared_wavetable_set(SharedTables* owner, WaveShape shape, bool window);
std::shared_ptr<const Uwavetable> shared_silent_wavetable(SharedTables* owner);
// "osc pitch lookup": entry i is the phase increment of 8 V + i/512 V.
std::shared_ptr<const ULookup_Integer> shared_pitch_lookup(SharedTables* owner, float sample_rate);
void fill_pitch_lookup(ULookup_Integer& table, float sample_rate);
inline constexpr const char kPitchLookupName[] = "osc pitch lookup";

// Linear lookup of a 514-point wavetable at a 32-bit phase.
inline float wave_lookup(const float* t, std::uint32_t phase) {
  const std::uint32_t i = phase >> 23;
  const float f = static_cast<float>(phase & 0x7FFFFFu) * (1.0f / 8388608.0f);
  return t[i] + (t[i + 1] - t[i]) * f;
}

// Phase increment for a Pitch sample (1 V per octave, 5 V = 440 Hz) from the
// shared pitch table. Saturates at 0xFFFFFFFF; very low or non-numeric
// pitches give 0.
inline std::uint32_t pitch_to_increment_octave(const std::uint32_t* table, float sample) {
  double v = static_cast<double>(sample) * 10.0;
  // Keeps the fixed-point read below exact and away from undefined casts.
  if (!(v > -64.0)) return 0;
  if (v > 64.0) return 0xFFFFFFFFu;
  // 1.5 * 2^20: the mantissa then holds 2^19 + v with 32 fractional bits.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v + 1572864.0);
  const std::uint32_t frac = static_cast<std::uint32_t>(bits);
  const int k = static_cast<int>((bits >> 32) & 0xFFFFFu) - (1 << 19);
  const std::uint32_t idx = frac >> 23;
  const std::uint32_t r = frac & 0x7FFFFFu;
  const std::uint32_t p0 = table[idx];
  const std::uint32_t p1 = table[idx + 1];
  const std::uint32_t base =
      p0 + static_cast<std::uint32_t>((static_cast<std::int64_t>(r) * (static_cast<std::int64_t>(p1) - p0)) >> 23);
  if (k > 8) {
    const int s = k - 8;
    if (s > 8) return 0xFFFFFFFFu;
    if ((base >> (32 - s)) != 0) return 0xFFFFFFFFu;
    return base << s;
  }
  const int s = 8 - k;
  if (s >= 32) return 0;
  return base >> s;
}

// Phase increment in the 1 V per kHz mode: f = sample * 10 kHz, clamped to
// 0 .. half the sample rate.
inline std::uint32_t pitch_to_increment_khz(float sample, float sample_rate) {
  if (!(sample_rate > 0.0f)) return 0;
  double f = static_cast<double>(sample) * 10000.0;
  const double nyquist = static_cast<double>(sample_rate) * 0.5;
  if (!(f > 0.0)) f = 0.0;
  if (f > nyquist) f = nyquist;
  return static_cast<std::uint32_t>(f * 4294967296.0 / static_cast<double>(sample_rate) + 0.5);
}

// Phase offset of a phase-modulation product (volts samples, 1.0 = one
// cycle), wrapped to 32 bits; NaN and infinities give 0.
inline std::int32_t phase_offset(float product) {
  const float x = product * 4294967296.0f;
  if (x > -9.0e18f && x < 9.0e18f)
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(x)));
  // Beyond that a float is a whole multiple of 2^32 (no phase at all), or
  // NaN or infinite.
  return 0;
}

}  // namespace mv
