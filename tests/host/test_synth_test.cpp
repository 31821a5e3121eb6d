// The host library driving our own test instrument, on every target (under
// wine64 for Windows): exact event timing, pitch, host-call order, validation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "support/measure.h"
#include "support/paths.h"
#include "tools/vsthost/plugin.h"
#include "tools/vsthost/render.h"
#include "tools/vsthost/validate.h"

namespace mv::host {
namespace {

// Each test loads the test synth and reads two counters it exports: host calls out of order and
// idle calls.
class TestSynth : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    library_ = PluginLibrary::load(mv::test::test_library("mv_test_synth"), error);
    ASSERT_TRUE(library_) << error;
    order_errors_ = reinterpret_cast<int (*)()>(
        platform::find_symbol(platform::load_library(library_->path()), "mv_test_synth_order_errors"));
    ASSERT_TRUE(order_errors_);
    // The count is taken before each test, so errors from earlier tests in the same process do not
    // count against this one.
    errors_before_ = order_errors_();
    idle_calls_ = reinterpret_cast<int (*)()>(
        platform::find_symbol(platform::load_library(library_->path()), "mv_test_synth_idle_calls"));
    ASSERT_TRUE(idle_calls_);
  }
  void TearDown() override {
    if (order_errors_) {
      // Only new out-of-order calls since SetUp fail the test.
      EXPECT_EQ(order_errors_() - errors_before_, 0) << "host calls out of order";
    }
  }
  // Creates and opens a fresh instance; on failure it returns null after recording the error, so
  // callers ASSERT on it.
  std::unique_ptr<Plugin> instance() {
    std::string error;
    auto p = Plugin::create(library_, error);
    EXPECT_TRUE(p) << error;
    if (p) p->open();
    return p;
  }
  // Parses the note list into MIDI events and renders them; a failed parse is recorded but the
  // render still runs.
  RenderResult render_notes(Plugin& p, const std::string& notes, BlockPlan blocks, double rate = 48000,
                            double length = 1.0) {
    RenderOptions o;
    o.sample_rate = rate;
    o.blocks = blocks;
    o.length_seconds = length;
    std::string error;
    EXPECT_TRUE(parse_note_list(notes, o.midi, error)) << error;
    RenderResult r;
    EXPECT_TRUE(render(p, o, r, error)) << error;
    return r;
  }

  std::shared_ptr<PluginLibrary> library_;
  int (*order_errors_)() = nullptr;
  int (*idle_calls_)() = nullptr;
  int errors_before_ = 0;
};

BlockPlan fixed(int n) {
  BlockPlan b;
  b.fixed = n;
  return b;
}
BlockPlan random_blocks(std::uint32_t seed, int max) {
  BlockPlan b;
  b.random = true;
  b.seed = seed;
  b.max_random = max;
  return b;
}

TEST_F(TestSynth, NotesStartAndStopAtTheirExactSampleWhateverTheBlocks) {
  auto p = instance();
  ASSERT_TRUE(p);
  // Note on at 0.25 s = sample 12000, off at 0.75 s = sample 36000.
  for (BlockPlan plan : {fixed(1), fixed(37), fixed(64), fixed(4096), random_blocks(1, 1024),
                         random_blocks(99, 13), random_blocks(7, 4096)}) {
    RenderResult r = render_notes(*p, "A4:0.25:0.5", plan);
    ASSERT_EQ(r.output.channels.size(), 2u);
    const auto& left = r.output.channels[0];
    ASSERT_EQ(left.size(), 48000u);
    EXPECT_EQ(mv::test::first_above(left), 12000u) << "blocks " << plan.fixed << (plan.random ? " random" : "");
    std::size_t last = left.size();
    while (last > 0 && left[last - 1] == 0.0f) --last;
    EXPECT_EQ(last, 36000u) << "blocks " << plan.fixed << (plan.random ? " random" : "");
    EXPECT_TRUE(r.counts.clean());
  }
}

TEST_F(TestSynth, RenderedNotesHaveTheirPitch) {
  auto p = instance();
  ASSERT_TRUE(p);
  struct Case {
    const char* note;
    double hz;
  } cases[] = {{"A4", 440.0}, {"C5", 523.2511}, {"A2", 110.0}, {"E6", 1318.5102}};
  for (const Case& c : cases) {
    // Each note is held for the full second at 44100 Hz with random blocks up to 512.
    RenderResult r = render_notes(*p, std::string(c.note) + ":0:1", random_blocks(3, 512), 44100);
    // The window runs from 0.1 s to 0.9 s, clear of the note's start and end.
    std::span<const float> steady(r.output.channels[0].data() + 4410, 44100 - 8820);
    EXPECT_NEAR(mv::test::pitch_zero_crossings(steady, 44100), c.hz, 0.01) << c.note;
    EXPECT_NEAR(mv::test::pitch_fft_peak(steady, 44100, 50, 5000), c.hz, 0.05) << c.note;
    // Level 0.5 times velocity 100/127 gives amplitude 0.394; a sine's RMS is that over √2, 0.278,
    // about -11.1 dB.
    EXPECT_NEAR(mv::test::rms_db(steady), 20 * std::log10(0.5 * 100 / 127.0 / std::sqrt(2.0)), 0.05) << c.note;
  }
}

TEST_F(TestSynth, InputPassesThroughWhenMixedIn) {
  auto p = instance();
  ASSERT_TRUE(p);
  // With the synth silenced and the input fully on, the output must equal the input sample for
  // sample, across random blocks up to 300.
  p->set_parameter(0, 0.0f);  // synth level
  p->set_parameter(1, 1.0f);  // input
  WavData input;
  input.sample_rate = 48000;
  input.channels.assign(2, std::vector<float>(4800));
  for (std::size_t i = 0; i < 4800; ++i) {
    input.channels[0][i] = 0.5f * static_cast<float>(std::sin(i * 0.05));
    input.channels[1][i] = -input.channels[0][i];
  }
  RenderOptions o;
  o.sample_rate = 48000;
  o.blocks = random_blocks(5, 300);
  o.input = &input;
  o.length_seconds = 0.1;
  RenderResult r;
  std::string error;
  ASSERT_TRUE(render(*p, o, r, error)) << error;
  EXPECT_EQ(r.output.channels, input.channels);
}

TEST_F(TestSynth, HostAnswersItsCallbackAndKeepsTimeInfo) {
  auto p = instance();
  ASSERT_TRUE(p);
  AEffect* e = p->effect();
  // The version answer is 2400 with or without an effect pointer.
  EXPECT_EQ(Plugin::host_callback(e, audioMasterVersion, 0, 0, nullptr, 0), 2400);
  EXPECT_EQ(Plugin::host_callback(nullptr, audioMasterVersion, 0, 0, nullptr, 0), 2400);
  // The host says yes (1) to sendVstTimeInfo, no (-1) to sizeWindow, and 0 to anything it does not
  // know.
  EXPECT_EQ(Plugin::host_callback(e, audioMasterCanDo, 0, 0, const_cast<char*>("sendVstTimeInfo"), 0), 1);
  EXPECT_EQ(Plugin::host_callback(e, audioMasterCanDo, 0, 0, const_cast<char*>("sizeWindow"), 0), -1);
  EXPECT_EQ(Plugin::host_callback(e, audioMasterCanDo, 0, 0, const_cast<char*>("somethingElse"), 0), 0);
  char vendor[256];
  // The buffer is filled with 'x' so any byte written past the limit shows.
  std::memset(vendor, 'x', sizeof vendor);
  EXPECT_EQ(Plugin::host_callback(e, audioMasterGetVendorString, 0, 0, vendor, 0), 1);
  EXPECT_LT(strnlen(vendor, sizeof vendor), std::size_t(kVstMaxVendorStrLen));
  EXPECT_EQ(vendor[kVstMaxVendorStrLen], 'x');  // nothing written past the limit

  // 0.5 s at 44100 Hz in blocks of 100, so the last block starts at 22000 and ends at 22050.
  render_notes(*p, "A4:0:0.1", fixed(100), 44100, 0.5);
  EXPECT_EQ(Plugin::host_callback(e, audioMasterGetSampleRate, 0, 0, nullptr, 0), 44100);
  EXPECT_EQ(Plugin::host_callback(e, audioMasterGetBlockSize, 0, 0, nullptr, 0), 100);
  auto* time = reinterpret_cast<VstTimeInfo*>(Plugin::host_callback(e, audioMasterGetTime, 0, 0, nullptr, 0));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->samplePos, 22050.0);  // after the last block
  EXPECT_EQ(time->sampleRate, 44100.0);
  EXPECT_EQ(time->tempo, 120.0);
  // At the default 120 bpm, 22000 samples / 44100 × 2 beats per second gives the quarter-note
  // position.
  EXPECT_NEAR(time->ppqPos, 22000.0 / 44100 * 2, 1e-9);  // at the start of the last block
  EXPECT_TRUE(time->flags & kVstTempoValid);
}

// The synth asks for idle calls at effOpen and counts those made on the
// audio thread as out of order.
TEST_F(TestSynth, IdleCallsComeFromTheCallingThreadWhileTheAudioThreadRenders) {
  auto p = instance();
  ASSERT_TRUE(p);
  const int before = idle_calls_();
  render_notes(*p, "A4:0:0.1", fixed(64), 44100, 0.5);
  // The idle counter rises on calls from this thread; the synth counts those from the audio thread
  // as order errors, which TearDown checks.
  EXPECT_GE(idle_calls_() - before, 2);  // at least as rendering starts and ends
  EXPECT_EQ(Plugin::host_callback(p->effect(), audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0),
            kVstProcessLevelUser);
}

TEST_F(TestSynth, TextsLongerThanNominalArriveWhole) {
  auto p = instance();
  ASSERT_TRUE(p);
  // Parameter 2's name is longer than its nominal size; it must arrive whole with overran set.
  PluginText name = p->param_name(2);
  EXPECT_EQ(name.text, "A parameter with a long name");
  EXPECT_TRUE(name.overran);
  EXPECT_FALSE(p->param_name(0).overran);
  EXPECT_EQ(p->param_display(0).text, "-6.02");
  EXPECT_EQ(p->program_name_indexed(1).text, "Second");
  EXPECT_EQ(p->effect_name(), "MvTestSynth");
}

TEST_F(TestSynth, ValidationPasses) {
  std::ostringstream report, plugin_output;
  ValidateOptions options;
  options.in_process = true;
  // Validation runs in this process with in_process set and must return 0 with no failed check.
  EXPECT_EQ(validate(library_->path(), options, report, plugin_output), 0) << report.str();
  EXPECT_NE(report.str().find("program chunk of"), std::string::npos) << report.str();
  EXPECT_EQ(report.str().find("[ FAIL ]"), std::string::npos) << report.str();
}

TEST(PluginLibrary, RefusesLibrariesWithoutAnEntryPoint) {
  std::string error;
  // A library that loads but has no VST 2 entry point and a file that does not exist are refused
  // with different messages.
  EXPECT_FALSE(PluginLibrary::load(mv::test::test_library("mv_probe"), error));
  EXPECT_NE(error.find("no VST 2 entry point"), std::string::npos) << error;
  EXPECT_FALSE(PluginLibrary::load(mv::test::test_library("not_there"), error));
  EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
}

}  // namespace
}  // namespace mv::host
