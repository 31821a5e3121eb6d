// The smart output's three modes measured sample by sample: a step lands at
// its sample, a linear ramp takes n equal steps to the target, a smooth ramp
// follows 3u^2 - 2u^3; a ramp starts where the output stands, lands exactly
// on its target and then the output is still; a run rendered in pieces gives
// the same samples; NaN never reaches the block.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/smart_output.h"
#include "support/unit_harness.h"

namespace mv::test {
namespace {

// One volts output driven by a smart output; the test queues values (an
// event wakes the unit), the unit renders in one piece or in pieces of 5
// samples.
class RampUnit : public ug_base {
 public:
  ug_base* create() override { return new RampUnit(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS, "", "", 0, "", &out_);
  }
  void open() override {
    ug_base::open();
    output.bind(plug(0));
    output.start(clock, 0.0f);
    set_process_fn(&RampUnit::render);
  }
  static constexpr int kSet = 20;
  void set(std::uint32_t time, float value, int ramp = -1) {
    queue_event(new_event(time, kSet, ramp, ug_event::float_bits(value)), true);
  }
  void handle_event(ug_event* e) override {
    if (e->type != kSet) return ug_base::handle_event(e);
    output.set_value(e->time, e->parm2_float(), e->parm1);
    set_process_fn(&RampUnit::render);
  }
  void render(int start, int count) {
    if (!pieces) {
      output.render(start, count);
    } else {
      for (int k = 0; k < count; k += 5)
        output.render(clock + static_cast<std::uint32_t>(k), start + k, std::min(5, count - k));
    }
    if (!output.busy()) set_process_fn(&ug_base::suspend_when_idle);
  }
  smart_output output;
  bool pieces = false;

 private:
  float* out_ = nullptr;
};

TEST(SmartOutput, StepLinearAndSmoothRampsGiveTheirSamples) {
  struct Case {
    int mode;
    int ramp;
    float (*shape)(float u);
  };
  const Case cases[] = {
      {smart_output::SO_STEP, 8, [](float) { return 1.0f; }},
      {smart_output::SO_LINEAR, 8, [](float u) { return u; }},
      {smart_output::SO_SMOOTH, 8, [](float u) { return u * u * (3.0f - 2.0f * u); }},
      {smart_output::SO_LINEAR, 100, [](float u) { return u; }},
      {smart_output::SO_SMOOTH, 333, [](float u) { return u * u * (3.0f - 2.0f * u); }},
  };
  for (const Case& c : cases) {
    for (bool pieces : {false, true}) {
      UnitHarness h(48000.0f, 64);
      auto* u = h.add<RampUnit>();
      u->output.set_mode(c.mode, c.ramp);
      u->pieces = pieces;
      h.start();
      h.skip(70);
      u->set(h.clock(), 0.8f);
      const std::vector<float> out = h.run(u, 0, c.ramp + 200);
      const int n = c.mode == smart_output::SO_STEP ? 1 : c.ramp;
      for (int k = 0; k < n; ++k) {
        const float expected = 0.8f * c.shape(static_cast<float>(k + 1) / static_cast<float>(n));
        ASSERT_NEAR(out[static_cast<std::size_t>(k)], expected, 1e-6f) << "mode " << c.mode << " sample " << k;
      }
      for (std::size_t k = static_cast<std::size_t>(n - 1); k < out.size(); ++k)
        ASSERT_EQ(out[k], 0.8f) << "mode " << c.mode << " after the ramp, sample " << k;
      EXPECT_FALSE(u->output.busy());
      EXPECT_EQ(u->output.value(), 0.8f);
    }
  }
}

TEST(SmartOutput, ARampStartsWhereTheOutputStandsAndRampZeroSteps) {
  UnitHarness h(48000.0f, 64);
  auto* u = h.add<RampUnit>();
  u->output.set_mode(smart_output::SO_LINEAR, 10);
  h.start();
  u->set(h.clock(), 1.0f);
  std::vector<float> out = h.run(u, 0, 5);
  EXPECT_NEAR(out[4], 0.5f, 1e-6f);
  // Turned back half way: from 0.5 down to 0.25 in 10 steps.
  u->set(h.clock(), 0.25f);
  out = h.run(u, 0, 20);
  EXPECT_NEAR(out[0], 0.5f - 0.025f, 1e-6f);
  EXPECT_EQ(out[9], 0.25f);
  // Ramp 0: at once; NaN: 0.
  u->set(h.clock(), 0.7f, 0);
  EXPECT_EQ(h.run(u, 0, 1)[0], 0.7f);
  u->set(h.clock(), std::nanf(""));
  out = h.run(u, 0, 100);
  for (float x : out) ASSERT_FALSE(std::isnan(x));
  EXPECT_EQ(out.back(), 0.0f);
}

}  // namespace
}  // namespace mv::test
