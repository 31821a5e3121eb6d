// The audio hand-shake under load: one thread runs audio calls without pause
// while another resumes, suspends, changes the rate and sets parameters, and
// a third sets parameters too. Built with ThreadSanitizer in CI (MV_TSAN).
#include <atomic>
#include <cmath>
#include <thread>

#include "shell_fixture.h"

namespace mv::test {
namespace {

using StressTest = ShellFixture;

TEST_F(StressTest, AudioCallsMeetResumeSuspendAndParameterChanges) {
  PatchBuilder patch;
  patch.sine_to_stereo();
  patch.add("Slider", "Cutoff");
  patch.add("Slider", "Level");
  make(patch);
  ASSERT_EQ(vst->num_params(), 2);
  start(44100, 128);

  std::atomic<bool> stop{false};
  std::atomic<long> calls{0}, bad_samples{0};
  std::thread audio([&] {
    std::vector<float> left(128), right(128);
    float* outs[2] = {left.data(), right.data()};
    while (!stop.load()) {
      vst->process_replacing(nullptr, outs, 128);
      vst->process(nullptr, outs, 37);
      for (float v : left) bad_samples += !std::isfinite(v);
      ++calls;
    }
  });
  std::thread automation([&] {
    for (int i = 0; !stop.load(); ++i) vst->set_parameter(i % 2, static_cast<float>(i % 100) * 0.01f);
  });
  // The user-interface thread (this one, which made the effect).
  for (int i = 0; i < 60; ++i) {
    vst->dispatch(effMainsChanged, 0, i % 3 != 2, nullptr, 0);
    vst->set_parameter(i % 2, 0.5f + static_cast<float>(i) * 0.001f);
    if (i % 10 == 5) vst->dispatch(effSetSampleRate, 0, 0, nullptr, i % 20 == 5 ? 48000.0f : 44100.0f);
    vst->dispatch(effIdle, 0, 0, nullptr, 0);
    std::this_thread::yield();
  }
  vst->dispatch(effMainsChanged, 0, 1, nullptr, 0);
  const long before = calls.load();
  while (calls.load() < before + 10) std::this_thread::yield();
  stop = true;
  audio.join();
  automation.join();
  EXPECT_GT(calls.load(), 10);
  EXPECT_EQ(bad_samples.load(), 0);
  EXPECT_TRUE(vst->engine_ready());
}

}  // namespace
}  // namespace mv::test
