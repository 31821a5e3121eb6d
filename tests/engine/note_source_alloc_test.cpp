// Playing through the note sources allocates nothing once the engine runs:
// notes, steals, bends, pressure, the pedal and drum hits all take their
// events from the engine's pool.
#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "modules/midi_to_cv.h"
#include "support/voice_test_units.h"

namespace mv::test {
namespace {

TEST(NoAllocation, NoteSourcesPlayingNotesBendsPedalAndDrums) {
  VoiceRig rig;
  rig.master.set_sample_rate(48000.0f);
  rig.midi = rig.add<TestMidiFeed>();
  auto* cv = rig.add<ug_midi_to_cv>(true);
  connect(rig.midi->plug(0), cv->plug(ug_midi_to_cv::PN_MIDI_IN));
  for (int o : {int{ug_midi_to_cv::PN_GATE}, int{ug_midi_to_cv::PN_PITCH}, int{ug_midi_to_cv::PN_VELOCITY}})
    connect(cv->plug(o), rig.add<TestLink>()->plug(0));
  cv->plug(ug_midi_to_cv::PN_PORTAMENTO)->set_default("3");
  rig.finish(8);

  // Drums in a container of their own.
  VoiceRig drums;
  drums.master.set_sample_rate(48000.0f);
  drums.midi = drums.add<TestMidiFeed>();
  auto* drum = drums.add<ug_drum_trigger>(true);
  connect(drums.midi->plug(0), drum->plug(ug_drum_trigger::PN_MIDI_IN));
  for (int o : {5, 6, 9, 11}) connect(drum->plug(o), drums.add<TestLink>()->plug(0));
  drums.finish(1);

  auto play = [&](int block) {
    const std::uint32_t t = rig.master.sample_clock();
    const int note = 40 + (block * 7) % 40;
    rig.note_on(t + 5, note);
    if (block % 3 == 0) rig.cc(t + 9, 64, block % 6 == 0 ? 127 : 0);
    rig.midi->send(t + 11, 0xE0 | ((block * 37 % 128) << 16));
    rig.midi->send(t + 13, 0xD0 | ((block % 128) << 8));
    rig.note_off(t + 60, 40 + ((block + 5) * 7) % 40);
    drums.midi->send(t + 3, 0x90 | ((block % 2 ? 36 : 42) << 8) | (100 << 16));
    drums.midi->send(t + 40, 0x80 | ((block % 2 ? 36 : 42) << 8));
    rig.run(128);
    drums.run(128);
  };
  for (int b = 0; b < 200; ++b) play(b);  // every voice used, pools settled
  alloc_counter_arm();
  for (int b = 200; b < 2200; ++b) play(b);
  EXPECT_EQ(alloc_counter_disarm(), 0u);
}

}  // namespace
}  // namespace mv::test
