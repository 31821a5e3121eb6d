// Voices of a polyphonic container: the voice path copied into every voice
// with adders and a monitor at its exits, which voice a note takes (stealing,
// cutting a repeated note, the sustain pedal), voices suspended when silent
// and woken by the next note, controllers routed to controls, program
// changes, and the drum trigger's fixed voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/voice_monitor.h"
#include "engine/adders.h"
#include "support/voice_test_units.h"

namespace mv::test {
namespace {

TEST(Voices, TheVoicePathIsCopiedIntoEveryVoiceWithAddersAndAMonitorAtItsExits) {
  VoiceRig rig;
  rig.basic();
  auto* display = rig.add<TestDisplay>();
  connect(rig.tone->plug(TestTone::PN_OUT), display->plug(0));
  rig.finish(4);

  ASSERT_EQ(rig.top->voice_count(), 4);
  for (int i = 0; i < 4; ++i) {
    const Voice& v = rig.voice(i);
    EXPECT_EQ(VoiceRig::count_in<TestVoiceSource>(v), 1) << i;
    EXPECT_EQ(VoiceRig::count_in<TestTone>(v), 1) << i;
    EXPECT_EQ(VoiceRig::count_in<ug_voice_monitor>(v), 1) << i;
    ASSERT_NE(v.voice_source, nullptr);
    EXPECT_EQ(v.voice_source->voice_id, i);
    for (ug_base* u : v.units) {
      if (dynamic_cast<ug_voice_monitor*>(u) || dynamic_cast<TestTone*>(u) || dynamic_cast<TestVoiceSource*>(u)) {
        EXPECT_TRUE(u->flags & UGF_VOICE_PATH);
        EXPECT_EQ(i > 0, (u->flags & UGF_CLONE) != 0);
      }
    }
  }
  EXPECT_EQ(rig.top->voice_source, rig.source);
  // Off the path, once: the MIDI source, the listeners and their adders.
  EXPECT_EQ(VoiceRig::count_in<TestListener>(rig.voice(0)), 2);
  EXPECT_FALSE(rig.listener->flags & UGF_VOICE_PATH);
  EXPECT_FALSE(rig.midi->flags & UGF_VOICE_PATH);
  for (TestListener* l : {rig.listener, static_cast<TestListener*>(display)}) {
    UPlug* in = l->plug(0);
    ASSERT_NE(in->proxy, nullptr);
    ug_base* adder = in->proxy->owner;
    ASSERT_NE(dynamic_cast<ug_adder*>(adder), nullptr);
    EXPECT_TRUE(adder->flags & UGF_NOT_POLYPHONIC);
    EXPECT_EQ((adder->flags & UGF_POLY_CAPABLE) != 0, l == display);
    EXPECT_EQ(in->proxy->float_inputs()->size(), 4);  // every voice's tone
  }
  // Each voice's monitor hears its own tone once: the display does not count.
  for (int i = 0; i < 4; ++i)
    for (ug_base* u : rig.voice(i).units)
      if (dynamic_cast<ug_voice_monitor*>(u)) {
        const InputArray_Float* heard = u->plug(ug_voice_monitor::PN_IN)->float_inputs();
        ASSERT_EQ(heard->size(), 1);
        EXPECT_EQ(heard->entries[0].source->owner->voice_id, i);
      }
  // The clone chain reaches every voice's copy of a module's unit.
  std::vector<int> tone_voices;
  for (it_ug_clones it(rig.tone); !it.IsDone(); it.Next()) tone_voices.push_back(it.CurrentItem()->voice_id);
  std::sort(tone_voices.begin(), tone_voices.end());
  EXPECT_EQ(tone_voices, (std::vector<int>{0, 1, 2, 3}));
  // Only voice 0's source reads MIDI; it never sleeps with its voice.
  EXPECT_TRUE(rig.source->flags & UGF_NO_VOICE_SLEEP);
  EXPECT_FALSE(rig.voice(1).voice_source->flags & UGF_NO_VOICE_SLEEP);
}

TEST(Voices, OutputsAreTheExactSumOfTheVoicesThroughTheExitAdderAndTheVoiceCombiner) {
  VoiceRig rig;
  rig.basic();
  auto* combiner = rig.add<ug_voice_combiner>();
  auto* combined = rig.add<TestListener>();
  connect(rig.tone->plug(TestTone::PN_OUT), combiner->plug(1));
  connect(combiner->plug(0), combined->plug(0));
  rig.finish(8);
  // The combiner takes every voice itself: no adder in front of it.
  EXPECT_EQ(combiner->plug(1)->float_inputs()->size(), 8);
  EXPECT_FALSE(combiner->flags & UGF_VOICE_PATH);

  // Overlapping notes of different lengths and tails; never more than eight
  // sound at once, so no voice is taken from a sounding note.
  struct Note {
    std::uint32_t on, off;
    int note;
  };
  const std::vector<Note> notes = {{5, 400, 60},    {70, 200, 64},   {70, 900, 52},  {333, 334, 67},
                                   {600, 1500, 55}, {601, 700, 71},  {1200, 1210, 58}, {1300, 2500, 62},
                                   {1300, 2600, 51}, {2000, 2001, 69}, {3000, 3100, 60}};
  // The MIDI arrives slice by slice, as from the host.
  constexpr int kLength = 63 * 64;
  for (std::uint32_t slice = 0; slice < kLength; slice += 64) {
    for (const Note& n : notes) {
      if (n.on >= slice && n.on < slice + 64) rig.note_on(n.on, n.note);
      if (n.off >= slice && n.off < slice + 64) rig.note_off(n.off, n.note);
    }
    rig.run(64);
  }

  ASSERT_EQ(rig.listener->samples.size(), static_cast<std::size_t>(kLength));
  ASSERT_EQ(combined->samples.size(), static_cast<std::size_t>(kLength));
  int differing = 0;
  for (std::uint32_t t = 0; t < kLength; ++t) {
    float expected = 0.0f;
    for (const Note& n : notes) {
      const float level = static_cast<float>(n.note) / 128.0f;
      if (t >= n.on && t < n.off + static_cast<std::uint32_t>(TestTone::tail(level)))
        expected += TestTone::sample(level, t);
    }
    if (rig.listener->samples[t] != expected || combined->samples[t] != expected) {
      if (++differing < 5)
        ADD_FAILURE() << "sample " << t << ": adder " << rig.listener->samples[t] << ", combiner "
                      << combined->samples[t] << ", voices " << expected;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(Voices, TheSeventhHeldNoteStealsTheVoiceOfTheOldestNote) {
  VoiceRig rig;
  rig.basic();
  rig.finish(6);
  for (int k = 0; k < 6; ++k) rig.note_on(10 + 20 * static_cast<std::uint32_t>(k), 60 + k);
  rig.run(200);
  std::vector<int> used;
  for (int k = 0; k < 6; ++k) used.push_back(rig.voice_of_note(60 + k));
  // The first note takes voice 0, the others the voices never played.
  EXPECT_EQ(used, (std::vector<int>{0, 5, 4, 3, 2, 1}));
  rig.note_on(300, 72);
  rig.run(200);
  EXPECT_EQ(rig.voice_of_note(72), 0);  // note 60's voice
  // The stolen voice hears that it lost its note, then the new one.
  const auto& log = voice_event_log();
  auto on = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.type == UET_NOTE_ON && r.note == 72; });
  ASSERT_NE(on, log.end());
  ASSERT_NE(on, log.begin());
  const auto cut = on - 1;
  EXPECT_EQ(cut->type, UET_NOTE_CUT);
  EXPECT_EQ(cut->note, 60);
  EXPECT_EQ(cut->voice, 0);
  EXPECT_EQ(cut->time, 300u);
  EXPECT_EQ(on->time, 300u);
  for (int k = 1; k < 6; ++k) EXPECT_TRUE(rig.voice(k).held());
}

TEST(Voices, ARepeatedNoteStillReleasingIsCutAndTheNewOneTakesTheLongestReleasedVoice) {
  VoiceRig rig;
  rig.basic();
  rig.finish(3);
  rig.note_on(10, 60);  // voice 0
  rig.note_on(20, 62);  // voice 2
  rig.note_on(30, 64);  // voice 1
  rig.note_off(40, 62);
  rig.note_off(50, 60);
  rig.note_on(60, 60);
  rig.run(100);
  EXPECT_EQ(rig.voice_of_note(62), 2);
  // Voice 0 still sounds its release of note 60: it is cut with velocity 64.
  const auto& log = voice_event_log();
  auto cut = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.type == UET_NOTE_CUT; });
  ASSERT_NE(cut, log.end());
  EXPECT_EQ(cut->voice, 0);
  EXPECT_EQ(cut->note, 60);
  EXPECT_EQ(cut->velocity, 64);
  EXPECT_EQ(cut->time, 60u);
  EXPECT_TRUE(rig.voice(0).stolen);
  // Voice 2 was released first.
  EXPECT_EQ(rig.voice_of_note(60), 2);
}

TEST(Voices, WithThePedalDownANoteEndsWhenThePedalIsReleased) {
  VoiceRig rig;
  rig.basic();
  rig.finish(4);
  constexpr int kNote = 50;  // no tail: the tone stops at its gate
  rig.note_on(10, kNote);
  rig.cc(20, 64, 127);
  rig.note_off(30, kNote);
  rig.cc(173, 64, 0);
  rig.run(400);
  const auto& s = rig.listener->samples;
  ASSERT_GE(s.size(), 400u);
  for (std::uint32_t t = 0; t < 400; ++t) {
    const float expected = (t >= 10 && t < 173) ? TestTone::sample(kNote / 128.0f, t) : 0.0f;
    ASSERT_EQ(s[t], expected) << t;
  }
  // The note-off reached the voice at the pedal release, not before.
  const auto& log = voice_event_log();
  auto off = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.type == UET_NOTE_OFF; });
  ASSERT_NE(off, log.end());
  EXPECT_EQ(off->time, 173u);
  EXPECT_EQ(off->note, kNote);
}

TEST(Voices, ASilentReleasedVoiceSleepsAndIsTheFirstChoiceForTheNextNote) {
  VoiceRig rig;
  rig.basic();
  rig.finish(3);
  rig.note_on(10, 70);  // voice 0: a long tail (320 samples)
  rig.note_on(20, 51);  // voice 2: a short one (16)
  rig.note_on(30, 65);  // voice 1: held
  rig.note_off(40, 70);
  rig.note_off(50, 51);
  // Voice 2 goes quiet at 66 and is suspended one sub-block later.
  rig.run_to(200);
  EXPECT_TRUE(rig.voice(2).suspended);
  EXPECT_EQ(rig.voice(2).release_time, 0);
  EXPECT_FALSE(rig.voice(0).suspended);
  for (ug_base* u : rig.voice(2).units) {
    EXPECT_TRUE(u->flags & UGF_SLEEPING);
    EXPECT_FALSE(rig.running(u));
  }
  // Voice 0 was released earlier but still sounds: the sleeping voice wins.
  rig.note_on(210, 53);
  rig.run_to(400);
  EXPECT_EQ(rig.voice_of_note(53), 2);
  EXPECT_FALSE(rig.voice(2).suspended);
  for (ug_base* u : rig.voice(2).units) EXPECT_FALSE(u->flags & UGF_SLEEPING);
  // It sounds again from the note's sample on (voices 0 and 1 as well).
  const float held = TestTone::sample(65 / 128.0f, 209) + TestTone::sample(70 / 128.0f, 209);
  EXPECT_EQ(rig.listener->samples[209], held);
  EXPECT_EQ(rig.listener->samples[210], TestTone::sample(65 / 128.0f, 210) + TestTone::sample(70 / 128.0f, 210) +
                                            TestTone::sample(53 / 128.0f, 210));
}

TEST(Voices, SuspendedVoicesCostNothingAndAllNotesOffLeavesThemAsleep) {
  VoiceRig rig;
  rig.basic();
  rig.finish(16);
  rig.run(256);
  // Nothing played: every voice sleeps except the source that reads MIDI.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(rig.voice(i).suspended) << i;
  int running = 0;
  for (const EventProcessor* p = rig.master.run_list_head(); p; p = p->run_next) ++running;
  EXPECT_LE(running, 3);
  // Hosts send all notes off on every channel at each stop: the sleeping
  // voices keep no queue of note-offs.
  for (int k = 0; k < 200; ++k) rig.cc(300 + static_cast<std::uint32_t>(k), 123, 0);
  rig.run(300);
  for (int i = 1; i < 16; ++i)
    for (ug_base* u : rig.voice(i).units) EXPECT_TRUE(u->is_queue_empty()) << i;
  EXPECT_EQ(std::count_if(voice_event_log().begin(), voice_event_log().end(),
                          [](const auto& r) { return r.type == UET_NOTE_OFF; }),
            0);
}

TEST(Voices, VoiceZeroHavingPlayedNoteZeroDoesNotTakeEveryLaterNote) {
  VoiceRig rig;
  rig.basic();
  rig.finish(4);
  rig.note_on(10, 0);
  rig.note_on(20, 60);
  rig.note_on(30, 62);
  rig.run(100);
  EXPECT_EQ(rig.voice_of_note(0), 0);
  EXPECT_EQ(rig.voice_of_note(60), 3);
  EXPECT_EQ(rig.voice_of_note(62), 2);
  // Note 0 still sounds in voice 0.
  EXPECT_TRUE(rig.voice(0).held());
  EXPECT_EQ(rig.voice(0).note, 0);
}

TEST(Voices, ProgramChangesReachTheControlsOfEveryVoiceAndWaitOnceInASleepingOne) {
  VoiceRig rig;
  rig.basic();
  auto* control = rig.add<TestControl>();
  connect(rig.source->plug(TestVoiceSource::PN_GATE), control->plug(0));
  rig.finish(3);
  ASSERT_EQ(VoiceRig::count_in<TestControl>(rig.voice(2)), 1);
  auto programs = [](std::uint32_t from) {
    std::vector<std::pair<int, int>> out;  // (voice, program)
    for (const auto& h : TestControl::heard())
      if (h.what == UET_PROG_CHANGE && h.time >= from) out.emplace_back(h.voice, h.number);
    std::sort(out.begin(), out.end());
    return out;
  };
  for (int k = 0; k < 3; ++k) rig.note_on(10 + static_cast<std::uint32_t>(k), 60 + k);
  rig.midi->send(100, 0xC0 | (5 << 8));
  rig.run(256);
  EXPECT_EQ(programs(0), (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}}));
  // Heard at the end of the slice the change came in.
  for (const auto& h : TestControl::heard()) {
    if (h.what != UET_PROG_CHANGE) continue;
    EXPECT_EQ(h.time, 128u);
  }

  // Asleep, a voice keeps only the last program for its wake.
  for (int k = 0; k < 3; ++k) rig.note_off(300, 60 + k);
  rig.run_to(600);
  ASSERT_TRUE(rig.voice(2).suspended);
  for (int p = 6; p < 40; ++p) rig.midi->send(600 + static_cast<std::uint32_t>(p), 0xC0 | (p << 8));
  rig.run_to(800);
  EXPECT_TRUE(programs(600).empty());
  rig.note_on(800, 70);
  rig.run_to(1000);
  const int woken = rig.voice_of_note(70);
  EXPECT_EQ(programs(600), (std::vector<std::pair<int, int>>{{woken, 39}}));
}

// Controls filed under their controller numbers; the automator's dispatch.
class ControllerRouting : public ::testing::Test {
 protected:
  TestControl* control(const char* id, const char* nrpn = "0") {
    auto* c = rig.add<TestControl>();
    c->plug(1)->set_default(id);
    c->plug(2)->set_default(nrpn);
    return c;
  }
  std::vector<int> heard_by(std::uint32_t from) {
    std::vector<int> out;
    for (const auto& h : TestControl::heard())
      if (h.what == UET_CONTROLLER && h.time >= from) out.push_back(h.number);
    return out;
  }
  void dispatch(int number, int rpn = 0xFFFF, int nrpn = 0xFFFF) {
    rig.top->dispatch_controller(rig.master.sample_clock(), number, rpn, nrpn, 0.5f);
    rig.run(64);
  }
  VoiceRig rig;
};

TEST_F(ControllerRouting, ControlsHearTheirControllerAndNrpnOrRpnThroughDataEntry) {
  control("7");
  control("99", "300");
  control("101", "12");
  control("7");
  rig.finish(1);
  rig.top->midi_automation = 1;
  dispatch(7);
  EXPECT_EQ(heard_by(0), (std::vector<int>{7, 7}));
  dispatch(6, 12, 300);
  std::vector<int> both = heard_by(64);
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (std::vector<int>{99, 101}));
  dispatch(6, 12, 301);
  EXPECT_EQ(heard_by(128), (std::vector<int>{101}));
  dispatch(6, 0xFFFF, 0xFFFF);  // no parameter selected
  EXPECT_TRUE(heard_by(192).empty());
  ASSERT_FALSE(TestControl::heard().empty());
  EXPECT_EQ(TestControl::heard()[0].value, 0.5f);
  // Without "MIDI Automation" nothing is routed.
  rig.top->midi_automation = 0;
  dispatch(7);
  EXPECT_TRUE(heard_by(256).empty());
}

TEST_F(ControllerRouting, NumbersBeyondTheListsFileAndDispatchNothing) {
  auto* wide = control("128");
  auto* wider = control("30000");
  auto* none = control("-1");
  auto* last = control("127");
  rig.finish(1);
  rig.top->midi_automation = 1;
  EXPECT_EQ(wide->filed_in, -1);
  EXPECT_EQ(wider->filed_in, -1);
  EXPECT_EQ(none->filed_in, -1);
  EXPECT_EQ(last->filed_in, 127);
  for (int n : {128, 255, 1000, -1, -128, 0x7FFFFFFF}) dispatch(n);
  EXPECT_TRUE(heard_by(0).empty());
  dispatch(127);
  EXPECT_EQ(heard_by(0), (std::vector<int>{127}));
}

TEST_F(ControllerRouting, AChangedControllerNumberFilesTheControlAgain) {
  auto* c = control("5");
  control("9");
  rig.finish(1);
  rig.top->midi_automation = 1;
  EXPECT_EQ(c->filed_in, 5);
  c->plug(1)->set_default("9");  // from the panel while running
  rig.run(64);
  EXPECT_EQ(c->filed_in, 9);
  EXPECT_EQ(rig.top->controller_lists[5].head, nullptr);
  dispatch(9);
  EXPECT_EQ(heard_by(0), (std::vector<int>{9, 9}));
  // The control that moved comes last in its new list.
  EXPECT_EQ(rig.top->controller_lists[9].tail, c);
}

TEST(Voices, ADrumSourceGivesEachConnectedOutputAVoiceOfItsOwn) {
  VoiceRig rig;
  auto* drum = rig.add<TestDrumSource>(true);
  auto* kick = rig.add<TestLink>();
  auto* kick2 = rig.add<TestLink>();  // feeds only the kick
  auto* snare = rig.add<TestLink>();
  auto* shared = rig.add<TestLink>();  // feeds both
  auto* mix = rig.add<TestListener>();
  connect(drum->plug(1), kick->plug(0));
  connect(kick2->plug(1), kick->plug(0));
  connect(drum->plug(3), snare->plug(0));
  connect(shared->plug(1), kick2->plug(0));
  connect(shared->plug(1), snare->plug(0));
  connect(kick->plug(1), mix->plug(0));
  connect(snare->plug(1), mix->plug(0));
  rig.finish(6);
  EXPECT_EQ(drum->slot_voice[0], 1);
  EXPECT_EQ(drum->slot_voice[1], 0);  // nothing connected
  EXPECT_EQ(drum->slot_voice[2], 2);
  ASSERT_EQ(rig.top->voice_count(), 3);  // not the polyphony
  auto in = [&](int v, ug_base* u) {
    const auto& units = rig.voice(v).units;
    return std::find(units.begin(), units.end(), u) != units.end();
  };
  EXPECT_TRUE(in(1, kick));
  EXPECT_TRUE(in(1, kick2));
  EXPECT_TRUE(in(2, snare));
  EXPECT_TRUE(in(0, shared));
  EXPECT_TRUE(in(0, mix));
  EXPECT_TRUE(in(0, drum));
  for (int v : {1, 2}) {
    EXPECT_EQ(rig.voice(v).voice_source, drum);
    EXPECT_EQ(rig.voice(v).note, v);
  }
  EXPECT_TRUE(kick->flags & UGF_VOICE_PATH);
  EXPECT_FALSE(shared->flags & UGF_VOICE_PATH);
  // Voices are asked for by number.
  EXPECT_EQ(rig.top->note_on(10, 9, 36, 100, 2), 2);
  EXPECT_EQ(rig.top->note_on(10, 9, 36, 100, 7), 0);  // beyond the last voice
}

}  // namespace
}  // namespace mv::test
