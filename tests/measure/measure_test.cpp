// The shared signal measurements, on signals whose answers are known.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "support/measure.h"

namespace mv::test {
namespace {

std::vector<float> tone(double hz, double rate, std::size_t n, double amplitude = 0.5, int harmonics = 1) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    double v = 0;
    // Harmonic h is scaled by 1/h. With harmonics set to 1 the result is a plain sine of the given
    // amplitude.
    for (int h = 1; h <= harmonics; ++h) v += std::sin(2 * std::numbers::pi * hz * h * double(i) / rate) / h;
    x[i] = static_cast<float>(amplitude * v);
  }
  return x;
}

TEST(Measure, PitchMethodsAgreeOnKnownTones) {
  struct Case {
    double hz, rate;
    int harmonics;
  } cases[] = {{440.0, 48000, 1}, {27.5, 44100, 1}, {1000.3, 96000, 1}, {440.0, 48000, 8}, {110.0, 22050, 12}};
  for (const Case& c : cases) {
    // Each case uses half a second of signal.
    auto x = tone(c.hz, c.rate, static_cast<std::size_t>(c.rate / 2));
    auto rich = tone(c.hz, c.rate, static_cast<std::size_t>(c.rate / 2), 0.3, c.harmonics);
    // Only pure sines are measured by zero crossings, because added harmonics create extra
    // crossings.
    if (c.harmonics == 1) {
      EXPECT_NEAR(pitch_zero_crossings(x, c.rate), c.hz, 0.01) << c.hz;
    }
    EXPECT_NEAR(pitch_fft_peak(rich, c.rate, c.hz * 0.7, c.hz * 1.3), c.hz, 0.02) << c.hz;
    // The tolerance is 0.05 % of the pitch, which is 0.22 Hz at 440 Hz.
    EXPECT_NEAR(pitch_autocorrelation(rich, c.rate, c.hz * 0.6, c.hz * 3), c.hz, 0.05 * c.hz / 100) << c.hz;
  }
}

TEST(Measure, LevelsPeaksOnsetsAndSampleClasses) {
  auto x = tone(1000, 48000, 48000, 0.5);
  // A sine's RMS is its amplitude divided by √2, so 0.5 gives 0.3536, about -9.03 dB.
  EXPECT_NEAR(rms(x), 0.5 / std::sqrt(2.0), 1e-4);
  EXPECT_NEAR(rms_db(x), 20 * std::log10(0.5 / std::sqrt(2.0)), 1e-3);
  EXPECT_NEAR(peak(x), 0.5, 1e-3);
  std::vector<float> silence(100, 0.0f);
  EXPECT_TRUE(std::isinf(rms_db(silence)));
  // When nothing is found, first_above returns the signal's length.
  EXPECT_EQ(first_above(silence), 100u);
  silence[42] = -0.001f;
  // A sample of -0.001 is found, so a negative excursion counts as an onset.
  EXPECT_EQ(first_above(silence), 42u);
  // 1e-40 is below the smallest normal float, so it is the one denormal. 0.0 is not counted as
  // one.
  std::vector<float> odd = {1.0f, std::nanf(""), INFINITY, -INFINITY, 1e-40f, 0.0f};
  SampleClasses c = classify(odd);
  EXPECT_EQ(c.nan, 1u);
  EXPECT_EQ(c.infinite, 2u);
  EXPECT_EQ(c.denormal, 1u);
  EXPECT_EQ(pitch_zero_crossings(silence, 48000), 0.0);
  EXPECT_EQ(pitch_autocorrelation(std::vector<float>(48000, 0.0f), 48000, 50, 1000), 0.0);
}

}  // namespace
}  // namespace mv::test
