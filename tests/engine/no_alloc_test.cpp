// A running engine allocates nothing: events come from the engine's pool.
#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "engine_fixture.h"
#include "engine/adders.h"
#include "support/unit_harness.h"

namespace mv::test {
namespace {

// Reads its input every sample.
class Sink : public ug_base {
 public:
  Sink() { set_process_fn(&Sink::sum); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS, "", "", 0, "", &in);
  }
  void on_input_state(std::uint32_t, UPlug*, int) override { ++changes; }
  void sum(int start, int count) {
    for (int i = 0; i < count; ++i) total += in[start + i];
  }
  float* in = nullptr;
  double total = 0;
  int changes = 0;
};

TEST(NoAllocation, RunningEngineWithEventsMidiAndPostedMessages) {
  // The counter sees allocations at all.
  alloc_counter_arm();
  int* volatile probe = new int(1);
  delete probe;
  ASSERT_EQ(alloc_counter_disarm(), 1u);

  TestEngine eng(256);  // sub-block 128
  auto* ramp = eng.add<TestSource>(20);
  auto* step = eng.add<TestSource>(20);
  auto* held = eng.add<TestSource>(20);
  auto* sink = eng.add<Sink>(1);
  auto* sink2 = eng.add<Sink>(1);
  connect(ramp->plug(0), sink->plug(0));
  connect(step->plug(0), sink->plug(0));  // adder
  connect(held->plug(0), sink->plug(0));
  connect(step->plug(0), sink2->plug(0));
  sink->plug(0)->proxy->owner->sort_order = 10;
  auto* ma = eng.add<TestMidiSource>(20);
  auto* mb = eng.add<TestMidiSource>(20);
  auto* msink = eng.add<TestMidiSink>(1);
  connect(ma->plug(0), msink->plug(0));
  connect(mb->plug(0), msink->plug(0));  // MIDI adder
  eng.top->owned_units().back()->sort_order = 10;

  constexpr int kBlocks = 2000, kFrames = 256;
  ramp->changes.reserve(4);
  step->changes.reserve(kBlocks);
  msink->received.reserve(4 * kBlocks);
  ramp->change_at(0, 0.0f, ST_RUN, 1e-6f);
  held->change_at(0, 0.1f, ST_ONE_OFF);
  eng.start();
  eng.master.run(kFrames);  // first call on this thread: thread-local set-up

  std::size_t allocations = 0;
  for (int b = 1; b < kBlocks; ++b) {
    const std::uint32_t t0 = static_cast<std::uint32_t>(b * kFrames);
    step->change_at(t0 + 17, 0.01f * static_cast<float>(b % 7), ST_ONE_OFF);
    eng.master.post(sink, 1, 0);
    eng.master.post(held, 1, 0);
    alloc_counter_arm();
    ma->send(t0 + 3, 0x403C90);
    mb->send(t0 + 3, 0x403C80);
    eng.master.run(kFrames);
    allocations += alloc_counter_disarm();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(msink->received.size(), static_cast<std::size_t>(2 * (kBlocks - 1)));
  EXPECT_GT(sink2->changes, kBlocks / 2);
  EXPECT_NE(sink->total, 0.0);
}


TEST(NoAllocation, ADelayWhoseTimeChangesWhileRunning) {
  UnitHarness h(44100.0f, 64);
  ug_base* delay = h.add("Delay");
  h.feed(delay, 0, [](std::uint32_t t) { return 0.001f * static_cast<float>(t % 113); });
  h.feed(delay, 1, [](std::uint32_t t) { return 0.5f - 0.0001f * static_cast<float>(t % 1000); });
  h.set(delay, 3, "0.25");
  h.start();
  h.skip(256);
  std::size_t allocations = 0;
  // Short, long, the longest and beyond: the line was sized at open.
  const char* times[] = {"0.01", "2", "10", "25", "0.5", "nan"};
  for (int b = 0; b < 60; ++b) {
    h.set(delay, 3, times[b % 6]);  // staged here, applied on the audio side
    alloc_counter_arm();
    h.skip(256);
    allocations += alloc_counter_disarm();
  }
  EXPECT_EQ(allocations, 0u);
  // The last time (NaN) took effect: a line of one sample, no delay.
  const std::vector<float> out = h.run(delay, 2, 64);
  const std::uint32_t t0 = h.clock() - 64;
  for (std::uint32_t i = 0; i < 64; ++i) ASSERT_EQ(out[i], 0.001f * static_cast<float>((t0 + i) % 113)) << i;
}

}  // namespace
}  // namespace mv::test
