// MIDI utilities measured at their samples: what "MIDI Filter" lets
// through, the voltages "Controllers" ramps to, and the notes the panel
// "KeyBoard" sends.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/engine_test_units.h"
#include "support/unit_harness.h"
#include "support/voice_test_units.h"

namespace mv::test {
namespace {

int word(int status, int d1, int d2) { return status | d1 << 8 | d2 << 16; }

TEST(MidiFilter, PassesItsChannelsNotesAndVelocitiesAndEverySystemMessage) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, const char*>> settings;  // plug, value
    std::vector<int> in, out;
  };
  const int clock = 0xF8;
  const std::vector<Case> cases = {
      {"defaults", {}, {word(0x90, 60, 100), word(0x8F, 60, 0), clock}, {word(0x90, 60, 100), word(0x8F, 60, 0), clock}},
      {"channels 2-3",
       {{2, "2"}, {3, "3"}},
       {word(0x90, 60, 100), word(0x91, 61, 100), word(0xB2, 7, 1), word(0xB3, 7, 1), clock},
       {word(0x91, 61, 100), word(0xB2, 7, 1), clock}},
      {"notes 60-72",
       {{4, "60"}, {5, "72"}},
       {word(0x90, 59, 100), word(0x90, 60, 100), word(0x80, 80, 0), word(0x80, 72, 0), word(0xB0, 1, 5)},
       {word(0x90, 60, 100), word(0x80, 72, 0), word(0xB0, 1, 5)}},
      // A note on of velocity 0 ends a note: it passes whatever the velocities.
      {"velocities 64-110",
       {{6, "64"}, {7, "110"}},
       {word(0x90, 60, 30), word(0x90, 61, 100), word(0x90, 62, 120), word(0x90, 61, 0), word(0x80, 60, 0)},
       {word(0x90, 61, 100), word(0x90, 61, 0), word(0x80, 60, 0)}},
  };
  for (const Case& c : cases) {
    UnitHarness h(44100.0f);
    auto* sink = h.add<TestMidiSink>();
    ug_base* filter = h.add("MIDI Filter");
    auto* feed = h.add<TestMidiFeed>();
    h.connect(feed, 0, filter, 0);
    h.connect(filter, 1, sink, 0);
    for (const auto& [plug, value] : c.settings) h.set(filter, plug, value);
    h.start();
    for (std::size_t i = 0; i < c.in.size(); ++i) feed->send(h.clock() + 10 + static_cast<std::uint32_t>(i), c.in[i]);
    h.skip(256);
    std::vector<int> got;
    for (const auto& r : sink->received) got.push_back(r.second);
    EXPECT_EQ(got, c.out) << c.what;
  }
}

TEST(MidiControllers, RampToTheirValueInASixtiethOfASecond) {
  UnitHarness h(44100.0f);
  ug_base* cc = h.add("Controllers");
  auto* feed = h.add<TestMidiFeed>();
  h.connect(feed, 0, cc, 1);
  h.set(cc, 3, "7");   // the second slot follows controller 7
  h.set(cc, 5, "-1");  // the fourth follows none
  h.start();
  h.skip(64);
  const std::uint32_t at = h.clock() + 100;
  feed->send(at, word(0xB0, 1, 127));  // slot 1: the modulation wheel
  feed->send(at, word(0xB0, 7, 64));
  feed->send(at, word(0xB0, 39, 64));  // and its low half
  feed->send(at, word(0xE0, 0, 0));    // bend fully down
  feed->send(at, word(0xD0, 127, 0));  // pressure
  feed->send(at, word(0xB0, 31, 100));  // no slot's low half
  const int ramp = 44100 / 60;
  const std::vector<float> wheel = h.run(cc, 8, ramp + 300);
  EXPECT_FLOAT_EQ(wheel[99], 0.0f);
  EXPECT_GT(wheel[100], 0.0f);
  EXPECT_LT(wheel[100 + ramp - 2], 1.0f);
  EXPECT_FLOAT_EQ(wheel[100 + ramp - 1], 1.0f);
  EXPECT_FLOAT_EQ(wheel.back(), 1.0f);
  // The others have settled too (volts / 10 on the plugs).
  struct Out {
    int plug;
    float volts;
  };
  for (const Out o : {Out{9, 10.0f * (64 * 128 + 64) / 16256.0f}, Out{7, -10.0f}, Out{6, 10.0f}, Out{10, 0.0f}, Out{11, 0.0f}})
    EXPECT_NEAR(h.run(cc, o.plug, 1)[0] * 10.0f, o.volts, 1e-5f) << "plug " << o.plug;
}

TEST(MidiKeyboard, KeysGoOutAsNotesOnItsChannelAtTheNextRun) {
  UnitHarness h(44100.0f);
  auto* sink = h.add<TestMidiSink>();
  ug_base* keys = h.add("KeyBoard");
  h.connect(keys, 1, sink, 0);
  h.set(keys, 0, "2");  // channel 3
  h.start();
  h.skip(64);
  keys->post_ui_notify(3, 60);
  keys->post_ui_notify(4, 60);
  h.skip(128);
  ASSERT_EQ(sink->received.size(), 2u);
  EXPECT_EQ(sink->received[0].second, word(0x92, 60, 90));
  EXPECT_EQ(sink->received[1].second, word(0x82, 60, 64));
}

}  // namespace
}  // namespace mv::test
