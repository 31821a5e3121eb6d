// The signal utilities measured through the engine: each formula's value
// with every combination of streaming and held inputs (so each loop variant
// is checked against the others), the held-zero short cuts, logic
// hysteresis, counters and the shift register stepping at exact samples,
// pulses, switches, followers and the obsolete types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/command_runner.h"
#include "engine/engine_host.h"
#include "engine/module_registry.h"
#include "platform/platform.h"
#include "support/measure.h"
#include "support/paths.h"
#include "support/unit_harness.h"

namespace mv {
namespace {

using test::UnitHarness;

std::string volts_text(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// An owner that keeps what the units report and runs their commands.
class TestHost : public EngineHost {
 public:
  void report_message(const std::string& text) override { messages.push_back(text); }
  CommandRunner* command_runner() override { return &runner; }
  std::vector<std::string> messages;
  CommandRunner runner;
};

// Adds copies of an auto-duplicated plug, as the engine builder does for
// each connected one.
void add_plugs(ug_base* u, int direction, int count) {
  for (int i = 0; i < count; ++i) u->add_plug(direction, DT_VOLTS);
  u->create_buffers();
}

// The last sample an output wrote.
float last(UnitHarness& h, ug_base* u, int plug) {
  return u->plug(plug)->get_samples()[h.clock() - 1 - h.master().subblock_start()];
}

struct Input {
  int plug;
  double volts;
};

struct ValueCase {
  const char* type;
  std::vector<Input> inputs;
  int output;
  double expected;  // volts
  std::vector<std::pair<int, const char*>> settings = {};
  int extra_inputs = 0;  // further auto-duplicated inputs (logic gates)
};

// The output after 64 samples, with the inputs whose bit is set in mask
// streaming (a source that plays the value every sample) and the others
// held (the patch's value).
double output_volts(const ValueCase& c, unsigned mask) {
  UnitHarness h(44100.0f, 16);
  ug_base* u = h.add(c.type);
  if (c.extra_inputs) add_plugs(u, DR_IN, c.extra_inputs);
  for (const auto& [plug, text] : c.settings) h.set(u, plug, text);
  for (std::size_t k = 0; k < c.inputs.size(); ++k) {
    const Input& in = c.inputs[k];
    if (mask & (1u << k)) {
      h.feed(u, in.plug, std::vector<float>{static_cast<float>(in.volts * 0.1)});
    } else {
      h.set(u, in.plug, volts_text(in.volts));
    }
  }
  h.start();
  return h.run(u, c.output, 64).back() * 10.0;
}

TEST(SignalUtilities, FormulasGiveTheirValuesWhateverStreams) {
  const double power = 5.0 * std::sqrt(0.5);
  const double exp_half = 5.0 * (1.0 - (1.0 - std::exp(-1.5)) / (1.0 - std::exp(-3.0)));
  const std::vector<ValueCase> cases = {
      {"Ring Modulator", {{0, 5}, {1, 2}}, 2, 1.0},
      {"Level Adj", {{0, 5}, {1, -2}}, 2, -1.0},
      {"Multiply", {{0, 5}, {1, 2}}, 2, 10.0},
      {"Divide", {{0, 5}, {1, 2}}, 2, 2.5},
      {"Subtract", {{0, 5}, {1, 2}}, 2, 3.0},
      // VCA: decibel, exponential and linear curves.
      {"VCA", {{0, 5}, {1, 6}}, 2, 5 * 0.01, {{3, "0"}}},
      {"VCA", {{0, 5}, {1, 10}}, 2, 5.0, {{3, "0"}}},
      {"VCA", {{0, 5}, {1, 2}}, 2, 5e-4, {{3, "0"}}},
      {"VCA", {{0, 5}, {1, 11}}, 2, 5 * std::pow(10.0, 0.5), {{3, "0"}}},
      {"VCA", {{0, 5}, {1, 5}}, 2, exp_half, {{3, "1"}}},
      {"VCA", {{0, 5}, {1, 10}}, 2, 5.0},
      {"VCA", {{0, 5}, {1, 5}}, 2, 2.5, {{3, "2"}}},
      // Pan: equal power (default), square root and equal intensity laws.
      {"Pan", {{0, 5}, {1, 0}, {4, 10}}, 2, power},
      {"Pan", {{0, 5}, {1, 0}, {4, 10}}, 3, power},
      {"Pan", {{0, 5}, {1, 0}, {4, 10}}, 3, power, {{5, "2"}}},
      {"Pan", {{0, 5}, {1, 0}, {4, 10}}, 2, 2.5, {{5, "0"}}},
      {"Pan", {{0, 5}, {1, -5}, {4, 10}}, 2, 5.0},
      {"Pan", {{0, 5}, {1, -5}, {4, 10}}, 3, 0.0},
      {"Pan", {{0, 5}, {1, 5}, {4, 8}}, 3, 0.5},
      {"X-Mix", {{0, 3}, {1, -2}, {2, 5}}, 3, 3.0},
      {"X-Mix", {{0, 3}, {1, -2}, {2, -5}}, 3, -2.0},
      {"X-Mix", {{0, 3}, {1, -2}, {2, 0}}, 3, 0.5, {{4, "0"}}},
      {"X-Mix", {{0, 4}, {1, 4}, {2, 0}}, 3, 8 * std::sqrt(0.5)},
      {"Quantiser", {{0, 1.4}, {1, 1}}, 2, 1.0},
      {"Quantiser", {{0, 1.5}, {1, 1}}, 2, 2.0},
      {"Quantiser", {{0, -1.6}, {1, 1}}, 2, -2.0},
      {"Quantiser", {{0, 0.7}, {1, 0.5}}, 2, 0.5},
      {"Floor", {{0, 2.7}}, 1, 2.0},
      {"Floor", {{0, -2.2}}, 1, -3.0},
      {"Ceil", {{0, 2.2}}, 1, 3.0},
      {"Ceil", {{0, 3}}, 1, 3.0},
      {"Inverter", {{0, 3}}, 1, -3.0},
      {"Phaser", {{0, 3}}, 1, -3.0},
      {"Rectifier", {{0, -3}}, 1, 3.0},
      {"Clipper", {{0, 7}, {1, 5}, {2, -2}}, 3, 5.0},
      {"Clipper", {{0, -3}, {1, 5}, {2, -2}}, 3, -2.0},
      {"Clipper", {{0, 1}, {1, 5}, {2, -2}}, 3, 1.0},
      {"Comparator", {{0, 3}, {1, 2}}, 2, 5.0},
      {"Comparator", {{0, 1}, {1, 2}}, 2, -5.0},
      {"Comparator", {{0, 3}, {1, 2}}, 2, 7.0, {{3, "7"}}},
      // Logic: five volts is high. XOR is "exactly one", not parity.
      {"XOR Gate", {{1, 5}, {2, 5}, {3, 5}}, 0, 0.0, {}, 2},
      {"XOR Gate", {{1, 0}, {2, 5}, {3, 0}}, 0, 5.0, {}, 2},
      {"AND Gate", {{1, 5}, {2, 5}, {3, 5}}, 0, 5.0, {}, 2},
      {"AND Gate", {{1, 5}, {2, 0}}, 0, 0.0, {}, 1},
      {"OR Gate", {{1, 0}, {2, 0}, {3, 5}}, 0, 5.0, {}, 2},
      {"NAND Gate", {{1, 5}, {2, 5}}, 0, 0.0, {}, 1},
      {"NAND Gate", {{1, 5}, {2, 0}}, 0, 5.0, {}, 1},
      {"NOR Gate", {{1, 0}, {2, 0}}, 0, 5.0, {}, 1},
      {"NOR Gate", {{1, 0}, {2, 4}}, 0, 0.0, {}, 1},
      {"NOT Gate", {{0, 0}}, 1, 5.0},
      {"NOT Gate", {{0, 5}}, 1, 0.0},
      {"Sample and Hold", {{0, 3}, {1, 8}}, 2, 3.0},
  };
  for (const ValueCase& c : cases) {
    for (unsigned mask = 0; mask < (1u << c.inputs.size()); ++mask) {
      const double got = output_volts(c, mask);
      EXPECT_NEAR(got, c.expected, 2e-4 * std::max(1.0, std::fabs(c.expected)))
          << c.type << " plug " << c.output << ", streaming inputs 0x" << std::hex << mask;
    }
  }
}

// ---- Held zero, sleeping, NaN

TEST(SignalUtilities, AHeldZeroSilencesWhateverTheOtherInputCarriesAndTheUnitSleeps) {
  struct Case {
    const char* type;
    int zero_plug, other_plug, out;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{"Ring Modulator", 0, 1, 2}, Case{"Level Adj", 1, 0, 2}, Case{"VCA", 0, 1, 2},
                        Case{"VCA", 1, 0, 2}, Case{"Pan", 0, 1, 2}, Case{"Pan", 4, 0, 3}, Case{"Multiply", 1, 0, 2}}) {
    UnitHarness h(44100.0f, 32);
    ug_base* u = h.add(c.type);
    h.set(u, c.zero_plug, "0");
    h.feed(u, c.other_plug, [&](std::uint32_t t) { return t % 2 ? nan : std::numeric_limits<float>::infinity(); });
    h.start();
    const auto out = h.run(u, c.out, 256);
    for (float v : out) ASSERT_EQ(v, 0.0f) << c.type;
    EXPECT_NE(u->plug(c.out)->state, ST_RUN) << c.type;
    EXPECT_TRUE(u->suspended) << c.type << " still runs";
  }
}

TEST(SignalUtilities, DivideByZeroFollowsFloatingPointRules) {
  UnitHarness h(44100.0f, 16);
  ug_base* u = h.add("Divide");
  h.set(u, 0, "5");
  h.set(u, 1, "0");
  h.start();
  EXPECT_TRUE(std::isinf(h.run(u, 2, 16).back()));
}

TEST(SignalUtilities, HeldInputsAreComputedOnceAndTheUnitLeavesTheRunList) {
  for (const char* type : {"Multiply", "VCA", "Pan", "X-Mix", "Clipper", "Inverter", "Quantiser", "AND Gate",
                           "Step Counter", "Sample and Hold", "Switch (Many->1)"}) {
    UnitHarness h(44100.0f, 32);
    ug_base* u = h.add(type);
    h.start();
    h.skip(200);
    EXPECT_TRUE(u->suspended) << type;
    EXPECT_FALSE(u->in_run_list()) << type;
  }
}

// ---- Logic levels

TEST(SignalUtilities, LogicInputsHoldTheirStateBetweenTheThresholds) {
  // NOT Gate output for the input's path 0 -> 2.5 -> 4 -> 2.5 -> 1 -> 2.5 V.
  const double path[] = {0, 2.5, 4, 2.5, 1, 2.5, 3.4, 1.6};
  const double expected[] = {5, 5, 0, 0, 5, 5, 0, 5};
  for (bool streaming : {false, true}) {
    UnitHarness h(44100.0f, 16);
    ug_base* u = h.add("NOT Gate");
    test::SignalSource* src = nullptr;
    if (streaming) {
      h.feed(u, 0, [&](std::uint32_t t) { return static_cast<float>(path[std::min<std::uint32_t>(t / 100, 7)] * 0.1); });
    } else {
      src = h.feed_steps(u, 0, 0.0f);
    }
    h.start();
    for (int k = 0; k < 8; ++k) {
      if (src) src->step_at(static_cast<std::uint32_t>(k * 100), static_cast<float>(path[k] * 0.1));
      const auto out = h.run(u, 1, 100);
      EXPECT_FLOAT_EQ(out.back() * 10.0f, static_cast<float>(expected[k])) << path[k] << " V, step " << k
                                                                          << (streaming ? " streaming" : "");
      // The output moves at the very sample the input crosses.
      if (k > 0) {
        EXPECT_FLOAT_EQ(out.front() * 10.0f, static_cast<float>(expected[k])) << "at the step " << k;
      }
    }
  }
}

// ---- Counters and shift register

// A clock whose rising edges land at the given samples (each high for 10).
std::function<float(std::uint32_t)> pulses_at(std::vector<std::uint32_t> edges) {
  return [edges](std::uint32_t t) {
    for (std::uint32_t e : edges)
      if (t >= e && t < e + 10) return 0.5f;
    return 0.0f;
  };
}

// Several outputs of a unit over n samples, side by side.
std::vector<std::vector<float>> run_outputs(UnitHarness& h, ug_base* u, const std::vector<int>& plugs, int n) {
  std::vector<std::vector<float>> outs(plugs.size());
  for (int done = 0; done < n; done += 8) {
    h.skip(8);
    const int from = static_cast<int>(h.clock() - 8 - h.master().subblock_start());
    for (std::size_t k = 0; k < plugs.size(); ++k) {
      const float* b = u->plug(plugs[k])->get_samples();
      outs[k].insert(outs[k].end(), b + from, b + from + 8);
    }
  }
  return outs;
}

TEST(SignalUtilities, StepCounterStepsAtTheClockEdgeWithAFourSampleRamp) {
  for (bool streaming : {true, false}) {
    UnitHarness h(44100.0f, 32);
    ug_base* u = h.add("Step Counter");
    add_plugs(u, DR_OUT, 2);  // three steps
    h.set(u, 1, "0");
    const std::vector<std::uint32_t> edges = {100, 200, 300};
    if (streaming) {
      h.feed(u, 0, pulses_at(edges));
    } else {
      test::SignalSource* clock = h.feed_steps(u, 0, 0.0f);
      for (std::uint32_t e : edges) {
        clock->step_at(e, 0.5f);
        clock->step_at(e + 10, 0.0f);
      }
    }
    h.start();
    const auto outs = run_outputs(h, u, {2, 3, 4}, 400);
    const char* how = streaming ? "streaming clock" : "stepped clock";
    // Output 0 is high from the start.
    EXPECT_FLOAT_EQ(outs[0][0], 0.5f) << how;
    EXPECT_FLOAT_EQ(outs[0][99], 0.5f) << how;
    EXPECT_FLOAT_EQ(outs[1][99], 0.0f) << how;
    // The edge at 100 moves output 1 up and output 0 down over 4 samples.
    EXPECT_FLOAT_EQ(outs[1][100], 0.125f) << how;
    EXPECT_FLOAT_EQ(outs[0][100], 0.375f) << how;
    EXPECT_FLOAT_EQ(outs[1][102], 0.375f) << how;
    EXPECT_FLOAT_EQ(outs[1][103], 0.5f) << how;
    EXPECT_FLOAT_EQ(outs[0][103], 0.0f) << how;
    EXPECT_FLOAT_EQ(outs[2][199], 0.0f) << how;
    EXPECT_FLOAT_EQ(outs[2][203], 0.5f) << how;
    // The third edge wraps to output 0.
    EXPECT_FLOAT_EQ(outs[0][299], 0.0f) << how;
    EXPECT_FLOAT_EQ(outs[0][303], 0.5f) << how;
    EXPECT_FLOAT_EQ(outs[2][303], 0.0f) << how;
  }
}

TEST(SignalUtilities, ResetClearsCountersAndAClockAtTheFirstSampleCountsOnlyForTheFirstStepCounter) {
  // Clock high from the very first sample.
  for (const char* type : {"Step Counter", "Step Counter2"}) {
    UnitHarness h(44100.0f, 16);
    ug_base* u = h.add(type);
    add_plugs(u, DR_OUT, 1);
    h.set(u, 0, "5");
    h.set(u, 1, "0");
    h.start();
    const auto out1 = h.run(u, 3, 32);
    EXPECT_FLOAT_EQ(out1.back(), std::string(type) == "Step Counter" ? 0.5f : 0.0f) << type;
  }
  UnitHarness h(44100.0f, 16);
  ug_base* u = h.add("Decade Counter");
  h.feed(u, 0, pulses_at({20, 40, 60}));
  test::SignalSource* reset = h.feed_steps(u, 1, 0.0f);
  h.start();
  h.skip(70);
  EXPECT_FLOAT_EQ(last(h, u, 2 + 3), 0.5f);  // B3
  reset->step_at(80, 0.5f);
  h.skip(20);
  EXPECT_FLOAT_EQ(last(h, u, 2 + 0), 0.5f);  // B0 again
  EXPECT_FLOAT_EQ(last(h, u, 2 + 3), 0.0f);
}

TEST(SignalUtilities, AStepCounterWithoutOutputsCountsNothingAndSurvives) {
  UnitHarness h(44100.0f, 16);
  ug_base* u = h.add("Step Counter");
  // No output is connected: the engine gives the unit none.
  delete u->plugs.back();
  u->plugs.pop_back();
  h.feed(u, 0, pulses_at({5, 30, 55}));
  h.set(u, 1, "0");
  h.start();
  h.skip(100);
  SUCCEED();
}

TEST(SignalUtilities, BinaryCounterAndShiftRegisterShowTheirBitsFromTheEdgeOn) {
  UnitHarness h(44100.0f, 16);
  ug_base* bin = h.add("Binary Counter");
  ug_base* shift = h.add("Shift Register");
  h.feed(bin, 0, pulses_at({0, 50, 100, 150, 200}));  // the edge at sample 0 is ignored
  h.set(bin, 1, "0");
  h.feed(shift, 0, pulses_at({50, 100, 150}));
  // Input high at the first and third clock.
  h.feed(shift, 1, [](std::uint32_t t) { return (t < 60 || t >= 140) ? 0.5f : 0.0f; });
  h.set(shift, 2, "0");
  h.start();
  auto bits = [&](ug_base* u, int first, int n) {
    unsigned v = 0;
    for (int k = 0; k < n; ++k)
      if (last(h, u, first + k) == 0.5f) v |= 1u << k;
    return v;
  };
  h.skip(150);
  EXPECT_EQ(bits(bin, 2, 8), 2u);
  EXPECT_EQ(bits(shift, 3, 10), 0b10u);
  h.skip(1);  // sample 150: ramps start
  EXPECT_FLOAT_EQ(last(h, bin, 2), 0.125f);
  h.skip(3);
  EXPECT_EQ(bits(bin, 2, 8), 3u);
  EXPECT_EQ(bits(shift, 3, 10), 0b101u);
  h.skip(100);
  EXPECT_EQ(bits(bin, 2, 8), 4u);
}

// ---- Monostable

TEST(SignalUtilities, MonostablePulsesLastTheirLengthAndZeroGivesOneSample) {
  struct Case {
    const char* length;  // volts: 10 V is one second
    int samples;
  };
  for (const Case& c : {Case{"0", 1}, Case{"0.01", 44}, Case{"0.1", 441}}) {
    UnitHarness h(44100.0f, 64);
    ug_base* u = h.add("Monostable");
    h.set(u, 1, c.length);
    // Rising at 100 (and again, ignored, at 120 while the pulse is high).
    h.feed(u, 0, [](std::uint32_t t) { return (t >= 100 && t < 110) || (t >= 120 && t < 125) ? 0.5f : 0.0f; });
    h.start();
    const auto out = h.run(u, 2, 1200);
    // The first pulse: where it starts and how long it lasts.
    int first = 0;
    while (first < 1200 && out[static_cast<std::size_t>(first)] != 0.5f) ++first;
    int length = 0;
    while (first + length < 1200 && out[static_cast<std::size_t>(first + length)] == 0.5f) ++length;
    EXPECT_EQ(first, 100) << c.length;
    EXPECT_EQ(length, c.samples) << c.length;
    // The edge at 120 starts a pulse of its own only when the first is over.
    int pulses = 0;
    for (std::size_t i = 1; i < out.size(); ++i) pulses += out[i] == 0.5f && out[i - 1] != 0.5f;
    EXPECT_EQ(pulses, c.samples < 20 ? 2 : 1) << c.length;
  }
}

// ---- Switches

TEST(SignalUtilities, SwitchRoutesToTheChosenOutputAndAChoiceBeyondUsesTheLast) {
  UnitHarness h(44100.0f, 16);
  ug_base* u = h.add("Switch (1->Many)");
  add_plugs(u, DR_OUT, 2);  // outputs at plugs 2, 3, 4
  h.set(u, 0, "7");
  h.feed(u, 1, [](std::uint32_t t) { return 0.001f * static_cast<float>(t % 100); });
  h.start();
  h.skip(50);
  EXPECT_FLOAT_EQ(last(h, u, 4), 0.001f * 49);
  EXPECT_EQ(last(h, u, 2), 0.0f);
  h.set(u, 0, "0");
  h.skip(64);
  EXPECT_FLOAT_EQ(last(h, u, 2), 0.001f * 13);
  EXPECT_EQ(last(h, u, 4), 0.0f);
  EXPECT_EQ(u->plug(4)->state, ST_STOP);

  UnitHarness h2(44100.0f, 16);
  ug_base* m = h2.add("Switch (Many->1)");
  add_plugs(m, DR_IN, 1);  // inputs at plugs 2, 3
  h2.set(m, 0, "1");
  h2.set(m, 2, "3");
  h2.set(m, 3, "-4");
  h2.start();
  EXPECT_FLOAT_EQ(h2.run(m, 1, 20).back(), -0.4f);
}

TEST(SignalUtilities, ObsoleteSwitchesSayTheyAreDisabledAndStaySilent) {
  for (const char* type : {"Switch", "Switch2"}) {
    TestHost host;
    UnitHarness h(44100.0f, 16, &host);
    ug_base* u = h.add(type);
    h.start();
    h.skip(64);
    ASSERT_EQ(host.messages.size(), 1u) << type;
    EXPECT_NE(host.messages[0].find(" :  This patch contains an obsolete module, it will be disabled"), std::string::npos)
        << host.messages[0];
    for (UPlug* p : u->plugs) {
      if (p->is_output()) {
        EXPECT_EQ(p->get_value_at_clock(), 0.0f);
      }
    }
  }
}

// ---- Followers, tone, denormals

TEST(SignalUtilities, PeakFollowerRisesWithTheAttackCoefficientAndFallsWithTheDecay) {
  UnitHarness h(44100.0f, 16);
  ug_base* u = h.add("Peak Follower");
  h.set(u, 1, "8");
  h.set(u, 2, "7");
  test::SignalSource* in = h.feed_steps(u, 0, -0.5f);
  h.start();
  const auto up = h.run(u, 3, 1000);
  const double ca = std::exp(-100.0 / (44100.0 * 0.8));
  EXPECT_NEAR(up[999], 0.5 * (1.0 - std::pow(ca, 1000)), 1e-4);
  in->step_at(1000, 0.0f);
  const auto down = h.run(u, 3, 1000);
  const double cd = std::exp(-100.0 / (44100.0 * 0.7));
  EXPECT_NEAR(down[999], up[999] * std::pow(cd, 1000), 1e-4);
}

TEST(SignalUtilities, TestToneIsOneKilohertzAtFiveVolts) {
  for (float rate : {44100.0f, 96000.0f}) {
    UnitHarness h(rate, 64);
    ug_base* u = h.add("1 KHz Tone");
    h.start();
    const auto out = h.run(u, 0, static_cast<int>(rate));
    EXPECT_NEAR(test::pitch_zero_crossings(out, rate), 1000.0, 0.05);
    EXPECT_NEAR(test::peak(out), 0.5, 1e-3);
  }
}

TEST(SignalUtilities, DenormalsAreCleanedAndDetected) {
  const float tiny = std::numeric_limits<float>::denorm_min() * 1000.0f;
  const std::vector<float> in = {tiny, -tiny, 0.25f, 0.0f, -0.0f, std::numeric_limits<float>::min()};
  UnitHarness h(44100.0f, 16);
  ug_base* clean = h.add("Denormal Cleaner");
  ug_base* detect = h.add("Denormal Detector");
  h.feed(clean, 0, in);
  h.feed(detect, 0, in);
  h.start();
  const auto c = h.run(clean, 1, 6);
  const float* d = detect->plug(1)->get_samples();
  const float expected_clean[] = {0, 0, 0.25f, 0, 0, std::numeric_limits<float>::min()};
  const float expected_detect[] = {5, 5, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(c[static_cast<std::size_t>(i)], expected_clean[i]) << i;
    EXPECT_EQ(d[i], expected_detect[i]) << i;
  }
}

// ---- OS Command

std::string touch_program() {
#if defined(_WIN32)
  return test::test_program_dir() + "\\mv_touch.exe";
#else
  return test::test_program_dir() + "/mv_touch";
#endif
}

// The first line a started program wrote into folder/name, waiting for it
// as long as a slow start (an emulator) may take.
std::string first_line_of(const std::string& folder, const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(folder) / name;
  std::string line;
  for (int i = 0; i < 300 && line.empty(); ++i) {
    std::ifstream in(path);
    if (in) std::getline(in, line);
    if (line.empty()) platform::sleep_ms(50);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TEST(SignalUtilities, OsCommandPostsOnEachRisingTriggerAndNotAgainAfterARebuild) {
  TestHost host;
  const int module_key = 0;  // stands for the document module
  auto* module = reinterpret_cast<CUG*>(const_cast<int*>(&module_key));
  const std::string folder = test::temp_file("os_command");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  auto command = [](const char* file, const char* text) {
    return "\"" + touch_program() + "\" " + file + " \"" + text + "\"";
  };
  {
    UnitHarness h(44100.0f, 16, &host);
    ug_base* u = h.add("OS Command");
    u->module = module;
    h.set(u, 1, command("first.txt", "a;b"));
    // Rising at 10 and at 60; 2.5 V between them is no edge.
    h.feed(u, 0, [](std::uint32_t t) { return (t >= 10 && t < 20) || (t >= 60) ? 0.5f : (t < 30 ? 0.0f : 0.25f); });
    h.start();
    h.skip(32);
    EXPECT_EQ(host.runner.posted(), 1u);
    h.set(u, 1, command("second.txt", "$HOME"));
    h.skip(100);
    EXPECT_EQ(host.runner.posted(), 2u);
    // Nothing ran yet: the audio side only posts.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / "first.txt"));
    std::vector<std::string> failures;
    EXPECT_EQ(host.runner.start_posted(folder, [&](const std::string& c, const std::string& why) {
      failures.push_back(c + ": " + why);
    }), 2);
    EXPECT_TRUE(failures.empty()) << failures.front();
    h.top().close();  // the trigger is still high
  }
  // Started in the folder, without a shell.
  EXPECT_EQ(first_line_of(folder, "first.txt"), "a;b");
  EXPECT_EQ(first_line_of(folder, "second.txt"), "$HOME");
  {
    UnitHarness h(44100.0f, 16, &host);
    ug_base* u = h.add("OS Command");
    u->module = module;
    h.set(u, 1, command("third.txt", "again"));
    h.set(u, 0, "5");
    h.start();
    h.skip(100);
    EXPECT_EQ(host.runner.posted(), 0u) << "a trigger held high across the rebuild fired again";
  }
}

}  // namespace
}  // namespace mv
