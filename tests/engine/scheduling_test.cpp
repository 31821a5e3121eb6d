// Sub-block grid, slices, run-list order and event timing.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.h"

namespace mv::test {
namespace {

TEST(SubBlock, SizeFromHostBlockSize) {
  const std::pair<int, int> cases[] = {
      {1, 1},       {64, 64},     {95, 95},     {96, 96},     {97, 97},     {100, 100},   {128, 128},
      {144, 72},    {150, 75},    {192, 96},    {200, 100},   {256, 128},   {300, 100},   {441, 63},
      {480, 96},    {512, 128},   {735, 105},   {997, 997},   {1000, 100},  {1024, 128},  {1152, 96},
      {2048, 128},  {4096, 128},  {44100, 98},
      // Below 1 the engine could not advance.
      {0, 1},       {-5, 1},
  };
  for (auto [host, expected] : cases) EXPECT_EQ(MvAudioMaster::compute_subblock_size(host), expected) << host;
}

TEST(Slices, FollowTheGridAcrossHostCalls) {
  TestEngine eng(512);  // sub-block 128
  auto* r = eng.add<TestRecorder>(1);
  eng.start();
  eng.master.run(300);
  eng.master.run(212);
  const std::vector<std::pair<std::uint32_t, int>> want{{0, 128}, {128, 128}, {256, 44}, {300, 84}, {384, 128}};
  EXPECT_EQ(r->slices, want);
  // Units write at the offset inside the sub-block the slice belongs to.
  EXPECT_EQ(r->offsets, (std::vector<int>{0, 0, 0, 44, 0}));
  // A call of 0 frames still runs one empty slice.
  eng.master.run(0);
  EXPECT_EQ(r->slices.back(), (std::pair<std::uint32_t, int>{512, 0}));
}

TEST(Events, EndOfSliceGoesToNextSliceAndOrderIsKept) {
  TestEngine eng(128);
  auto* r = eng.add<TestRecorder>(1);
  eng.start();
  eng.master.run(1);  // the open-time events are handled
  r->notes.clear();
  auto note = [&](std::uint32_t t, int code) { r->queue_event(r->new_event(t, UET_UI_NOTIFY, code), true); };
  note(128, 1);  // exactly at the end of the slice below
  note(60, 2);
  note(60, 3);   // same time: after the one queued first
  note(40, 4);   // earlier than every queued event: walks to the head
  eng.master.run(127);  // slice 1..128
  EXPECT_EQ(r->notes, (std::vector<std::pair<std::uint32_t, int>>{{40, 4}, {60, 2}, {60, 3}}));
  eng.master.run(10);
  ASSERT_EQ(r->notes.size(), 4u);
  EXPECT_EQ(r->notes[3], (std::pair<std::uint32_t, int>{128, 1}));

  // An event from the past is handled first, before any further sample.
  r->samples.clear();
  note(5, 9);
  eng.master.run(10);
  EXPECT_EQ(r->notes.back(), (std::pair<std::uint32_t, int>{138, 9}));
  EXPECT_EQ(r->samples.front().first, 138u);
}

TEST(RunList, InsertedMidSliceBehindTheCurrentUnitWaitsForTheNextSlice) {
  TestEngine eng(512);
  auto* first = eng.add<TestRecorder>(10);
  auto* inserter = eng.add<TestRecorder>(5);
  auto* passed = eng.add<TestRecorder>(8);   // its place comes before the inserter's
  auto* ahead = eng.add<TestRecorder>(1);    // its place is still to come
  eng.start();
  eng.master.run(128);
  // Both leave the run list.
  eng.master.remove(passed);
  eng.master.remove(ahead);
  passed->slices.clear();
  ahead->slices.clear();
  inserter->on_process = [&](TestRecorder&, int) {
    if (eng.master.sample_clock() == 128) {
      eng.master.insert(passed);
      eng.master.insert(ahead);
    }
  };
  eng.master.run(128);
  EXPECT_EQ(passed->clock, 256u);  // starts at the end of this slice
  EXPECT_TRUE(passed->slices.empty());
  EXPECT_EQ(ahead->slices, (std::vector<std::pair<std::uint32_t, int>>{{128, 128}}));
  eng.master.run(128);
  EXPECT_EQ(passed->slices, (std::vector<std::pair<std::uint32_t, int>>{{256, 128}}));
  // Descending sort order; the container has left the list (it computes nothing).
  std::vector<const EventProcessor*> order;
  for (const EventProcessor* p = eng.master.run_list_head(); p; p = p->run_next) order.push_back(p);
  EXPECT_EQ(order, (std::vector<const EventProcessor*>{first, passed, inserter, ahead}));
}

TEST(RunList, EqualSortOrdersRunInInsertionOrder) {
  TestEngine eng(128);
  std::vector<int> ran;
  TestRecorder* units[3];
  for (int i = 0; i < 3; ++i) {
    units[i] = eng.add<TestRecorder>(4);
    units[i]->on_process = [&ran, i](TestRecorder&, int) { ran.push_back(i); };
  }
  eng.start();
  eng.master.run(128);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  // Removing the next unit due from inside a slice skips it safely.
  ran.clear();
  units[0]->on_process = [&](TestRecorder&, int) {
    ran.push_back(0);
    eng.master.remove(units[1]);
  };
  eng.master.run(128);
  EXPECT_EQ(ran, (std::vector<int>{0, 2}));
}

// The clock wraps at 2^32; timing, order and the grid carry on exactly.
TEST(Clock, RunsAcrossTheWrap) {
  TestEngine eng(128);
  auto* src = eng.add<TestSource>(10);
  auto* r = eng.add<TestRecorder>(1);
  connect(src->plug(0), r->plug(0));
  const std::uint32_t start = 0xFFFFFF00u;  // 256 samples before the wrap
  eng.start(start);
  eng.master.run(1);
  r->notes.clear();
  r->states.clear();
  src->change_at(0xFFFFFFF0u, 0.25f, ST_ONE_OFF);
  src->change_at(0x00000010u, 0.5f, ST_ONE_OFF);
  r->queue_event(r->new_event(0x00000008u, UET_UI_NOTIFY, 2), true);
  r->queue_event(r->new_event(0xFFFFFFFFu, UET_UI_NOTIFY, 1), true);
  for (int i = 0; i < 5; ++i) eng.master.run(100);
  EXPECT_EQ(r->notes, (std::vector<std::pair<std::uint32_t, int>>{{0xFFFFFFFFu, 1}, {8u, 2}}));
  EXPECT_EQ(r->states, (std::vector<std::pair<std::uint32_t, int>>{{0xFFFFFFF0u, ST_ONE_OFF}, {0x10u, ST_ONE_OFF}}));
  EXPECT_FLOAT_EQ(r->at(0xFFFFFFEFu), 0.0f);
  EXPECT_FLOAT_EQ(r->at(0xFFFFFFF0u), 0.25f);
  EXPECT_FLOAT_EQ(r->at(0x0000000Fu), 0.25f);
  EXPECT_FLOAT_EQ(r->at(0x00000010u), 0.5f);
  // Slices still end on the grid anchored at the start.
  for (const auto& [c, n] : r->slices) EXPECT_LE(static_cast<std::uint32_t>(c - start) % 128u + n, 128u);
  EXPECT_EQ(eng.master.sample_clock(), start + 501u);
  EXPECT_EQ(eng.master.subblock_start(), start + 384u);
}

}  // namespace
}  // namespace mv::test
