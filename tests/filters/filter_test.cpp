// The filters measured through the engine: impulse responses, gains at the
// cutoff against each filter's transfer function, the SV filter's
// coefficients, the equaliser's boost, the all-pass gain, settling into
// sleep, and recovery from non-finite input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "modules/filters.h"
#include "support/measure.h"
#include "support/unit_harness.h"

namespace mv {
namespace {

using test::UnitHarness;
using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// Formats a voltage as text for UnitHarness::set, which takes strings; nine decimals keep, for
// example, 6.5625 exact as "6.562500000".
std::string volts(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", v);
  return text;
}

// Amplitude of the component at f (single-bin DFT over the whole span).
double amplitude_at(std::span<const float> y, double f, double rate) {
  cd sum = 0;
  for (std::size_t n = 0; n < y.size(); ++n) sum += static_cast<double>(y[n]) * std::polar(1.0, -2 * kPi * f * n / rate);
  // A sine of amplitude A over a whole number of periods sums to A·N/2 in magnitude, so the 2/N
  // scaling returns A; a span that is not whole periods leaks, and the reading is slightly off.
  return 2.0 * std::abs(sum) / static_cast<double>(y.size());
}

// Decibels of an amplitude ratio: 3.162 gives about +10 dB and 1 gives 0.
double db(double ratio) { return 20.0 * std::log10(ratio); }

// One filter unit in its own harness, created by type name; unit is null when that type is not a
// ug_filter_base, since the dynamic_cast then yields null.
struct Rig {
  Rig(const char* type, float rate = 44100.0f, int subblock = 64) : h(rate, subblock), rate(rate) {
    unit = dynamic_cast<ug_filter_base*>(h.add(type));
  }
  std::vector<float> play(int out_plug, int n) {
    // The harness starts on the first play only, so each later call continues from the clock and
    // filter state that the previous call left.
    if (!started) h.start();
    started = true;
    return h.run(unit, out_plug, n);
  }
  // Steady-state gain of a sine at f (amplitude a) at out_plug.
  double gain_at(int out_plug, double f, float a = 0.1f, int settle = 0) {
    const double r = rate;
    h.feed(unit, ug_filter_base::PN_SIGNAL,
           [f, a, r](std::uint32_t t) { return a * static_cast<float>(std::sin(2 * kPi * f * t / r)); });
    // Whole periods over the measured span.
    const int periods = std::max(20, static_cast<int>(f * 0.5));
    // For f = 440 at 44100 Hz: periods = 220 and n = lround(220·44100/440) = 22050, half a second;
    // below 40 Hz twenty periods are used.
    const int n = static_cast<int>(std::lround(periods * r / f));
    // The settle part, one second unless given, is played and discarded so that the start-up
    // transient is over before the last n samples are measured.
    const auto out = play(out_plug, (settle > 0 ? settle : static_cast<int>(r)) + n);
    // Dividing the output amplitude by the input amplitude a gives the gain, which is 1 for a
    // filter that passes f unchanged.
    return amplitude_at(std::span<const float>(out).last(static_cast<std::size_t>(n)), f, r) / a;
  }
  UnitHarness h;
  ug_filter_base* unit = nullptr;
  float rate;
  bool started = false;
};

// A unit sample at index 0 followed by zeros, so the output is the impulse response.
std::vector<float> impulse(int n) {
  std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
  x[0] = 1.0f;
  return x;
}

// ---- One-pole

TEST(OnePole, ImpulseResponseIsOneMinusATimesAToTheN) {
  struct Case {
    const char* type;
    float rate;
    const char* scale;
    const char* pitch;
  };
  // Every case puts the cutoff at 440 Hz, either as 5 V in octave mode (scale 0) or as 0.44 in kHz
  // mode (scale 1), which is why a below always uses 440.
  const Case cases[] = {{"1 Pole LP", 44100.0f, "0", "5"}, {"1 Pole LP", 48000.0f, "0", "5"},
                        {"1 Pole LP", 44100.0f, "1", "0.44"}, {"1 Pole HP", 44100.0f, "0", "5"},
                        {"1 Pole HP", 96000.0f, "1", "0.44"}};
  for (const Case& c : cases) {
    Rig r(c.type, c.rate);
    r.h.set(r.unit, ug_filter_1pole::PN_FREQ_SCALE, c.scale);
    r.h.set(r.unit, ug_filter_1pole::PN_PITCH, c.pitch);
    r.h.feed(r.unit, ug_filter_1pole::PN_SIGNAL, impulse(4000));
    const auto y = r.play(ug_filter_1pole::PN_OUT, 4000);
    const bool hp = std::string(c.type) == "1 Pole HP";
    // The pole of the one-pole low pass; at 44100 Hz a = exp(-0.062689) ≈ 0.939235, so the first
    // output is 1 - a ≈ 0.060765.
    const double a = std::exp(-2 * kPi * 440.0 / c.rate);
    double worst = 0;
    for (int n = 0; n < 4000; ++n) {
      double want = (1 - a) * std::pow(a, n);
      // The high pass is the input minus the low pass: at n = 0 it is 1 - (1 - a) = a, and after
      // that it is -(1 - a)a^n.
      if (hp) want = (n == 0 ? 1.0 : 0.0) - want;
      worst = std::max(worst, std::fabs(y[static_cast<std::size_t>(n)] - want));
    }
    std::printf("[ measure  ] %s at %.0f Hz, %s: impulse response against (1-a)a^n, a=%.6f: worst error %.2e\n",
                c.type, static_cast<double>(c.rate), c.scale[0] == '0' ? "5 V" : "0.44 V/kHz", a, worst);
    // An absolute bound on every one of the 4000 samples, not only on the first few.
    EXPECT_LT(worst, 2e-6) << c.type << " " << c.rate;
  }
}

// ---- SV Filter

TEST(SvFilter, CutoffAndResonanceCoefficientsFromTheImpulseResponse) {
  // The first outputs of an impulse give F (Band Pass[0]) and q
  // (Hi Pass[1] = -qF - F^2).
  struct Case {
    double pitch, resonance;
    double f, q;
  };
  // F at 5 V, where the pitch is 440 Hz: 2π·440/44100 ≈ 0.062689.
  const double f5 = 2 * kPi * 440 / 44100;
  // Entry i of the resonance limit table as the test expects it; Resonance 0, 5 and 10 V use
  // entries 0, 256 and 511, which give 0.78, about 1.1742 and about 1.8927.
  auto limit = [](int i) { return 0.1 * (7.8 + 0.009 * i + 0.000025 * i * i); };
  // The -1 V case is six octaves below 440 Hz, 6.875 Hz, hence the division by 64.
  const Case cases[] = {
      {5, 0, f5, 2.0},
      {5, 5, f5, 1.0},
      {5, 10, f5, 0.0016},
      {10, 0, limit(0), 2.0},          // 14 kHz capped by the resonance limit
      {10, 5, limit(256), 1.0},
      {10, 10, limit(511), 0.0016},    // the top of the limit table
      {-1, 0, 2 * kPi * 440 / 64 / 44100, 2.0},  // direct formula below 0 V
  };
  for (const Case& c : cases) {
    double f = 0, q = 0;
    // Each output needs its own rig because play returns one plug; band pass comes first in the
    // list, so f is known by the time q is solved from the high pass.
    for (int out : {ug_filter_sv::PN_BAND_PASS, ug_filter_sv::PN_HIGH_PASS}) {
      Rig r("SV Filter");
      r.h.set(r.unit, ug_filter_sv::PN_PITCH, volts(c.pitch));
      r.h.set(r.unit, ug_filter_sv::PN_RESONANCE, volts(c.resonance));
      r.h.feed(r.unit, ug_filter_sv::PN_SIGNAL, impulse(8));
      const auto y = r.play(out, 8);
      if (out == ug_filter_sv::PN_BAND_PASS) {
        f = y[0];
      } else {
        // Solves Hi Pass[1] = -qF - F² for q; for example, F = 0.062689 and q = 1 would give y[1]
        // ≈ -0.066619.
        q = (-y[1] - f * f) / f;
      }
    }
    std::printf("[ measure  ] SV Filter Pitch %5.1f V, Resonance %4.1f V: F = %.6f (table %.6f), q = %.5f (%.5f)\n",
                c.pitch, c.resonance, f, c.f, q, c.q);
    // The tolerance is 2e-6 absolute for F up to 1 and relative above that, where the limit-table
    // values reach about 1.89.
    EXPECT_NEAR(f, c.f, 2e-6 * std::max(1.0, c.f)) << c.pitch << " V, " << c.resonance << " V";
    EXPECT_NEAR(q, c.q, 1e-4) << c.pitch << " V, " << c.resonance << " V";
  }
}

TEST(SvFilter, LowPassAloneFollowsTheRecursionSampleForSample) {
  // Only the low-pass output connected and static settings: the fast loop,
  // checked against the filter's recursion in double precision on noise.
  struct Case {
    double pitch, resonance, f, q;
  };
  const double f5 = 2 * kPi * 440 / 44100;
  const Case cases[] = {
      {5, 0, f5, 2.0}, {5, 5, f5, 1.0}, {5, 10, f5, 0.0016}, {-1, 5, 2 * kPi * 440 / 64 / 44100, 1.0},
  };
  for (const Case& c : cases) {
    std::uint32_t seed = 1;
    std::vector<float> noise(44101);
    for (float& x : noise) {
      // Fixed-seed linear congruential noise: the top 24 bits of each state, divided by 2^24 and
      // shifted by 0.5, lie in [-0.5, 0.5).
      seed = seed * 1664525u + 1013904223u;
      x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    UnitHarness h;
    ug_base* reader = h.add("1 Pole LP");  // added first: runs after the filter
    ug_base* sv = h.add("SV Filter");
    // Connecting the low-pass plug to another unit makes it the only output in use, which is the
    // case under test.
    h.connect(sv, ug_filter_sv::PN_LOW_PASS, reader, ug_filter_base::PN_SIGNAL);
    h.set(sv, ug_filter_sv::PN_PITCH, volts(c.pitch));
    h.set(sv, ug_filter_sv::PN_RESONANCE, volts(c.resonance));
    h.feed(sv, ug_filter_sv::PN_SIGNAL, noise);
    h.start();
    const auto y = h.run(sv, ug_filter_sv::PN_LOW_PASS, static_cast<int>(noise.size()));
    double low = 0, band = 0, worst = 0, peak = 0;
    for (std::size_t n = 0; n < noise.size(); ++n) {
      // The update follows the order of sv_response: low takes the band value of the previous
      // sample, high uses the new low, and then band takes the new high.
      low += c.f * band;
      const double high = noise[n] - c.q * band - low;
      band += c.f * high;
      peak = std::max(peak, std::abs(low));
      worst = std::max(worst, std::abs(low - static_cast<double>(y[n])));
    }
    // The error bound is relative to the largest low-pass value of the double-precision reference,
    // 0.1% of it.
    EXPECT_LT(worst, 1e-3 * peak) << c.pitch << " V, " << c.resonance << " V";
  }
}

// Transfer functions of the filters as written, evaluated at z = e^(jw).
cd sv_response(double f, double q, double w, int out) {
  // u = 1 - z^-1 is the integrator's denominator; from band = F·high/u, low = F·z^-1·band/u and
  // high = 1 - q·z^-1·band - low, high solves to the expression below.
  const cd zi = std::polar(1.0, -w);
  const cd u = 1.0 - zi;
  const cd high = 1.0 / (1.0 + q * f * zi / u + f * f * zi / (u * u));
  const cd band = f * high / u;
  const cd low = f * f * zi / (u * u) * high;
  switch (out) {
    case ug_filter_sv::PN_LOW_PASS: return low;
    case ug_filter_sv::PN_HIGH_PASS: return high;
    case ug_filter_sv::PN_BAND_PASS: return band;
    // Any other output, the band reject here, is taken as high plus low.
    default: return high + low;
  }
}

// Four equal one-pole stages with unit gain at DC (at z = 1 each stage is (k+1)/2·2/(1+k) = 1),
// and the output fed back one sample late, so the gain at DC is 1/(1 + feedback).
cd moog_response(double k, double feedback, double w) {
  const cd zi = std::polar(1.0, -w);
  const cd stage = (k + 1) / 2 * (1.0 + zi) / (1.0 + k * zi);
  const cd g = stage * stage * stage * stage;
  return g / (1.0 + feedback * zi * g);
}

TEST(FilterResponse, GainAtTheCutoffMatchesEachFiltersTransferFunction) {
  const double rate = 44100;
  // Pitch 6.5625 V: an entry of the coefficient curves, so the tables give
  // the formulas' own values.
  const double fc = 440 * std::pow(2.0, 1.5625);
  // fc = 440·2^1.5625 ≈ 1299.6 Hz, so w ≈ 0.18516 radians per sample.
  const double w = 2 * kPi * fc / rate;
  struct Case {
    const char* type;
    int out;
    double resonance;
    std::function<double()> formula;
  };
  // The SV filter's F at this cutoff is taken as w itself, the same 2π·f/rate form as f5 in the
  // tests above.
  const double f_sv = w;
  auto eq = [&](double bw_oct, double gain_v) {
    // a = 10^(V/4), so 1 V gives a ≈ 1.778; at the centre num/den reduces to a², about 3.162 or
    // +10 dB.
    const double a = std::pow(10.0, 0.25 * gain_v);
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2 * bw_oct * w / std::sin(w));
    const cd zi = std::polar(1.0, -w);
    const cd num = (1.0 + alpha * a) - 2 * std::cos(w) * zi + (1.0 - alpha * a) * zi * zi;
    const cd den = (1.0 + alpha / a) - 2 * std::cos(w) * zi + (1.0 - alpha / a) * zi * zi;
    return std::abs(num / den);
  };
  const double f_moog = 2 * fc / rate;
  // Here f_moog ≈ 0.05894, so k ≈ -0.7934 and scale ≈ 3.466; Resonance 5 V then gives a feedback
  // of 0.5·scale ≈ 1.733.
  const double k = 3.6 * f_moog - 1.6 * f_moog * f_moog - 1;
  const double scale = std::exp((1 - (k + 1) / 2) * 1.386249);
  const double a1p = std::exp(-2 * kPi * fc / rate);
  // The SV cases expect q = 1 at Resonance 5 V and q = 1.6 at 2 V, the EQ case expects 2 V to give
  // a two-octave bandwidth, and the all pass is expected to have unity gain.
  const Case cases[] = {
      {"SV Filter", ug_filter_sv::PN_LOW_PASS, 0.5, [&] { return std::abs(sv_response(f_sv, 1.0, w, ug_filter_sv::PN_LOW_PASS)); }},
      {"SV Filter", ug_filter_sv::PN_HIGH_PASS, 0.5, [&] { return std::abs(sv_response(f_sv, 1.0, w, ug_filter_sv::PN_HIGH_PASS)); }},
      {"SV Filter", ug_filter_sv::PN_BAND_PASS, 0.5, [&] { return std::abs(sv_response(f_sv, 1.0, w, ug_filter_sv::PN_BAND_PASS)); }},
      {"SV Filter", ug_filter_sv::PN_BAND_REJECT, 0.2, [&] { return std::abs(sv_response(f_sv, 1.6, w, ug_filter_sv::PN_BAND_REJECT)); }},
      {"Moog Filter", ug_filter_biquad::PN_OUT, 0.5, [&] { return std::abs(moog_response(k, 0.5 * scale, w)); }},
      {"Moog Filter", ug_filter_biquad::PN_OUT, 0.0, [&] { return std::abs(moog_response(k, 0.0, w)); }},
      {"Parametric EQ", ug_filter_eq_parametric::PN_OUT, 0.2, [&] { return eq(2.0, 1.0); }},
      {"1 Pole LP", ug_filter_1pole::PN_OUT, 0, [&] { return std::abs((1 - a1p) / (1.0 - a1p * std::polar(1.0, -w))); }},
      {"1 Pole HP", ug_filter_1pole::PN_OUT, 0, [&] { return std::abs(1.0 - (1 - a1p) / (1.0 - a1p * std::polar(1.0, -w))); }},
      {"All Pass", ug_filter_allpass::PN_OUT, 0.5, [] { return 1.0; }},
  };
  for (const Case& c : cases) {
    Rig r(c.type);
    r.h.set(r.unit, ug_filter_base::PN_PITCH, "6.5625");
    // One-pole filters have no resonance, so plug 2 is set only for the other types.
    if (std::string(c.type) != "1 Pole LP" && std::string(c.type) != "1 Pole HP")
      r.h.set(r.unit, 2, volts(10 * c.resonance));  // Resonance
    if (std::string(c.type) == "Parametric EQ") r.h.set(r.unit, ug_filter_eq_parametric::PN_BOOST_CUT, "1");
    // Small enough that the ladder's soft clip stays out of the way.
    const double measured = r.gain_at(c.out, fc, 0.01f);
    const double want = c.formula();
    std::printf("[ measure  ] %-13s output %d, Resonance %4.1f V: gain at the cutoff %+.3f dB, formula %+.3f dB\n",
                c.type, c.out, 10 * c.resonance, db(measured), db(want));
    // Passes within 0.02 dB on either side of the formula's value.
    EXPECT_NEAR(db(measured), db(want), 0.02) << c.type << " output " << c.out;
  }
}

// ---- Parametric EQ

TEST(ParametricEq, ZeroVoltsPassesTheSignalAndOneVoltBoostsTenDecibelsAtTheCentre) {
  struct Case {
    const char* pitch;
    const char* scale;
    double f0;
  };
  // 5, 3 and 8 V in octave mode put the centre at 440, 110 and 3520 Hz; 2 in kHz mode puts it at
  // 2000 Hz.
  const Case cases[] = {{"5", "0", 440}, {"3", "0", 110}, {"8", "0", 3520}, {"2", "1", 2000}};
  for (const Case& c : cases) {
    {
      Rig r("Parametric EQ");
      r.h.set(r.unit, ug_filter_eq_parametric::PN_PITCH, c.pitch);
      r.h.set(r.unit, ug_filter_eq_parametric::PN_FREQ_SCALE, c.scale);
      std::uint32_t seed = 1;
      auto noise = [seed](std::uint32_t t) mutable {
        seed = seed * 1664525u + 1013904223u + t;
        // Each value mixes t into the generator; the signed 32-bit state times 2.3e-10 stays
        // within about ±0.494.
        return static_cast<float>(static_cast<std::int32_t>(seed)) * 2.3e-10f;
      };
      std::vector<float> x(20000);
      for (std::uint32_t t = 0; t < x.size(); ++t) x[t] = noise(t);
      r.h.feed(r.unit, ug_filter_eq_parametric::PN_SIGNAL, x);
      const auto y = r.play(ug_filter_eq_parametric::PN_OUT, 20000);
      double worst = 0;
      // With Boost/Cut left unset (reported as 0 V), the output must match the input to 1e-6 on
      // every sample, the start included.
      for (std::size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(static_cast<double>(y[i] - x[i])));
      EXPECT_LT(worst, 1e-6) << "Boost/Cut 0 V at " << c.f0 << " Hz";
    }
    for (double gain : {1.0, -1.0, 2.0}) {
      Rig r("Parametric EQ");
      r.h.set(r.unit, ug_filter_eq_parametric::PN_PITCH, c.pitch);
      r.h.set(r.unit, ug_filter_eq_parametric::PN_FREQ_SCALE, c.scale);
      r.h.set(r.unit, ug_filter_eq_parametric::PN_BOOST_CUT, volts(gain));
      // 88200 samples, two seconds, of settling come before the measured span.
      const double g = db(r.gain_at(ug_filter_eq_parametric::PN_OUT, c.f0, 0.1f, 88200));
      std::printf("[ measure  ] Parametric EQ f0 %6.0f Hz, Boost/Cut %+.0f V: %+.3f dB at f0\n", c.f0, gain, g);
      // Expects 10 dB per volt: +10, -10 and +20 dB.
      EXPECT_NEAR(g, 10.0 * gain, 0.02) << c.f0 << " Hz, " << gain << " V";
    }
  }
}

TEST(ParametricEq, CentreFrequenciesOutsideTheAudioRangeStayFiniteAndStable) {
  // kHz mode: 0 (no 0/0), the default 5 V, 50 kHz and more (above half the
  // sample rate), negative; octave mode far above the top.
  struct Case {
    const char* scale;
    const char* pitch;
    const char* resonance;
  };
  const Case cases[] = {{"1", "0", "5"},     {"1", "5", "5"},  {"1", "50", "5"}, {"1", "500", "10"},
                        {"1", "-3", "5"},    {"0", "40", "5"}, {"1", "50", "-5"}, {"1", "5", "1000"}};
  for (const Case& c : cases) {
    Rig r("Parametric EQ");
    r.h.set(r.unit, ug_filter_eq_parametric::PN_FREQ_SCALE, c.scale);
    r.h.set(r.unit, ug_filter_eq_parametric::PN_PITCH, c.pitch);
    r.h.set(r.unit, ug_filter_eq_parametric::PN_RESONANCE, c.resonance);
    r.h.set(r.unit, ug_filter_eq_parametric::PN_BOOST_CUT, "1");
    r.h.feed(r.unit, ug_filter_eq_parametric::PN_SIGNAL,
             [](std::uint32_t t) { return 0.3f * static_cast<float>(std::sin(t * 0.05) + std::sin(t * 2.9)); });
    const auto y = r.play(ug_filter_eq_parametric::PN_OUT, 88200);
    const auto k = test::classify(y);
    EXPECT_EQ(k.nan + k.infinite, 0u) << c.scale << "/" << c.pitch << "/" << c.resonance;
    // At most the +10 dB of the boost on a signal of peak 0.6.
    EXPECT_LT(test::peak(y), 0.6 * 3.2 * 1.1) << c.scale << "/" << c.pitch << "/" << c.resonance;
    // No non-finite state had to be reset along the way.
    EXPECT_EQ(r.unit->resets(), 0);
  }
}

// ---- All Pass

TEST(AllPass, GainIsOneAtEveryFrequencyOfASweep) {
  struct Case {
    const char* pitch;
    const char* resonance;
  };
  const Case cases[] = {{"5", "5"}, {"2", "0"}, {"8", "10"}, {"-1", "5"}};
  double worst = 0;
  for (const Case& c : cases) {
    // Frequencies of 30, 48, 76.8 Hz and so on, 14 of them up to about 13.5 kHz, each measured on
    // a fresh rig.
    for (double f = 30; f < 20000; f *= 1.6) {
      Rig r("All Pass");
      r.h.set(r.unit, ug_filter_allpass::PN_PITCH, c.pitch);
      r.h.set(r.unit, ug_filter_allpass::PN_RESONANCE, c.resonance);
      // Half a second of settling, then the gain at f.
      const double g = r.gain_at(ug_filter_allpass::PN_OUT, f, 0.2f, 22050);
      worst = std::max(worst, std::fabs(db(g)));
      EXPECT_NEAR(db(g), 0.0, 0.01) << c.pitch << " V, " << c.resonance << " V, " << f << " Hz";
    }
  }
  std::printf("[ measure  ] All Pass: gain over 30 Hz .. 20 kHz and four settings within %.4f dB of 0\n", worst);
}

// ---- Sleep

struct SleepCase {
  const char* type;
  int out;
  float held;  // held value for an input of 0.3
};

TEST(FilterSleep, AStaticInputPutsEachFilterToSleepAfterOneMoreSubBlock) {
  const SleepCase cases[] = {{"SV Filter", ug_filter_sv::PN_LOW_PASS, 0.3f},
                             {"SV Filter", ug_filter_sv::PN_HIGH_PASS, 0.0f},
                             {"SV Filter", ug_filter_sv::PN_BAND_REJECT, 0.3f},
                             {"Moog Filter", ug_filter_biquad::PN_OUT, -1.0f},
                             {"Parametric EQ", ug_filter_eq_parametric::PN_OUT, 0.3f},
                             {"1 Pole LP", ug_filter_1pole::PN_OUT, 0.3f},
                             {"1 Pole HP", ug_filter_1pole::PN_OUT, 0.0f},
                             {"All Pass", ug_filter_allpass::PN_OUT, 0.3f}};
  constexpr int kBlock = 64;
  for (const SleepCase& c : cases) {
    // 1 V also: the ladder's feedback must not keep it a bit away from rest.
    for (float level : {0.3f, 0.1f}) {
      Rig r(c.type, 44100.0f, kBlock);
      // The signal holds 0 until sample 1000 and then steps to level; after the step the input is
      // static.
      test::SignalSource* in = r.h.feed_steps(r.unit, ug_filter_base::PN_SIGNAL, 0.0f);
      in->step_at(1000, level);
      int asleep_at = -1;
      float last = 0;
      // Runs for up to three seconds in sub-blocks; asleep_at is the end of the first sub-block
      // after the step in which the unit reports suspended.
      for (int t = 0; t < 44100 * 3; t += kBlock) {
        last = r.play(c.out, kBlock).back();
        if (t > 1000 && r.unit->suspended) {
          asleep_at = t + kBlock;
          break;
        }
      }
      ASSERT_GT(asleep_at, 1000) << c.type << " never slept at " << level;
      // The time at which the unit counted itself settled, which bounds how long it took to fall
      // asleep.
      const int settled = static_cast<int>(r.unit->settled_at());
      // One sub-block of the held value after the check (which falls
      // anywhere in a sub-block), then the slice that finds nothing to do;
      // the loop looks once per sub-block.
      EXPECT_LE(asleep_at - settled, 3 * kBlock) << c.type;
      EXPECT_GE(asleep_at - settled, kBlock) << c.type;
      const float* block = r.unit->plug(c.out)->get_samples();
      const float want = c.held > 0 ? level : 0.0f;
      // A held value of 0.3 means the output rests at the input level and 0 means it rests at
      // zero; a negative value (the ladder) takes the level from the block itself, so only the
      // block's flatness is checked.
      const float held = c.held >= 0 ? want : block[0];
      // Exact equality: a sleeping unit's output buffer must hold one constant across the whole
      // sub-block.
      for (int i = 0; i < kBlock; ++i) ASSERT_EQ(block[i], held) << c.type << " sample " << i;
      EXPECT_NEAR(last, held, 1e-6) << c.type;
      std::printf("[ measure  ] %-13s output %d, step to %.1f V: asleep %d samples after the input stopped\n",
                  c.type, c.out, 10 * level, asleep_at - 1000);
      // A change of the input wakes it.
      in->step_at(r.h.clock() + 10, 0.5f * level);
      r.play(c.out, kBlock);
      EXPECT_FALSE(r.unit->suspended) << c.type;
      EXPECT_FALSE(r.unit->settled()) << c.type;
    }
  }
}

TEST(FilterSleep, ACutoffChangeLeavesASettledFilterAsleep) {
  Rig r("SV Filter");
  // "3" is 0.3 in plug units, the value at which the low pass is expected to hold.
  r.h.set(r.unit, ug_filter_sv::PN_SIGNAL, "3");
  test::SignalSource* pitch = r.h.feed_steps(r.unit, ug_filter_sv::PN_PITCH, 0.5f);
  const auto first = r.play(ug_filter_sv::PN_LOW_PASS, 2000);
  // A static Signal at open starts the state on it: no transient.
  for (float v : first) ASSERT_EQ(v, 0.3f);
  ASSERT_TRUE(r.unit->suspended);
  pitch->step_at(r.h.clock() + 5, 0.7f);
  // Ten sub-blocks of 64 samples after the cutoff step; the output already equals the static
  // input, so the filter is expected to stay settled and asleep.
  r.play(ug_filter_sv::PN_LOW_PASS, 640);
  EXPECT_TRUE(r.unit->settled());
  EXPECT_TRUE(r.unit->suspended);
}

TEST(FilterSleep, TheLadderStaysAwakeWhileItsResonanceStreams) {
  // Its held value depends on the feedback: asleep it would not follow.
  // The stream holds still for half a second first.
  Rig r("Moog Filter");
  r.h.set(r.unit, ug_filter_biquad::PN_SIGNAL, "3");
  // The resonance holds at 0.5 for half a second, then swings by 0.4 as a sine with a period of
  // about 3142 samples (2π/0.002).
  r.h.feed(r.unit, ug_filter_biquad::PN_RESONANCE, [](std::uint32_t t) {
    return t < 22050 ? 0.5f : 0.5f + 0.4f * static_cast<float>(std::sin((t - 22050) * 0.002));
  });
  const auto y = r.play(ug_filter_biquad::PN_OUT, 44100);
  EXPECT_FALSE(r.unit->suspended);
  // The last 4000 samples cover more than one period of the resonance sine, so an awake ladder
  // must move by more than 0.02.
  const auto tail = std::span<const float>(y).last(4000);
  const auto [lo, hi] = std::minmax_element(tail.begin(), tail.end());
  EXPECT_GT(*hi - *lo, 0.02f);
}

TEST(FilterTypes, TheLaddersOlderNamesMakeTheLadder) {
  // Each of the three names must create a ug_filter_biquad.
  for (const char* type : {"Moog Filter", "Filter2 obsolete", "Filter obs"}) {
    Rig r(type);
    EXPECT_NE(dynamic_cast<ug_filter_biquad*>(r.unit), nullptr) << type;
  }
}

// ---- Faults

TEST(FilterFaults, ANonFiniteStateIsResetAtOnceAndNothingNonFiniteLeaves) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const SleepCase cases[] = {{"SV Filter", ug_filter_sv::PN_LOW_PASS, 0},
                             {"SV Filter", ug_filter_sv::PN_BAND_REJECT, 0},
                             {"Moog Filter", ug_filter_biquad::PN_OUT, 0},
                             {"Parametric EQ", ug_filter_eq_parametric::PN_OUT, 0},
                             {"1 Pole LP", ug_filter_1pole::PN_OUT, 0},
                             {"1 Pole HP", ug_filter_1pole::PN_OUT, 0},
                             {"All Pass", ug_filter_allpass::PN_OUT, 0}};
  for (const SleepCase& c : cases) {
    for (float bad : {nan, inf}) {
      Rig r(c.type);
      r.h.feed(r.unit, ug_filter_base::PN_SIGNAL, [bad](std::uint32_t t) {
        // Three non-finite samples, at 500 to 502, inside a sine of amplitude 0.2.
        return (t >= 500 && t < 503) ? bad : 0.2f * static_cast<float>(std::sin(t * 0.03));
      });
      const auto y = r.play(c.out, 4000);
      const auto k = test::classify(y);
      EXPECT_EQ(k.nan + k.infinite, 0u) << c.type << " " << bad;
      // At least one reset of the state must have happened.
      EXPECT_GE(r.unit->resets(), 1) << c.type;
      // Playing again straight after the burst's sub-block.
      EXPECT_GT(test::rms(std::span<const float>(y).subspan(1000)), 0.01) << c.type;
      // Samples 448 to 499, the part of the burst's sub-block (448 = 7·64) before the burst, must
      // still carry signal.
      EXPECT_EQ(test::peak(std::span<const float>(y).subspan(448, 52)) > 0.0, true) << c.type;
    }
  }
}

TEST(FilterFaults, TheLadderInKiloHertzModeStaysStableForAnyCutoff) {
  // Cutoffs below zero, at zero, tiny, ordinary and far above the sample rate, all at full
  // resonance in kHz mode.
  for (const char* pitch : {"-0.5", "-100", "0", "0.001", "3", "1000"}) {
    Rig r("Moog Filter");
    r.h.set(r.unit, ug_filter_biquad::PN_FREQ_SCALE, "1");
    r.h.set(r.unit, ug_filter_biquad::PN_PITCH, pitch);
    r.h.set(r.unit, ug_filter_biquad::PN_RESONANCE, "10");
    r.h.feed(r.unit, ug_filter_base::PN_SIGNAL,
             [](std::uint32_t t) { return 0.4f * static_cast<float>(std::sin(t * 0.01) + std::sin(t * 1.3)); });
    const auto y = r.play(ug_filter_biquad::PN_OUT, 44100);
    const auto k = test::classify(y);
    EXPECT_EQ(k.nan + k.infinite, 0u) << pitch;
    // The input peaks at 0.8, and the output must stay below 1 even at Resonance 10 V.
    EXPECT_LT(test::peak(y), 1.0) << pitch;
    EXPECT_EQ(r.unit->resets(), 0) << pitch;
    // The same pitch as a plug value (volts divided by ten) is passed to the coefficient
    // calculation, whose k must stay within [-1, 1).
    const auto c = dynamic_cast<ug_filter_biquad*>(r.unit)->coefficients(std::stof(pitch) * 0.1f, 1.0f);
    EXPECT_GE(c.k, -1.0f) << pitch;
    EXPECT_LT(c.k, 1.0f) << pitch;
  }
}

}  // namespace
}  // namespace mv
