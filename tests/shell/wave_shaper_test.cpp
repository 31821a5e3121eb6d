// A formula wave shaper in a playing patch: each program's curve from its
// first sample, and a curve edited while the sound runs.
#include <algorithm>
#include <numeric>
#include <vector>

#include "document/control.h"
#include "shell_fixture.h"

namespace mv::test {
namespace {

struct Levels {
  float low, high, mean;
};

Levels levels(const std::vector<float>& s) {
  return {*std::min_element(s.begin(), s.end()), *std::max_element(s.begin(), s.end()),
          std::accumulate(s.begin(), s.end(), 0.0f) / static_cast<float>(s.size())};
}

TEST_F(ShellFixture, AWaveShaperPlaysTheCurveOfEachProgramAndOfAnEdit) {
  PatchBuilder patch;
  patch.doc->program_count = 3;
  patch.add("Patch Select");  // the patch offers its programs
  CUG* osc = patch.add("Oscillator");
  PatchBuilder::plug(osc, "Waveform")->SetValueText("0");  // a 440 Hz sine of +-5 V
  auto* shaper = static_cast<CControl*>(patch.add("WaveShaper2"));
  ASSERT_NE(PatchBuilder::plug(osc, "Audio Out")->Connect(PatchBuilder::plug(shaper, "Signal In")), nullptr);
  patch.output(PatchBuilder::plug(shaper, "Signal Out"));
  shaper->SetPatchValueText(0, "x");
  shaper->SetPatchValueText(1, "x/2");
  shaper->SetPatchValueText(2, "abs(x)");
  make(patch);
  start(44100, 256);
  render(4096, {256});

  struct Step {
    int program;
    float low, high, mean;
  };
  // 100 cycles of 440 Hz, whole.
  constexpr int kFrames = 44100 * 100 / 440;
  for (const Step s : {Step{1, -0.25f, 0.25f, 0.0f}, Step{2, 0.0f, 0.5f, 0.5f * 2 / 3.14159265f},
                       Step{0, -0.5f, 0.5f, 0.0f}}) {
    vst->dispatch(effSetProgram, 0, s.program, nullptr, 0);
    const Levels l = levels(render(kFrames, {256})[0]);
    EXPECT_NEAR(l.low, s.low, 2e-3f) << "program " << s.program;
    EXPECT_NEAR(l.high, s.high, 2e-3f) << "program " << s.program;
    EXPECT_NEAR(l.mean, s.mean, 2e-3f) << "program " << s.program;
  }

  // A program edited while another plays (as a loaded bank does) sounds
  // as edited once chosen.
  shaper->SetPatchValueText(2, "abs(x)/2");
  vst->dispatch(effSetProgram, 0, 2, nullptr, 0);
  render(256, {256});
  const Levels edited = levels(render(kFrames, {256})[0]);
  EXPECT_NEAR(edited.high, 0.25f, 2e-3f);
  EXPECT_NEAR(edited.mean, 0.25f * 2 / 3.14159265f, 2e-3f);
  vst->dispatch(effSetProgram, 0, 0, nullptr, 0);

  // The formula of the current program edited while it plays: a clipper.
  shaper->SetPatchValueText(0, "max(-2, min(2, x))");
  const Levels l = levels(render(kFrames, {256})[0]);
  EXPECT_NEAR(l.low, -0.2f, 1e-4f);
  EXPECT_NEAR(l.high, 0.2f, 1e-4f);
}

}  // namespace
}  // namespace mv::test
