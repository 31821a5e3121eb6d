// Note sources measured sample by sample: "Midi to CV" (pitch of notes, the
// gate's drop and delayed rise, bend and its 1/60 s glide, portamento,
// sustain, mono mode with and without retrigger, the bend range from the
// plug and from RPN 0, channels, pressure, all notes off, program changes),
// "Drum Trigger" (aliases, ignored notes, minimum trigger length, hi-hat
// decay) and "Trigger to MIDI" (edges at their exact samples, the note of
// every pitch in both scales).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/module_registry.h"
#include "modules/midi_to_cv.h"
#include "support/unit_harness.h"
#include "support/voice_test_units.h"

namespace mv::test {
namespace {

using CV = ug_midi_to_cv;
using Drum = ug_drum_trigger;

// Packs a note-on into the word the feed sends: status and channel in the low byte, note in the
// second byte, velocity in the third. For example, note 60 at velocity 100 on channel 0 gives 0x90
// | 0x3C00 | 0x640000 = 0x643C90.
int note_on_word(int note, int velocity = 100, int channel = 0) { return 0x90 | channel | (note << 8) | (velocity << 16); }
// Note-offs always carry release velocity 64, which is also the velocity the "Trigger to MIDI"
// tests expect back.
int note_off_word(int note, int channel = 0) { return 0x80 | channel | (note << 8) | (64 << 16); }
int cc_word(int number, int value, int channel = 0) { return 0xB0 | channel | (number << 8) | (value << 16); }
// Splits the 14-bit bend into its low 7 bits (second byte) and high 7 bits (third byte). For
// example, 16383 gives 0x7F and 0x7F, the centre 8192 gives 0x00 and 0x40, and 0 is full bend
// down.
int bend_word(int value, int channel = 0) { return 0xE0 | channel | ((value & 0x7F) << 8) | ((value >> 7) << 16); }

// Samples of several output plugs over the same run.
struct Recorder {
  // Keeps a reference to the master, so the rig must outlive the recorder.
  explicit Recorder(MvAudioMaster& m) : master(m) {}
  // The order of the calls fixes the index of each trace; trace() below relies on four watches per
  // voice in Trace order.
  void watch(UPlug* p) {
    plugs.push_back(p);
    traces.emplace_back();
  }
  // Runs the master in steps that never cross a sub-block boundary, so each plug's buffer still
  // holds the samples just run when they are copied. For example, with a block of 64 and the clock
  // 36 samples into a block, the first step is 28 samples and later steps are full blocks.
  void run(int samples) {
    const int block = master.subblock_size();
    while (samples > 0) {
      const int offset = clock_diff(master.sample_clock(), master.subblock_start());
      int n = (offset > 0 && offset < block) ? block - offset : block;
      n = std::min(n, samples);
      master.run(n);
      // After the step, the clock's distance from the sub-block start marks the end of the new
      // samples; subtracting n gives where they begin in the plug buffer.
      const int from = clock_diff(master.sample_clock(), master.subblock_start()) - n;
      for (std::size_t i = 0; i < plugs.size(); ++i) {
        const float* b = plugs[i]->get_samples();
        // Appends exactly n samples per step, so every trace ends up as long as the total run and
        // trace index t is sample t from the start of recording.
        traces[i].insert(traces[i].end(), b + from, b + from + n);
      }
      samples -= n;
    }
  }
  MvAudioMaster& master;
  std::vector<UPlug*> plugs;
  std::vector<std::vector<float>> traces;
};

// A container whose voice source is a "Midi to CV"; every output of every
// voice feeds a link, so the whole source is on the voice path and each
// voice's copy can be watched on its own.
struct CvRig : VoiceRig {
  // The rate is set before any unit is added. Linking each of the four outputs puts the whole
  // source on the voice path, so each voice gets its own copy to read.
  explicit CvRig(float rate = 48000.0f) {
    master.set_sample_rate(rate);
    midi = add<TestMidiFeed>();
    cv = add<CV>(true);
    connect(midi->plug(0), cv->plug(CV::PN_MIDI_IN));
    for (int o : {CV::PN_GATE, CV::PN_PITCH, CV::PN_VELOCITY, CV::PN_AFTERTOUCH})
      connect(cv->plug(o), add<TestLink>()->plug(0));
  }
  // Sets a plug's default from text; the tests call it before finish() so the voices' copies start
  // with it.
  void set(int plug, const char* text) { cv->plug(plug)->set_default(text); }
  // The voice's own copy of the source, whose plugs hold that voice's samples.
  CV* copy(int v) { return static_cast<CV*>(voice(v).voice_source); }
  void send(std::uint32_t t, int word) { midi->send(t, word); }
  // Gate, pitch, velocity and aftertouch of the given voices, from now on.
  Recorder record(std::initializer_list<int> voices) {
    // The slot of a voice in the returned recorder is its position in the list, not its voice
    // number. For example, record({1}) puts voice 1 in slot 0.
    Recorder r(master);
    for (int v : voices)
      for (int o : {CV::PN_GATE, CV::PN_PITCH, CV::PN_VELOCITY, CV::PN_AFTERTOUCH}) r.watch(copy(v)->plug(o));
    return r;
  }
  // Here slot and voice number agree, which lets voice_with() feed trace() directly.
  Recorder record_all() {
    Recorder r(master);
    for (int v = 0; v < top->voice_count(); ++v)
      for (int o : {CV::PN_GATE, CV::PN_PITCH, CV::PN_VELOCITY, CV::PN_AFTERTOUCH}) r.watch(copy(v)->plug(o));
    return r;
  }
  // The voice that plays (or played last) the note.
  int voice_with(int channel, int note) const {
    // Later voices overwrite earlier matches, so the highest-indexed voice with that channel and
    // note wins; the result is -1 when no voice has it.
    int found = -1;
    for (const auto& v : top->voices)
      if (v->channel == channel && v->note == note) found = v->index;
    return found;
  }
  CV* cv = nullptr;
};

// Matches the order in which record() and record_all() watch each voice's plugs.
enum Trace { GATE, PITCH, VELOCITY, AFTERTOUCH };
const std::vector<float>& trace(const Recorder& r, int voice_slot, Trace t) {
  return r.traces[static_cast<std::size_t>(voice_slot * 4 + t)];
}

// Pitch is volts divided by ten, so one semitone is 1/120. The bend is centred on 8192 and scaled
// by the range in semitones. For example, bend 0 with range 2.5 gives note_pitch(60) - 2.5/120.
float bent(int note, int bend, float range) {
  return CV::note_pitch(note) + static_cast<float>(bend - 8192) / 8192.0f * range / 120.0f;
}

// ---- "Midi to CV" -------------------------------------------------------------------

TEST(MidiToCv, NotesGiveOneVoltPerOctaveWithNote69AtFiveVolts) {
  CvRig rig;
  rig.finish(1);
  const int notes[] = {0, 60, 69, 127};
  // Note 69 is 5 V and each semitone is 1/12 V: note 60 is 5 - 9/12 = 4.25 V, note 0 is 5 - 69/12
  // = -0.75 V, and note 127 is 5 + 58/12 ≈ 9.8333 V.
  const float volts[] = {-0.75f, 4.25f, 5.0f, 9.8333333f};
  for (int i = 0; i < 4; ++i) {
    // Each note starts 200 samples after the last and ends 100 later; the pitch keeps its note
    // after the note-off, which is why pitch[t - 1] still shows the previous note.
    const std::uint32_t t = 100 + 200u * static_cast<std::uint32_t>(i);
    rig.send(t, note_on_word(notes[i]));
    rig.send(t + 100, note_off_word(notes[i]));
  }
  Recorder r = rig.record({0});
  r.run(1000);
  const auto& pitch = trace(r, 0, PITCH);
  std::printf("  note | Pitch in the block | volts\n");
  for (int i = 0; i < 4; ++i) {
    const std::size_t t = 100 + 200u * static_cast<std::size_t>(i);
    EXPECT_NEAR(pitch[t] * 10.0f, volts[i], 1e-5f) << notes[i];
    EXPECT_EQ(pitch[t], CV::note_pitch(notes[i])) << "the pitch changes at the note-on sample";
    if (i > 0) {
      EXPECT_EQ(pitch[t - 1], CV::note_pitch(notes[i - 1]));
    }
    std::printf("  %4d | %18.6f | %6.4f V\n", notes[i], pitch[t], pitch[t] * 10.0f);
  }
  // The worked example: note 60 is 0.425 in the block (4.25 V).
  EXPECT_FLOAT_EQ(CV::note_pitch(60), 0.425f);
}

TEST(MidiToCv, TheGateDropsAtTheNoteOnAndRisesToTenVoltsThreeSamplesLater) {
  CvRig rig;
  rig.finish(1);
  rig.send(100, note_on_word(60, 127));
  // With one voice, the second note steals it, so the gate drops again at 300 and rises at 303,
  // just as for the first note.
  rig.send(300, note_on_word(64, 127));  // takes the only voice while 60 sounds
  rig.send(500, note_off_word(64));
  Recorder r = rig.record({0});
  r.run(700);
  const auto& gate = trace(r, 0, GATE);
  // Expected gate: low until 103, high until the steal at 300, low for three samples, high until
  // the note-off at 500, then low.
  for (std::size_t t = 0; t < 103; ++t) ASSERT_EQ(gate[t], 0.0f) << t;
  for (std::size_t t = 103; t < 300; ++t) ASSERT_EQ(gate[t], 1.0f) << t;
  for (std::size_t t = 300; t < 303; ++t) ASSERT_EQ(gate[t], 0.0f) << t;
  for (std::size_t t = 303; t < 500; ++t) ASSERT_EQ(gate[t], 1.0f) << t;
  for (std::size_t t = 500; t < 700; ++t) ASSERT_EQ(gate[t], 0.0f) << t;
  // Velocity at once outside mono mode.
  EXPECT_EQ(trace(r, 0, VELOCITY)[100], 1.0f);
}

TEST(MidiToCv, ANoteShorterThanTheGateDelayStillOpensTheGateForItsLength) {
  CvRig rig;
  rig.finish(1);
  rig.send(100, note_on_word(60));
  // The note-off arrives one sample after the note-on, before the delayed rise at 103.
  rig.send(101, note_off_word(60));
  Recorder r = rig.record({0});
  r.run(200);
  const auto& gate = trace(r, 0, GATE);
  // The gate still rises at 103 for one sample (the note's length) and falls at 104.
  EXPECT_EQ(gate[102], 0.0f);
  EXPECT_EQ(gate[103], 1.0f);
  EXPECT_EQ(gate[104], 0.0f);  // the note-off's second drop
}

TEST(MidiToCv, FullBendWithRange12GlidesToAnOctaveUpWithinASixtiethOfASecond) {
  for (const float rate : {48000.0f, 44100.0f}) {
    CvRig rig(rate);
    rig.finish(1);
    rig.send(100, note_on_word(60));
    rig.send(1000, bend_word(16383));
    Recorder r = rig.record({0});
    r.run(3000);
    const auto& pitch = trace(r, 0, PITCH);
    // The glide length is rate/60 rounded: 48000/60 = 800 and 44100/60 = 735 samples.
    const int n = static_cast<int>(rate / 60.0f + 0.5f);  // 800, 735
    // The full bend is 8191/8192 of 12 semitones up: 0.425 + 8191/8192 × 0.1 ≈ 0.524988.
    const float target = bent(60, 16383, 12.0f);
    EXPECT_EQ(pitch[999], CV::note_pitch(60));
    // Each of the first n - 1 glide samples must rise strictly and stay below the target.
    for (int k = 0; k < n - 1; ++k) {
      ASSERT_LT(pitch[static_cast<std::size_t>(1000 + k)], pitch[static_cast<std::size_t>(1001 + k)]) << k;
      ASSERT_LT(pitch[static_cast<std::size_t>(1000 + k)], target) << k;
    }
    // The target is reached exactly on the nth sample of the glide, at 1000 + n - 1, and held from
    // then on.
    EXPECT_EQ(pitch[static_cast<std::size_t>(1000 + n - 1)], target) << rate;
    for (std::size_t t = static_cast<std::size_t>(1000 + n); t < 3000; ++t) ASSERT_EQ(pitch[t], target) << t;
    // Almost one volt: 8191/8192 of 12 semitones.
    const float volts = (target - CV::note_pitch(60)) * 10.0f;
    EXPECT_NEAR(volts, 0.99988f, 1e-4f);
    std::printf("  bend 16383, range 12 at %.0f Hz: +%.5f V, reached after %d samples (%.3f ms)\n", rate, volts, n,
                1000.0 * n / rate);
  }
}

TEST(MidiToCv, PortamentoSlidesLegatoNotesOverItsTime) {
  struct Case {
    const char* volts;
    int expected;  // samples at 48 kHz
  };
  // Expected glide lengths are the library's seconds for each voltage, converted at 48 kHz and
  // rounded; 0 V means no glide at all.
  const Case cases[] = {{"0", 0},
                        {"0.01", static_cast<int>(CV::portamento_seconds(0.01f) * 48000 + 0.5)},
                        {"5", static_cast<int>(CV::portamento_seconds(5.0f) * 48000 + 0.5)},
                        {"10", static_cast<int>(CV::portamento_seconds(10.0f) * 48000 + 0.5)}};
  for (const Case& c : cases) {
    CvRig rig;
    rig.set(CV::PN_PORTAMENTO, c.volts);
    rig.finish(2);
    rig.send(100, note_on_word(60));
    // With two voices, the second note goes to voice 1 while 60 is still held, which makes the
    // glide legato.
    rig.send(200, note_on_word(72));  // legato: 60 still held
    Recorder r = rig.record({1});
    r.run(200 + c.expected + 100);
    const auto& pitch = trace(r, 0, PITCH);
    const float target = CV::note_pitch(72);
    // Scans forward from the note-on to the first sample equal to the target.
    std::size_t reached = 200;
    while (reached < pitch.size() && pitch[reached] != target) ++reached;
    // The sample that reaches the target counts as part of a glide, so one is added whenever a
    // glide is expected. With 0 V the target is already at sample 200, which gives 0.
    const int took = static_cast<int>(reached - 200) + (c.expected > 0 ? 1 : 0);
    EXPECT_EQ(took, c.expected) << c.volts;
    // The first glide sample has already left the held note's pitch but is still below halfway to
    // the new one.
    if (c.expected > 1) {
      // From where the held note stands, upwards all the way.
      EXPECT_GT(pitch[200], CV::note_pitch(60));
      EXPECT_LT(pitch[200], CV::note_pitch(60) + 0.5f * (target - CV::note_pitch(60)));
    }
    std::printf("  Portamento Time %4s V: legato glide of %6d samples = %8.2f ms\n", c.volts, took,
                1000.0 * took / 48000.0);
  }
  // Not legato: no glide even with a long time.
  CvRig rig;
  rig.set(CV::PN_PORTAMENTO, "10");
  rig.finish(2);
  rig.send(100, note_on_word(60));
  // The first note ends before the second starts, so the new pitch is exact at its note-on despite
  // the 10 V time.
  rig.send(150, note_off_word(60));
  rig.send(200, note_on_word(72));
  Recorder r = rig.record({1});
  r.run(300);
  EXPECT_EQ(trace(r, 0, PITCH)[200], CV::note_pitch(72));
}

TEST(MidiToCv, TheSustainPedalHoldsANotePastItsNoteOff) {
  // Both controller numbers act as a sustain pedal for these assertions.
  for (const int pedal : {64, 69}) {
    CvRig rig;
    rig.finish(2);
    rig.send(50, cc_word(pedal, 127));
    rig.send(100, note_on_word(60));
    rig.send(500, note_off_word(60));
    // MIDI channel 2 (index 1), where no pedal was pressed, so its note-off at 700 ends the gate
    // at once.
    rig.send(600, note_on_word(62, 100, 1));  // another channel: the pedal is not down there
    rig.send(700, note_off_word(62, 1));
    rig.send(1000, cc_word(pedal, 0));
    Recorder r = rig.record({0, 1});
    r.run(1200);
    const auto& held = trace(r, 0, GATE);
    // The pedal keeps voice 0's gate open through its note-off at 500, until the pedal is released
    // at 1000.
    for (std::size_t t = 103; t < 1000; ++t) ASSERT_EQ(held[t], 1.0f) << pedal << " " << t;
    for (std::size_t t = 1000; t < 1200; ++t) ASSERT_EQ(held[t], 0.0f) << pedal << " " << t;
    const auto& other = trace(r, 1, GATE);
    EXPECT_EQ(other[699], 1.0f);
    EXPECT_EQ(other[700], 0.0f);
  }
}

TEST(MidiToCv, MonoModeKeepsTheGateHighWhenPlayingLegatoUnlessRetriggerIsOn) {
  for (const bool retrigger : {false, true}) {
    CvRig rig;
    rig.set(CV::PN_MONO_MODE, "1");
    rig.set(CV::PN_RETRIGGER, retrigger ? "1" : "0");
    rig.set(CV::PN_PORTAMENTO, "1");
    rig.finish(4);
    rig.send(100, note_on_word(60, 100));
    rig.send(1000, note_on_word(64, 50));  // 60 still held
    // Releasing a held note that is not sounding leaves the pitch and the gate unchanged.
    rig.send(1500, note_off_word(60));    // not the sounding note: nothing
    rig.send(3000, note_off_word(64));
    Recorder r = rig.record({0, 1});
    r.run(3200);
    const auto& gate = trace(r, 0, GATE);
    for (std::size_t t = 103; t < 3000; ++t) {
      // With retrigger on, the legato note drops the gate for the same three samples a new note-on
      // gives.
      const bool dip = retrigger && t >= 1000 && t < 1003;
      ASSERT_EQ(gate[t], dip ? 0.0f : 1.0f) << retrigger << " " << t;
    }
    for (std::size_t t = 3000; t < 3200; ++t) ASSERT_EQ(gate[t], 0.0f) << t;
    // Every note played in voice 0; voice 1 never heard one.
    for (float g : trace(r, 1, GATE)) ASSERT_EQ(g, 0.0f);
    // The pitch slides from 60 to 64 (Portamento Time 1 V).
    const auto& pitch = trace(r, 0, PITCH);
    // Glide length for Portamento Time 1 V at 48 kHz, used for the checks at the start, the middle
    // and the end of the slide.
    const int glide = CV::glide_samples(1.0f, 48000.0f);
    EXPECT_GT(pitch[1000], CV::note_pitch(60));
    EXPECT_LT(pitch[1000 + static_cast<std::size_t>(glide) / 2], CV::note_pitch(64));
    EXPECT_EQ(pitch[1000 + static_cast<std::size_t>(glide) - 1], CV::note_pitch(64));
    // The velocity moves smoothly: (|50 - 100| / 127 + 1) x 60 samples.
    const auto& velocity = trace(r, 0, VELOCITY);
    // (50/127 + 1) × 60 = 1.3937 × 60 = 83.6, truncated to 83 samples.
    const int n = static_cast<int>((50.0f / 127.0f + 1.0f) * 60.0f);
    const float from = 100.0f / 127.0f, to = 50.0f / 127.0f;
    for (int k = 0; k < n; ++k) {
      // Smoothstep u²(3 - 2u), where u = (k + 1)/n, so the first sample has already moved by one
      // step.
      const float u = static_cast<float>(k + 1) / static_cast<float>(n);
      ASSERT_NEAR(velocity[static_cast<std::size_t>(1000 + k)], from + (to - from) * u * u * (3 - 2 * u), 1e-6f) << k;
    }
    EXPECT_EQ(velocity[static_cast<std::size_t>(1000 + n)], to);
  }
}

TEST(MidiToCv, Rpn0SetsTheBendRangeOfItsChannelAndTheBendRangePlugSetsEveryChannel) {
  CvRig rig;
  // The plug's 7 semitones apply to every channel unless an RPN 0 on a channel overrides it.
  rig.set(CV::PN_BEND_RANGE, "7");
  rig.finish(4);
  // Channel 1: RPN 0 = 2 semitones + 64/128.
  rig.send(10, cc_word(101, 0));
  rig.send(10, cc_word(100, 0));
  rig.send(10, cc_word(6, 2));
  rig.send(10, cc_word(38, 64));
  // Channel 2: an NRPN is selected, data entry means nothing to the bend.
  rig.send(10, cc_word(99, 0, 1));
  rig.send(10, cc_word(98, 0, 1));
  rig.send(10, cc_word(6, 1, 1));
  rig.send(100, note_on_word(60, 100, 0));
  rig.send(100, note_on_word(60, 100, 1));
  rig.send(100, note_on_word(60, 100, 2));
  // Full bend down on each of the three channels.
  for (int c = 0; c < 3; ++c) rig.send(200, bend_word(0, c));
  // A new note on the channel starts with the channel's bend.
  rig.send(2100, note_on_word(67, 100, 0));
  Recorder r = rig.record_all();
  r.run(2400);
  // For example, channel 0 gives 0.425 - 2.5/120 ≈ 0.404167, while channels 1 and 2 give 0.425 -
  // 7/120.
  EXPECT_FLOAT_EQ(trace(r, rig.voice_with(0, 60), PITCH)[1999], bent(60, 0, 2.5f));
  EXPECT_FLOAT_EQ(trace(r, rig.voice_with(1, 60), PITCH)[1999], bent(60, 0, 7.0f));
  EXPECT_FLOAT_EQ(trace(r, rig.voice_with(2, 60), PITCH)[1999], bent(60, 0, 7.0f));
  EXPECT_EQ(rig.cv->channel_state(0).bend_range, 2.5f);
  // A note started after the bend already sits at the bent pitch on its first sample.
  EXPECT_FLOAT_EQ(trace(r, rig.voice_with(0, 67), PITCH)[2100], bent(67, 0, 2.5f));
}

TEST(MidiToCv, TheChannelPlugFiltersAndAChangeOfItEndsEveryNote) {
  CvRig rig;
  // The plug counts from 0, so "1" selects the words built with channel index 1.
  rig.set(CV::PN_CHANNEL, "1");  // MIDI channel 2
  rig.finish(2);
  rig.send(100, note_on_word(60, 100, 0));
  rig.send(200, note_on_word(62, 100, 1));
  Recorder r = rig.record({0, 1});
  r.run(400);
  EXPECT_EQ(trace(r, 0, GATE)[399], 1.0f);
  // The channel 0 note at 100 is filtered out, so the accepted note plays in voice 0 and voice 1
  // stays silent.
  EXPECT_EQ(trace(r, 0, PITCH)[399], CV::note_pitch(62));
  EXPECT_EQ(trace(r, 1, GATE)[399], 0.0f);
}

TEST(MidiToCv, PressureAndAllNotesOffReachEveryVoiceOfTheirChannel) {
  CvRig rig;
  rig.finish(3);
  rig.send(100, note_on_word(60));
  rig.send(110, note_on_word(64));
  rig.send(120, note_on_word(67, 100, 3));
  // Channel pressure on channel 0, with the pressure value 127 in the second byte.
  rig.send(200, 0xD0 | (127 << 8));
  rig.send(400, cc_word(123, 0));
  Recorder r = rig.record_all();
  r.run(600);
  for (int note : {60, 64}) {
    const auto& a = trace(r, rig.voice_with(0, note), AFTERTOUCH);
    EXPECT_EQ(a[199], 0.0f);
    // Pressure ramps linearly over four samples: 0.25, 0.5, 0.75, then 1.0 at 203.
    EXPECT_FLOAT_EQ(a[200], 0.25f);
    EXPECT_FLOAT_EQ(a[201], 0.5f);
    EXPECT_FLOAT_EQ(a[202], 0.75f);
    EXPECT_EQ(a[203], 1.0f);
  }
  // Pressure on channel 0 does not reach the note on channel index 3.
  EXPECT_EQ(trace(r, rig.voice_with(3, 67), AFTERTOUCH)[300], 0.0f);  // channel 4
  // CC 123 releases every voice, whatever its channel.
  for (int v : {0, 1, 2}) {
    EXPECT_EQ(trace(r, v, GATE)[399], 1.0f) << v;
    EXPECT_EQ(trace(r, v, GATE)[400], 0.0f) << v;
  }
}

TEST(MidiToCv, AProgramChangeReachesTheControlsOfTheContainer) {
  CvRig rig;
  // Linked to the gate, the control is on the voice path, so each of the two voices gets its own
  // copy.
  auto* control = rig.add<TestControl>();
  connect(rig.cv->plug(CV::PN_GATE), control->plug(0));
  rig.finish(2);
  rig.send(100, 0xC0 | (5 << 8));
  rig.run(300);
  int heard = 0;
  for (const auto& h : TestControl::heard())
    if (h.what == UET_PROG_CHANGE && h.number == 5) ++heard;
  // One program change reaches each voice's copy, so it is heard twice with two voices.
  EXPECT_EQ(heard, 2);  // the control of each voice
}

TEST(MidiToCv, AStolenVoiceTellsItsEnvelopes) {
  CvRig rig;
  struct Listener : TestLink {
    // create() returns a Listener, so the copies made for the voices record note cuts too.
    ug_base* create() override { return new Listener(); }
    void handle_event(ug_event* e) override {
      if (e->type == UET_NOTE_CUT) cuts.push_back(e->time);
      TestLink::handle_event(e);
    }
    std::vector<std::uint32_t> cuts;
  };
  auto* env = rig.add<Listener>();
  connect(rig.cv->plug(CV::PN_GATE), env->plug(0));
  rig.finish(1);
  // Registered after finish(), once the voices exist.
  rig.cv->add_steal_listener(env);
  rig.send(100, note_on_word(60));
  // The only voice is still sounding 60, so note 62 steals it and the one cut is stamped 300.
  rig.send(300, note_on_word(62));
  rig.run(400);
  EXPECT_EQ(env->cuts, std::vector<std::uint32_t>{300});
}

// ---- "Drum Trigger" -----------------------------------------------------------------

struct DrumRig : VoiceRig {
  DrumRig() {
    master.set_sample_rate(48000.0f);
    midi = add<TestMidiFeed>();
    drum = add<Drum>(true);
    connect(midi->plug(0), drum->plug(Drum::PN_MIDI_IN));
    // Kick (trigger and velocity), hi-hat (trigger and decay), User1.
    for (int o : {5, 6, 9, int{Drum::PN_HIHAT_DECAY}, 28}) connect(drum->plug(o), add<TestLink>()->plug(0));
  }
  Drum* drum = nullptr;
};

TEST(DrumTrigger, AliasesPlayTheirInstrumentAndNotesFrom58AreIgnored) {
  DrumRig rig;
  rig.finish(1);
  // One voice for each connected drum (kick, hi-hat, User1) plus voice 0.
  EXPECT_EQ(rig.top->voice_count(), 4);  // kick, hi-hat, User1 and voice 0
  Drum& d = *rig.drum;
  EXPECT_EQ(d.slot(0).voice, 1);
  EXPECT_EQ(d.slot(2).voice, 2);
  EXPECT_EQ(d.slot(11).voice, 3);
  EXPECT_EQ(d.slot(1).voice, -1);  // snare: nothing connected

  // Pairs of note and expected slot; -1 means the note plays nothing. For example, 35 and 36 both
  // play slot 0, and 38 and 40 both play slot 1.
  const std::pair<int, int> notes[] = {
      {35, 0},  {36, 0},  {38, 1},  {40, 1},  {42, 2},  {44, 2},  {46, 2},  {41, 4},  {43, 4},
      {45, 4},  {48, 5},  {57, 8},  {49, 8},  {56, 3},  {39, 7},  {62, 11}, {64, 12}, {70, 13},
      {37, 14}, {58, -1}, {60, -1}, {127, -1}, {2, -1}, {0, -1}, {34, -1}};
  for (const auto& [note, slot] : notes) EXPECT_EQ(d.slot_for_note(note), slot) << note;

  rig.midi->send(100, note_on_word(36, 127));   // kick alias
  rig.midi->send(2000, note_on_word(60, 127));  // ignored
  rig.midi->send(2100, note_on_word(58, 127));  // ignored
  rig.midi->send(2200, note_on_word(40, 127));  // snare: nothing connected
  Recorder r(rig.master);
  // Trace 0 is the kick trigger, trace 1 its velocity, trace 2 User1, and trace 3 the snare's plug
  // 7.
  r.watch(d.plug(5));
  r.watch(d.plug(6));
  r.watch(d.plug(28));
  r.watch(d.plug(7));
  r.run(3000);
  const auto& kick = r.traces[0];
  EXPECT_EQ(kick[102], 0.0f);
  EXPECT_EQ(kick[103], 1.0f);
  // Velocity in a 4-sample linear ramp.
  EXPECT_FLOAT_EQ(r.traces[1][100], 0.25f);
  EXPECT_EQ(r.traces[1][103], 1.0f);
  for (std::size_t t = 1000; t < 3000; ++t) {
    ASSERT_EQ(r.traces[2][t], 0.0f) << t;  // User1 never triggered
    ASSERT_EQ(r.traces[3][t], 0.0f) << t;  // nor the snare
  }
}

TEST(DrumTrigger, TriggersLastAtLeast20MsAndTheHiHatNotesSetItsDecay) {
  DrumRig rig;
  rig.finish(1);
  Drum& d = *rig.drum;
  // 20 ms at 48 kHz is 960 samples.
  EXPECT_EQ(d.minimum_trigger_length(), 960);
  rig.midi->send(100, note_on_word(35));
  rig.midi->send(101, note_off_word(35));  // far shorter than the minimum
  rig.midi->send(2000, note_on_word(35));
  rig.midi->send(4000, note_off_word(35));  // longer: falls 3 samples later
  rig.midi->send(5000, note_on_word(42));
  rig.midi->send(6000, note_on_word(44));
  rig.midi->send(7000, note_on_word(46));
  Recorder r(rig.master);
  r.watch(d.plug(5));
  r.watch(d.plug(Drum::PN_HIHAT_DECAY));
  r.watch(d.plug(9));
  r.run(8000);
  const auto& kick = r.traces[0];
  // The minimum length runs from the note-on at 100, so the trigger stays high through 1059 and
  // falls at 100 + 960 = 1060.
  for (std::size_t t = 103; t < 1060; ++t) ASSERT_EQ(kick[t], 1.0f) << t;
  EXPECT_EQ(kick[1060], 0.0f);
  EXPECT_EQ(kick[2003], 1.0f);
  // A note longer than the minimum falls three samples after its note-off, at 4003.
  EXPECT_EQ(kick[4002], 1.0f);
  EXPECT_EQ(kick[4003], 0.0f);
  const auto& decay = r.traces[1];
  EXPECT_FLOAT_EQ(decay[5000], 0.25f);  // "Close HH Decay" 2.5 V
  EXPECT_FLOAT_EQ(decay[6000], 0.35f);  // "Pedal HH Decay" 3.5 V
  EXPECT_FLOAT_EQ(decay[7000], 0.5f);   // "Open HH Decay" 5 V
  // Trace 2 is the hi-hat trigger (plug 9), rising three samples after the note-on at 5000.
  EXPECT_EQ(r.traces[2][5003], 1.0f);
}

// ---- "Trigger to MIDI" --------------------------------------------------------------

std::vector<MidiRecord> take_all(midi_reader& reader) {
  // Drains every queued message in order.
  std::vector<MidiRecord> out;
  while (!reader.empty()) out.push_back(reader.take());
  return out;
}

TEST(TriggerToMidi, ARiseAndAFallInsideOneBlockGiveTwoMessagesAtTheirSamples) {
  UnitHarness h(48000.0f, 64);
  ug_base* u = h.add("Trigger to MIDI");
  // 4.25 V is note 60 in the volts-per-octave scale, and 10 V of velocity gives 127.
  h.set(u, ug_cv_midi::PN_PITCH, "4.25");
  h.set(u, ug_cv_midi::PN_VELOCITY, "10");
  h.set(u, ug_cv_midi::PN_CHANNEL, "-1");
  // Both the rise at 10 and the fall at 40 are inside the first 64-sample block.
  h.feed(u, ug_cv_midi::PN_GATE, [](std::uint32_t t) { return (t >= 10 && t < 40) ? 0.5f : 0.0f; });
  h.start();
  midi_reader reader(u->plug(ug_cv_midi::PN_MIDI_OUT)->midi_buffer());
  h.skip(64);
  const std::vector<MidiRecord> got = take_all(reader);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].time, 10u);
  // 0x90 is MIDI channel 1, which the "All" setting (-1) sends on.
  EXPECT_EQ(got[0].message, 0x90 | (60 << 8) | (127 << 16));  // "All" sends on channel 1
  EXPECT_EQ(got[1].time, 40u);
  EXPECT_EQ(got[1].message, 0x80 | (60 << 8) | (64 << 16));
}

TEST(TriggerToMidi, AGateStepAtAnEventSendsAtThatSample) {
  UnitHarness h(48000.0f, 64);
  ug_base* u = h.add("Trigger to MIDI");
  // The plug counts from 0, so "3" gives status 0x93 and 0x83.
  h.set(u, ug_cv_midi::PN_CHANNEL, "3");
  // In the kHz scale 1 V is 1 kHz; for example, 0.44 V is 440 Hz, which is note 69 in the table
  // below.
  h.set(u, ug_cv_midi::PN_FREQ_SCALE, "1");
  h.set(u, ug_cv_midi::PN_PITCH, "0");  // 0 Hz in the kHz scale
  SignalSource* gate = h.feed_steps(u, ug_cv_midi::PN_GATE, 0.0f);
  gate->step_at(77, 1.0f);
  gate->step_at(150, 0.0f);
  h.start();
  midi_reader reader(u->plug(ug_cv_midi::PN_MIDI_OUT)->midi_buffer());
  h.skip(256);
  const std::vector<MidiRecord> got = take_all(reader);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].time, 77u);
  // Velocity 63 is what level_to_velocity gives for level 0.5.
  EXPECT_EQ(got[0].message, 0x93 | (0 << 8) | (63 << 16));
  EXPECT_EQ(got[1].time, 150u);
  EXPECT_EQ(got[1].message, 0x83 | (0 << 8) | (64 << 16));
}

TEST(TriggerToMidi, EveryPitchGivesANoteWithinTheMidiRange) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  struct Case {
    float volts;
    int scale;
    int note;
  };
  const Case cases[] = {
      {5.0f, 0, 69},   {4.25f, 0, 60},   {4.2083f, 0, 59},  {-0.75f, 0, 0},  {-3.0f, 0, 0},   {9.8333f, 0, 127},
      {20.0f, 0, 127}, {nan, 0, 0},      {inf, 0, 127},     {-inf, 0, 0},    {0.44f, 1, 69},  {0.88f, 1, 81},  {0.43f, 1, 69},
      {0.0f, 1, 0},    {-1.0f, 1, 0},    {-0.0f, 1, 0},     {nan, 1, 0},     {1e-30f, 1, 0},  {inf, 1, 127},
      {-inf, 1, 0},    {13.0f, 1, 127}};
  for (const Case& c : cases)
    EXPECT_EQ(ug_cv_midi::pitch_to_note(c.volts / 10.0f, c.scale), c.note) << c.volts << " V, scale " << c.scale;
  // The level maps to 1..127: 0.5 × 127 = 63.5 gives 63, levels above 1 clamp to 127, and zero,
  // negative or NaN levels give 1.
  const std::pair<float, int> velocities[] = {{0.5f, 63}, {1.0f, 127}, {2.0f, 127}, {0.0f, 1}, {-1.0f, 1}, {nan, 1}};
  for (const auto& [level, v] : velocities) EXPECT_EQ(ug_cv_midi::level_to_velocity(level), v) << level;
}

}  // namespace
}  // namespace mv::test
