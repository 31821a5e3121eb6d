// The mvhost program itself, run as a child process as a user would run it.
#include <gtest/gtest.h>

#include "support/measure.h"
#include "support/paths.h"
#include "support/subprocess.h"
#include "tools/vsthost/wav.h"

namespace mv::test {
namespace {

ProcessResult mvhost(std::vector<std::string> args) {
  args.insert(args.begin(), tool_program("mvhost"));
  return run_process(args);
}

TEST(Mvhost, InfoListsParametersProgramsAndPins) {
  ProcessResult r = mvhost({"info", test_library("mv_test_synth")});
  ASSERT_TRUE(r.started);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  for (const char* line : {"name: MvTestSynth", "unique id: 'MvTs' 1299600499", "flags: CanReplacing ProgramChunks IsSynth",
                           "parameters: 3", "name \"A parameter with a long name\"", "programs: 2",
                           "receiveVstMidiEvent: yes", "bypass: no", "0: \"Out L\" short \"L\" flags active stereo"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}

TEST(Mvhost, RendersNotesToA16BitWav) {
  std::string out = temp_file("mvhost_render.wav");
  ProcessResult r = mvhost({"render", test_library("mv_test_synth"), "-o", out, "--notes", "A4:0.5:1.0,E5:0.5:1.0:64",
                            "--rate", "44100", "--block", "random:11", "--format", "s16", "--length", "2"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  host::WavData w;
  std::string error;
  ASSERT_TRUE(host::read_wav(out, w, error)) << error;
  EXPECT_EQ(w.sample_rate, 44100);
  ASSERT_EQ(w.frames(), 88200u);
  EXPECT_EQ(first_above(w.channels[0], 1.0f / 32768), 22050u);
  std::span<const float> chord(w.channels[0].data() + 26460, 30000);
  EXPECT_NEAR(pitch_fft_peak(chord, 44100, 300, 600), 440.0, 0.1);
  EXPECT_NEAR(pitch_fft_peak(chord, 44100, 600, 1000), 659.255, 0.1);
  EXPECT_LT(peak(std::span<const float>(w.channels[0].data() + 66150, 22050)), 1e-4);  // released
}

TEST(Mvhost, BadCommandsExplainThemselves) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{}, 2, "usage"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"render", test_library("mv_test_synth")}, 2, "needs -o"},
      {{"render", test_library("mv_test_synth"), "-o", "x.wav", "--block", "0"}, 2, "--block"},
      {{"render", test_library("mv_test_synth"), "-o", "x.wav", "--notes", "Q9:0:1"}, 1, "not valid"},
      {{"render", test_library("mv_test_synth"), "-o", "x.wav", "--midi", "missing.mid"}, 1, "cannot open"},
      {{"info", test_library("not_there")}, 1, "cannot load"},
      {{"info", test_library("mv_probe")}, 1, "no VST 2 entry point"},
  };
  for (const Case& c : cases) {
    ProcessResult r = mvhost(c.args);
    EXPECT_EQ(r.exit_code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

TEST(Mvhost, ValidateReportsPassAndExitCode) {
  ProcessResult r = mvhost({"validate", test_library("mv_test_synth")});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("VALIDATION PASSED"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("[ PASS ] chunks"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace mv::test
