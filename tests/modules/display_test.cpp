// The display units: what the panel reads after each tick of a sixth of a
// second, measured at the tick's sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "modules/controls.h"
#include "support/unit_harness.h"

namespace mv::test {
namespace {

constexpr int kRate = 44100;
constexpr int kInterval = kRate / 6;  // 7350 samples

// The display right after each of the next n ticks.
std::vector<float> after_ticks(UnitHarness& h, const ug_led* unit, int n) {
  std::vector<float> shown;
  for (int i = 0; i < n; ++i) {
    h.skip(kInterval);
    shown.push_back(unit->display());
  }
  return shown;
}

TEST(PeakMeter, ShowsDecibelsAndFallsTwentyATick) {
  struct Case {
    float sample;  // volts x 0.1
    float level;
  };
  for (const Case c : {Case{0.5f, 90.0f}, Case{1.0f, 96.77f}}) {
    UnitHarness h(static_cast<float>(kRate));
    auto* meter = static_cast<ug_peak_meter*>(h.add("Peak Meter"));
    SignalSource* in = h.feed_steps(meter, ug_peak_meter::PN_IN, c.sample);
    const std::uint32_t silence_at = 5 * kInterval + 100;
    in->step_at(silence_at, 0.0f);
    h.start();
    h.skip(1);  // the first tick, at 0
    const std::vector<float> rise = after_ticks(h, meter, 3);
    EXPECT_NEAR(rise[0], c.level, 0.01f) << 10 * c.sample << " V";
    EXPECT_NEAR(rise[2], c.level, 0.01f);
    // Static input: the timer stops and the meter sleeps.
    EXPECT_FALSE(meter->timer_running());
    h.skip(static_cast<int>(silence_at - h.clock()) + 1);
    EXPECT_TRUE(meter->timer_running());
    const std::vector<float> fall = after_ticks(h, meter, 13);
    std::printf("[ measure  ] Peak Meter %.0f V reads %.2f, then after silence:", 10 * c.sample,
                static_cast<double>(rise[0]));
    for (float f : fall) std::printf(" %.2f", static_cast<double>(f));
    std::printf("\n");
    if (c.sample == 0.5f) {
      const std::vector<float> expected = {70, 50, 30, 10, -10, -30, -50, -70, -90, -100, -100};
      for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(fall[i], expected[i], 0.01f) << "tick " << i;
    }
    EXPECT_FLOAT_EQ(fall.back(), -100.0f);
    EXPECT_FALSE(meter->timer_running());
  }
}

TEST(PeakMeter, ThePatchsLevelOutputReadsInDecibelsLikeTheMeter) {
  UnitHarness h(static_cast<float>(kRate));
  auto* level = static_cast<ug_led*>(h.add("Patch Parameter - Level Out"));
  h.feed_steps(level, 0, 0.5f);
  h.start();
  h.skip(1);
  EXPECT_NEAR(after_ticks(h, level, 2)[1], 90.0f, 0.01f);
}

TEST(PeakMeter, LinearResponseIsAHundredTimesThePeak) {
  UnitHarness h(static_cast<float>(kRate));
  auto* meter = static_cast<ug_peak_meter*>(h.add("Peak Meter"));
  h.set(meter, ug_peak_meter::PN_RESPONSE, "1");
  h.feed_steps(meter, ug_peak_meter::PN_IN, 0.25f);
  h.start();
  h.skip(1);
  EXPECT_NEAR(after_ticks(h, meter, 2)[1], 25.0f, 1e-4f);
}

TEST(Led, OneSampleOverTheThresholdLightsItUntilTheTickAfter) {
  UnitHarness h(static_cast<float>(kRate));
  auto* led = static_cast<ug_led*>(h.add("LED Indicator"));
  // Over 3.333 V for one sample, halfway through the second interval.
  const int lit_at = kInterval + kInterval / 2;
  std::vector<float> samples(static_cast<std::size_t>(6 * kInterval), 0.0f);
  samples[static_cast<std::size_t>(lit_at)] = 0.5f;
  h.feed(led, ug_led::PN_IN, samples);
  h.start();
  ASSERT_EQ(led->interval(), kInterval);
  h.skip(lit_at - 64);
  EXPECT_EQ(led->display(), 0.0f);
  h.skip(128);
  EXPECT_EQ(led->display(), 100.0f) << "lit within its sub-block";
  // Lit for the rest of that interval; the tick that ends it shows what it
  // saw, the one after goes dark.
  h.skip(2 * kInterval - static_cast<int>(h.clock()) - 1);
  EXPECT_EQ(led->display(), 100.0f);
  h.skip(kInterval);
  EXPECT_EQ(led->display(), 100.0f);
  h.skip(2);
  EXPECT_EQ(led->display(), 0.0f);
  std::printf("[ measure  ] LED lit by one sample at %d: on from its sub-block until the tick at %d\n", lit_at,
              3 * kInterval);
}

TEST(Led, StopsItsTimerOneTickAfterTheInputStops) {
  UnitHarness h(static_cast<float>(kRate));
  auto* led = static_cast<ug_led*>(h.add("LED Indicator"));
  SignalSource* in = h.feed_steps(led, ug_led::PN_IN, 0.0f);
  in->step_at(3 * kInterval + 10, 0.5f);
  h.start();
  h.skip(2 * kInterval + 10);
  EXPECT_FALSE(led->timer_running());
  h.skip(kInterval + 10);
  EXPECT_TRUE(led->timer_running());
  EXPECT_EQ(led->display(), 100.0f);
}

}  // namespace
}  // namespace mv::test
