// "Control Plugs": engine values reach the panel through the refresh queue,
// averaged, ten times a second, and only while something changes.
#include <algorithm>
#include <cmath>
#include <random>

#include "build_fixture.h"
#include "document/control_plugs.h"
#include "engine/ug_control_plugs.h"

namespace mv::test {
namespace {

// The average after one slice, as the formula states it.
double formula(double average, const float* s, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += s[i];
  return (sum + (1000.0 - n) * average) * 0.001;
}

TEST(ControlPlugsAverage, FollowsTheSliceFormulaUpToAThousandSamplesAndStaysSaneBeyond) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> s(5000);
  for (float& x : s) x = value(rng);
  float average = 0.25f;
  double reference = 0.25;
  for (int slice = 0; slice < 200; ++slice) {
    const int n = 1 + static_cast<int>(rng() % 1000);
    average = ug_control_plugs::update_average(average, s.data(), n);
    reference = formula(reference, s.data(), n);
    ASSERT_NEAR(average, reference, 1e-5) << "slice " << slice << " of " << n;
  }
  // A constant over a long slice: the average is the constant (the formula
  // taken literally would give five times it).
  std::vector<float> constant(5000, 0.3f);
  EXPECT_NEAR(ug_control_plugs::update_average(0.0f, constant.data(), 5000), 0.3f, 1e-5);
  EXPECT_NEAR(formula(0.0, constant.data(), 5000), 1.5, 1e-6);
  // A long slice counts like the same samples in slices of a thousand.
  float pieces = -0.5f;
  for (int k = 0; k < 5; ++k) pieces = ug_control_plugs::update_average(pieces, s.data() + 1000 * k, 1000);
  EXPECT_FLOAT_EQ(ug_control_plugs::update_average(-0.5f, s.data(), 5000), pieces);
  EXPECT_EQ(ug_control_plugs::update_average(0.125f, s.data(), 0), 0.125f);
}

// Counts the notifications it hears, by code.
class Recorder : public Notifiable {
 public:
  void OnNotify(Notifier*, int code, const NotifyArg&) override { codes.push_back(code); }
  int count(int code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }
  std::vector<int> codes;
};

class ControlPlugs : public BuildFixture {
 protected:
  CControlPlugs* make() {
    auto* m = dynamic_cast<CControlPlugs*>(add("Control Plugs", root, "Readout"));
    EXPECT_NE(m, nullptr);
    return m;
  }
  static CPlugControled* add_input(CUG* m, int type) {
    return static_cast<CPlugControled*>(m->AddPlug(std::make_unique<CPlugControled>(0, DR_IN, type)));
  }
  void run(int frames) {
    for (int done = 0; done < frames; done += 64) engine.master()->run(std::min(64, frames - done));
  }
  bool in_run_list(const ug_base* u) const {
    for (EventProcessor* p = engine.master()->run_list_head(); p; p = p->run_next)
      if (p == u) return true;
    return false;
  }
};

TEST_F(ControlPlugs, ARunningInputIsAveragedPolledAndShownOnTheNextIdle) {
  CControlPlugs* m = make();
  CPlugControled* in = add_input(m, DT_VOLTS);
  CUG* source = add("Test Ramp", root, "Level");
  plug(source, "Slope")->SetValueText("0");
  plug(source, "In")->SetValueText("3");  // 0.3: 3 V, changing state all the time
  line(plug(source, "Out"), in);
  Recorder heard;
  in->AddListener(&heard);

  ASSERT_TRUE(engine.start_engine(root));
  auto* unit = unit_of<ug_control_plugs>(m);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->poll_interval(), 4410);
  run(64);
  EXPECT_EQ(engine.refresh_queue().size(), 0u) << "nothing to show yet";
  run(4410);
  ASSERT_EQ(engine.refresh_queue().size(), 1u);
  engine.refresh_queue().drain();
  // After 4410 samples the average has come within 2 % of its input.
  EXPECT_NEAR(in->variable->GetValue(), 3.0f, 0.06f);
  EXPECT_EQ(heard.count(NC_VALUE), 1);
  // It keeps polling while the input runs.
  run(10 * 4410);
  engine.refresh_queue().drain();
  EXPECT_NEAR(in->variable->GetValue(), 3.0f, 1e-4);
  EXPECT_TRUE(unit->polling());
  EXPECT_TRUE(in_run_list(unit));
}

TEST_F(ControlPlugs, AStillInputStopsThePollingUntilItChanges) {
  CControlPlugs* m = make();
  CPlugControled* in = add_input(m, DT_VOLTS);
  CUG* source = add("Test Const", root, "Still");
  line(plug(source, "Out"), in);
  ASSERT_TRUE(engine.start_engine(root));
  auto* unit = unit_of<ug_control_plugs>(m);
  ASSERT_NE(unit, nullptr);
  // The source announces its value at sample 0, after the first poll; the
  // poll at 4410 finds nothing running, the one at 8820 is the last.
  run(4410 + 64);
  EXPECT_TRUE(unit->polling());
  run(4410);
  EXPECT_FALSE(unit->polling());
  run(128);
  EXPECT_FALSE(in_run_list(unit));

  // A new value wakes it: the average restarts and a poll comes one
  // interval later.
  source->ug->plug(0)->set_default("2");
  const std::uint32_t changed = engine.master()->sample_clock();
  run(64);
  EXPECT_TRUE(unit->polling());
  while (engine.master()->sample_clock() < changed + 4410 + 64) run(64);
  engine.refresh_queue().drain();
  EXPECT_NEAR(in->variable->GetValue(), 2.0f, 0.04f);
  run(2 * 4410 + 128);
  EXPECT_FALSE(unit->polling());
  EXPECT_FALSE(in_run_list(unit));
}

TEST_F(ControlPlugs, TextInputsArePassedOnWhenTheyChange) {
  CControlPlugs* m = make();
  CPlugControled* in = add_input(m, DT_TEXT);
  CUG* source = add("Test Text Thru", root, "Words");
  plug(source, "Text")->SetValueText("hello");
  line(plug(source, "Out"), in);
  ASSERT_TRUE(engine.start_engine(root));
  auto* unit = unit_of<ug_control_plugs>(m);
  ASSERT_NE(unit, nullptr);
  // The holder shows what the panel sets until the engine says otherwise.
  in->variable->SetText("");
  run(64);
  engine.refresh_queue().drain();
  EXPECT_EQ(in->variable->GetText(), "hello");
  source->ug->plug(0)->set_default("world");
  run(64);
  engine.refresh_queue().drain();
  EXPECT_EQ(in->variable->GetText(), "world");
}

TEST_F(ControlPlugs, TheRefreshQueueHoldsAModuleOnceAndForgetsItWithTheEngine) {
  CControlPlugs* m = make();
  ASSERT_TRUE(engine.start_engine(root));
  engine.queue_module_refresh(m);
  engine.queue_module_refresh(m);
  EXPECT_EQ(engine.refresh_queue().size(), 1u);
  EXPECT_TRUE(m->refresh_pending);
  engine.stop_engine();
  EXPECT_EQ(engine.refresh_queue().size(), 0u);
  EXPECT_FALSE(m->refresh_pending);
  engine.refresh_queue().drain();  // nothing left to touch a unit that is gone
}

}  // namespace
}  // namespace mv::test
