// The value sources: a slider's glide to a MIDI controller's value through
// the automator, program changes, controller numbers a file can hold but no
// list can, and the normalised value a range of nothing gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/midi_buffer.h"
#include "modules/controls.h"
#include "modules/midi_utilities.h"
#include "support/unit_harness.h"
#include "support/voice_test_units.h"

namespace mv::test {
namespace {

constexpr int kRate = 44100;

int cc_word(int number, int value, int channel = 0) { return 0xB0 | channel | (number << 8) | (value << 16); }

// A slider (and whatever else a test adds) behind a "MIDI Automator" fed
// from a MIDI source, in a container with "MIDI Automation" on.
struct AutomatorRig {
  explicit AutomatorRig(int sliders = 1) : h(static_cast<float>(kRate)) {
    h.top().midi_automation = 1;
    for (int i = 0; i < sliders; ++i) slider.push_back(static_cast<ug_slider*>(h.add("Slider")));
    automator = static_cast<ug_midi_automator*>(h.add("MIDI Automator"));
    midi = h.add<TestMidiFeed>();
    h.connect(midi, 0, automator, ug_midi_automator::PN_MIDI_IN);
  }
  // The output's samples over the next n samples.
  std::vector<float> run(int n, int which = 0) { return h.run(slider[which], ug_slider::PN_OUT, n); }

  UnitHarness h;
  std::vector<ug_slider*> slider;
  ug_midi_automator* automator = nullptr;
  TestMidiFeed* midi = nullptr;
};

// First sample (from `from`) at which the trace reaches its last value for good.
int settles_at(const std::vector<float>& trace, int from) {
  int at = static_cast<int>(trace.size());
  for (int i = static_cast<int>(trace.size()); i-- > from;) {
    if (trace[static_cast<std::size_t>(i)] != trace.back()) break;
    at = i;
  }
  return at;
}

TEST(Slider, ControllerValue64GlidesTo504VoltsThroughTheAutomator) {
  struct Case {
    const char* appearance;
    int glide;
  };
  for (const Case c : {Case{"1", 1378}, Case{"4", 4}}) {
    AutomatorRig rig;
    ug_slider* s = rig.slider[0];
    rig.h.set(s, 3, "7");  // "MIDI Controller ID": volume
    rig.h.set(s, ug_slider::PN_APPEARANCE, c.appearance);
    rig.h.start();
    EXPECT_EQ(s->glide_length(), c.glide);
    constexpr int kAt = 100;
    rig.midi->send(kAt, cc_word(7, 64));
    const std::vector<float> out = rig.run(kAt + 2000);
    const float expected = 0.1f * 10.0f * 64.0f * 128.0f / 16256.0f;
    EXPECT_FLOAT_EQ(out[kAt - 1], 0.0f);
    EXPECT_NEAR(out.back(), expected, 1e-6f);
    const int settled = settles_at(out, kAt);
    EXPECT_EQ(settled - kAt + 1, c.glide) << "appearance " << c.appearance;
    if (c.glide > 4) {
      // Linear: halfway through the glide, halfway there.
      EXPECT_NEAR(out[static_cast<std::size_t>(kAt + c.glide / 2)], expected / 2, 2e-3f);
    }
    EXPECT_NEAR(s->value_volts(), 5.0394f, 1e-4f);
    std::printf("[ measure  ] Slider, CC 7 = 64 via the automator, appearance %s: %.4f V after %d samples\n",
                c.appearance, 10.0 * static_cast<double>(out.back()), settled - kAt + 1);
  }
}

TEST(Slider, ControllerNumbersBeyondTheListsReachNothing) {
  // "MIDI Controller ID" is 16 bits in a file: 130 must not act as 2.
  for (const char* id : {"130", "300", "32767"}) {
    AutomatorRig rig;
    ug_slider* s = rig.slider[0];
    rig.h.set(s, 3, id);
    rig.h.start();
    EXPECT_EQ(s->filed_in, -1) << id;
    rig.midi->send(10, cc_word(2, 127));
    rig.midi->send(20, cc_word(130 & 0x7F, 127));
    rig.h.top().dispatch_controller(30, 130, -1, -1, 1.0f);
    rig.h.top().dispatch_controller(30, -5, -1, -1, 1.0f);
    const std::vector<float> out = rig.run(3000);
    EXPECT_EQ(out.back(), 0.0f) << id;
  }
}

TEST(Slider, DataEntryReachesOnlyTheControlOfTheSelectedNrpn) {
  AutomatorRig rig(2);
  for (int i = 0; i < 2; ++i) {
    rig.h.set(rig.slider[static_cast<std::size_t>(i)], 3, "99");
    rig.h.set(rig.slider[static_cast<std::size_t>(i)], 5, i == 0 ? "5" : "6");
  }
  rig.h.start();
  rig.midi->send(10, cc_word(99, 0));
  rig.midi->send(11, cc_word(98, 5));
  rig.midi->send(12, cc_word(6, 127));
  rig.h.skip(3000);
  EXPECT_NEAR(rig.slider[0]->value_volts(), 10.0f * 16256.0f / 16256.0f, 1e-4f);
  EXPECT_EQ(rig.slider[1]->value_volts(), 0.0f);
  EXPECT_EQ(rig.automator->current_nrpn(), 5);
  // An RPN selection cancels the NRPN one.
  rig.midi->send(rig.h.clock() + 1, cc_word(101, 0));
  rig.h.skip(64);
  EXPECT_EQ(rig.automator->current_nrpn(), -1);
}

TEST(Slider, ProgramChangesRecallTheProgramsValueUnlessIgnored) {
  for (const bool ignore : {false, true}) {
    UnitHarness h(static_cast<float>(kRate));
    auto* s = static_cast<ug_slider*>(h.add("Slider"));
    if (ignore) h.set(s, 4, "1");
    s->values().set_current(2.0f);
    s->values().set_program(3, 7.5f);
    h.start();
    h.skip(100);
    EXPECT_FLOAT_EQ(s->value_volts(), 2.0f);
    h.top().program_change(s->patch_owner, 3);
    const std::vector<float> out = h.run(s, ug_slider::PN_OUT, 200);
    // Recalled at once, no glide.
    EXPECT_FLOAT_EQ(out[0], ignore ? 0.2f : 0.75f) << (ignore ? "ignoring" : "following");
    EXPECT_FLOAT_EQ(s->value_volts(), ignore ? 2.0f : 7.5f);
  }
}

TEST(Slider, APanelChangeGlidesToTheModulesValue) {
  UnitHarness h(static_cast<float>(kRate));
  auto* s = static_cast<ug_slider*>(h.add("Slider"));
  h.start();
  s->values().set_current(8.0f);
  s->post_ui_notify(1, 0);
  const std::vector<float> out = h.run(s, ug_slider::PN_OUT, 2000);
  EXPECT_NEAR(out.back(), 0.8f, 1e-6f);
  EXPECT_GT(settles_at(out, 0), 1000);
}

TEST(Slider, NormalisedValueOfAnEmptyRangeIsDefinedAndSendsValidMidi) {
  struct Case {
    const char* lo;
    const char* hi;
    float controller;
    float normalised;
  };
  for (const Case c : {Case{"0", "10", 0.25f, 0.25f}, Case{"5", "5", 0.7f, 0.0f}, Case{"10", "0", 0.25f, 0.25f}}) {
    AutomatorRig rig;
    ug_slider* s = rig.slider[0];
    rig.h.set(s, ug_slider::PN_LO_VALUE, c.lo);
    rig.h.set(s, ug_slider::PN_HI_VALUE, c.hi);
    rig.h.set(s, 3, "7");
    auto* out = static_cast<ug_midi_automator_out*>(rig.h.add("MIDI Automator Output"));
    out->automator = rig.automator;
    rig.h.connect(out, ug_midi_automator_out::PN_MIDI_OUT, rig.slider[0], 1);
    rig.h.start();
    s->set_from_controller(c.controller);
    const float x = s->normalised_value();
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_NEAR(x, c.normalised, 1e-5f) << c.lo << ".." << c.hi;
    midi_reader reader(out->plug(ug_midi_automator_out::PN_MIDI_OUT)->midi_buffer());
    rig.h.top().notify_control_changed(rig.h.clock(), s);
    int records = 0;
    while (!reader.empty()) {
      const int m = reader.take().message;
      EXPECT_EQ(m & 0xF0, 0xB0);
      EXPECT_LE((m >> 8) & 0xFF, 0x7F);
      EXPECT_LE((m >> 16) & 0xFF, 0x7F);
      ++records;
    }
    EXPECT_EQ(records, 2) << "controller 7 and its LSB 39";
  }
}

}  // namespace
}  // namespace mv::test
