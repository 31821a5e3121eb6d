// Cost of the envelopes per sample, 64 at once through the engine: a long
// static ramp (every input constant), a ramp whose rate and "Overall Level"
// stream (recomputed every sample), and a hold at the sustain level (asleep).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "modules/envelopes.h"
#include "support/unit_harness.h"

namespace {

using mv::ug_8_stage;
using mv::ug_adsr;
using mv::ug_envelope_ms;

enum class Mode { StaticRamp, StreamingRamp, Held };

struct Setup {
  const char* type;
  int rate_plug;   // the first segment's rate (-1: none)
  int level_plug;  // "Overall Level"
};

void run_envelopes(benchmark::State& state, Setup s, Mode mode) {
  constexpr int kCount = 64;
  constexpr int kBlock = 512;
  mv::test::UnitHarness h(44100.0f, 64);
  std::vector<mv::ug_base*> envs;
  for (int i = 0; i < kCount; ++i) {
    mv::ug_base* env = h.add(s.type);
    // The slowest rate: the first segment lasts hours.
    if (mode != Mode::Held && s.rate_plug >= 0) h.set(env, s.rate_plug, "20");
    envs.push_back(env);
  }
  if (mode == Mode::StreamingRamp) {
    auto* rate = h.add<mv::test::SignalSource>();
    rate->stream([](std::uint32_t) { return 2.0f; });
    auto* level = h.add<mv::test::SignalSource>();
    level->stream([](std::uint32_t t) { return (t & 1) ? 0.9f : 1.0f; });
    for (mv::ug_base* env : envs) {
      if (s.rate_plug >= 0) h.connect(rate, 0, env, s.rate_plug);
      h.connect(level, 0, env, s.level_plug);
    }
  }
  h.start();
  h.skip(mode == Mode::Held ? 44100 * 8 : kBlock);
  for (auto _ : state) {
    h.skip(kBlock);
    benchmark::ClobberMemory();
  }
  const double samples = static_cast<double>(state.iterations()) * kBlock * kCount;
  // CPU seconds per sample of one envelope.
  state.counters["per_env_sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const Setup kAdsr{"ADSR", ug_adsr::PN_ATTACK, ug_adsr::PN_LEVEL};
const Setup k8Stage{"8 Stage Env", ug_8_stage::PN_RATE0, ug_8_stage::PN_OVERALL_LEVEL};
const Setup kMultistage{"Multistage Env", -1, ug_envelope_ms::PN_LEVEL};

void BM_AdsrStaticRamp(benchmark::State& s) { run_envelopes(s, kAdsr, Mode::StaticRamp); }
void BM_AdsrStreamingRamp(benchmark::State& s) { run_envelopes(s, kAdsr, Mode::StreamingRamp); }
void BM_AdsrHeld(benchmark::State& s) { run_envelopes(s, kAdsr, Mode::Held); }
void BM_8StageStaticRamp(benchmark::State& s) { run_envelopes(s, k8Stage, Mode::StaticRamp); }
void BM_8StageStreamingRamp(benchmark::State& s) { run_envelopes(s, k8Stage, Mode::StreamingRamp); }
void BM_8StageHeld(benchmark::State& s) { run_envelopes(s, k8Stage, Mode::Held); }
void BM_MultistageStreamingLevel(benchmark::State& s) { run_envelopes(s, kMultistage, Mode::StreamingRamp); }
void BM_MultistageHeld(benchmark::State& s) { run_envelopes(s, kMultistage, Mode::Held); }

BENCHMARK(BM_AdsrStaticRamp);
BENCHMARK(BM_AdsrStreamingRamp);
BENCHMARK(BM_AdsrHeld);
BENCHMARK(BM_8StageStaticRamp);
BENCHMARK(BM_8StageStreamingRamp);
BENCHMARK(BM_8StageHeld);
BENCHMARK(BM_MultistageStreamingLevel);
BENCHMARK(BM_MultistageHeld);

}  // namespace

BENCHMARK_MAIN();
