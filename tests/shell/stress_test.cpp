// The audio hand-shake under load: one thread runs audio calls without pause
// while another resumes, suspends, changes the rate and sets parameters, and
// a third sets parameters too; programs and whole banks are loaded between.
// Built with ThreadSanitizer in CI (MV_TSAN).
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "shell_fixture.h"

namespace mv::test {
namespace {

using StressTest = ShellFixture;

TEST_F(StressTest, AudioCallsMeetResumeSuspendParameterProgramAndChunkChanges) {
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
  // A bank saved from the effect itself, so loading it changes every value.
  void* data = nullptr;
  const VstIntPtr size = vst->dispatch(effGetChunk, 0, 0, &data, 0);
  ASSERT_GT(size, 0);
  std::vector<std::uint8_t> bank(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  // The user-interface thread (this one, which made the effect).
  for (int i = 0; i < 60; ++i) {
    if (i % 7 == 3) vst->dispatch(effSetProgram, 0, i % 4, nullptr, 0);
    if (i % 15 == 7) {
      EXPECT_EQ(vst->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bank.size()), bank.data(), 0), 1);
    }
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
