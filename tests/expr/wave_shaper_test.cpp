// The wave shapers' curves and the unit that maps a signal through them:
// the table ends at -5 V and +5 V, the points curve, the default formula.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "expr/wave_shaper.h"
#include "support/unit_harness.h"

namespace mv::test {
namespace {

TEST(ShaperCurve, PointsRunStraightBetweenThemAndHoldBeyondTheEnds) {
  WaveShaperTable t;
  // The default is the identity: +-5 V map to +-0.5.
  fill_points_curve("", t);
  for (int i : {0, 128, 256, 384, 511, 512})
    EXPECT_NEAR(t[static_cast<std::size_t>(i)], (i / 512.0f - 0.5f), 1e-5f) << i;
  EXPECT_FLOAT_EQ(t[513], t[512]);

  // A falling curve, a flat stretch, and a point out of order left out.
  fill_points_curve("(-5.0,5.0)(0.0,-5.0)(3.0,2.0)(1.0,4.0)(5.0,2.0)", t);
  EXPECT_NEAR(t[0], 0.5f, 1e-6f);
  EXPECT_NEAR(t[128], 0.0f, 1e-6f);  // halfway down to -5 V at x = -2.5
  EXPECT_NEAR(t[256], -0.5f, 1e-6f);
  EXPECT_NEAR(t[450], 0.2f, 1e-6f);
  EXPECT_NEAR(t[512], 0.2f, 1e-6f);

  // Nothing readable: the identity again.
  for (const char* text : {"garbage", "(1.0,1.0)", "(nan,1)(inf,2)"}) {
    fill_points_curve(text, t);
    EXPECT_NEAR(t[384], 0.25f, 1e-5f) << text;
  }
}

TEST(ShaperCurve, AFormulaThatGivesNoNumberGivesZero) {
  WaveShaperTable t;
  fill_formula_curve("sqrt(x)", t);
  for (float v : t) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(t[0], 0.0f);  // sqrt(-5)
  EXPECT_NEAR(t[512], 0.1f * std::sqrt(5.0f), 1e-6f);
  fill_formula_curve("x^400", t);
  for (float v : t) EXPECT_TRUE(std::isfinite(v));
}

// The unit: a held input is shaped once and the unit sleeps; a streaming
// input is shaped sample by sample; beyond +-5 V the ends hold.
TEST(WaveShaperUnit, MapsItsInputThroughTheCurve) {
  struct Case {
    const char* type;
    float volts_in;
    float volts_out;
  };
  const float sine = 5.0f * std::sin(2.5f / 3.14159265f);
  for (const Case c : {Case{"WaveShaper", 2.5f, 2.5f}, Case{"WaveShaper", -5.0f, -5.0f}, Case{"WaveShaper", 7.0f, 5.0f},
                       Case{"WaveShaper", -9.0f, -5.0f}, Case{"WaveShaper2", 2.5f, sine},
                       Case{"WaveShaper2", 0.0f, 0.0f}, Case{"WaveShaper2", 7.0f, 5.0f * std::sin(5.0f / 3.14159265f)}}) {
    UnitHarness h(44100.0f);
    ug_base* shaper = h.add(c.type);
    h.set(shaper, ug_wave_shaper::PN_IN, std::to_string(c.volts_in));
    h.start();
    const std::vector<float> out = h.run(shaper, ug_wave_shaper::PN_OUT, 256);
    EXPECT_NEAR(out.back() * 10.0f, c.volts_out, 1e-4f) << c.type << " at " << c.volts_in << " V";
  }

  // A streaming sine through the identity comes out as it went in, and no
  // NaN passes.
  UnitHarness h(44100.0f);
  ug_base* shaper = h.add("WaveShaper");
  std::vector<float> in(1000);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.45f * std::sin(0.05f * static_cast<float>(i));
  in[500] = std::numeric_limits<float>::quiet_NaN();
  h.feed(shaper, ug_wave_shaper::PN_IN, in);
  h.start();
  const std::vector<float> out = h.run(shaper, ug_wave_shaper::PN_OUT, 1000);
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (i == 500)
      EXPECT_FLOAT_EQ(out[i], -0.5f);
    else
      EXPECT_NEAR(out[i], in[i], 1e-6f) << i;
  }
}

}  // namespace
}  // namespace mv::test
