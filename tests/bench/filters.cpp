// Cost of the filters per sample, 64 at once through the engine: a streaming
// Signal with static settings (coefficients computed once), a streaming
// Signal and Pitch (coefficients every sample), and a static Signal (asleep).
// No output is connected: the SV filter runs its four-output loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "modules/filters.h"
#include "support/unit_harness.h"

namespace {

// Mode picks how each filter's Signal input is fed: a shared noise source, that source plus a sine
// on Pitch, or a fixed value with no source at all.
enum class Mode { Streaming, StreamingPitch, Static };

// Setup carries only the type name given to the harness's add, so one run_filters body serves
// every filter type.
struct Setup {
  const char* type;
};

void run_filters(benchmark::State& state, Setup s, Mode mode) {
  constexpr int kCount = 64;
  constexpr int kBlock = 512;
  mv::test::UnitHarness h(44100.0f, 64);
  std::vector<mv::ug_base*> filters;
  for (int i = 0; i < kCount; ++i) filters.push_back(h.add(s.type));
  if (mode != Mode::Static) {
    auto* signal = h.add<mv::test::SignalSource>();
    std::uint32_t seed = 1;
    // Each call advances the captured seed and reads it as a signed 32-bit value; the 2.3e-10
    // scale keeps the noise within about ±0.49 (2^31 × 2.3e-10 ≈ 0.494).
    signal->stream([seed](std::uint32_t) mutable {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(static_cast<std::int32_t>(seed)) * 2.3e-10f;
    });
    // All 64 filters read output 0 of one source, so the source's own cost is spread over every
    // filter.
    for (mv::ug_base* f : filters) h.connect(signal, 0, f, mv::ug_filter_base::PN_SIGNAL);
  } else {
    for (mv::ug_base* f : filters) h.set(f, mv::ug_filter_base::PN_SIGNAL, "1");
  }
  if (mode == Mode::StreamingPitch) {
    auto* pitch = h.add<mv::test::SignalSource>();
    // The pitch swings between 0.3 and 0.7; with t × 0.001 one period lasts about 6283 samples, so
    // the value changes on every sample.
    pitch->stream([](std::uint32_t t) { return 0.5f + 0.2f * static_cast<float>(std::sin(t * 0.001)); });
    for (mv::ug_base* f : filters) h.connect(pitch, 0, f, mv::ug_filter_base::PN_PITCH);
  }
  h.start();
  // Static mode warms up for 3 s (132300 samples) so the filters can fall asleep before timing
  // starts; the streaming modes need only one block.
  h.skip(mode == Mode::Static ? 44100 * 3 : kBlock);
  for (auto _ : state) {
    // One iteration advances 512 samples; ClobberMemory stops the compiler from dropping the
    // engine's writes.
    h.skip(kBlock);
    benchmark::ClobberMemory();
  }
  // This counts samples over all filters, for example 100 iterations × 512 × 64 = 3,276,800, so
  // the inverted rate gives the time per filter per sample.
  const double samples = static_cast<double>(state.iterations()) * kBlock * kCount;
  // CPU seconds per sample of one filter.
  state.counters["per_filter_sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const Setup kSv{"SV Filter"};
const Setup kMoog{"Moog Filter"};
const Setup kEq{"Parametric EQ"};
const Setup kLp{"1 Pole LP"};
const Setup kHp{"1 Pole HP"};
const Setup kAp{"All Pass"};

// Each use defines three functions, named like BM_SvFilterStreaming, and registers them.
#define MV_FILTER_BENCH(name, setup)                                                            \
  void BM_##name##Streaming(benchmark::State& s) { run_filters(s, setup, Mode::Streaming); }   \
  void BM_##name##StreamingPitch(benchmark::State& s) {                                        \
    run_filters(s, setup, Mode::StreamingPitch);                                               \
  }                                                                                            \
  void BM_##name##Static(benchmark::State& s) { run_filters(s, setup, Mode::Static); }         \
  BENCHMARK(BM_##name##Streaming);                                                             \
  BENCHMARK(BM_##name##StreamingPitch);                                                        \
  BENCHMARK(BM_##name##Static)

// Six uses give 18 benchmarks, three modes for each filter type.
MV_FILTER_BENCH(SvFilter, kSv);
MV_FILTER_BENCH(MoogFilter, kMoog);
MV_FILTER_BENCH(ParametricEq, kEq);
MV_FILTER_BENCH(OnePoleLp, kLp);
MV_FILTER_BENCH(OnePoleHp, kHp);
MV_FILTER_BENCH(AllPass, kAp);

}  // namespace

BENCHMARK_MAIN();
