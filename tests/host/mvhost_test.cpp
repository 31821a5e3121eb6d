// The mvhost program itself, run as a child process as a user would run it.
#include <gtest/gtest.h>

#include "support/measure.h"
#include "support/paths.h"
#include "support/subprocess.h"
#include "tools/vsthost/fx_files.h"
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

// The level of a note rendered with these extra options.
double rendered_level(std::vector<std::string> extra, const std::string& name) {
  const std::string out = temp_file(name + ".wav");
  std::vector<std::string> args = {"render", test_library("mv_test_synth"), "-o", out, "--notes", "A4:0:1.0",
                                   "--length", "1"};
  args.insert(args.end(), extra.begin(), extra.end());
  ProcessResult r = mvhost(args);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  host::WavData w;
  std::string error;
  if (!host::read_wav(out, w, error)) {
    ADD_FAILURE() << error;
    return 0;
  }
  return rms(std::span<const float>(w.channels[0]).subspan(4410, 30000));
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::vector<std::uint8_t> b;
  std::string error;
  EXPECT_TRUE(host::read_file(path, b, error)) << error;
  return b;
}

TEST(Mvhost, CarriesThePlugInsStateFromOneRenderToTheNext) {
  const std::string chunk = temp_file("state.chunk"), fxp = temp_file("state.fxp"), fxb = temp_file("state.fxb");
  const double standard = rendered_level({}, "standard");
  const double quiet =
      rendered_level({"--param", "0=0.125", "--chunk-out", chunk, "--save-fxp", fxp, "--save-fxb", fxb}, "quiet");
  ASSERT_GT(standard, 0.01);
  EXPECT_NEAR(quiet / standard, 0.25, 0.01);  // level 0.125 against 0.5

  const std::vector<std::uint8_t> state = file_bytes(chunk);
  EXPECT_EQ(std::string(state.begin(), state.end()), "level=0.125000 input=0.000000 long=0.250000");
  // The files: the chunk behind a header naming the plug-in.
  const std::vector<std::uint8_t> p = file_bytes(fxp), b = file_bytes(fxb);
  ASSERT_EQ(p.size(), 60 + state.size());
  ASSERT_EQ(b.size(), 160 + state.size());
  EXPECT_EQ(std::string(p.begin(), p.begin() + 20), std::string("CcnK\0\0\0\x5f" "FPCh\0\0\0\x01MvTs", 20));
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "FBCh");
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 160, b.end()), state);

  for (const char* option : {"--chunk-in", "--load-fxp", "--load-fxb"}) {
    const std::string path = std::string(option) == "--chunk-in" ? chunk : option[7] == 'p' ? fxp : fxb;
    const std::string again = temp_file(std::string("again") + option + ".chunk");
    EXPECT_NEAR(rendered_level({option, path, "--chunk-out", again}, option) / standard, 0.25, 0.01) << option;
    EXPECT_EQ(file_bytes(again), state) << option;
  }
}

TEST(Mvhost, StateFilesThatDoNotFitAreRefused) {
  const std::string junk = temp_file("junk.fxp"), other = temp_file("other.fxb"), out = temp_file("x.wav");
  {
    // A program header that ends inside the name.
    char header[40] = "CcnK\0\0\0\0FPCh";
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    std::fwrite(header, 1, sizeof header, f);
    std::fclose(f);
  }
  host::FxFile fx;
  fx.bank = true;
  fx.unique_id = 0x4F746872;  // "Othr"
  fx.chunk = {1, 2, 3};
  {
    const std::vector<std::uint8_t> bytes = host::encode_fx(fx);
    std::FILE* f = std::fopen(other.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"--load-fxp", junk}, 1, "shorter than a program header"},
      {{"--load-fxb", other}, 1, "belongs to the plug-in 'Othr', not to 'MvTs'"},
      {{"--chunk-in", temp_file("missing.chunk")}, 1, "cannot open"},
      {{"--save-fxb"}, 2, "--save-fxb needs a file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", test_library("mv_test_synth"), "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r = mvhost(args);
    EXPECT_EQ(r.exit_code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

TEST(FxFiles, ParameterProgramsAndBanksReadBackAsWritten) {
  host::FxFile bank;
  bank.bank = true;
  bank.opaque = false;
  bank.unique_id = 0x4D765473;
  bank.fx_version = 3;
  bank.current_program = 1;
  bank.programs = {{"First", {0.25f, 0.5f}}, {"A name of exactly 27 chars.", {1.0f, 0.0f}}};
  const std::vector<std::uint8_t> bytes = host::encode_fx(bank);
  // Header (156) and two programs of 56 + 2 floats, each with its own header.
  ASSERT_EQ(bytes.size(), 156u + 2 * 64u);
  EXPECT_EQ(std::string(bytes.begin() + 156, bytes.begin() + 160), "CcnK");
  EXPECT_EQ(std::string(bytes.begin() + 164, bytes.begin() + 168), "FxCk");
  host::FxFile back;
  std::string error;
  ASSERT_TRUE(host::decode_fx(bytes.data(), bytes.size(), back, error)) << error;
  EXPECT_TRUE(back.bank);
  EXPECT_FALSE(back.opaque);
  EXPECT_EQ(back.current_program, 1);
  ASSERT_EQ(back.programs.size(), 2u);
  EXPECT_EQ(back.programs[1].name, "A name of exactly 27 chars.");
  EXPECT_EQ(back.programs[0].values, (std::vector<float>{0.25f, 0.5f}));
  // Cut anywhere, it is refused.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(host::decode_fx(bytes.data(), n, back, error)) << n;
    EXPECT_FALSE(error.empty());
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
