/*
 * Checks the band-limited wavetable sets, the conversion from pitch control to a 32-bit phase
 * increment, and the wrap of a cycle fraction into a signed phase offset. Each test calls the
 * library functions directly and compares their results with numbers computed here. Together they
 * cover level limits, table peaks, pitch accuracy at several sample rates, and the answers given
 * for infinite, NaN and out-of-range input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "modules/wavetables.h"

namespace mv {
namespace {

// A 32-bit increment is the fraction of a cycle, out of 2^32, advanced per sample: 2^31 at 44100
// Hz gives 22050 Hz.
double increment_to_hz(std::uint32_t inc, double rate) { return inc * rate / 4294967296.0; }

TEST(Wavetables, SawLevelsFollowTheHalfOctaveStepsAndTheirLimits) {
  WavetableSet set;
  build_wavetable_set(set, WaveShape::Saw, true);
  const int tops[] = {256, 210, 148, 104, 73, 51, 36, 25, 17, 12, 8, 5, 3, 2, 1};  // richest first
  ASSERT_EQ(set.size(), std::size(tops));
  for (std::size_t n = 0; n < set.size(); ++n) {
    const Uwavetable& level = set[n];
    // 2^31 divided by tops is the increment at which tops times the frequency reaches half the
    // sample rate; the factor 2^(-1/6) lowers that by two semitones. For level 0, 2^23 is 86.13 Hz
    // at 44.1 kHz, so its limit is about 76.7 Hz.
    EXPECT_EQ(level.upper_limit,
              static_cast<std::uint32_t>(2147483648.0 / tops[n] * std::pow(2.0, -1.0 / 6.0)))
        << "level " << n;
    if (n == 0) {
      EXPECT_EQ(level.richer_limit, 0u);
      EXPECT_EQ(level.lower_limit, 0u);
    } else {
      EXPECT_EQ(level.richer_limit, set[n - 1].upper_limit);
      // Each level's lower limit sits one semitone below its richer neighbour's upper limit.
      EXPECT_EQ(level.lower_limit, static_cast<std::uint32_t>(set[n - 1].upper_limit * std::pow(2.0, -1.0 / 12.0)));
      EXPECT_GT(level.upper_limit, level.richer_limit) << "sparser levels serve higher pitches";
    }
    ASSERT_EQ(level.size(), kWaveTableSize);
    // Points 512 and 513 repeat points 0 and 1, so a read just past the end wraps to the start.
    EXPECT_EQ(level.get(512), level.get(0));
    EXPECT_EQ(level.get(513), level.get(1));
  }
}

TEST(Wavetables, EveryShapePeaksNearFiveVolts) {
  struct Case {
    WaveShape shape;
    bool window;
  } cases[] = {{WaveShape::Sine, true},     {WaveShape::Saw, true},        {WaveShape::Saw, false},
               {WaveShape::Triangle, false}, {WaveShape::Cosine, true}};
  for (const Case& c : cases) {
    WavetableSet set;
    build_wavetable_set(set, c.shape, c.window);
    // The richest level; sparser ones lose the upper harmonics' share.
    const Uwavetable& level = set.front();
    const auto [lo, hi] = std::minmax_element(level.data(), level.data() + kWavePoints);
    // 0.5 in the table is the five volts of the test's name, the same 0.1-per-volt scale that the
    // pitch tests apply.
    EXPECT_NEAR(*hi, 0.5, 0.1) << static_cast<int>(c.shape);
    EXPECT_NEAR(*lo, -0.5, 0.1) << static_cast<int>(c.shape);
    for (const Uwavetable& l : set) {
      const auto [llo, lhi] = std::minmax_element(l.data(), l.data() + kWavePoints);
      EXPECT_LT(*lhi, 0.6f);  // Gibbs overshoot of the unwindowed saw
      EXPECT_GT(*llo, -0.6f);
    }
  }
  WavetableSet sine;
  build_wavetable_set(sine, WaveShape::Sine, true);
  ASSERT_EQ(sine.size(), 1u);
  // A quarter of the way through the 512-point cycle, the sine is at its peak.
  EXPECT_NEAR(sine[0].get(128), 0.5f, 1e-6f);
}

TEST(PitchToIncrement, OneVoltPerOctaveFromTheSharedTable) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    ULookup_Integer table;
    fill_pitch_lookup(table, rate);
    const auto* p = reinterpret_cast<const std::uint32_t*>(table.data());
    struct Case {
      float volts;
      double hz;
    } cases[] = {{5.0f, 440.0}, {6.0f, 880.0}, {4.5f, 440.0 * std::pow(2.0, -0.5)}, {0.0f, 13.75},
                 {8.0f, 3520.0}, {9.999f, 440.0 * std::pow(2.0, 4.999)}};
    for (const Case& c : cases) {
      const double hz = increment_to_hz(pitch_to_increment_octave(p, c.volts * 0.1f), rate);
      // The input is volts times 0.1. 5 V is 440 Hz and each volt adds an octave, so 0 V is 440/32
      // = 13.75 Hz. The error must stay within 0.01 cent at every rate.
      EXPECT_NEAR(1200.0 * std::log2(hz / c.hz), 0.0, 0.01) << c.volts << " V at " << rate;
    }
  }
}

TEST(PitchToIncrement, ExtremesSaturateOrGiveZeroInsteadOfOverflowing) {
  ULookup_Integer table;
  fill_pitch_lookup(table, 44100.0f);
  const auto* p = reinterpret_cast<const std::uint32_t*>(table.data());
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(pitch_to_increment_octave(p, 2.0f), 0xFFFFFFFFu);     // 20 V
  EXPECT_EQ(pitch_to_increment_octave(p, 1e30f), 0xFFFFFFFFu);
  EXPECT_EQ(pitch_to_increment_octave(p, inf), 0xFFFFFFFFu);
  EXPECT_EQ(pitch_to_increment_octave(p, -4.0f), 0u);            // -40 V
  EXPECT_EQ(pitch_to_increment_octave(p, -inf), 0u);
  EXPECT_EQ(pitch_to_increment_octave(p, nan), 0u);
  // Monotonic across every octave boundary of the range.
  std::uint32_t last = 0;
  // Steps of 7 mV run from -3 V to 15 V, crossing every octave boundary, and the increment must
  // never fall.
  for (int mv = -3000; mv <= 15000; mv += 7) {
    const std::uint32_t inc = pitch_to_increment_octave(p, mv * 1e-4f);
    EXPECT_GE(inc, last) << mv << " mV";
    last = inc;
  }
}

TEST(PitchToIncrement, KiloHertzModeClampsToHalfTheSampleRate) {
  EXPECT_NEAR(increment_to_hz(pitch_to_increment_khz(0.044f, 48000.0f), 48000.0), 440.0, 0.001);
  // The input is in units of 10 kHz: 0.044 is 440 Hz, and 3.0 is 30 kHz, which is clamped to 2^31,
  // half a cycle per sample.
  EXPECT_EQ(pitch_to_increment_khz(3.0f, 44100.0f), 2147483648u);  // 30 kHz
  EXPECT_EQ(pitch_to_increment_khz(-0.1f, 44100.0f), 0u);
  EXPECT_EQ(pitch_to_increment_khz(std::numeric_limits<float>::quiet_NaN(), 44100.0f), 0u);
}

TEST(PhaseOffset, WrapsAnyProductWithoutOverflow) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float product;
    std::int32_t expected;
  } cases[] = {
      {0.25f, 1 << 30},
      {-0.25f, -(1 << 30)},
      {0.5f, std::numeric_limits<std::int32_t>::min()},  // half a cycle either way
      {1.0f, 0},
      {1.25f, 1 << 30},
      {-3.75f, 1 << 30},
      {1e12f, 0},
      {-1e30f, 0},
      {inf, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  // The product counts cycles; its fraction is scaled by 2^32 and wrapped to int32, so 1.25 and
  // -3.75 both give a quarter cycle. Floats as large as 1e12 have no fractional part, hence 0.
  for (const Case& c : cases) EXPECT_EQ(phase_offset(c.product), c.expected) << c.product;
}

}  // namespace
}  // namespace mv
