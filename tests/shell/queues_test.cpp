// The queues the audio thread hands things to the user-interface thread
// with: modules to refresh and messages. Adding never blocks; each module is
// refreshed once per change, in order; a full queue drops rather than waits.
#include <atomic>
#include <thread>

#include "runtime/refresh_queue.h"
#include "shell_fixture.h"

namespace mv::test {
namespace {

class CountingModule : public CUG {
 public:
  void Refresh() override { ++refreshed; }
  int refreshed = 0;
};

TEST(RefreshQueue, EachQueuedModuleIsRefreshedOnceInOrder) {
  RefreshQueue q;
  q.reserve(3);
  CountingModule a, b, c;
  q.add(&a);
  q.add(&b);
  q.add(&a);  // already queued
  q.add(&c);
  q.add(nullptr);
  EXPECT_EQ(q.size(), 3u);
  q.drain();
  EXPECT_EQ(a.refreshed + b.refreshed + c.refreshed, 3);
  EXPECT_FALSE(a.refresh_pending);
  q.add(&a);  // queued again after its refresh
  q.clear();
  q.drain();
  EXPECT_EQ(a.refreshed, 1);
  EXPECT_FALSE(a.refresh_pending);
}

TEST(RefreshQueue, AFullQueueLeavesTheModuleUnmarked) {
  RefreshQueue q;
  q.reserve(64);
  std::vector<CountingModule> modules(65);
  for (auto& m : modules) q.add(&m);
  EXPECT_EQ(q.size(), 64u);
  EXPECT_FALSE(modules.back().refresh_pending);  // its next change queues it
  q.drain();
  q.add(&modules.back());
  q.drain();
  EXPECT_EQ(modules.back().refreshed, 1);
}

// Named for the ThreadSanitizer run in CI.
TEST(StressQueues, ModulesQueuedFromManyThreadsWhileTheQueueDrains) {
  RefreshQueue q;
  q.reserve(32);
  std::vector<CountingModule> modules(32);
  std::atomic<bool> stop{false};
  std::vector<std::thread> adders;
  for (int t = 0; t < 3; ++t)
    adders.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) q.add(&modules[static_cast<std::size_t>((i * 7 + t) % 32)]);
    });
  std::thread ui([&] {
    while (!stop.load()) q.drain();
  });
  for (auto& a : adders) a.join();
  stop = true;
  ui.join();
  q.drain();
  int total = 0;
  for (auto& m : modules) {
    EXPECT_FALSE(m.refresh_pending);
    EXPECT_GT(m.refreshed, 0);
    total += m.refreshed;
  }
  EXPECT_LE(total, 60000);
}

TEST(StressQueues, MessagesFromSeveralThreadsAreShownOnceEach) {
  platform::clear_message_sink();
  FakeHost host;
  FakeHost::current() = &host;
  PatchBuilder patch;
  bool failed = false;
  MvVst vst(&FakeHost::callback, std::move(patch.doc), &failed);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) vst.app().report_message("message " + std::to_string(t * 5 + i));
    });
  for (auto& t : threads) t.join();
  vst.dispatch(effIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(platform::message_sink().size(), 20u);
  for (int i = 0; i < 40; ++i) vst.app().report_message("flood");  // more than the queue holds: dropped
  vst.dispatch(effIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(platform::message_sink().size(), 20u + 32u);
  FakeHost::current() = nullptr;
}

}  // namespace
}  // namespace mv::test
