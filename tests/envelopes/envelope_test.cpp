// The envelopes measured through the engine: segment times from the rate
// law, releases from the level reached, "Overall Level", the voice-steal
// release, the 8-stage settings, multistage lists, and sleeping while held.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "engine/steal_notices.h"
#include "modules/envelopes.h"
#include "modules/midi_to_cv.h"
#include "support/measure.h"
#include "support/unit_harness.h"
#include "support/voice_test_units.h"

namespace mv {
namespace {

using test::UnitHarness;

// Turns a voltage into the text form that the harness's set() takes, with nine decimals so the
// value survives the trip; for example 2.5 becomes "2.500000000".
std::string volts(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", v);
  return text;
}

// Index of the first sample at or above level (size when none).
std::size_t first_at_or_above(const std::vector<float>& x, float level) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i] >= level) return i;
  return x.size();
}
// Starts scanning at from, so a search can begin at a gate's fall and skip the earlier attack and
// sustain samples; returns x.size() when no sample gets that low.
std::size_t first_at_or_below(const std::vector<float>& x, float level, std::size_t from = 0) {
  for (std::size_t i = from; i < x.size(); ++i)
    if (x[i] <= level) return i;
  return x.size();
}

// Test rig that owns one harness and one unit of type T, looked up by its registered type name and
// downcast; env stays null if the name makes some other unit.
template <class T>
struct Rig {
  explicit Rig(const char* type, float rate = 44100.0f, int subblock = 64, EngineHost* app = nullptr)
      : h(rate, subblock, app) {
    env = dynamic_cast<T*>(h.add(type));
  }
  std::vector<float> play(int n) {
    // The harness is started only on the first play; later calls carry on from the harness clock,
    // so a test can act between two plays and index the new output from zero.
    if (!started) h.start();
    started = true;
    return h.run(env, T::PN_OUT, n);
  }
  UnitHarness h;
  T* env = nullptr;
  bool started = false;
};

// ---- ADSR

TEST(Adsr, AttackTimeFollowsTheRateLaw) {
  struct Case {
    double volts;
    float rate;
  };
  // Both the voltage and the sample rate change the expected count, which is rate_seconds(volts) ×
  // rate.
  const Case cases[] = {{0.0, 44100.0f}, {2.5, 44100.0f}, {5.0, 44100.0f}, {10.0, 44100.0f}, {0.0, 96000.0f}};
  for (const Case& c : cases) {
    Rig<ug_adsr> r("ADSR", c.rate);
    r.h.set(r.env, ug_adsr::PN_ATTACK, volts(c.volts));
    const double expected = ug_envelope_base::rate_seconds(c.volts) * c.rate;
    const auto out = r.play(static_cast<int>(expected) + 1000);
    // Samples before the one that reaches 10 V.
    const std::size_t reached = first_at_or_above(out, 1.0f);
    std::printf("[ measure  ] ADSR attack %4.1f V at %.0f Hz: full level after %zu samples (%.4f s), law %.1f\n",
                c.volts, static_cast<double>(c.rate), reached, reached / static_cast<double>(c.rate), expected);
    // Allows one sample either way around the rate law.
    EXPECT_NEAR(static_cast<double>(reached), expected, 1.0) << c.volts << " V";
    // A straight line from 0.
    EXPECT_NEAR(out[reached / 2], (reached / 2 + 1) / expected, 1e-4);
  }
}

TEST(Adsr, DecayHoldsAtSustainAndReleaseRunsFromTheLevelReached) {
  struct Case {
    const char* when;
    int fall;  // sample of the gate's fall
  };
  // Attack 5 V (0.31 s = 13,722 samples), decay 5 V towards 7 V.
  const Case cases[] = {{"early in the attack", 3000}, {"late in the attack", 12000}, {"in the decay", 16000},
                        {"at the sustain", 60000}};
  const double attack = ug_envelope_base::rate_seconds(5.0) * 44100.0;
  // The release plug is left at its default, which this test takes to be the 4 V rate; one step is
  // the level lost per sample.
  const double release_step = 1.0 / (ug_envelope_base::rate_seconds(4.0) * 44100.0);
  for (const Case& c : cases) {
    Rig<ug_adsr> r("ADSR");
    r.h.set(r.env, ug_adsr::PN_ATTACK, "5");
    test::SignalSource* gate = r.h.feed_steps(r.env, ug_adsr::PN_GATE, 1.0f);
    gate->step_at(static_cast<std::uint32_t>(c.fall), 0.0f);
    const auto out = r.play(c.fall + 200000);
    const float before = out[static_cast<std::size_t>(c.fall) - 1];
    const float after = out[static_cast<std::size_t>(c.fall)];
    // Only a fall during the attack has a level that can be predicted as fall/attack; the decay
    // and sustain cases skip this check.
    if (c.fall < attack) {
      EXPECT_NEAR(before, c.fall / attack, 1e-4) << c.when;
    }
    // The release starts from where the level was, one release step down.
    EXPECT_NEAR(before - after, release_step, 1e-6) << c.when;
    const std::size_t silent = first_at_or_below(out, 0.0f, static_cast<std::size_t>(c.fall));
    ASSERT_LT(silent, out.size()) << c.when;
    // Falling from before at one step per sample takes before/release_step samples, and the +1
    // counts the fall's own sample, which has already dropped one step.
    EXPECT_NEAR(static_cast<double>(silent - static_cast<std::size_t>(c.fall)) + 1.0, before / release_step, 1.0)
        << c.when;
    std::printf("[ measure  ] ADSR gate falls %s (sample %d): release from %.4f V, silent %zu samples later\n", c.when,
                c.fall, 10.0 * before, silent - static_cast<std::size_t>(c.fall));
  }
}

TEST(Adsr, OverallLevelScalesTheOutput) {
  struct Case {
    double overall;
    double gain;
  };
  // The output gain is the Overall Level divided by 10 V, so 0 V silences the envelope.
  const Case cases[] = {{10.0, 1.0}, {5.0, 0.5}, {2.5, 0.25}, {0.0, 0.0}};
  for (const Case& c : cases) {
    Rig<ug_adsr> r("ADSR");
    r.h.set(r.env, ug_adsr::PN_LEVEL, volts(c.overall));
    const auto out = r.play(60000);
    EXPECT_NEAR(test::peak(out), c.gain, 1e-6) << c.overall << " V";
    // After 60,000 samples the decay is over, so the last sample is the 7 V sustain (0.7) times
    // the gain.
    EXPECT_NEAR(out.back(), 0.7 * c.gain, 1e-6) << "sustain at " << c.overall << " V";
    std::printf("[ measure  ] ADSR Overall Level %4.1f V: peak %.4f V, sustain %.4f V\n", c.overall,
                10.0 * test::peak(out), 10.0 * out.back());
  }
  // A streaming "Overall Level" multiplies every sample.
  Rig<ug_adsr> r("ADSR");
  // Even samples get full level and odd samples half level.
  r.h.feed(r.env, ug_adsr::PN_LEVEL, [](std::uint32_t t) { return t % 2 ? 0.5f : 1.0f; });
  const auto out = r.play(60000);
  EXPECT_NEAR(out[59998], 0.7f, 1e-6);
  // Neighbouring samples differ, so the level is applied per sample and not once per sub-block.
  EXPECT_NEAR(out[59999], 0.35f, 1e-6);
}

TEST(Adsr, ANewGateDuringTheReleaseRestartsTheAttackWithoutAJump) {
  Rig<ug_adsr> r("ADSR");
  test::SignalSource* gate = r.h.feed_steps(r.env, ug_adsr::PN_GATE, 1.0f);
  // The gate falls while the envelope is at sustain and rises again 1,000 samples into the
  // release.
  gate->step_at(30000, 0.0f);
  gate->step_at(31000, 1.0f);
  const auto out = r.play(33000);
  const double attack_step = 1.0 / (ug_envelope_base::rate_seconds(0.0) * 44100.0);
  // Below the 0.7 sustain proves the release had begun; the next check shows the attack climbs
  // from that level instead of restarting at zero.
  EXPECT_LT(out[30999], 0.7f);
  EXPECT_NEAR(out[31000] - out[30999], attack_step, 1e-6);
}

TEST(Adsr, AStreamingGateSwitchesAtItsExactSamples) {
  Rig<ug_adsr> r("ADSR");
  // A gate of 0.5 counts as high and -0.1 as low, so the gate is high for samples 1000 to 1202,
  // which is 203 samples.
  r.h.feed(r.env, ug_adsr::PN_GATE, [](std::uint32_t t) { return (t >= 1000 && t < 1203) ? 0.5f : -0.1f; });
  const auto out = r.play(3000);
  EXPECT_EQ(out[999], 0.0f);
  EXPECT_GT(out[1000], 0.0f);
  // Falls at 1203 during the attack: the release begins on that sample.
  EXPECT_LT(out[1203], out[1202]);
  // After 203 attack steps from zero; min caps the value at full level in case the attack is
  // shorter than that.
  EXPECT_NEAR(out[1202], std::min(1.0, 203 / (ug_envelope_base::rate_seconds(0.0) * 44100.0)), 1e-5);
}

TEST(Adsr, StreamingAndStaticRatesGiveTheSameRamp) {
  Rig<ug_adsr> fixed("ADSR"), streamed("ADSR");
  fixed.h.set(fixed.env, ug_adsr::PN_ATTACK, "3");
  // A stream value of 0.3 stands for the same 3 V as the text "3" on the fixed rig.
  streamed.h.feed(streamed.env, ug_adsr::PN_ATTACK, std::vector<float>{0.3f});
  const auto a = fixed.play(20000), b = streamed.play(20000);
  EXPECT_EQ(first_at_or_above(a, 1.0f), first_at_or_above(b, 1.0f));
  double worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(static_cast<double>(a[i] - b[i])));
  EXPECT_LT(worst, 1e-6);
  // With only static inputs the unit reports the HoldConstant render mode.
  EXPECT_EQ(fixed.env->render(), ug_envelope_base::Render::HoldConstant);
}

TEST(Adsr, HeldAtSustainItWritesOneSubBlockAndSleeps) {
  Rig<ug_adsr> r("ADSR", 44100.0f, 64);
  r.play(40000);  // attack and decay are long over
  // Once it is held at sustain the unit is suspended and off the run list; its last sub-block of
  // output keeps the sustain value for whatever reads it.
  EXPECT_TRUE(r.env->suspended);
  EXPECT_FALSE(r.env->in_run_list());
  const float* block = r.env->plug(ug_adsr::PN_OUT)->get_samples();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0.7f) << i;
}

TEST(Adsr, NonFiniteInputsNeverReachTheOutput) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (int plug : {ug_adsr::PN_ATTACK, ug_adsr::PN_SUSTAIN, ug_adsr::PN_LEVEL, ug_adsr::PN_DECAY}) {
    for (float bad : {nan, inf, -inf}) {
      Rig<ug_adsr> r("ADSR");
      // Each plug gets a sane 0.3 for the first 101 samples and then a NaN or an infinity from
      // then on.
      r.h.feed(r.env, plug, [bad](std::uint32_t t) { return t > 100 ? bad : 0.3f; });
      const auto out = r.play(30000);
      const auto k = test::classify(out);
      EXPECT_EQ(k.nan + k.infinite, 0u) << "plug " << plug << " value " << bad;
    }
  }
}

// ---- Voice stolen

// A note source as the voice source of the harness's voice 0.
struct NoteSource : ug_base, steal_notice_source {
  // create() returns a fresh unit so the harness can make this source like any other unit.
  ug_base* create() override { return new NoteSource(); }
};

TEST(EnvelopeSteal, AStolenVoiceReleasesAtOnceWithItsGateStillHigh) {
  Rig<ug_adsr> r("ADSR");
  auto* source = r.h.add<NoteSource>();
  // Set before the first play so that the envelope finds this source when it opens and registers
  // with it.
  r.h.top().voices[0]->voice_source = source;
  r.play(5000);  // attack over, decaying with the gate high
  ASSERT_EQ(r.env->steal_source(), source) << "registered with its voice's note source at open";
  ASSERT_EQ(source->steal_listeners().size(), 1u);
  // The notice is timed 10 samples into the next play, so out[10] is the first sample of the
  // release.
  const std::uint32_t at = r.h.clock() + 10;
  source->notify_stolen(at);
  const auto out = r.play(60000);
  const double release_step = 1.0 / (ug_envelope_base::rate_seconds(4.0) * 44100.0);
  EXPECT_NEAR(out[9] - out[10], release_step, 1e-6) << "release begins on the notice's sample";
  EXPECT_EQ(out.back(), 0.0f);
  // After the forced release the envelope ends on its last segment.
  EXPECT_EQ(r.env->segment(), r.env->last_segment());
  // Closing the engine takes it off the source's list.
  r.h.top().close();
  EXPECT_TRUE(source->steal_listeners().empty());
}

TEST(EnvelopeSteal, EachVoicesAdsrListensToTheMidiToCvOfItsVoice) {
  test::VoiceRig rig;
  rig.midi = rig.add<test::TestMidiFeed>();
  auto* cv = rig.add<ug_midi_to_cv>(true);
  connect(rig.midi->plug(0), cv->plug(ug_midi_to_cv::PN_MIDI_IN));
  auto* adsr = rig.add<ug_adsr>();
  connect(cv->plug(ug_midi_to_cv::PN_GATE), adsr->plug(ug_adsr::PN_GATE));
  connect(adsr->plug(ug_adsr::PN_OUT), rig.add<test::TestLink>()->plug(0));
  // Builds three voices, each with its own copy of the MIDI feed, MIDI-to-CV and ADSR chain.
  rig.finish(3);
  for (int v = 0; v < 3; ++v) {
    ug_adsr* env = nullptr;
    for (ug_base* u : rig.voice(v).units)
      if (auto* a = dynamic_cast<ug_adsr*>(u)) env = a;
    ASSERT_NE(env, nullptr) << "voice " << v;
    auto* source = dynamic_cast<steal_notice_source*>(rig.voice(v).voice_source);
    ASSERT_NE(source, nullptr) << "voice " << v;
    EXPECT_EQ(env->steal_source(), source) << "voice " << v;
    // The list holds exactly this voice's envelope, so no envelope registers with another voice's
    // source.
    EXPECT_EQ(source->steal_listeners(), std::vector<ug_base*>{env}) << "voice " << v;
  }
}

TEST(EnvelopeSteal, AnIdleEnvelopeIgnoresTheNoticeAndANewGateAttacksAgain) {
  Rig<ug_adsr> r("ADSR");
  test::SignalSource* gate = r.h.feed_steps(r.env, ug_adsr::PN_GATE, 0.0f);
  r.play(1000);
  // A cut is queued 5 samples ahead while the gate is low and the envelope is idle; the output
  // must stay at zero.
  r.env->queue_event(r.env->new_event(r.h.clock() + 5, UET_NOTE_CUT), true);
  auto out = r.play(1000);
  EXPECT_EQ(test::peak(out), 0.0);
  gate->step_at(r.h.clock() + 100, 1.0f);
  out = r.play(2000);
  EXPECT_EQ(out[99], 0.0f);
  EXPECT_GT(out[100], 0.0f);
}

// ---- 8 Stage Env

TEST(EightStage, SegmentsRunInOrderAndTheEndSegmentHolds) {
  Rig<ug_8_stage> r("8 Stage Env");
  // Four fast segments: 10 V, 6 V, hold at 8 V (Sus Seg 2), then release
  // through 2 V to 0 V (End Seg 4).
  for (int i = 0; i < 8; ++i) r.h.set(r.env, ug_8_stage::PN_RATE0 + 2 * i, "0");
  test::SignalSource* gate = r.h.feed_steps(r.env, ug_8_stage::PN_GATE, 1.0f);
  gate->step_at(5000, 0.0f);
  const auto out = r.play(8000);
  EXPECT_EQ(test::peak(out), 1.0);
  EXPECT_EQ(out[4999], 0.8f) << "held at Level 2";
  EXPECT_EQ(r.env->segment(), 4);
  EXPECT_EQ(out.back(), 0.0f);
  // Level 3 (2 V) is visited on the way down: the fall takes 0.6 then 0.2.
  const std::size_t at_2v = first_at_or_below(out, 0.2f, 5000);
  const double step = 1.0 / (ug_envelope_base::rate_seconds(0.0) * 44100.0);
  // From the held 0.8 down to 0.2 is a travel of 0.6; at one step per sample this takes 0.6/step
  // samples, and the +1 counts the first falling sample.
  EXPECT_NEAR(static_cast<double>(at_2v - 5000) + 1, 0.6 / step, 1.0);
}

TEST(EightStage, SustainNoneRunsStraightToTheEndAndEndZeroStopsAtLevelZero) {
  {
    Rig<ug_8_stage> r("8 Stage Env");
    // A Sus Seg of 10 is outside 0–7, so no segment holds and the envelope runs on with the gate
    // still high.
    r.h.set(r.env, ug_8_stage::PN_SUSTAIN_SEGMENT, "10");
    for (int i = 0; i < 8; ++i) r.h.set(r.env, ug_8_stage::PN_RATE0 + 2 * i, "0");
    const auto out = r.play(8000);
    EXPECT_EQ(out.back(), 0.0f) << "ran through to End Seg with the gate high";
    EXPECT_EQ(r.env->segment(), 4);
  }
  {
    Rig<ug_8_stage> r("8 Stage Env");
    r.h.set(r.env, ug_8_stage::PN_END_SEGMENT, "0");
    r.h.set(r.env, ug_8_stage::PN_LEVEL0, "3");
    const auto out = r.play(30000);
    // With End Seg 0 the envelope stops at Level 0, set here to 3 V (0.3).
    EXPECT_EQ(out.back(), 0.3f);
    EXPECT_EQ(r.env->segment(), 0);
  }
}

TEST(EightStage, StoredSegmentSettingsOutsideTheEightAreKeptWithin) {
  struct Case {
    const char* sus;
    const char* end;
    int last;
    int sustain;
  };
  // An End Seg above 7 ends at 7 and one below 0 ends at 0; a Sus Seg outside 0–7 becomes
  // kNoSustain, even at the 16-bit extremes.
  const Case cases[] = {{"2", "12", 7, 2}, {"2", "-3", 0, 2}, {"9", "4", 4, ug_8_stage::kNoSustain},
                        {"-2", "4", 4, ug_8_stage::kNoSustain}, {"32767", "-32768", 0, ug_8_stage::kNoSustain}};
  for (const Case& c : cases) {
    Rig<ug_8_stage> r("8 Stage Env");
    r.h.set(r.env, ug_8_stage::PN_SUSTAIN_SEGMENT, c.sus);
    r.h.set(r.env, ug_8_stage::PN_END_SEGMENT, c.end);
    for (int i = 0; i < 8; ++i) r.h.set(r.env, ug_8_stage::PN_RATE0 + 2 * i, "0");
    test::SignalSource* gate = r.h.feed_steps(r.env, ug_8_stage::PN_GATE, 1.0f);
    gate->step_at(3000, 0.0f);
    // The gate falls at 3000 and rises again at 6000, so the run covers a release and then a new
    // attack with the out-of-range settings.
    gate->step_at(6000, 1.0f);
    // One sample is enough for the unit to open and read its segment settings.
    r.play(1);
    EXPECT_EQ(r.env->last_segment(), c.last) << c.sus << "/" << c.end;
    EXPECT_EQ(r.env->sustain_segment(), c.sustain) << c.sus << "/" << c.end;
    // 200 blocks of 50 samples each, with the segment index and the output checked after every
    // block.
    for (int k = 0; k < 200; ++k) {
      const auto out = r.play(50);
      ASSERT_GE(r.env->segment(), 0);
      ASSERT_LE(r.env->segment(), 7);
      const auto cls = test::classify(out);
      ASSERT_EQ(cls.nan + cls.infinite, 0u);
    }
  }
}

// ---- Multistage Env

TEST(Multistage, TheDefaultEnvelopeRunsItsSegmentsAtTheirSlopes) {
  const EnvelopeTable t = envelope_table_from_text(kDefaultEnvelopeText);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[1].kind, ESK_SUSTAIN);
  EXPECT_EQ(t[2].kind, ESK_END);
  // A slope of 10 per second rises from 0 to 1.0 in 0.1 s, which is the 4,410 samples checked
  // below.
  EXPECT_NEAR(t[0].slope, 10.0f, 1e-5);
  EXPECT_NEAR(t[1].slope, 0.2f / 0.3f, 1e-5);
  Rig<ug_envelope_ms> r("Multistage Env");
  test::SignalSource* gate = r.h.feed_steps(r.env, ug_envelope_ms::PN_GATE, 1.0f);
  gate->step_at(30000, 0.0f);
  const auto out = r.play(60000);
  EXPECT_NEAR(static_cast<double>(first_at_or_above(out, 1.0f)) + 1, 0.1 * 44100, 1.0);
  EXPECT_EQ(out[29999], 0.8f) << "holds at the sustain point";
  // The fall from the 0.8 sustain to zero lasts 0.6 s, which is 26,460 samples at 44.1 kHz.
  EXPECT_NEAR(static_cast<double>(first_at_or_below(out, 0.0f, 30000) - 30000) + 1, 0.6 * 44100, 1.0);
  EXPECT_EQ(r.env->segment(), r.env->last_segment());
}

TEST(Multistage, AListWithoutAnEndEntryEndsAtItsLastAndASlopeOfZeroTakesNoTime) {
  struct Case {
    const char* name;
    EnvelopeTable table;
    float end_level;
  };
  // The end level is the level of the last entry reached; a zero, negative or NaN slope reaches
  // its level without a ramp, and an empty list stays at zero.
  const Case cases[] = {
      {"no end entry", {{1.0f, 10.0f, ESK_ORDINARY}, {0.5f, 5.0f, ESK_ORDINARY}}, 0.5f},
      {"slope 0", {{1.0f, 0.0f, ESK_ORDINARY}, {0.25f, 10.0f, ESK_END}}, 0.25f},
      {"negative and NaN slopes", {{0.5f, -5.0f, ESK_ORDINARY}, {0.2f, std::nanf(""), ESK_END}}, 0.2f},
      {"empty", {}, 0.0f},
  };
  for (const Case& c : cases) {
    Rig<ug_envelope_ms> r("Multistage Env");
    // Replaces the list before the first play, so the unit runs on this table from the start.
    r.env->set_segments(c.table);
    const auto out = r.play(20000);
    EXPECT_EQ(out.back(), c.end_level) << c.name;
    EXPECT_TRUE(r.env->suspended) << c.name << ": held, then asleep";
    EXPECT_LE(r.env->segment(), r.env->last_segment());
  }
}

// Answers the envelope texts of a module's programs.
struct TextHost : EngineHost {
  std::string module_value_text(const CUG*, int program) override {
    // Program -1 and program 0 give a list that ends at 0.5; every other program gives a list that
    // holds at the 0.25 sustain point.
    if (program == -1 || program == 0) return "(0.01,1.0)(0.02,0.5)";
    return "(0.01,1.0)S(0.02,0.25)";
  }
};

TEST(Multistage, AProgramChangeTakesThatProgramsList) {
  TextHost host;
  for (bool ignore : {false, true}) {
    Rig<ug_envelope_ms> r("Multistage Env", 44100.0f, 64, &host);
    r.env->module = reinterpret_cast<CUG*>(&host);  // only passed back to the host
    if (ignore) r.h.set(r.env, ug_envelope_ms::PN_IGNORE_PROGRAM_CHANGE, "1");
    auto out = r.play(5000);
    EXPECT_EQ(out.back(), 0.5f);
    // A change to program 3 at the current sample loads that program's list unless Ignore Program
    // Change is set, in which case the output stays at 0.5.
    r.env->queue_program_change(r.h.clock(), 3);
    out = r.play(5000);
    EXPECT_EQ(out.back(), ignore ? 0.5f : 0.25f) << "ignore " << ignore;
  }
}

}  // namespace
}  // namespace mv
