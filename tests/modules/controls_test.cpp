// The value sources: a slider's glide to a MIDI controller's value through
// the automator, program changes, controller numbers a file can hold but no
// list can, and the normalised value a range of nothing gives.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/midi_buffer.h"
#include "modules/controls.h"
#include "modules/midi_utilities.h"
#include "support/unit_harness.h"
#include "support/voice_test_units.h"

namespace mv::test {
namespace {

// Sample rate for every harness in this file; intervals derive from it, such as kRate / 2 = 22050
// samples and kRate / 50 = 882 samples.
constexpr int kRate = 44100;

// Packs a control change with the status byte 0xB0 | channel in bits 0–7, the controller number in
// bits 8–15 and the value in bits 16–23; cc_word(7, 64) is 0x4007B0. Nothing is masked, so callers
// keep number and value within 0..127 themselves.
int cc_word(int number, int value, int channel = 0) { return 0xB0 | channel | (number << 8) | (value << 16); }

// A slider (and whatever else a test adds) behind a "MIDI Automator" fed
// from a MIDI source, in a container with "MIDI Automation" on.
struct AutomatorRig {
  // The container's automation flag is set before any unit is added. The sliders come first, so
  // slider[i] is the i-th one added.
  explicit AutomatorRig(int sliders = 1) : h(static_cast<float>(kRate)) {
    h.top().midi_automation = 1;
    for (int i = 0; i < sliders; ++i) slider.push_back(static_cast<ug_slider*>(h.add("Slider")));
    automator = static_cast<ug_midi_automator*>(h.add("MIDI Automator"));
    midi = h.add<TestMidiFeed>();
    // Only the automator's MIDI input is wired. The sliders have no plug connection to it unless a
    // test adds one.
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
  // Scans back from the end while samples equal the last one, so the result is the first index of
  // the trailing constant run, never below `from`. For {0, 0, 1, 2, 2} with from 0 it returns 3.
  int at = static_cast<int>(trace.size());
  // `i-- > from` visits size-1 down to `from` inclusive.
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
  // Each case gives an appearance and the glide length in samples that appearance must produce.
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
    // Value 64 times 128 over 16256 (127 × 128) gives 0.50394, and the 0.1 × 10 factors cancel.
    // The output sample is therefore 0.50394, which value_volts reports as 5.0394.
    const float expected = 0.1f * 10.0f * 64.0f * 128.0f / 16256.0f;
    // The sample just before the message at 100 must still be 0.
    EXPECT_FLOAT_EQ(out[kAt - 1], 0.0f);
    EXPECT_NEAR(out.back(), expected, 1e-6f);
    const int settled = settles_at(out, kAt);
    // A glide of 4 changes samples 100..103 and reaches the final value at 103, so 103 - 100 + 1 =
    // 4.
    EXPECT_EQ(settled - kAt + 1, c.glide) << "appearance " << c.appearance;
    // Only the long glide has a meaningful midpoint; for 1378 that is sample 100 + 689.
    if (c.glide > 4) {
      // Linear: halfway through the glide, halfway there.
      EXPECT_NEAR(out[static_cast<std::size_t>(kAt + c.glide / 2)], expected / 2, 2e-3f);
    }
    EXPECT_NEAR(s->value_volts(), 5.0394f, 1e-4f);
    // Output samples are a tenth of the volts, hence the factor 10.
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
    // An ID outside the controller list leaves filed_in at -1.
    EXPECT_EQ(s->filed_in, -1) << id;
    // Four routes must all miss: CC 2 at sample 10, CC 2 again (130 masked to 7 bits) at 20, and
    // direct dispatches of 130 and -5 at 30.
    rig.midi->send(10, cc_word(2, 127));
    rig.midi->send(20, cc_word(130 & 0x7F, 127));
    rig.h.top().dispatch_controller(30, 130, -1, -1, 1.0f);
    rig.h.top().dispatch_controller(30, -5, -1, -1, 1.0f);
    const std::vector<float> out = rig.run(3000);
    // The slider never leaves 0 V.
    EXPECT_EQ(out.back(), 0.0f) << id;
  }
}

TEST(Slider, DataEntryReachesOnlyTheControlOfTheSelectedNrpn) {
  AutomatorRig rig(2);
  for (int i = 0; i < 2; ++i) {
    rig.h.set(rig.slider[static_cast<std::size_t>(i)], 3, "99");
    // Both sliders listen on controller 99 but select NRPN 5 and NRPN 6 respectively.
    rig.h.set(rig.slider[static_cast<std::size_t>(i)], 5, i == 0 ? "5" : "6");
  }
  rig.h.start();
  // Select NRPN MSB 0 (CC 99) and LSB 5 (CC 98), then send data entry 127 on CC 6.
  rig.midi->send(10, cc_word(99, 0));
  rig.midi->send(11, cc_word(98, 5));
  rig.midi->send(12, cc_word(6, 127));
  rig.h.skip(3000);
  // Data 127 with no LSB is 127 × 128 = 16256 of 16256, i.e. full scale 10 V. Only slider 0 moves.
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
    // Parameter 4 set to "1" makes the slider ignore program changes.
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
  // A panel notification, unlike a program change, glides: the output still moves after 1000
  // samples.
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
  // Cases are a normal range, an empty range 5..5 that must give normalised 0 rather than a
  // division by zero, and a reversed range that must give the same 0.25 as the normal one.
  for (const Case c : {Case{"0", "10", 0.25f, 0.25f}, Case{"5", "5", 0.7f, 0.0f}, Case{"10", "0", 0.25f, 0.25f}}) {
    AutomatorRig rig;
    ug_slider* s = rig.slider[0];
    rig.h.set(s, ug_slider::PN_LO_VALUE, c.lo);
    rig.h.set(s, ug_slider::PN_HI_VALUE, c.hi);
    rig.h.set(s, 3, "7");
    // The automator brings its output along.
    ug_midi_automator_out* out = rig.automator->partner();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->automator, rig.automator);
    // Automator MIDI out goes to slider plug 1.
    rig.h.connect(rig.automator, ug_midi_automator::PN_MIDI_OUT, rig.slider[0], 1);
    rig.h.start();
    s->set_from_controller(c.controller);
    const float x = s->normalised_value();
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_NEAR(x, c.normalised, 1e-5f) << c.lo << ".." << c.hi;
    // The reader is built on the output's buffer before the notification is sent.
    midi_reader reader(out->plug(ug_midi_automator_out::PN_MIDI_OUT)->midi_buffer());
    rig.h.top().notify_control_changed(rig.h.clock(), s);
    int records = 0;
    while (!reader.empty()) {
      const int m = reader.take().message;
      // Each record must be a control change whose controller and value bytes, laid out as in
      // cc_word, fit in 7 bits.
      EXPECT_EQ(m & 0xF0, 0xB0);
      EXPECT_LE((m >> 8) & 0xFF, 0x7F);
      EXPECT_LE((m >> 16) & 0xFF, 0x7F);
      ++records;
    }
    EXPECT_EQ(records, 2) << "controller 7 and its LSB 39";
  }
}

TEST(ListEntry, ControllerPicksTheNearestListValueAndOneValueListsNeverDivide) {
  struct Case {
    int lo, hi;
    float x;
    int value;
    float normalised;
  };
  // Values follow lo + x × (hi - lo): 0 + 0.5 × 4 = 2 and 10 + 0.3 × 40 = 22. A one-value list
  // 3..3 stays 3 with normalised 0.
  for (const Case c : {Case{0, 4, 0.5f, 2, 0.5f}, Case{10, 50, 0.3f, 22, 0.3f}, Case{3, 3, 0.9f, 3, 0.0f}}) {
    UnitHarness h(static_cast<float>(kRate));
    auto* list = static_cast<ug_combobox*>(h.add("List Entry"));
    list->set_list_bounds(c.lo, c.hi);
    h.start();
    list->set_from_controller(c.x);
    // The controller value is checked only after 64 samples have run.
    h.skip(64);
    EXPECT_EQ(list->value(), c.value) << c.lo << ".." << c.hi;
    const float x = list->normalised_value();
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_NEAR(x, c.normalised, 0.02f);
    // The displayed text is the chosen value in decimal.
    EXPECT_EQ(list->display_text(), std::to_string(c.value));
  }
}

TEST(ListEntry, ProgramChangeAnnouncesTheProgramsChoice) {
  UnitHarness h(static_cast<float>(kRate));
  auto* list = static_cast<ug_combobox*>(h.add("List Entry"));
  list->values().set_current(1.0f);
  list->values().set_program(9, 4.0f);
  h.start();
  EXPECT_EQ(list->value(), 1);
  h.top().program_change(list->patch_owner, 9);
  h.skip(64);
  EXPECT_EQ(list->value(), 4);
  // The choice plug holds the value as a 16-bit integer, and it must match after the program
  // change.
  EXPECT_EQ(*static_cast<std::int16_t*>(list->plug(ug_combobox::PN_CHOICE)->data), 4);
}

TEST(TextEntry, AStagedTextArrivesWithTheNotification) {
  UnitHarness h(static_cast<float>(kRate));
  auto* text = static_cast<ug_text_entry*>(h.add("Text Entry"));
  h.start();
  // The text is staged first; the notification and the following skip deliver it.
  text->stage_text("hello.wav");
  text->post_ui_notify(1, 0);
  h.skip(64);
  EXPECT_EQ(text->text(), "hello.wav");
}

TEST(VoltMeter, AveragesDcAndRmsAndStopsWhenTheInputDoes) {
  struct Case {
    const char* mode;
    float reading;
  };
  // A 0.5 sine is 5 V. Mode 0 (DC) averages it to about 0; mode 1 (RMS) reads 5 / √2, about 3.54
  // V.
  for (const Case c : {Case{"0", 0.0f}, Case{"1", 5.0f / std::sqrt(2.0f)}}) {
    UnitHarness h(static_cast<float>(kRate));
    auto* meter = static_cast<ug_volt_meter*>(h.add("Volt Meter"));
    h.set(meter, ug_volt_meter::PN_MODE, c.mode);
    // A 5 V sine of 441 Hz for two seconds, then 2 V held.
    const auto stop = static_cast<std::uint32_t>(2 * kRate);
    SignalSource* in = h.feed(meter, ug_volt_meter::PN_IN, [](std::uint32_t t) {
      return 0.5f * std::sin(2.0f * 3.14159265f * 441.0f * static_cast<float>(t) / kRate);
    });
    // At sample 88200 the feed switches to a held 0.2, i.e. 2 V.
    in->step_at(stop, 0.2f);
    h.start();
    // The meter reads once per half second, 22050 samples.
    EXPECT_EQ(meter->interval(), kRate / 2);
    // The reading is taken 10 samples before the step, so it still reflects the sine.
    h.skip(static_cast<int>(stop) - 10);
    const float reading = meter->reading_volts();
    EXPECT_NEAR(reading, c.reading, 0.25f) << "mode " << c.mode;
    // After six more seconds the reading is 2 V and the timer has stopped.
    h.skip(6 * kRate);
    EXPECT_NEAR(meter->reading_volts(), 2.0f, 0.01f);
    EXPECT_FALSE(meter->timer_running());
    std::printf("[ measure  ] Volt Meter mode %s: 5 V sine reads %.3f V, then 2 V held reads %.3f V\n", c.mode,
                static_cast<double>(reading), static_cast<double>(meter->reading_volts()));
  }
}

TEST(Scope, CapturesFromARisingCrossingAndHandsTheTraceOver) {
  UnitHarness h(static_cast<float>(kRate));
  auto* scope = static_cast<ug_scope*>(h.add("Scope"));
  // A: a 100-sample period square wave starting low; B: the clock.
  h.feed(scope, ug_scope::PN_SIGNAL_A, [](std::uint32_t t) { return (t % 100) < 50 ? -0.5f : 0.5f; });
  h.feed(scope, ug_scope::PN_SIGNAL_B, [](std::uint32_t t) { return static_cast<float>(t); });
  h.start();
  h.skip(128);
  ug_scope::Trace a{}, b{};
  ASSERT_TRUE(scope->take_capture(a, b)) << "the first capture starts at open";
  EXPECT_EQ(b[0], 0.0f);
  EXPECT_FALSE(scope->take_capture(a, b)) << "nothing new";
  // The next waits out a third of a second, then starts on a rise.
  h.skip(kRate / 3 + 300);
  ASSERT_TRUE(scope->take_capture(a, b));
  // A rise happens at t % 100 == 50: the first 50 captured samples are high and sample 50 is low
  // again.
  EXPECT_EQ(static_cast<int>(b[0]) % 100, 50);
  EXPECT_EQ(a[0], 0.5f);
  EXPECT_EQ(a[49], 0.5f);
  EXPECT_EQ(a[50], -0.5f);
  EXPECT_FALSE(scope->input_state_error());
}

TEST(Obsolete, AButtonSaysItIsObsoleteAndDoesNothing) {
  UnitHarness h(static_cast<float>(kRate));
  ug_base* button = h.add("Button");
  h.start();
  h.skip(128);
  // The obsolete button still presents 11 plugs.
  EXPECT_EQ(button->plug_count(), 11);
}

// What the panel reads while the audio runs: run under ThreadSanitizer
// (-DMV_TSAN=ON) this shows the hand-over has no data race.
TEST(PanelReads, DisplaysAndCapturesCrossToAnotherThreadWithoutARace) {
  UnitHarness h(static_cast<float>(kRate));
  auto* slider = static_cast<ug_slider*>(h.add("Slider"));
  auto* led = static_cast<ug_led*>(h.add("LED Indicator"));
  auto* meter = static_cast<ug_volt_meter*>(h.add("Volt Meter"));
  auto* scope = static_cast<ug_scope*>(h.add("Scope"));
  auto wave = [](std::uint32_t t) { return (t % 300) < 150 ? -0.5f : 0.5f; };
  h.feed(led, ug_led::PN_IN, wave);
  h.feed(meter, ug_volt_meter::PN_IN, wave);
  h.feed(scope, ug_scope::PN_SIGNAL_A, wave);
  h.feed(scope, ug_scope::PN_SIGNAL_B, wave);
  h.start();
  // Only the two atomics are shared while the panel thread runs. `sink` is written only by that
  // thread and read after join, which orders the accesses.
  std::atomic<bool> done{false};
  std::atomic<int> taken{0};
  float sink = 0.0f;
  std::thread panel([&] {
    ug_scope::Trace a{}, b{};
    while (!done.load()) {
      if (scope->take_capture(a, b)) {
        ++taken;
        sink += a[0] + b[101];
      }
      // Every value the panel reads is summed into sink, which is checked for finiteness after the
      // join.
      sink += led->display() + meter->reading_volts() + slider->value_volts() + slider->normalised_value();
      std::this_thread::yield();
    }
  });
  // A capture waits for the panel to take the one before: run until the
  // panel has taken a few (bounded, on a busy machine).
  for (int i = 0; i < 4000 && taken.load() < 5; ++i) {
    // The slider is changed from the audio side while the panel thread reads it.
    slider->set_from_controller(static_cast<float>(i % 10) / 10.0f);
    h.skip(kRate / 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // done must be set before join, or the panel loop never ends.
  done.store(true);
  panel.join();
  // The scope counts at least the five captures the panel took.
  EXPECT_GE(scope->captures(), 5);
  EXPECT_GT(taken, 0);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace mv::test
