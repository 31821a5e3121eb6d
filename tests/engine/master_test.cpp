// Messages posted from other threads, host parameter flushes and musical time.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

#include "engine_fixture.h"

namespace mv::test {
namespace {

TEST(Post, BeforeTheFirstSampleIsDeliveredAtOnce) {
  TestEngine eng(128);
  auto* r = eng.add<TestRecorder>(1);
  eng.master.post(r, 3, 4);  // still building: not running
  EXPECT_EQ(r->notes.size(), 1u);
  eng.start();
  eng.master.post(r, 5, 6);  // running: goes through the ring
  EXPECT_EQ(r->notes.size(), 1u);
  eng.master.run(16);
  ASSERT_EQ(r->notes.size(), 2u);
  EXPECT_EQ(r->notes[1].second, 5);
  EXPECT_EQ(r->parms[1], 6);
  eng.master.request_stop();
  eng.master.post(r, 7, 0);  // dropped once a stop is requested
  eng.master.run(16);
  EXPECT_EQ(r->notes.size(), 2u);
}

// Several threads post while the audio thread is stalled longer than the
// ring's wait: nothing is lost and each thread's order is kept.
TEST(Post, ManyThreadsWithTheAudioThreadStalledLoseNothing) {
  TestEngine eng(128);
  auto* r = eng.add<TestRecorder>(1);
  eng.start();
  eng.master.run(16);
  constexpr int kThreads = 4, kEach = 25;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) eng.master.post(r, 1000 + t, i);
    });
  for (auto& th : threads) th.join();
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(45));  // the ring's wait was kept
  eng.master.run(16);
  ASSERT_EQ(r->notes.size(), static_cast<std::size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (std::size_t k = 0; k < r->notes.size(); ++k) {
    const int t = r->notes[k].second - 1000;
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(r->parms[k], next[t]++);
  }
}

TEST(Post, WhileTheAudioThreadRunsEveryMessageArrivesInOrder) {
  TestEngine eng(128);
  auto* r = eng.add<TestRecorder>(1);
  r->keep_samples = false;
  eng.start();
  std::atomic<bool> done{false};
  std::thread audio([&] {
    while (!done.load()) {
      eng.master.run(64);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    eng.master.run(64);
  });
  constexpr int kThreads = 3, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) eng.master.post(r, 2000 + t, i);
    });
  for (auto& th : threads) th.join();
  done = true;
  audio.join();
  ASSERT_EQ(r->notes.size(), static_cast<std::size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (std::size_t k = 0; k < r->notes.size(); ++k) EXPECT_EQ(r->parms[k], next[r->notes[k].second - 2000]++);
}

struct FakeHost : EngineHost {
  const TimeInfo* host_time_info(std::int32_t filter) override {
    asked_filter = filter;
    return answer ? &info : nullptr;
  }
  void flush_host_parameters() override { ++flushes; }
  TimeInfo info;
  bool answer = true;
  std::int32_t asked_filter = 0;
  int flushes = 0;
};

TEST(Master, HostParametersAreFlushedAtTheStartOfARun) {
  FakeHost host;
  TestEngine eng(128);
  eng.master.app = &host;
  eng.start();
  eng.master.set_parameters_changed();
  EXPECT_EQ(host.flushes, 0);
  eng.master.run(8);
  eng.master.run(8);
  EXPECT_EQ(host.flushes, 1);
}

TEST(TimeInfo, PositionOfTheCurrentSubBlock) {
  FakeHost host;
  TestEngine eng(512);  // sub-block 128
  eng.master.app = &host;
  eng.master.set_sample_rate(48000.0f);
  host.info.tempo = 120.0;  // 0.001 MIDI clocks per sample at 48 kHz
  host.info.ppqPos = 2.0;
  host.info.samplePos = 1000.0;
  host.info.flags = TIF_TEMPO_VALID;
  auto* r = eng.add<TestRecorder>(1);
  struct Seen {
    std::uint32_t clock;
    TimeInfo ti;
    bool got;
  };
  std::vector<Seen> seen;
  std::int32_t filter = TIF_PPQ_POS_VALID | TIF_BARS_VALID;
  r->on_process = [&](TestRecorder& u, int) {
    const TimeInfo* ti = eng.master.get_time_info(filter);
    seen.push_back({u.clock, ti ? *ti : TimeInfo{}, ti != nullptr});
  };
  eng.start();
  eng.master.run(300);  // sub-blocks at 0, 128, 256
  eng.master.run(212);  // the sub-block begun at 256 continues, then 384
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(host.asked_filter & 0xA00, 0xA00);
  // Second slice of the first call: 128 samples into the call.
  EXPECT_DOUBLE_EQ(seen[1].ti.samplePos, 1128.0);
  EXPECT_NEAR(seen[1].ti.ppqPos, 2.0 + 0.128 / 24.0, 1e-12);
  EXPECT_EQ(seen[1].ti.samplesToNextClock, -128);  // 0.128 clocks past the last one
  EXPECT_DOUBLE_EQ(seen[1].ti.barStartPos, 2.0);
  EXPECT_TRUE(seen[1].ti.flags & TIF_PPQ_POS_VALID);
  // First slice of the second call: its sub-block began 44 samples before
  // the call.
  EXPECT_DOUBLE_EQ(seen[3].ti.samplePos, 1000.0 - 44.0);
  EXPECT_NEAR(seen[3].ti.ppqPos, 2.0 - 0.044 / 24.0, 1e-12);

  // A tempo of 0 (or none that can be used) keeps the host's position and
  // its flags; no clock is due.
  for (const double tempo : {0.0, -120.0, double(NAN)}) {
    SCOPED_TRACE(tempo);
    host.info.tempo = tempo;
    host.info.ppqPos = 7.25;
    host.info.barStartPos = 4.0;
    host.info.samplesToNextClock = 99;
    host.info.flags = TIF_PPQ_POS_VALID | TIF_BARS_VALID;
    seen.clear();
    eng.master.run(64);
    ASSERT_TRUE(seen[0].got);
    EXPECT_EQ(seen[0].ti.flags & (TIF_PPQ_POS_VALID | TIF_BARS_VALID), TIF_PPQ_POS_VALID | TIF_BARS_VALID);
    EXPECT_EQ(seen[0].ti.ppqPos, 7.25);
    // The bar start follows the position as at every tempo.
    EXPECT_EQ(seen[0].ti.barStartPos, 7.0);
    EXPECT_EQ(seen[0].ti.samplesToNextClock, 0);
  }
  // A position too far off to count in samples gives no distance.
  host.info.tempo = 1e-300;
  host.info.ppqPos = 0.51;
  seen.clear();
  eng.master.run(64);
  EXPECT_EQ(seen[0].ti.samplesToNextClock, 0);
  // No answer from the host: nothing.
  host.answer = false;
  seen.clear();
  eng.master.run(64);
  EXPECT_FALSE(seen[0].got);
}

TEST(Master, EngineValuesFollowTheMasterRunningOnThisThread) {
  set_default_sample_rate(44100.0f);
  MvAudioMaster a, b;
  a.set_sample_rate(48000.0f);
  a.set_subblock_size(441);
  b.set_sample_rate(96000.0f);
  b.set_subblock_size(512);
  EXPECT_FLOAT_EQ(engine_sample_rate(), 44100.0f);
  {
    EngineScope scope(&a);
    EXPECT_FLOAT_EQ(engine_sample_rate(), 48000.0f);
    EXPECT_EQ(engine_subblock_size(), 63);
    EngineScope inner(&b);
    EXPECT_FLOAT_EQ(engine_sample_rate(), 96000.0f);
    EXPECT_EQ(engine_subblock_size(), 128);
  }
  EXPECT_FLOAT_EQ(engine_sample_rate(), 44100.0f);
  TestRecorder u;
  u.master = &b;
  EXPECT_FLOAT_EQ(u.sample_rate(), 96000.0f);
  EXPECT_EQ(u.subblock_size(), 128);
}

}  // namespace
}  // namespace mv::test
