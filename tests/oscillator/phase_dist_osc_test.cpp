// "Phase Dist Osc" measured through the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "modules/oscillators.h"
#include "support/measure.h"
#include "support/spectrum.h"
#include "support/unit_harness.h"

namespace mv {
namespace {

using test::UnitHarness;
using P = ug_oscillator_pd;

// Configures one Phase Dist Osc with text settings before start(), so wave, depth and pitch are in
// place from the first sample; pitch "5" is the 440 Hz that the first test expects.
struct PdRig {
  PdRig(int wave1, int wave2, const std::string& depth, const std::string& pitch = "5", float rate = 44100.0f)
      : h(rate, 64) {
    // osc stays null if the added module is not a P, and every later set and run uses it.
    osc = dynamic_cast<P*>(h.add("Phase Dist Osc"));
    h.set(osc, P::PN_WAVE1, std::to_string(wave1));
    h.set(osc, P::PN_WAVE2, std::to_string(wave2));
    h.set(osc, P::PN_DEPTH, depth);
    h.set(osc, P::PN_PITCH, pitch);
    h.start();
  }
  std::vector<float> play(int n) { return h.run(osc, P::PN_OUT, n); }
  UnitHarness h;
  P* osc = nullptr;
};

TEST(PhaseDistOsc, UndistortedSawIsAPureCosineAt440Hz) {
  // At each rate this takes one second of output. With depth 0 and Wave2 "-1", the saw must come
  // out as a cosine of amplitude 0.5, its pitch within 0.01 cents of 440 Hz.
  for (float rate : {44100.0f, 96000.0f}) {
    PdRig r(0, -1, "0", "5", rate);
    const auto out = r.play(static_cast<int>(rate));
    EXPECT_NEAR(test::cents(test::pitch_zero_crossings(out, rate), 440.0), 0.0, 0.01) << rate;
    const auto s = test::spectrum_of(out, rate);
    EXPECT_NEAR(s.amplitude_near(440, 20), 0.5, 0.005);
    // Being 80 dB below 0.5 means the 880 Hz bin must stay under 0.00005.
    EXPECT_LT(test::to_db(s.amplitude_near(880, 20) / 0.5), -80.0);
  }
}

TEST(PhaseDistOsc, DepthBringsInHarmonics) {
  // Starts far below any real level so the first depth passes. Each deeper setting must then raise
  // the second harmonic relative to the fundamental, and the last, 9.7, must bring it within 12
  // dB.
  double last = -400;
  for (const char* depth : {"1", "4", "7", "9.7"}) {
    PdRig r(0, -1, depth);
    const auto s = test::spectrum_of(r.play(40000), 44100, 4000);
    const double h2 = test::to_db(s.amplitude_near(880, 20) / s.amplitude_near(440, 20));
    EXPECT_GT(h2, last) << depth << " V";
    last = h2;
  }
  EXPECT_GT(last, -12.0);
}

TEST(PhaseDistOsc, TwoWavesAlternateEveryCycle) {
  // Saw then Dbl Sine: the pattern repeats every two cycles, so 220 Hz
  // appears; with Wave2 "None" it does not.
  PdRig both(0, 3, "5"), one(0, -1, "5");
  const auto a = test::spectrum_of(both.play(40000), 44100, 4000);
  const auto b = test::spectrum_of(one.play(40000), 44100, 4000);
  EXPECT_GT(test::to_db(a.amplitude_near(220, 20) / a.amplitude_near(440, 20)), -30.0);
  EXPECT_LT(test::to_db(b.amplitude_near(220, 20) / b.amplitude_near(440, 20)), -80.0);
}

TEST(PhaseDistOsc, EveryWaveStaysBoundedAndFreeOfDcAtAnyDepth) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int wave = 0; wave < 8; ++wave) {
    UnitHarness h(44100.0f, 64);
    auto* osc = h.add("Phase Dist Osc");
    h.set(osc, P::PN_WAVE1, std::to_string(wave));
    h.set(osc, P::PN_WAVE2, "-1");
    h.set(osc, P::PN_PITCH, "3");
    // Each depth is held for 5000 samples, cycling through negative, zero, fractional, 2 and NaN.
    // The 120000 samples run that sweep four times over.
    h.feed(osc, P::PN_DEPTH, [=](std::uint32_t t) {
      const float sweep[] = {-5.0f, 0.0f, 0.3f, 0.97f, 2.0f, nan};
      return sweep[(t / 5000) % 6];
    });
    h.start();
    const auto out = h.run(osc, P::PN_OUT, 120000);
    for (float v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 1.5f) << "wave " << wave;
    // The mean of the final 44100 samples, one second at this rate, must be within 0.02 of zero.
    const std::vector<float> tail(out.end() - 44100, out.end());
    const double mean = std::accumulate(tail.begin(), tail.end(), 0.0) / static_cast<double>(tail.size());
    EXPECT_NEAR(mean, 0.0, 0.02) << "wave " << wave;
  }
}

TEST(PhaseDistOsc, SilentWhenTheFundamentalNearsHalfTheSampleRate) {
  PdRig r(0, -1, "5", "10.5");  // about 19.9 kHz at 44.1 kHz
  // The peak must be exactly zero, not merely quiet.
  EXPECT_EQ(test::peak(r.play(4096)), 0.0);
}

}  // namespace
}  // namespace mv
