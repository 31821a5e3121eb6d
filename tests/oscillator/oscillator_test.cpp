// The "Oscillator" module measured through the engine: pitch, band-limiting,
// level switching, sync, phase modulation, noise, and tables shared between
// engines at different sample rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "engine/shared_tables.h"
#include "modules/oscillators.h"
#include "support/measure.h"
#include "support/spectrum.h"
#include "support/unit_harness.h"

namespace mv {
namespace {

using test::UnitHarness;
using O = ug_oscillator2;

// Tests the "Oscillator" unit by building it alone in an engine through UnitHarness, setting plugs
// as volt text or feeding streaming signals, and measuring the output samples. Rig pairs a harness
// with its oscillator and starts the engine lazily on the first play, so every set or feed made
// before that is in place at start. Measurements go through the support helpers: zero-crossing
// pitch, spectra, alias reports, peak and rms. Some tests read render_state() to check the
// wavetable level, the fade flag and the phase increment. TestApp supplies the SharedTables that
// engines at different rates draw their tables from.
std::string volts(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", v);
  return text;
}
// One volt per octave with 5 V at 440 Hz: 880 Hz gives 6 V and 110 Hz gives 3 V. Text settings
// take these volts directly, while streamed feeds carry a tenth of them (6.3 V is fed as 0.63).
double volts_for_hz(double hz) { return 5.0 + std::log2(hz / 440.0); }

// One oscillator in an engine of its own.
struct Rig {
  // The waveform is set before the engine starts; the caller may still set or feed other plugs
  // until the first play.
  explicit Rig(float rate = 44100.0f, int wave = O::WS_SINE, int subblock = 64, EngineHost* app = nullptr)
      : h(rate, subblock, app) {
    osc = dynamic_cast<O*>(h.add("Oscillator"));
    h.set(osc, O::PN_WAVEFORM, std::to_string(wave));
  }
  // The first call starts the engine and later calls continue from the current clock, so
  // successive plays give contiguous samples: play(256) then play(63) covers samples 0 to 318.
  std::vector<float> play(int n) {
    if (!started) h.start();
    started = true;
    return h.run(osc, O::PN_OUT, n);
  }
  UnitHarness h;
  O* osc = nullptr;
  // Guards against starting the harness a second time.
  bool started = false;
};

// ---- Pitch

TEST(OscillatorPitch, FiveVoltsIs440HzAndOneVoltPerOctaveHoldsAcrossTheRange) {
  // Largest absolute cents error over every rate and voltage, printed and recorded once the loops
  // end.
  double worst = 0;
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    // Twenty steps of 0.5 V; the 9.51 bound keeps 9.5 V in the loop even if the sum drifts
    // slightly above 9.5. At 9.5 V the target is 440 * 2^4.5, about 9956 Hz.
    for (double v = 0.0; v <= 9.51; v += 0.5) {
      const double expected = 440.0 * std::pow(2.0, v - 5.0);
      Rig r(rate);
      r.h.set(r.osc, O::PN_PITCH, volts(v));
      // Two seconds of output, so the zero-crossing count spans many cycles.
      const auto out = r.play(static_cast<int>(rate) * 2);
      const double err = test::cents(test::pitch_zero_crossings(out, rate), expected);
      EXPECT_NEAR(err, 0.0, 0.01) << v << " V at " << rate;
      worst = std::max(worst, std::fabs(err));
    }
  }
  std::printf("[ measure  ] pitch: worst error 0 V .. 9.5 V at 44.1/48/96 kHz: %.5f cents\n", worst);
  RecordProperty("worst_pitch_error_cents", std::to_string(worst));
}

TEST(OscillatorPitch, KiloHertzScaleAndStreamingPitchMatchTheStaticOne) {
  // With the kilohertz scale the test expects 0.44 V to read as 440 Hz.
  Rig khz(48000.0f);
  khz.h.set(khz.osc, O::PN_FREQ_SCALE, "1");
  khz.h.set(khz.osc, O::PN_PITCH, "0.44");
  EXPECT_NEAR(test::pitch_zero_crossings(khz.play(48000), 48000), 440.0, 0.001);

  // The same pitch given as a constant and as a streaming signal: the same
  // samples.
  Rig fixed(44100.0f, O::WS_SAW), streamed(44100.0f, O::WS_SAW);
  fixed.h.set(fixed.osc, O::PN_PITCH, "6.3");
  // Exact equality below requires the streaming-pitch path to compute the same increment per
  // sample as the held one.
  streamed.h.feed(streamed.osc, O::PN_PITCH, [](std::uint32_t) { return 0.63f; });
  const auto a = fixed.play(5000), b = streamed.play(5000);
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
}

// ---- Band-limiting

struct AliasCase {
  const char* name;
  int wave;
  bool smooth;
};

TEST(OscillatorBandLimit, SawAndSquareSweptFrom100HzTo10kHzStayFreeOfAliases) {
  const AliasCase cases[] = {{"saw (Smooth Peaks on)", O::WS_SAW, true},
                             {"saw (Smooth Peaks off)", O::WS_SAW, false},
                             {"square (Pulse 50%)", O::WS_PULSE, true}};
  const double rate = 44100.0;
  for (const AliasCase& c : cases) {
    test::AliasReport worst;
    double worst_f0 = 0;
    // Fifth-octave steps from 100 Hz up to 10 kHz, a little off the
    // harmonics of the table length.
    for (double f0 = 100.0 * 1.0123; f0 <= 10000.0; f0 *= std::pow(2.0, 0.2)) {
      // Each frequency gets a fresh rig so no state carries over from the previous step.
      Rig r(static_cast<float>(rate), c.wave);
      r.h.set(r.osc, O::PN_PITCH, volts(volts_for_hz(f0)));
      r.h.set(r.osc, O::PN_PULSE_WIDTH, "0");
      r.h.set(r.osc, O::PN_SMOOTH_PEAKS, c.smooth ? "1" : "0");
      const auto out = r.play(33000);
      const auto a = test::worst_alias(test::spectrum_of(out, rate, 200), f0);
      // Keeps the strongest alias seen over the sweep and the fundamental that produced it.
      if (a.db > worst.db) {
        worst = a;
        worst_f0 = f0;
      }
    }
    std::printf("[ measure  ] %s: strongest alias %.1f dB below the fundamental (f0 %.0f Hz, alias at %.0f Hz)\n",
                c.name, -worst.db, worst_f0, worst.at_hz);
    RecordProperty(std::string("worst_alias_db ") + c.name, std::to_string(worst.db));
    // The plain saw keeps its full upper harmonics, whose images from the
    // table's linear interpolation fold back near -62 dB.
    EXPECT_LT(worst.db, c.smooth ? -70.0 : -58.0) << c.name << " at f0 " << worst_f0;
  }
}

// With a pulse width of 0 the pulse is a square: the second harmonic must be over 80 dB below the
// first, and the third about a third of it, as for an ideal square.
TEST(OscillatorBandLimit, SquareHasNoEvenHarmonicsAndAPitchAboveTheTopTableIsSilent) {
  Rig sq(44100.0f, O::WS_PULSE);
  sq.h.set(sq.osc, O::PN_PITCH, volts(volts_for_hz(1000.0)));
  sq.h.set(sq.osc, O::PN_PULSE_WIDTH, "0");
  const auto s = test::spectrum_of(sq.play(33000), 44100, 200);
  const double h1 = s.amplitude_near(1000, 20), h2 = s.amplitude_near(2000, 20), h3 = s.amplitude_near(3000, 20);
  EXPECT_LT(test::to_db(h2 / h1), -80.0);
  EXPECT_NEAR(h3 / h1, 1.0 / 3.0, 0.05);

  // The sine's only harmonic would lie within two semitones of 22.05 kHz.
  Rig high(44100.0f, O::WS_SINE);
  high.h.set(high.osc, O::PN_PITCH, volts(volts_for_hz(19900.0)));
  const auto out = high.play(4096);
  // The first subblock of 64 samples is excluded; silence is required from the second subblock on.
  EXPECT_EQ(test::peak(std::span<const float>(out).subspan(64)), 0.0);
}

TEST(OscillatorBandLimit, LevelsSwitchWithOneSemitoneOfHysteresisAndA20SampleFade) {
  Rig r(44100.0f, O::WS_SAW, 64);
  // Pitch held at 5 V (0.5 streamed), stepped later at exact samples.
  test::SignalSource* pitch = r.h.feed_steps(r.osc, O::PN_PITCH, 0.5f);
  r.play(256);
  const Uwavetable* start = r.osc->render_state().current;
  ASSERT_NE(start, nullptr);
  // The increment just above this level's limit, then just below it, then a
  // semitone lower.
  auto volts_of_increment = [](double inc) { return (5.0 + std::log2(inc * 44100.0 / 4294967296.0 / 440.0)) * 0.1; };
  // The increment is the phase step per sample in units of 2^32 per cycle, so hz = inc * 44100 /
  // 2^32; an increment of 2^32 * 440 / 44100 maps to 5 V, fed as 0.5.
  const double above = volts_of_increment(start->upper_limit * 1.001);
  const double just_below = volts_of_increment(start->upper_limit * 0.99);
  const double semitone_below = volts_of_increment(start->upper_limit * std::pow(2.0, -1.0 / 12.0) * 0.99);

  pitch->step_at(300, static_cast<float>(above));
  // Runs samples 256 to 318, the first 19 after the step at 300: the old table still plays with
  // the fade flag set.
  r.play(300 + 19 - 256);
  EXPECT_EQ(r.osc->render_state().current, start) << "the old level sounds during the fade";
  EXPECT_EQ(r.osc->render_state().table_fade, 1);
  // The 20th sample after the step (319) completes the fade and switches to the sparser level.
  r.play(1);
  const Uwavetable* sparser = r.osc->render_state().current;
  EXPECT_NE(sparser, start);
  EXPECT_EQ(r.osc->render_state().table_fade, 0);
  // Adjacent levels share a boundary: the sparser level's richer_limit is the richer one's
  // upper_limit.
  EXPECT_EQ(sparser->richer_limit, start->upper_limit);

  pitch->step_at(400, static_cast<float>(just_below));
  r.play(100);
  // Dropping just below the boundary keeps the sparser level; a full semitone below is needed to
  // go back.
  EXPECT_EQ(r.osc->render_state().current, sparser) << "within the semitone of hysteresis";
  pitch->step_at(500, static_cast<float>(semitone_below));
  r.play(100);
  EXPECT_EQ(r.osc->render_state().current, start);
}

TEST(OscillatorWaves, RampIsTheExactNegationOfSaw) {
  Rig saw(44100.0f, O::WS_SAW), ramp(44100.0f, O::WS_RAMP);
  for (Rig* r : {&saw, &ramp}) r->h.set(r->osc, O::PN_PITCH, "3.7");
  const auto a = saw.play(3000), b = ramp.play(3000);
  double energy = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Exact negation, not an approximation, for every sample.
    ASSERT_EQ(a[i], -b[i]) << i;
    energy += a[i] * a[i];
  }
  // Guards against both outputs being silent: a 0.5 amplitude saw has a mean square near 0.083,
  // about 250 over 3000 samples.
  EXPECT_GT(energy, 100.0);
}

// ---- Sync

TEST(OscillatorSync, SyncToALowerMasterPutsTheMastersHarmonicsIntoTheSpectrum) {
  // A 440 Hz sine reset by a 110 Hz square becomes periodic at 110 Hz.
  const double rate = 44100.0;
  // A ±0.5 streamed square (±5 V), high for the first half of each 110 Hz period.
  auto square_110 = [](std::uint32_t t) { return std::fmod(t * 110.0 / 44100.0, 1.0) < 0.5 ? 0.5f : -0.5f; };
  for (bool synced : {false, true}) {
    Rig r(44100.0f, O::WS_SINE);
    // 440 * 1.03 = 453.2 Hz is not a multiple of 110 Hz, so the free-running sine has nothing at
    // 110 or 330 Hz.
    r.h.set(r.osc, O::PN_PITCH, volts(volts_for_hz(440.0 * 1.03)));
    if (synced) r.h.feed(r.osc, O::PN_SYNC, square_110);
    const auto s = test::spectrum_of(r.play(70000), rate, 1000);
    // Levels are in dB relative to the 0.5 full-scale amplitude.
    const double sub = test::to_db(s.level_near(110.0, 3) / 0.5);
    const double third = test::to_db(s.level_near(330.0, 3) / 0.5);
    if (synced) {
      EXPECT_GT(sub, -40.0);
      EXPECT_GT(third, -40.0);
      EXPECT_NEAR(s.peak_frequency(100, 120), 110.0, 0.05);
    } else {
      EXPECT_LT(sub, -120.0);
      EXPECT_LT(third, -120.0);
    }
  }
}

// The crossing fraction is 0.1 / (0.1 + 0.3) = 0.25 of a sample after sample 999, leaving 0.75 of
// a step of new phase at sample 1000.
TEST(OscillatorSync, ARisingEdgeResetsThePhaseToTheSubSamplePointOfCrossing) {
  // Sync samples -0.1 then 0.3: zero was crossed a quarter of a sample after
  // the first, so the new cycle is three quarters of a step old at the
  // second sample.
  Rig r(44100.0f, O::WS_SINE);
  r.h.set(r.osc, O::PN_PITCH, "5");
  r.h.set(r.osc, O::PN_SYNC_XFADE, "0");
  r.h.feed(r.osc, O::PN_SYNC, [](std::uint32_t t) { return t < 1000 ? -0.1f : 0.3f; });
  const auto out = r.play(1010);
  // Phase advance per sample as a fraction of a cycle, from the 2^32-per-cycle increment.
  const double step = r.osc->render_state().increment / 4294967296.0;
  for (int k = 0; k < 10; ++k) {
    const double expected = 0.5 * std::sin(2 * std::numbers::pi * step * (0.75 + k));
    EXPECT_NEAR(out[1000 + k], expected, 2e-4) << k;
  }
}

TEST(OscillatorSync, TheCrossFadeBlendsTheOldCycleIntoTheNewOverFourSamples) {
  std::vector<float> outs[2];
  for (int fade = 0; fade < 2; ++fade) {
    Rig r(44100.0f, O::WS_SINE);
    r.h.set(r.osc, O::PN_PITCH, "5");
    r.h.set(r.osc, O::PN_SYNC_XFADE, fade ? "1" : "0");
    r.h.feed(r.osc, O::PN_SYNC, [](std::uint32_t t) { return t < 1010 ? -0.1f : 0.1f; });
    outs[fade] = r.play(1030);
  }
  // Without the fade the edge jumps; with it the first sample is mostly the
  // old cycle, and from the fifth sample on both agree.
  const float old_next = outs[0][1009] + (outs[0][1009] - outs[0][1008]);
  EXPECT_GT(std::fabs(outs[0][1010] - old_next), 0.1f);
  // The faded edge sample must lie within a quarter of the jump that the unfaded one makes.
  EXPECT_LT(std::fabs(outs[1][1010] - old_next), 0.25f * std::fabs(outs[0][1010] - old_next));
  // From the fifth sample after the edge the fade no longer contributes and both runs agree
  // exactly.
  for (int k = 4; k < 20; ++k) EXPECT_EQ(outs[1][1010 + k], outs[0][1010 + k]) << k;
}

// ---- Phase modulation

TEST(OscillatorPhaseMod, SineModulationMakesBesselSidebands) {
  // Carrier 1 kHz, modulator 100 Hz with an index of 1 radian: sidebands at
  // 1000 +- n * 100 Hz with the amplitudes J0(1), J1(1), J2(1).
  const double rate = 44100.0, beta = 1.0;
  Rig r(44100.0f, O::WS_SINE);
  r.h.set(r.osc, O::PN_PITCH, volts(volts_for_hz(1000.0)));
  // Full depth: a phase-mod value of x then shifts the phase by x cycles, so beta / (2 pi) cycles
  // gives beta radians.
  r.h.set(r.osc, O::PN_PM_DEPTH, "10");
  r.h.feed(r.osc, O::PN_PHASE_MOD, [=](std::uint32_t t) {
    return static_cast<float>(beta / (2 * std::numbers::pi) * std::sin(2 * std::numbers::pi * 100.0 * t / rate));
  });
  const auto s = test::spectrum_of(r.play(70000), rate, 500);
  // Carrier amplitude, the 5 V peak at the 0.1 scale; J0(1) is about 0.765, J1(1) about 0.440 and
  // J2(1) about 0.115.
  const double c = 0.5;
  EXPECT_NEAR(s.amplitude_near(1000, 20) / c, std::cyl_bessel_j(0.0, beta), 0.002);
  for (double side : {900.0, 1100.0})
    EXPECT_NEAR(s.amplitude_near(side, 20) / c, std::cyl_bessel_j(1.0, beta), 0.002) << side;
  for (double side : {800.0, 1200.0})
    EXPECT_NEAR(s.amplitude_near(side, 20) / c, std::cyl_bessel_j(2.0, beta), 0.002) << side;
  // Nothing between the sidebands.
  EXPECT_LT(s.amplitude_near(550, 20) / c, 1e-5);
}

TEST(OscillatorPhaseMod, ExtremeModulationWrapsWithoutOverflow) {
  const float inf = std::numeric_limits<float>::infinity();
  // Includes infinities and NaN, each scaled by 1 to 7, against a depth that jumps to 1e10 every
  // third sample.
  const float values[] = {0.5f, -0.5f, 1.0f, 7.3f, -1e6f, 1e20f, -1e38f, inf, -inf, std::nanf("")};
  Rig r(44100.0f, O::WS_SINE);
  r.h.set(r.osc, O::PN_PITCH, "5");
  r.h.feed(r.osc, O::PN_PM_DEPTH, [](std::uint32_t t) { return t % 3 ? 1.0f : 1e10f; });
  r.h.feed(r.osc, O::PN_PHASE_MOD,
           [&](std::uint32_t t) { return values[t % std::size(values)] * static_cast<float>(1 + t % 7); });
  const auto out = r.play(20000);
  // Every sample must stay finite and within the sine's 0.5 peak plus a small margin.
  for (float v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 0.51f) << v;
}

TEST(OscillatorPhaseMod, AStaticChangeShiftsThePhaseOnceAndDepthAloneDoesNot) {
  Rig a(44100.0f, O::WS_SINE), b(44100.0f, O::WS_SINE);
  for (Rig* r : {&a, &b}) {
    r->h.set(r->osc, O::PN_PITCH, "5");
    r->h.set(r->osc, O::PN_PM_DEPTH, "10");
  }
  test::SignalSource* pm = b.h.feed_steps(b.osc, O::PN_PHASE_MOD, 0.0f);
  // Rig a never feeds Phase Mod, so it stays at its held 0 while the depth steps from 1.0 to 0.3.
  test::SignalSource* depth = a.h.feed_steps(a.osc, O::PN_PM_DEPTH, 1.0f);
  pm->step_at(1000, 0.25f);      // a quarter cycle back
  depth->step_at(1000, 0.3f);    // moves nothing while Phase Mod is 0
  const auto x = a.play(2000), y = b.play(2000);
  const double step = a.osc->render_state().increment / 4294967296.0;
  // The window from 990 to 1019 straddles both steps at sample 1000.
  for (int i = 990; i < 1020; ++i) {
    const double base = 0.5 * std::sin(2 * std::numbers::pi * step * i);
    const double moved = 0.5 * std::sin(2 * std::numbers::pi * (step * i - (i >= 1000 ? 0.25 : 0.0)));
    EXPECT_NEAR(x[static_cast<std::size_t>(i)], base, 2e-4) << i;
    EXPECT_NEAR(y[static_cast<std::size_t>(i)], moved, 2e-4) << i;
  }
}

// ---- Noise and idling

TEST(OscillatorNoise, WhiteNoiseOfTwoOscillatorsComesFromOneSequence) {
  UnitHarness h(44100.0f, 64);
  auto* first = dynamic_cast<O*>(h.add("Oscillator"));
  // White noise, waveform 5 in this test, for both units.
  auto* second = dynamic_cast<O*>(h.add("Oscillator"));  // runs before `first`
  h.set(first, O::PN_WAVEFORM, "5");
  h.set(second, O::PN_WAVEFORM, "5");
  h.start();
  h.run(first, O::PN_OUT, 64);
  const float* a = first->plug(O::PN_OUT)->get_samples();
  const float* b = second->plug(O::PN_OUT)->get_samples();
  // Adding 1.5 maps [-0.5, 0.5) onto [1, 2), where the 23 mantissa bits hold the sample's fraction
  // directly.
  auto low_bits = [](float v) { return std::bit_cast<std::uint32_t>(v + 1.5f) & 0x7FFFFFu; };
  // The low 23 bits of the generator run on by themselves.
  EXPECT_EQ(low_bits(a[0]), (low_bits(b[63]) * 1664525u + 1013904223u) & 0x7FFFFFu);
  const std::vector<float> out(a, a + 64);
  EXPECT_GE(*std::min_element(out.begin(), out.end()), -0.5f);
  EXPECT_LT(*std::max_element(out.begin(), out.end()), 0.5f);
  const auto longer = h.run(first, O::PN_OUT, 44100);
  // Uniform noise of width 1 has an rms of 1 / sqrt(12), about 0.2887.
  EXPECT_NEAR(test::rms(longer), 1.0 / std::sqrt(12.0), 0.005);
}

TEST(OscillatorNoise, PinkNoiseHasEqualPowerPerOctave) {
  Rig r(44100.0f, O::WS_PINK_NOISE);
  // 2^18 samples, exactly 16 segments of 16384.
  const auto out = r.play(1 << 18);
  // Averaged periodogram over 16 segments.
  std::vector<double> power;
  for (int seg = 0; seg < 16; ++seg) {
    const std::vector<float> part(out.begin() + seg * 16384, out.begin() + (seg + 1) * 16384);
    const auto s = test::spectrum_of(part, 44100);
    if (power.empty()) power.assign(s.mag.size(), 0.0);
    for (std::size_t k = 0; k < s.mag.size(); ++k) power[k] += s.mag[k] * s.mag[k];
  }
  auto octave = [&](double lo) {
    double sum = 0;
    // About 2.69 Hz per bin, so the 100 to 200 Hz octave sums bins 37 to 74.
    const double bin = 44100.0 / 16384;
    for (auto k = static_cast<std::size_t>(lo / bin); k < static_cast<std::size_t>(2 * lo / bin); ++k) sum += power[k];
    return 10 * std::log10(sum);
  };
  const double ref = octave(100);
  // Each octave's summed power must be within 1.5 dB of the 100 to 200 Hz one.
  for (double lo : {200.0, 400.0, 800.0, 1600.0, 3200.0}) EXPECT_NEAR(octave(lo), ref, 1.5) << lo;
}

TEST(OscillatorIdle, NeverLeavesTheRunListAndItsOutputStaysStreaming) {
  Rig r(44100.0f, O::WS_SINE);
  r.play(64 * 50);
  EXPECT_TRUE(r.osc->in_run_list());
  EXPECT_EQ(r.osc->plug(O::PN_OUT)->state, ST_RUN);
}

// ---- Tables shared between plug-in instances

class TestApp : public EngineHost {
 public:
  // Rigs built with this host obtain their tables from this member, which outlives the engines
  // using it.
  SharedTables* shared_tables() override { return &tables; }
  SharedTables tables;
};

TEST(OscillatorTables, TwoInstancesAtDifferentSampleRatesBothPlayInTune) {
  TestApp app44, app96;
  auto first = std::make_unique<Rig>(44100.0f, O::WS_SAW, 64, &app44);
  first->h.set(first->osc, O::PN_PITCH, "5");
  first->play(64);
  // A second instance opens at another rate while the first plays, and a
  // third at the first one's rate comes and goes.
  Rig second(96000.0f, O::WS_SAW, 64, &app96);
  second.h.set(second.osc, O::PN_PITCH, "5");
  second.play(64);
  {
    TestApp app;
    Rig third(44100.0f, O::WS_SAW, 64, &app);
    third.play(64);
  }
  std::vector<float> a, b;
  for (int i = 0; i < 100; ++i) {
    // 441 samples at 44.1 kHz and 960 at 96 kHz are both 10 ms, so the two engines run interleaved
    // in step; a hundred rounds give one second each.
    auto x = first->play(441), y = second.play(960);
    a.insert(a.end(), x.begin(), x.end());
    b.insert(b.end(), y.begin(), y.end());
  }
  EXPECT_NEAR(test::cents(test::spectrum_of(a, 44100).peak_frequency(300, 600), 440.0), 0.0, 0.5);
  EXPECT_NEAR(test::cents(test::spectrum_of(b, 96000).peak_frequency(300, 600), 440.0), 0.0, 0.5);

  // The application objects keep the tables for the next engine.
  const std::size_t held = app44.tables.size();
  // The 44.1 kHz host holds at least five tables after the engines have run.
  EXPECT_GE(held, 5u);
  first.reset();
  Rig again(44100.0f, O::WS_SAW, 64, &app44);
  again.play(64);
  // A new engine at the same rate reuses the held tables after the first one is destroyed, adding
  // none.
  EXPECT_EQ(app44.tables.size(), held);
}

}  // namespace
}  // namespace mv
