// Cost of "VCA" and "Multiply" with both inputs streaming, per unit and
// sample: 64 units read the same two streaming blocks (filled once, so the
// sources cost nothing), and for comparison with one input held.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/unit_harness.h"

namespace mv {
namespace {

constexpr int kUnits = 64;
constexpr int kBlock = 512;

// A streaming source whose block holds a fixed wave: it announces ST_RUN and
// then writes nothing.
class FrozenStream : public ug_base {
 public:
  explicit FrozenStream(float low = -0.5f, float high = 0.5f) : low_(low), high_(high) {}
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS, "", "", 0, "", &out_);
  }
  void open() override {
    ug_base::open();
    const int n = subblock_size();
    for (int i = 0; i < n; ++i) out_[i] = low_ + (high_ - low_) * static_cast<float>((i * 37) % n) / static_cast<float>(n);
    plug(0)->set_state(clock, ST_RUN);
  }

 private:
  float* out_ = nullptr;
  float low_, high_;
};

void run_units(benchmark::State& state, const char* type, const char* setting, bool second_streams,
               float low2, float high2) {
  test::UnitHarness h(44100.0f, 64);
  std::vector<ug_base*> units;
  for (int i = 0; i < kUnits; ++i) units.push_back(h.add(type));
  auto* a = static_cast<FrozenStream*>(h.add(new FrozenStream()));
  auto* b = static_cast<FrozenStream*>(h.add(new FrozenStream(low2, high2)));
  for (ug_base* u : units) {
    h.connect(a, 0, u, 0);
    if (second_streams) {
      h.connect(b, 0, u, 1);
    } else {
      h.set(u, 1, "7");
    }
    if (setting) h.set(u, 3, setting);
  }
  h.start();
  h.skip(kBlock);
  for (auto _ : state) {
    h.skip(kBlock);
    benchmark::ClobberMemory();
  }
  const double samples = static_cast<double>(state.iterations()) * kBlock * kUnits;
  state.counters["per_unit_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VcaDecibel(benchmark::State& s) { run_units(s, "VCA", "0", true, 0.0f, 1.0f); }
void BM_VcaExponential(benchmark::State& s) { run_units(s, "VCA", "1", true, 0.0f, 1.0f); }
void BM_VcaLinear(benchmark::State& s) { run_units(s, "VCA", "2", true, 0.0f, 1.0f); }
void BM_VcaHeldVolume(benchmark::State& s) { run_units(s, "VCA", "0", false, 0.0f, 1.0f); }
void BM_Multiply(benchmark::State& s) { run_units(s, "Multiply", nullptr, true, -0.5f, 0.5f); }
void BM_MultiplyHeldInput2(benchmark::State& s) { run_units(s, "Multiply", nullptr, false, -0.5f, 0.5f); }

BENCHMARK(BM_VcaDecibel);
BENCHMARK(BM_VcaExponential);
BENCHMARK(BM_VcaLinear);
BENCHMARK(BM_VcaHeldVolume);
BENCHMARK(BM_Multiply);
BENCHMARK(BM_MultiplyHeldInput2);

}  // namespace
}  // namespace mv

BENCHMARK_MAIN();
