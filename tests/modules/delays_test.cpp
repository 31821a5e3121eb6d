// The delays measured through the engine: pass-through and the feedback
// recurrence, where an impulse comes out, the length of the line, what a
// new delay time does to the sound in it, modulation beyond its range (and
// NaN), the tail that rings out and sleeps, a line that cannot be had, and
// the feedback delay's sub-block and "Delay Time Out".
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "support/unit_harness.h"

namespace mv {
namespace {

using test::UnitHarness;

// A signal that differs at every sample and never repeats.
float wiggle(std::uint32_t t) { return 0.3f * std::sin(0.013f * static_cast<float>(t)) + 0.0001f * static_cast<float>(t % 97); }

// An impulse of 0.5 at sample at.
std::function<float(std::uint32_t)> impulse_at(std::uint32_t at) {
  return [at](std::uint32_t t) { return t == at ? 0.5f : 0.0f; };
}

// Where the first sample that is not 0 lies (-1: nowhere).
long first_sound(const std::vector<float>& x) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i] != 0.0f) return static_cast<long>(i);
  return -1;
}

TEST(Delays, AtNoDelayTheInputPassesWithTheFeedbackRecurrence) {
  struct Case {
    const char* type;
    const char* modulation;  // the end of the range that gives no delay
    double g;                // feedback, 10 V = 1
  };
  for (const Case& c : {Case{"Delay", "-5", 0.0}, Case{"Delay2", "0", 0.0}, Case{"Delay", "-5", 0.5},
                        Case{"Delay2", "0", -0.9}}) {
    for (bool interpolate : {false, true}) {
      UnitHarness h(44100.0f, 64);
      ug_base* u = h.add(c.type);
      h.set(u, 1, c.modulation);
      h.set(u, 4, interpolate ? "1" : "0");
      h.set(u, 5, std::to_string(c.g * 10.0));
      h.feed(u, 0, wiggle);
      h.start();
      const auto out = h.run(u, 2, 3000);
      double previous = 0.0;
      for (std::uint32_t n = 0; n < out.size(); ++n) {
        const double expected = wiggle(n) + c.g * previous;
        ASSERT_NEAR(out[n], expected, 1e-5) << c.type << " g " << c.g << " at " << n;
        previous = out[n];
      }
    }
  }
}

TEST(Delays, AnImpulseComesOutOneSampleShortOfTheLine) {
  // The whole read offset is at least 1, the oldest slot: a line of n
  // samples delays by n - 1. 0.25 s at 44.1 kHz is 11025 samples, so an
  // impulse at 100 comes out at 100 + 11024.
  struct Case {
    const char* type;
    const char* seconds;  // empty: the default
    long delay;
  };
  for (const Case& c : {Case{"Delay", "", 11024}, Case{"Delay2", "", 44099}, Case{"Delay", "20", 440999},
                        Case{"Delay", "0", 0}, Case{"Delay", "-3", 0}, Case{"Delay", "nan", 0}}) {
    UnitHarness h(44100.0f, 64);
    ug_base* u = h.add(c.type);
    if (*c.seconds) h.set(u, 3, c.seconds);
    h.feed(u, 0, impulse_at(100));
    h.start();
    const auto out = h.run(u, 2, static_cast<int>(c.delay) + 400);
    EXPECT_EQ(first_sound(out), 100 + c.delay) << c.type << " " << c.seconds;
    EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(100 + c.delay)], 0.5f) << c.type << " " << c.seconds;
  }
}

TEST(Delays, ModulationBeyondItsRangeHoldsTheDelayAtItsEnds) {
  struct Case {
    float modulation;  // block units
    long delay;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // 0.01 s: a line of 441 samples.
  // Half way (0 V) is o = 220.5: whole offset 220, 221 samples old.
  for (const Case& c : {Case{0.8f, 440}, Case{1e30f, 440}, Case{inf, 440}, Case{-0.8f, 0}, Case{-1e30f, 0},
                        Case{-inf, 0}, Case{0.0f, 221}, Case{std::numeric_limits<float>::quiet_NaN(), 440}}) {
    UnitHarness h(44100.0f, 64);
    ug_base* u = h.add("Delay");
    h.set(u, 3, "0.01");
    const float m = c.modulation;
    h.feed(u, 1, [m](std::uint32_t) { return m; });  // streaming: the per-sample path
    h.feed(u, 0, impulse_at(10));
    h.start();
    const auto out = h.run(u, 2, 1000);
    EXPECT_EQ(first_sound(out), 10 + c.delay) << c.modulation;
  }
}

TEST(Delays, InterpolationReadsBetweenTwoSlots) {
  // Delay2 at 2.5 V over a line of 10: o = (1 - 0.25) x 10 = 7.5, so the
  // read is half of the slot 3 samples old and half of the one 2 old.
  UnitHarness h(1000.0f, 16);
  ug_base* u = h.add("Delay2");
  h.set(u, 1, "2.5");
  h.set(u, 3, "0.01");
  h.set(u, 4, "1");
  h.feed(u, 0, impulse_at(20));
  h.start();
  const auto out = h.run(u, 2, 40);
  EXPECT_FLOAT_EQ(out[22], 0.25f);
  EXPECT_FLOAT_EQ(out[23], 0.25f);
  EXPECT_EQ(first_sound(out), 22);
}

TEST(Delays, ANewDelayTimeSilencesWhatTheLineHeld) {
  UnitHarness h(44100.0f, 64);
  ug_base* u = h.add("Delay");
  h.set(u, 3, "0.01");  // 441 samples
  h.feed(u, 0, impulse_at(100));
  h.start();
  h.skip(300);
  h.set(u, 3, "0.005");
  const auto out = h.run(u, 2, 1000);
  EXPECT_EQ(first_sound(out), -1);
}

TEST(Delays, TheTailRingsOutThenTheUnitSleeps) {
  UnitHarness h(44100.0f, 64);
  ug_base* u = h.add("Delay");
  h.set(u, 3, "0.001");  // 44 samples
  h.set(u, 5, "5");      // feedback 0.5
  test::SignalSource* in = h.feed_steps(u, 0, 0.0f);
  h.start();
  in->step_at(100, 0.5f);
  in->step_at(101, 0.0f);
  const auto out = h.run(u, 2, 20000);
  // 0.5, 0.25, ... every 44 samples, then exactly 0 (no denormals on the way).
  EXPECT_FLOAT_EQ(out[100 + 43], 0.5f);
  EXPECT_FLOAT_EQ(out[100 + 2 * 43 + 1], 0.25f);
  long last_sound = -1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_TRUE(out[i] == 0.0f || std::fabs(out[i]) >= std::numeric_limits<float>::min()) << i;
    if (out[i] != 0.0f) last_sound = static_cast<long>(i);
  }
  ASSERT_GT(last_sound, 1000);
  ASSERT_LT(last_sound, 19000);
  EXPECT_TRUE(u->suspended);
  EXPECT_NE(u->plug(2)->state, ST_RUN);
  // A new input wakes it.
  in->step_at(20100, 0.5f);
  const auto again = h.run(u, 2, 200);
  EXPECT_EQ(first_sound(again), 100 + 43);
}

class MessageHost : public EngineHost {
 public:
  void report_message(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

TEST(Delays, ALineThatCannotBeHadIsSaidOnceAndTheDelayIsSilent) {
  MessageHost host;
  // Ten seconds at this rate is more than a line may hold.
  UnitHarness h(3.0e7f, 64, &host);
  ug_base* u = h.add("Delay");
  h.feed(u, 0, wiggle);
  h.start();
  const auto out = h.run(u, 2, 1000);
  EXPECT_EQ(first_sound(out), -1);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("There is not enough memory for a delay line of 10 seconds; this delay stays silent."),
            std::string::npos)
      << host.messages[0];
  EXPECT_TRUE(u->suspended);
}

TEST(Delays, FeedbackDelayIsOneSubBlockAndTellsItInMilliseconds) {
  // Sub-block 96 at 48 kHz: 2 ms, 2 V.
  UnitHarness h(48000.0f, 96);
  ug_base* u = h.add("Feedback Delay");
  ug_base* out = u->plug(1)->proxy ? u->plug(1)->proxy->owner : nullptr;
  ASSERT_NE(out, nullptr) << "no output half";
  h.feed(u, 0, wiggle);
  h.start();
  const auto audio = h.run(out, 1, 1000);
  EXPECT_FLOAT_EQ(out->plug(2)->get_samples()[0] * 10.0f, 2.0f);
  for (std::uint32_t n = 0; n < audio.size(); ++n)
    ASSERT_EQ(audio[n], n < 96 ? 0.0f : wiggle(n - 96)) << n;
  EXPECT_TRUE(out->plug(2)->state != ST_RUN);
}


TEST(Delays, TheFeedbackDelayHalvesAreOneModuleToTheVoices) {
  for (bool input_half_first : {true, false}) {
    UnitHarness h(44100.0f, 64);
    ug_base* in = h.add("Feedback Delay");
    ug_base* out = in->plug(1)->proxy->owner;
    // Voice copies, either half first, pair up with each other.
    ug_base* in_copy = nullptr;
    ug_base* out_copy = nullptr;
    if (input_half_first) {
      in_copy = in->clone();
      out_copy = out->clone();
    } else {
      out_copy = out->clone();
      in_copy = in->clone();
    }
    h.top().add_unit(in_copy);
    h.top().add_unit(out_copy);
    ASSERT_NE(in_copy->plug(1)->proxy, nullptr);
    EXPECT_EQ(in_copy->plug(1)->proxy->owner, out_copy);
    EXPECT_EQ(in_copy->plug(2)->proxy->owner, out_copy);
    EXPECT_EQ(in->plug(1)->proxy->owner, out);
    // Marks and voice numbers pass through the pair.
    in->mark_polyphonic_downstream();
    EXPECT_TRUE(out->flags & UGF_POLY_DOWNSTREAM);
    out->mark_polyphonic_upstream();
    EXPECT_TRUE(in->flags & UGF_POLY_UPSTREAM);
    in_copy->propagate_voice_id_down(3);
    EXPECT_EQ(out_copy->voice_id, 3);
    out->propagate_voice_id_up(5);
    EXPECT_EQ(in->voice_id, 5);
  }
}

}  // namespace
}  // namespace mv
