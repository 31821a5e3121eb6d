// Cost of running "Oscillator" units through the engine: one, and 64 at
// once, for saw and sine at a fixed pitch, and a saw whose pitch streams.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "modules/oscillators.h"
#include "support/unit_harness.h"

namespace {

using mv::ug_oscillator2;

void run_oscillators(benchmark::State& state, int wave, bool streaming_pitch) {
  const int count = static_cast<int>(state.range(0));
  constexpr int kBlock = 512;
  mv::test::UnitHarness h(44100.0f, 64);
  std::vector<mv::ug_base*> oscs;
  for (int i = 0; i < count; ++i) {
    mv::ug_base* osc = h.add("Oscillator");
    h.set(osc, ug_oscillator2::PN_WAVEFORM, std::to_string(wave));
    const float pitch = 0.3f + 0.005f * static_cast<float>(i);
    if (streaming_pitch) {
      // A streaming source that holds one value: the oscillator still
      // converts the pitch of every sample.
      h.feed(osc, ug_oscillator2::PN_PITCH, std::vector<float>{pitch});
    } else {
      h.set(osc, ug_oscillator2::PN_PITCH, std::to_string(pitch * 10.0f));
    }
    oscs.push_back(osc);
  }
  h.start();
  h.skip(kBlock);
  for (auto _ : state) {
    h.skip(kBlock);
    benchmark::ClobberMemory();
  }
  const double samples = static_cast<double>(state.iterations()) * kBlock;
  // Seconds of CPU per sample frame (all oscillators) and per oscillator.
  state.counters["per_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_osc_sample"] =
      benchmark::Counter(samples * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OscillatorSaw(benchmark::State& s) { run_oscillators(s, ug_oscillator2::WS_SAW, false); }
void BM_OscillatorSine(benchmark::State& s) { run_oscillators(s, ug_oscillator2::WS_SINE, false); }
void BM_OscillatorSawStreamingPitch(benchmark::State& s) { run_oscillators(s, ug_oscillator2::WS_SAW, true); }

BENCHMARK(BM_OscillatorSaw)->Arg(1)->Arg(64);
BENCHMARK(BM_OscillatorSine)->Arg(1)->Arg(64);
BENCHMARK(BM_OscillatorSawStreamingPitch)->Arg(1)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
