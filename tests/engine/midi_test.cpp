// MIDI buffers, readers, MIDI flow between units and the MIDI adder.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "engine/adders.h"

namespace mv::test {
namespace {

TEST(MidiBuffer, ALappedReaderLosesOnlyTheOldestRecords) {
  UMidiBuffer buf;
  midi_reader slow(&buf);
  midi_reader fast(&buf);
  for (int i = 0; i < 10; ++i) buf.append(static_cast<std::uint32_t>(i), 0x90 + (i << 8));
  EXPECT_EQ(slow.take().time, 0u);  // slow has read one
  for (int i = 10; i < 460; ++i) {
    buf.append(static_cast<std::uint32_t>(i), 0x90 + (i << 8));
    while (!fast.empty()) fast.take();
  }
  // 460 written, the ring holds 400: records 60..459 are still there.
  EXPECT_EQ(slow.pending(), UMidiBuffer::kSize);
  EXPECT_EQ(slow.peek().time, 60u);
  std::uint32_t expected = 60;
  int n = 0;
  while (!slow.empty()) {
    MidiRecord r = slow.take();
    EXPECT_EQ(r.time, expected);
    EXPECT_EQ(r.message, 0x90 + (static_cast<int>(expected) << 8));
    ++expected;
    ++n;
  }
  EXPECT_EQ(n, 400);
  EXPECT_TRUE(fast.empty());
  // Exactly 400 unread records are all kept.
  midi_reader full(&buf);
  for (int i = 0; i < 400; ++i) buf.append(1000u + static_cast<std::uint32_t>(i), 0x80);
  EXPECT_EQ(full.pending(), 400);
  EXPECT_EQ(full.take().time, 1000u);
  // An empty or unattached reader yields all-zero records.
  midi_reader none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.take().message, 0);
  EXPECT_EQ(midi_reader(&buf).peek().time, 0u);
}

TEST(MidiFlow, ConsumerIsWokenAndHandlesEachRecordAtItsSample) {
  TestEngine eng(128);
  auto* src = eng.add<TestMidiSource>(10);
  auto* sink = eng.add<TestMidiSink>(1);
  auto* filtered = eng.add<TestMidiSink>(1);
  filtered->channel = 1;  // the second MIDI channel
  connect(src->plug(0), sink->plug(0));
  connect(src->plug(0), filtered->plug(0));
  sink->set_process_fn(&ug_base::suspend_when_idle);
  eng.start();
  eng.master.run(128);
  ASSERT_TRUE(sink->suspended);
  src->send(130, 0x403C91);  // note on, channel 2
  src->send(129, 0x403C90);  // channel 1
  src->send(140, 0xF8);      // clock: passes every channel filter
  EXPECT_TRUE(eng.in_run_list(sink));
  eng.master.run(128);
  EXPECT_EQ(sink->received, (std::vector<std::pair<std::uint32_t, int>>{{129, 0x403C90}, {130, 0x403C91}, {140, 0xF8}}));
  EXPECT_EQ(filtered->received, (std::vector<std::pair<std::uint32_t, int>>{{130, 0x403C91}, {140, 0xF8}}));
}

TEST(MidiAdder, MergesStreamsOldestFirst) {
  TestEngine eng(128);
  auto* a = eng.add<TestMidiSource>(10);
  auto* b = eng.add<TestMidiSource>(10);
  auto* sink = eng.add<TestMidiSink>(1);
  connect(a->plug(0), sink->plug(0));
  connect(b->plug(0), sink->plug(0));  // a second source: an adder is put in between
  ug_base* adder = eng.top->owned_units().back().get();
  ASSERT_NE(dynamic_cast<ug_adder_midi*>(adder), nullptr);
  adder->sort_order = 5;
  eng.start();
  eng.master.run(128);
  EXPECT_FALSE(eng.in_run_list(adder));  // nothing to merge: suspended

  a->send(10 + 128, 0x1A);
  b->send(5 + 128, 0x2A);
  b->send(10 + 128, 0x2B);  // same time as a's record: a's entry (the later one) goes first
  eng.master.run(128);
  // Entries: b (connected first to the adder), then a.
  EXPECT_EQ(sink->received, (std::vector<std::pair<std::uint32_t, int>>{{133, 0x2A}, {138, 0x1A}, {138, 0x2B}}));
}

}  // namespace
}  // namespace mv::test
