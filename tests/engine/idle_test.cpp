// Going idle, coming back for a change, sleeping and waking.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "engine/adders.h"

namespace mv::test {
namespace {

constexpr float kUnwritten = -99.0f;

struct IdleChain : ::testing::Test {
  // source -> adder -> recorder, sub-block 128.
  void SetUp() override {
    src = eng.add<TestSource>(10);
    adder = eng.top->create_adder(DT_VOLTS);
    adder->sort_order = 5;
    rec = eng.add<TestRecorder>(1);
    connect(src->plug(0), adder->plug(1));
    connect(adder->plug(0), rec->plug(0));
    src->change_at(0, 0.3f, ST_ONE_OFF);
    eng.start();
  }
  // Runs a call after marking the adder's block, and counts the samples the
  // adder wrote.
  int run_counting(int frames) {
    float* out = adder->plug(0)->get_samples();
    for (int i = 0; i < 128; ++i) out[i] = kUnwritten;
    eng.master.run(frames);
    int written = 0;
    for (int i = 0; i < 128; ++i) written += out[i] != kUnwritten;
    return written;
  }
  TestEngine eng{512};
  TestSource* src = nullptr;
  ug_base* adder = nullptr;
  TestRecorder* rec = nullptr;
};

TEST_F(IdleChain, ConstantForOneSubBlockThenOutUntilAChangeInTheSameSlice) {
  int written = 0;
  for (int i = 0; i < 4; ++i) written += run_counting(64);
  EXPECT_EQ(written, 128);  // exactly one sub-block of the constant
  EXPECT_TRUE(adder->suspended);
  EXPECT_FALSE(eng.in_run_list(adder));
  // Its block keeps the constant for every unit it feeds.
  float* out = adder->plug(0)->get_samples();
  for (int i = 0; i < 128; ++i) out[i] = 0.3f;

  // A change in the middle of a later slice, sent by a unit that runs before
  // it: the adder is back in time to take it at its sample.
  rec->samples.clear();
  src->change_at(256 + 40, 0.7f, ST_ONE_OFF);
  eng.master.run(128);
  EXPECT_FLOAT_EQ(rec->at(256 + 39), 0.3f);
  EXPECT_FLOAT_EQ(rec->at(256 + 40), 0.7f);
  EXPECT_FLOAT_EQ(rec->at(256 + 127), 0.7f);
  EXPECT_TRUE(eng.in_run_list(adder));
  // And it leaves again once the new constant fills a sub-block.
  eng.master.run(256);
  EXPECT_FALSE(eng.in_run_list(adder));
}

TEST_F(IdleChain, StreamingInputKeepsTheUnitRunning) {
  src->change_at(10, 0.0f, ST_RUN, 0.01f);
  for (int i = 0; i < 8; ++i) eng.master.run(64);
  EXPECT_TRUE(eng.in_run_list(adder));
  EXPECT_NEAR(rec->at(500), 5.0f, 1e-4f);
}

TEST_F(IdleChain, SleepingUnitStaysOutWhileEventsArrive) {
  for (int i = 0; i < 4; ++i) eng.master.run(64);
  ASSERT_TRUE(adder->suspended);
  adder->sleep();
  EXPECT_TRUE(adder->flags & UGF_SLEEPING);
  // State changes queue up but do not bring it back.
  src->change_at(300, 0.1f, ST_ONE_OFF);
  src->change_at(310, 0.2f, ST_ONE_OFF);
  src->change_at(400, 0.4f, ST_ONE_OFF);
  eng.master.run(256);  // up to 512
  EXPECT_FALSE(eng.in_run_list(adder));
  // Stale changes of one connection collapse: from before this sub-block
  // only the first stays (plus the newest).
  int queued = 0;
  for (ug_event* e = adder->first_event(); e; e = e->next) queued += e->type == UET_STAT_CHANGE;
  EXPECT_EQ(queued, 2);
  // resume_from_suspend does not bring a sleeping unit back either.
  adder->resume_from_suspend();
  EXPECT_FALSE(eng.in_run_list(adder));

  adder->wake();
  EXPECT_TRUE(eng.in_run_list(adder));
  EXPECT_EQ(adder->first_event()->time, 512u);  // moved to the master's clock
  rec->samples.clear();
  eng.master.run(64);
  EXPECT_FLOAT_EQ(rec->at(512), 0.4f);
}

TEST(Idle, SuspendedUnitComesBackWhenAnEventIsQueuedWithWake) {
  TestEngine eng(128);
  auto* r = eng.add<TestRecorder>(1);
  eng.start();
  r->set_process_fn(&ug_base::suspend_when_idle);
  eng.master.run(128);
  ASSERT_TRUE(r->suspended);
  r->queue_event(r->new_event(130, UET_UI_NOTIFY, 7), false);
  EXPECT_FALSE(eng.in_run_list(r));
  r->queue_event(r->new_event(140, UET_UI_NOTIFY, 8), true);
  EXPECT_TRUE(eng.in_run_list(r));
  EXPECT_FALSE(r->suspended);
  eng.master.run(128);
  EXPECT_EQ(r->notes, (std::vector<std::pair<std::uint32_t, int>>{{130, 7}, {140, 8}}));
  eng.master.run(128);  // idle again
  EXPECT_FALSE(eng.in_run_list(r));
}

TEST(Idle, DestroyingUnitsFreesQueuedFunctionEvents) {
  struct Counter : ug_base {
    void tick() { ++ticks; }
    int ticks = 0;
  };
  TestEngine eng(128);
  auto* c = eng.add<Counter>(1);
  eng.start();
  c->run_function_at(5, &Counter::tick);
  c->run_function_at(500, &Counter::tick);
  eng.master.run(128);
  EXPECT_EQ(c->ticks, 1);
  EXPECT_EQ(eng.master.event_pool().outstanding(), 1u);
  eng.top.reset();
  EXPECT_EQ(eng.master.event_pool().outstanding(), 0u);
}

}  // namespace
}  // namespace mv::test
