// The display units: what the panel reads after each tick of a sixth of a
// second, measured at the tick's sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "modules/controls.h"
#include "engine/engine_host.h"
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

namespace mv::test {
namespace {

// Answers the list the "Voltage To List" output feeds.
class ListHost : public EngineHost {
 public:
  explicit ListHost(std::string list) : list_(std::move(list)) {}
  std::string fed_list_text(const CUG*, int plug) override {
    return plug == ug_voltage_to_enum::PN_OUT ? list_ : std::string();
  }

 private:
  std::string list_;
};

// Where a ramp of the input first gives each new output value.
struct Switch {
  float input;
  int value;
};

// Up from `from` to `peak` in `samples`, then down to `from` again.
std::vector<Switch> ramp(const std::string& list, float from, float peak, int samples) {
  ListHost app(list);
  UnitHarness h(44100.0f, 64, &app);
  auto* unit = static_cast<ug_voltage_to_enum*>(h.add("Voltage To List"));
  const auto n = static_cast<std::uint32_t>(samples);
  auto level = [=](std::uint32_t clock) {
    const std::uint32_t up = clock <= n ? clock : clock <= 2 * n ? 2 * n - clock : 0;
    return from + (peak - from) * static_cast<float>(up) / static_cast<float>(n);
  };
  h.feed(unit, ug_voltage_to_enum::PN_IN, level);
  h.start();
  std::vector<Switch> switches;
  int last = unit->output();
  for (int i = 0; i < 2 * samples; ++i) {
    h.skip(1);
    if (unit->output() != last) {
      last = unit->output();
      switches.push_back({level(h.clock() - 1), last});
    }
  }
  return switches;
}

TEST(VoltageToList, RisesPastAThirdOfAStepAndFallsAtTheRoundingPoint) {
  const std::string five = "A=10,B=20,C=30,D=40,E=50";
  const std::vector<Switch> seen = ramp(five, 0.0f, 0.5f, 20000);
  ASSERT_EQ(seen.size(), 2u);
  const Switch up = seen[0], down = seen[1];
  EXPECT_EQ(up.value, 20);
  EXPECT_NEAR(up.input, 1.0f / 3.0f, 1e-4f);
  // 0.5 is still the second entry; falling, the first comes back at 0.125.
  EXPECT_EQ(down.value, 10);
  EXPECT_NEAR(down.input, 0.125f, 1e-4f);
  std::printf("[ measure  ] Voltage To List, 5 entries: rising to the 2nd at %.4f (%.2f V), falling back at %.4f\n",
              static_cast<double>(up.input), 10.0 * static_cast<double>(up.input), static_cast<double>(down.input));
}

TEST(VoltageToList, OneEntryOrNoneNeverMoves) {
  struct Case {
    const char* list;
    int value;
  };
  for (const Case c : {Case{"Only=7", 7}, Case{"", 0}}) {
    EXPECT_TRUE(ramp(c.list, -1.0f, 1.0f, 3000).empty()) << c.list;
    ListHost app(c.list);
    UnitHarness h(44100.0f, 64, &app);
    auto* unit = static_cast<ug_voltage_to_enum*>(h.add("Voltage To List"));
    h.feed(unit, ug_voltage_to_enum::PN_IN, std::vector<float>{-5.0f, 0.0f, 0.5f, 5.0f});
    h.start();
    h.skip(256);
    EXPECT_EQ(unit->output(), c.value) << c.list;
  }
}

}  // namespace
}  // namespace mv::test
