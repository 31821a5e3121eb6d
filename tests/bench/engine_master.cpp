// Cost of the audio master per unit and slice: 1,000 running units in a
// chain (with an empty processing function, and copying their input), and
// 1,000 units that went idle (which must cost nothing).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/audio_master.h"
#include "engine/ug_container.h"

namespace mv {
namespace {

// A chain of 1,000 units, run in slices of 128 samples.
constexpr int kUnits = 1000;
constexpr int kSlice = 128;

class ChainUnit : public ug_base {
 public:
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS, "", "", 0, "", &in);
    d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS, "", "", 0, "", &out);
  }
  // Copies count samples from start, from the input buffer, or from the output onto itself when no
  // input pointer is set.
  void copy(int start, int count) {
    const float* __restrict a = in ? in + start : out + start;
    float* __restrict b = out + start;
    for (int i = 0; i < count; ++i) b[i] = a[i];
  }
  float* in = nullptr;
  float* out = nullptr;
};

enum class Mode { Empty, Copy, Idle };

struct Chain {
  explicit Chain(Mode mode) {
    master.set_subblock_size(kSlice);
    top = std::make_unique<ug_container>();
    top->master = &master;
    ChainUnit* prev = nullptr;
    for (int i = 0; i < kUnits; ++i) {
      auto* u = new ChainUnit();
      u->master = &master;
      InterfaceObjectArray d;
      u->list_plugs(d);
      // Each plug is added at its list position, so plug(0) is In and plug(1) is Out, which the
      // connect below relies on.
      for (std::size_t k = 0; k < d.size(); ++k) u->add_plug(d[k], static_cast<int>(k));
      u->create_buffers();
      // Descending: the first unit gets 1000, the last 1.
      u->sort_order = kUnits - i;
      if (prev) connect(prev->plug(1), u->plug(0));
      top->add_unit(u);
      prev = u;
      units.push_back(u);
    }
    master.reset_and_open(top.get());
    master.running = true;
    // Empty mode sets no process function of its own.
    for (ChainUnit* u : units) {
      if (mode == Mode::Copy) u->set_process_fn(&ChainUnit::copy);
      if (mode == Mode::Idle) u->set_process_fn(&ug_base::suspend_when_idle);
    }
    master.run(2 * kSlice);  // open-time events handled; idle units have left
  }
  MvAudioMaster master;
  std::unique_ptr<ug_container> top;
  std::vector<ChainUnit*> units;
};

void report(benchmark::State& state) {
  // Seconds per unit and slice.
  state.counters["per_unit_slice"] = benchmark::Counter(static_cast<double>(state.iterations()) * kUnits,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RunningChainEmpty(benchmark::State& state) {
  Chain c(Mode::Empty);
  // One slice per iteration.
  for (auto _ : state) c.master.run(kSlice);
  report(state);
}
BENCHMARK(BM_RunningChainEmpty);

void BM_RunningChainCopy(benchmark::State& state) {
  Chain c(Mode::Copy);
  for (auto _ : state) c.master.run(kSlice);
  report(state);
}
BENCHMARK(BM_RunningChainCopy);

void BM_IdleUnits(benchmark::State& state) {
  Chain c(Mode::Idle);
  int running = 0;
  // Counts the run list to check every idle unit has left it before timing starts.
  for (const EventProcessor* p = c.master.run_list_head(); p; p = p->run_next) ++running;
  if (running != 0) state.SkipWithError("idle units are still in the run list");
  for (auto _ : state) c.master.run(kSlice);
  report(state);
}
BENCHMARK(BM_IdleUnits);

}  // namespace
}  // namespace mv

BENCHMARK_MAIN();
