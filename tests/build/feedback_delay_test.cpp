// "Feedback Delay" in built patches: a loop through it builds and runs with
// exactly one sub-block around it, the same loop without it is refused, and
// a signal through it arrives one sub-block late whatever order its readers
// run in.
#include "build_fixture.h"

namespace mv::test {
namespace {

using FeedbackDelay = BuildFixture;

void run(EngineOwner& e, int frames) {
  for (int done = 0; done < frames; done += 64) e.master()->run(std::min(64, frames - done));
}

TEST_F(FeedbackDelay, ALoopThroughItBuildsAndRunsAndWithoutItIsRefused) {
  // Ramp -> Gain -> Feedback Delay -> back into the Gain's input (summed
  // with the ramp through the adder the builder puts in); the probe hears
  // the gain.
  for (bool with_delay : {true, false}) {
    SCOPED_TRACE(with_delay ? "with the feedback delay" : "without it");
    SetUp();
    CUG* ramp = add("Test Ramp", root, "Ramp");
    CUG* gain = add("Test Gain", root, "Gain");
    CUG* probe = add("Test Probe", root, "Probe");
    plug(gain, "Gain")->SetValueText("5");  // x 0.5
    line(plug(ramp, "Out"), plug(gain, "In"));
    line(plug(gain, "Out"), plug(probe, "In"));
    if (with_delay) {
      CUG* fd = add("Feedback Delay", root, "FD");
      line(plug(gain, "Out"), plug(fd, "Audio In"));
      line(plug(fd, "Audio Out"), plug(gain, "In"));
    } else {
      line(plug(gain, "Out"), plug(gain, "In"));
    }
    if (!with_delay) {
      EXPECT_FALSE(engine.start_engine(root));
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_EQ(messages()[0].rfind("This patch contains a FEEDBACK path (highlighed in red), Please remove.\n Main.Gain -> ", 0),
                0u)
          << messages()[0];
      continue;
    }
    ASSERT_TRUE(engine.start_engine(root)) << (messages().empty() ? "" : messages().back());
    const int block = engine.master()->subblock_size();
    run(engine, 8 * block);
    // y[n] = 0.5 (ramp[n] + y[n - block]), the ramp being 0.0001 n.
    const auto& y = static_cast<ProbeUnit*>(probe->ug)->samples;
    ASSERT_EQ(y.size(), static_cast<std::size_t>(8 * block));
    for (std::size_t n = 0; n < y.size(); ++n) {
      const double fed = n >= static_cast<std::size_t>(block) ? y[n - static_cast<std::size_t>(block)] : 0.0;
      ASSERT_NEAR(y[n], 0.5 * (0.0001 * static_cast<double>(n) + fed), 1e-6) << n;
    }
    engine.stop_engine();
  }
}

TEST_F(FeedbackDelay, ASignalThroughItArrivesOneSubBlockLateAndTheDelayIsAnnounced) {
  // Readers added before and after the delay, so they sort either side of it.
  CUG* early = add("Test Probe", root, "Early");
  CUG* ramp = add("Test Ramp", root, "Ramp");
  CUG* fd = add("Feedback Delay", root, "FD");
  CUG* late = add("Test Probe", root, "Late");
  CUG* told = add("Test Probe", root, "Told");
  line(plug(ramp, "Out"), plug(fd, "Audio In"));
  line(plug(fd, "Audio Out"), plug(early, "In"));
  line(plug(fd, "Audio Out"), plug(late, "In"));
  line(plug(fd, "Delay Time Out"), plug(told, "In"));
  ASSERT_TRUE(engine.start_engine(root)) << (messages().empty() ? "" : messages().back());
  const int block = engine.master()->subblock_size();
  run(engine, 6 * block);
  for (CUG* probe : {early, late}) {
    const auto& y = static_cast<ProbeUnit*>(probe->ug)->samples;
    ASSERT_EQ(y.size(), static_cast<std::size_t>(6 * block));
    for (std::size_t n = 0; n < y.size(); ++n) {
      const float expected =
          n < static_cast<std::size_t>(block) ? 0.0f : 0.0001f * static_cast<float>(n - static_cast<std::size_t>(block));
      ASSERT_EQ(y[n], expected) << probe->GetTitle() << " at " << n;
    }
  }
  // 1 V per millisecond.
  const auto& t = static_cast<ProbeUnit*>(told->ug)->samples;
  EXPECT_FLOAT_EQ(t.back() * 10.0f, 1000.0f * static_cast<float>(block) / 44100.0f);
  engine.stop_engine();
}

}  // namespace
}  // namespace mv::test
