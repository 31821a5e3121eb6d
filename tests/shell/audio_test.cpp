// Sound through the effect object: pitch and level of a patch, outputs that
// do not depend on how the host cuts its blocks, replacing and accumulating
// calls, host MIDI in and patch MIDI out at their samples, and the engine's
// life across suspend, resume and rate changes.
#include <cmath>
#include <random>
#include <thread>

#include "shell_fixture.h"
#include "shell/vendor_queries.h"
#include "support/measure.h"

namespace mv::test {
namespace {

using AudioTest = ShellFixture;

std::span<const float> tail(const std::vector<float>& x, std::size_t skip) {
  return std::span<const float>(x).subspan(std::min(skip, x.size()));
}

TEST_F(AudioTest, ASinePatchPlaysAtItsPitchOnBothChannels) {
  for (double rate : {44100.0, 96000.0}) {
    PatchBuilder patch;
    patch.sine_to_stereo();
    make(patch);
    start(rate, 512);
    const auto out = render(static_cast<int>(rate), {512});
    EXPECT_NEAR(pitch_zero_crossings(tail(out[0], 1000), rate), 440.0, 0.05) << rate;
    EXPECT_NEAR(rms(tail(out[0], 1000)), 0.5 / std::sqrt(2.0), 0.01);  // 5 V peak
    EXPECT_EQ(out[0], out[1]);
    const auto classes = classify(out[0]);
    EXPECT_EQ(classes.nan + classes.infinite + classes.denormal, 0u);
    vst.reset();
  }
}

TEST_F(AudioTest, OutputIsTheSameWhateverTheHostsCallSizes) {
  // The announced block size fixes the sub-block grid; the calls may be any
  // length.
  std::mt19937 random(7);
  std::vector<int> random_sizes;
  for (int i = 0; i < 200; ++i) random_sizes.push_back(std::uniform_int_distribution<int>(0, 700)(random));
  const std::vector<std::vector<int>> cuts = {{1}, {64}, {441}, {512}, {4096}, random_sizes, {3, 0, 517, 128}};
  std::vector<float> reference;
  for (const auto& sizes : cuts) {
    PatchBuilder patch;
    patch.sine_to_stereo();
    make(patch);
    start(44100, 512);
    const auto out = render(20000, sizes);
    if (reference.empty())
      reference = out[0];
    else
      EXPECT_EQ(out[0], reference) << "first call size " << sizes[0];
    vst.reset();
  }
}

TEST_F(AudioTest, AnnouncedBlockSizeChangesOnlyTheSubBlockGrid) {
  // Each announced size gives its own sub-block size; the oscillator's
  // output must not depend on it (its changes happen at events, not at
  // sub-block edges).
  std::vector<float> reference;
  for (int block : {1, 64, 441, 512, 4096, 997}) {
    PatchBuilder patch;
    patch.sine_to_stereo();
    make(patch);
    start(44100, block);
    const auto out = render(20000, {block});
    if (reference.empty()) {
      reference = out[0];
      continue;
    }
    double worst = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) worst = std::max(worst, std::fabs(double(out[0][i]) - reference[i]));
    EXPECT_EQ(worst, 0.0) << "announced block " << block << " (sub-block "
                          << MvAudioMaster::compute_subblock_size(block) << ")";
    vst.reset();
  }
}

TEST_F(AudioTest, EachCallDoesWhatItsKindSays) {
  PatchBuilder patch;
  patch.sine_to_stereo();
  make(patch);
  start();
  // The first call after resume accumulates; later replacing calls still
  // replace, and accumulating calls still add.
  std::vector<float> a(256, 1.0f), b(256, 1.0f);
  float* outs[2] = {a.data(), b.data()};
  vst->process(nullptr, outs, 256);
  std::vector<float> c(256, 7.0f), d(256, 7.0f);
  float* outs2[2] = {c.data(), d.data()};
  vst->process_replacing(nullptr, outs2, 256);
  std::vector<float> e(256, 1.0f), f(256, 1.0f);
  float* outs3[2] = {e.data(), f.data()};
  vst->process(nullptr, outs3, 256);
  // Sine around the offset: the mean tells what was done.
  auto mean = [](const std::vector<float>& x) {
    double s = 0;
    for (float v : x) s += v;
    return s / static_cast<double>(x.size());
  };
  EXPECT_NEAR(mean(a), 1.0, 0.1);
  EXPECT_NEAR(mean(c), 0.0, 0.1);
  EXPECT_NEAR(mean(e), 1.0, 0.1);
  EXPECT_GT(peak(c), 0.4);
}

TEST_F(AudioTest, WithoutAnEngineReplacingGivesSilenceAndAccumulatingAddsNothing) {
  PatchBuilder patch;
  patch.sine_to_stereo();
  make(patch);
  std::vector<float> a(64, 3.0f), b(64, 3.0f);
  float* outs[2] = {a.data(), b.data()};
  vst->process(nullptr, outs, 64);  // never resumed
  EXPECT_EQ(a, std::vector<float>(64, 3.0f));
  vst->process_replacing(nullptr, outs, 64);
  EXPECT_EQ(a, std::vector<float>(64, 0.0f));
  EXPECT_EQ(b, std::vector<float>(64, 0.0f));
  start();
  vst->dispatch(effMainsChanged, 0, 0, nullptr, 0);
  std::fill(a.begin(), a.end(), 3.0f);
  vst->process(nullptr, outs, 64);  // suspended
  EXPECT_EQ(a, std::vector<float>(64, 3.0f));
  vst->process_replacing(nullptr, outs, 64);
  EXPECT_EQ(a, std::vector<float>(64, 0.0f));
  EXPECT_EQ(host.midi_out.size(), 0u);
}

TEST_F(AudioTest, FewerHostChannelsThanThePatchHasAreNeverReadPastTheirEnd) {
  PatchBuilder patch;
  patch.sine_to_stereo();
  make(patch);
  start();
  // A host that gives one pointer although two were announced: the effect
  // uses only as many as it announced, so here the host array has two
  // entries and the second is null.
  std::vector<float> a(128, 0.0f);
  float* outs[2] = {a.data(), nullptr};
  vst->process_replacing(nullptr, outs, 128);
  EXPECT_GT(peak(a), 0.1);
}

TEST_F(AudioTest, ResumeTwiceAndRateChangesRebuildTheEngine) {
  PatchBuilder patch;
  patch.sine_to_stereo();
  make(patch);
  start(44100);
  MvAudioMaster* first = vst->app().master();
  vst->dispatch(effMainsChanged, 0, 1, nullptr, 0);
  EXPECT_NE(vst->app().master(), nullptr);
  EXPECT_TRUE(vst->engine_ready());
  // Same rate: nothing happens. Another rate while running: a new engine at
  // that rate.
  MvAudioMaster* second = vst->app().master();
  vst->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  EXPECT_EQ(vst->app().master(), second);
  vst->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  EXPECT_EQ(vst->app().master()->sample_rate(), 48000.0f);
  const auto out = render(48000, {480});
  EXPECT_NEAR(pitch_zero_crossings(tail(out[0], 1000), 48000), 440.0, 0.05);
  // Rates no engine can run at are not taken.
  for (float bad : {0.0f, -44100.0f, NAN, INFINITY}) vst->dispatch(effSetSampleRate, 0, 0, nullptr, bad);
  EXPECT_EQ(vst->app().master()->sample_rate(), 48000.0f);
  (void)first;
  // Suspended: a rate is only stored.
  vst->dispatch(effMainsChanged, 0, 0, nullptr, 0);
  vst->dispatch(effSetSampleRate, 0, 0, nullptr, 22050.0f);
  EXPECT_EQ(vst->app().master(), nullptr);
  EXPECT_FALSE(vst->engine_ready());
}

TEST_F(AudioTest, TwoInstancesRunAtTheirOwnRates) {
  PatchBuilder p1, p2;
  p1.sine_to_stereo();
  p2.sine_to_stereo();
  bool f1 = false, f2 = false;
  MvVst a(&FakeHost::callback, std::move(p1.doc), &f1);
  MvVst b(&FakeHost::callback, std::move(p2.doc), &f2);
  a.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  b.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
  a.dispatch(effMainsChanged, 0, 1, nullptr, 0);
  b.dispatch(effMainsChanged, 0, 1, nullptr, 0);
  std::vector<float> x(44100), y(44100), z(96000), w(96000);
  std::thread ta([&] {
    for (int i = 0; i < 44100; i += 441) {
      float* o[2] = {x.data() + i, y.data() + i};
      a.process_replacing(nullptr, o, 441);
    }
  });
  std::thread tb([&] {
    for (int i = 0; i < 96000; i += 480) {
      float* o[2] = {z.data() + i, w.data() + i};
      b.process_replacing(nullptr, o, 480);
    }
  });
  ta.join();
  tb.join();
  EXPECT_NEAR(pitch_zero_crossings(tail(x, 1000), 44100), 440.0, 0.05);
  EXPECT_NEAR(pitch_zero_crossings(tail(z, 1000), 96000), 440.0, 0.05);
}

// ---- MIDI ----------------------------------------------------------------------------

struct MidiPatch : PatchBuilder {
  MidiPatch() {
    sine_to_stereo();
    CUG* thru = add("Test MIDI Thru");
    input(plug(thru, "MIDI In"));
    output(plug(thru, "MIDI Out"));
  }
};

TEST_F(AudioTest, HostMidiComesBackAtItsSamples) {
  MidiPatch patch;
  make(patch);
  start(44100, 256);
  EXPECT_EQ(host.count(audioMasterWantMidi), 1);
  VstEvent sysex{};
  sysex.type = kVstSysExType;
  EventBlock events({midi_event(-5, 0x80, 61, 0), midi_event(0, 0x90, 1, 1), midi_event(100, 0x90, 60, 100),
                     midi_event(255, 0xC0, 7, 0), midi_event(300, 0xB0, 1, 2)});
  VstEvent** slots = events.block->events;
  slots[1] = &sysex;  // not MIDI: skipped
  vst->dispatch(effProcessEvents, 0, 0, events.block, 0);
  render(256, {256});
  render(256, {256});
  // A negative offset is queued at the block start and written back as 0.
  EXPECT_EQ(events.events[0].deltaFrames, 0);
  ASSERT_EQ(host.midi_out.size(), 2u);
  const auto& first = host.midi_out[0].second;
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].deltaFrames, 0);  // the note-off queued at the start
  EXPECT_EQ(static_cast<unsigned char>(first[0].midiData[0]), 0x80);
  EXPECT_EQ(first[1].deltaFrames, 100);
  EXPECT_EQ(static_cast<unsigned char>(first[1].midiData[0]), 0x90);
  EXPECT_EQ(first[2].deltaFrames, 255);
  // A program change carries 0xFF as its third byte.
  EXPECT_EQ(static_cast<unsigned char>(first[2].midiData[2]), 0xFF);
  for (const auto& e : first) {
    EXPECT_EQ(e.type, kVstMidiType);
    EXPECT_EQ(e.byteSize, 24);
  }
  // Beyond the block: out with the next one, at its place there.
  const auto& second = host.midi_out[1].second;
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].deltaFrames, 300 - 256);
  EXPECT_EQ(static_cast<unsigned char>(second[0].midiData[0]), 0xB0);
}

TEST_F(AudioTest, MidiTimingHoldsWhateverTheCallSizes) {
  for (int call : {1, 37, 256, 1000}) {
    MidiPatch patch;
    make(patch);
    start(44100, 256);
    host.midi_out.clear();
    host.block = 0;
    // One event per call at offset call / 2; each must come out at its sample.
    int done = 0, sent = 0;
    std::vector<int> expected_times, got_times;
    for (int b = 0; b < 20; ++b) {
      EventBlock events({midi_event(call / 2, 0x90, 60 + b % 20, 100)});
      vst->dispatch(effProcessEvents, 0, 0, events.block, 0);
      expected_times.push_back(done + call / 2);
      render(call, {call});
      done += call;
      ++sent;
    }
    for (const auto& [block, list] : host.midi_out)
      for (const auto& e : list) got_times.push_back(block * call + e.deltaFrames);
    EXPECT_EQ(got_times, expected_times) << "calls of " << call;
    vst.reset();
  }
}

// ---- Messages and parameters -------------------------------------------------------------

TEST_F(AudioTest, MessagesFromTheAudioThreadAreShownAtTheNextIdle) {
  PatchBuilder patch;
  patch.sine_to_stereo();
  patch.add("Test Complainer", "Grumpy");
  make(patch);
  start();
  std::thread audio([&] { render(512, {512}); });
  audio.join();
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(vst->app().pending_messages(), 1u);
  vst->dispatch(effIdle, 0, 0, nullptr, 0);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("something is wrong"), std::string::npos);
  EXPECT_EQ(vst->app().pending_messages(), 0u);
}

TEST_F(AudioTest, SetParameterWithTheCachedValueCausesNoEngineTraffic) {
  PatchBuilder patch;
  patch.sine_to_stereo();
  patch.add("Slider", "Cutoff");
  make(patch);
  start();
  const float v = vst->get_parameter(0);
  vst->set_parameter(0, v);
  EXPECT_FALSE(vst->app().master()->parameters_changed.load());
  std::thread other([&] { vst->set_parameter(0, 0.75f); });
  other.join();
  EXPECT_EQ(vst->get_parameter(0), 0.75f);
  EXPECT_TRUE(vst->parameter_info(0)->changed.load());
  render(64, {64});  // the audio thread hands it over
  EXPECT_FALSE(vst->parameter_info(0)->changed.load());
}

}  // namespace
}  // namespace mv::test

namespace mv::test {
namespace {

// The output rests while the gate is still and wakes part-way through a call
// when a note starts: the gate reaches the host at its sample (three after
// the note-on), silence before it, whatever the call sizes and call kind.
TEST_F(AudioTest, ARestingOutputWakesAtTheSampleOfTheNextChange) {
  for (int call : {1, 100, 512, 2000}) {
    for (bool replacing : {true, false}) {
      PatchBuilder patch;
      CUG* cv = patch.add("Midi to CV");
      patch.input(PatchBuilder::plug(cv, "MIDI In"));
      patch.output(PatchBuilder::plug(cv, "Gate"));
      make(patch);
      start(44100, 512);
      constexpr int kNote = 3000;
      std::vector<float> out;
      EventBlock events({midi_event(0, 0x90, 60, 100)});  // the host keeps it through the next call
      for (int done = 0; done < 5000; done += call) {
        if (kNote >= done && kNote < done + call) {
          events.events[0].deltaFrames = kNote - done;
          vst->dispatch(effProcessEvents, 0, 0, events.block, 0);
        }
        // Stale samples in the host's buffer: a replacing call owns every one.
        std::vector<float> part(static_cast<std::size_t>(call), replacing ? 7.0f : 0.5f);
        float* outs[1] = {part.data()};
        if (replacing)
          vst->process_replacing(nullptr, outs, call);
        else
          vst->process(nullptr, outs, call);
        out.insert(out.end(), part.begin(), part.end());
      }
      const std::size_t rise = kNote + 3;
      const float base = replacing ? 0.0f : 0.5f;
      for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], base + (i < rise ? 0.0f : 1.0f))
            << "sample " << i << ", calls of " << call << (replacing ? " replacing" : " accumulating");
      vst.reset();
    }
  }
}

// A still signal (5 V / 2 V = 2.5 V, 0.25 at the host) takes the output's
// short way once it settles: every sample still carries the value, and an
// accumulating call still adds it, whatever the call sizes.
TEST_F(AudioTest, AStillSignalReachesTheHostAsItsValueEverySample) {
  for (bool replacing : {true, false}) {
    PatchBuilder patch;
    CUG* div = patch.add("Divide");
    PatchBuilder::plug(div, "Input 1")->SetValueText("5");
    PatchBuilder::plug(div, "Input 2")->SetValueText("2");
    patch.output(PatchBuilder::plug(div, "Output"));
    make(patch);
    start(44100, 512);
    const auto out = render(3000, {512, 77, 1, 300}, replacing);
    for (const auto& channel : out)
      for (float v : channel) ASSERT_EQ(v, 0.25f) << (replacing ? "replacing" : "accumulating");
    vst.reset();
  }
}

TEST_F(AudioTest, NoNanOrInfinityReachesTheHostAndEachOneIsCounted) {
  for (bool replacing : {true, false}) {
    // 5 V / 0 V is infinite, 0 V / 0 V is NaN.
    PatchBuilder patch;
    CUG* inf = patch.add("Divide");
    PatchBuilder::plug(inf, "Input 1")->SetValueText("5");
    PatchBuilder::plug(inf, "Input 2")->SetValueText("0");
    CUG* nan = patch.add("Divide");
    PatchBuilder::plug(nan, "Input 1")->SetValueText("0");
    PatchBuilder::plug(nan, "Input 2")->SetValueText("0");
    patch.output(PatchBuilder::plug(inf, "Output"));
    patch.output(PatchBuilder::plug(nan, "Output"));
    make(patch);
    start(44100, 512);
    EXPECT_EQ(vst->dispatch(effVendorSpecific, kVendorNonFiniteSamples, 0, nullptr, 0), 0);
    const auto out = render(3000, {512, 77}, replacing);
    for (const auto& channel : out) {
      const auto classes = classify(channel);
      EXPECT_EQ(classes.nan + classes.infinite, 0u);
      EXPECT_EQ(peak(channel), 0.0);
    }
    EXPECT_EQ(vst->dispatch(effVendorSpecific, kVendorNonFiniteSamples, 0, nullptr, 0), 2 * 3000);
    // Other vendor questions get nothing.
    EXPECT_EQ(vst->dispatch(effVendorSpecific, 0x50726553, 0, nullptr, 0), 0);
    vst.reset();
  }
}

}  // namespace
}  // namespace mv::test
