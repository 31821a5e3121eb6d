// The mvhost program itself, run as a child process as a user would run it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "support/measure.h"
#include "support/paths.h"
#include "support/subprocess.h"
#include "tools/vsthost/analyse.h"
#include "tools/vsthost/fx_files.h"
#include "tools/vsthost/smf.h"
#include "tools/vsthost/wav.h"

namespace mv::test {
namespace {

// Runs the built mvhost with the given arguments, putting the program path first; env pairs are
// handed to the child (the crash test sets MV_TEST_SYNTH_CRASH this way), and folder is passed
// through so a test can run it from the plug-in's own folder.
ProcessResult mvhost(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env = {},
                     const std::string& folder = {}) {
  args.insert(args.begin(), tool_program("mvhost"));
  return run_process(args, env, 300, folder);
}

std::string synth() { return test_library("mv_test_synth"); }

// Uses EXPECT rather than ASSERT so it can still return a value; on a failed read the WavData
// comes back empty and the later frame-count ASSERTs stop the test.
host::WavData read(const std::string& path) {
  host::WavData w;
  std::string error;
  EXPECT_TRUE(host::read_wav(path, w, error)) << error;
  return w;
}

TEST(Mvhost, InfoListsParametersProgramsAndPins) {
  // The strings below are matched anywhere in the output, so their order and the text around them
  // are free.
  ProcessResult r = mvhost({"info", synth()});
  ASSERT_TRUE(r.started);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  for (const char* line : {"name: MvTestSynth", "unique id: 'MvTs' 1299600499", "flags: CanReplacing ProgramChunks IsSynth",
                           "parameters: 3", "name \"A parameter with a long name\"", "programs: 2",
                           "receiveVstMidiEvent: yes", "bypass: no", "0: \"Out L\" short \"L\" flags active stereo"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}

TEST(Mvhost, LoadsABareFileNameFromTheCurrentFolder) {
  const std::filesystem::path library(synth());
  // Only the file name is given and the child runs in the library's folder, so the load has to
  // find it relative to the current folder.
  ProcessResult r = mvhost({"info", library.filename().string()}, {}, library.parent_path().string());
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("name: MvTestSynth"), std::string::npos) << r.output;
}

TEST(Mvhost, RendersNotesToA16BitWav) {
  std::string out = temp_file("mvhost_render.wav");
  // Each note reads name:start:length in seconds, so both notes sound from 0.5 s to 1.5 s; E5
  // carries a fourth field, 64. Random blocks with seed 11 make note timing cross block edges.
  ProcessResult r = mvhost({"render", synth(), "-o", out, "--notes", "A4:0.5:1.0,E5:0.5:1.0:64", "--rate", "44100",
                            "--block", "random:11", "--format", "s16", "--length", "2"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // Not a terminal: no progress.
  EXPECT_EQ(r.output.find('%'), std::string::npos) << r.output;
  host::WavData w = read(out);
  EXPECT_EQ(w.sample_rate, 44100);
  EXPECT_EQ(w.format.bits, 16);
  // 2 s of --length at 44100 Hz gives 88200 frames.
  ASSERT_EQ(w.frames(), 88200u);
  // 1/32768 is one 16-bit step; the first sample above it must be at 0.5 s × 44100 = 22050.
  EXPECT_EQ(first_above(w.channels[0], 1.0f / 32768), 22050u);
  // Starts at 0.6 s (26460) and takes 30000 samples, ending well before the notes stop at 1.5 s.
  std::span<const float> chord(w.channels[0].data() + 26460, 30000);
  // A4 is sought between 300 and 600 Hz and E5 between 600 and 1000 Hz, so each band holds one
  // note.
  EXPECT_NEAR(pitch_fft_peak(chord, 44100, 300, 600), 440.0, 0.1);
  EXPECT_NEAR(pitch_fft_peak(chord, 44100, 600, 1000), 659.255, 0.1);
  // From 1.5 s (66150) to the end both notes are over, so the last 22050 samples must be near
  // silent.
  EXPECT_LT(peak(std::span<const float>(w.channels[0].data() + 66150, 22050)), 1e-4);  // released
}

TEST(Mvhost, RenderOptions) {
  const std::string out = temp_file("mvhost_options.wav"), midi = temp_file("mvhost_options.mid");
  // 24 bits, the level parameter by name, the second program, a tempo, and
  // the notes the plug-in sends back kept in a MIDI file.
  ProcessResult r = mvhost({"render", synth(), "-o", out, "--notes", "A4:0.25:0.5", "--format", "s24", "--rate",
                            "48000", "--length", "1", "--param", "level=0.25", "--program", "1", "--bpm", "90",
                            "--midi-out", midi});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  host::WavData w = read(out);
  EXPECT_EQ(w.format.bits, 24);
  // --length 1 at --rate 48000 gives 48000 frames.
  ASSERT_EQ(w.frames(), 48000u);
  // A4:0.25 starts at 0.25 s × 48000 = 12000, whatever the tempo set by --bpm.
  EXPECT_EQ(first_above(w.channels[0], 1e-6f), 12000u);
  // Level 0.25 of a full-velocity... velocity 100 note: 0.25 * 100 / 127.
  EXPECT_NEAR(peak(std::span<const float>(w.channels[0].data() + 12000, 24000)), 0.25 * 100 / 127, 1e-3);
  host::SmfFile smf;
  std::string error;
  ASSERT_TRUE(host::read_smf(midi, smf, error)) << error;
  // One note-on and one note-off come back for the single note.
  ASSERT_EQ(smf.messages.size(), 2u);
  // Times are read back in seconds even though the file was written at 90 bpm, so the tempo stored
  // with it must convert ticks back to 0.25 s and 0.75 s.
  EXPECT_NEAR(smf.messages[0].seconds, 0.25, 1e-3);  // at the tempo written with it
  EXPECT_NEAR(smf.messages[1].seconds, 0.75, 1e-3);
  // A note-on on the first channel for MIDI note 69 (A4) at velocity 100.
  EXPECT_EQ(smf.messages[0].bytes, (std::vector<std::uint8_t>{0x90, 69, 100}));

  // An automatic tail ends soon after the last note; a note after a fixed
  // end is not silently lost.
  r = mvhost({"render", synth(), "-o", out, "--notes", "A4:0.1:0.4", "--tail", "auto", "--rate", "48000"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  w = read(out);
  // The note ends at 0.5 s × 48000 = 24000, and the tail must stop within another half second.
  EXPECT_GE(w.frames(), 24000u);
  EXPECT_LT(w.frames(), 24000u + 48000u / 2);
  // C5 starts at 1.5 s, after the fixed end at 1 s, and the render must still succeed but warn.
  r = mvhost({"render", synth(), "-o", out, "--notes", "A4:0.1:0.4,C5:1.5:0.2", "--length", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("warning: 1 note starts after the end of the render at 1.00 s"), std::string::npos)
      << r.output;
}

// Exit codes and messages of the mistakes users make.
TEST(Mvhost, MistakesAreExplained) {
  // Two silent 100-sample files that differ only in sample rate, for the compare case below.
  const std::string wav = temp_file("mvhost_mistake.wav"), other = temp_file("mvhost_other.wav");
  {
    host::WavData a;
    a.sample_rate = 44100;
    a.channels.assign(1, std::vector<float>(100, 0.0f));
    std::string error;
    ASSERT_TRUE(host::write_wav(wav, a, host::WavFormat::f32, error));
    a.sample_rate = 48000;
    ASSERT_TRUE(host::write_wav(other, a, host::WavFormat::f32, error));
  }
  // A file inside a folder that does not exist, so the output cannot be created.
  const std::string missing_folder = (std::filesystem::path(temp_file("no_such_folder")) / "x.wav").string();
  // Each case gives the arguments, the expected exit code, and a piece of text the output must
  // contain; option errors exit 2 and problems met while running exit 1.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{}, 2, "usage"},
      {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
      {{"rendr"}, 2, "did you mean \"render\"?"},
      {{"render", synth()}, 2, "--output is required"},
      {{"render", synth(), "-o", wav, "--block", "0"}, 2, "--block needs a size"},
      {{"render", synth(), "-o", wav, "--format", "s8"}, 2, "--format"},
      {{"render", synth(), "-o", wav, "--tail", "soon"}, 2, "--tail needs seconds or \"auto\""},
      {{"render", synth(), "-o", wav, "--length", "1", "--tail", "auto"}, 2, "excludes"},
      {{"render", synth(), "-o", wav, "--notes", "Q9:0:1"}, 1, "not valid"},
      {{"render", synth(), "-o", wav, "--midi", "missing.mid"}, 1, "cannot open missing.mid"},
      {{"render", synth(), "-o", missing_folder}, 1, "cannot create"},
      {{"render", synth(), "-o", wav, "--param", "Levle=0.5"}, 1, "no parameter named \"Levle\"; did you mean \"Level\"?"},
      {{"render", synth(), "-o", wav, "--param", "7=0.5"}, 1, "no parameter 7: the plug-in has 3 parameters"},
      {{"render", synth(), "-o", wav, "--param", "Level=2"}, 1, "a value from 0 to 1"},
      {{"render", synth(), "-o", wav, "--program", "5"}, 1, "no program 5: the plug-in has 2 programs"},
      {{"info", test_library("not_there")}, 1, "cannot load"},
      {{"info", test_library("mv_probe")}, 1, "no VST 2 entry point"},
      {{"validate", synth(), "--check", "chunk"}, 2, "unknown check \"chunk\"; did you mean \"chunks\"?"},
      {{"validate", test_library("not_there")}, 1, "the plug-in does not load: no further checks"},
      {{"analyse", "missing.wav"}, 1, "cannot open missing.wav"},
      {{"compare", wav, other}, 1, "cannot be compared: the sample rates differ (44100 and 48000 Hz)"},
  };
  // Each case runs as its own child process; the joined argument line is only used to name the
  // failing case.
  for (const Case& c : cases) {
    ProcessResult r = mvhost(c.args);
    std::string line;
    for (const auto& a : c.args) line += " " + a;
    EXPECT_EQ(r.exit_code, c.code) << line << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << line << "\n" << r.output;
  }
}

TEST(Mvhost, HelpAndVersionOnStandardOutput) {
  // Help is asked for at the top level and for each command, and every one must exit 0 and print
  // the usage line.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"help"}, {"info", "--help"}, {"render", "--help"},
        {"validate", "--help"}, {"analyse", "--help"}, {"compare", "--help"}, {"panel", "--help"}}) {
    ProcessResult r = mvhost(args);
    EXPECT_EQ(r.exit_code, 0) << args[0] << "\n" << r.output;
    EXPECT_NE(r.output.find("usage: mvhost"), std::string::npos) << r.output;
  }
  ProcessResult r = mvhost({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  // rfind with position 0 only matches at the start, so the output must begin with "mvhost ".
  EXPECT_EQ(r.output.rfind("mvhost ", 0), 0u) << r.output;
}

// The level of a note rendered with these extra options.
double rendered_level(std::vector<std::string> extra, const std::string& name) {
  // Each caller passes its own name, so the renders write to different files.
  const std::string out = temp_file(name + ".wav");
  std::vector<std::string> args = {"render", test_library("mv_test_synth"), "-o", out, "--notes", "A4:0:1.0",
                                   "--length", "1"};
  // The extra options come after the note, so they can set parameters and state files for the same
  // render.
  args.insert(args.end(), extra.begin(), extra.end());
  ProcessResult r = mvhost(args);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  host::WavData w;
  std::string error;
  // On a failed read it records the failure and returns 0, which the ASSERT_GT on the standard
  // level catches.
  if (!host::read_wav(out, w, error)) {
    ADD_FAILURE() << error;
    return 0;
  }
  // The RMS is taken over 30000 samples after skipping the first 4410, away from the note's onset.
  return rms(std::span<const float>(w.channels[0]).subspan(4410, 30000));
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::vector<std::uint8_t> b;
  std::string error;
  // On failure the vector comes back empty, so comparisons with it fail visibly.
  EXPECT_TRUE(host::read_file(path, b, error)) << error;
  return b;
}

TEST(Mvhost, CarriesThePlugInsStateFromOneRenderToTheNext) {
  const std::string chunk = temp_file("state.chunk"), fxp = temp_file("state.fxp"), fxb = temp_file("state.fxb");
  // The render with no options is the reference that the quiet renders are measured against.
  const double standard = rendered_level({}, "standard");
  const double quiet =
      rendered_level({"--param", "0=0.125", "--chunk-out", chunk, "--save-fxp", fxp, "--save-fxb", fxb}, "quiet");
  ASSERT_GT(standard, 0.01);
  EXPECT_NEAR(quiet / standard, 0.25, 0.01);  // level 0.125 against 0.5

  const std::vector<std::uint8_t> state = file_bytes(chunk);
  // The chunk is readable text listing each parameter value, with level at the 0.125 just set.
  EXPECT_EQ(std::string(state.begin(), state.end()), "level=0.125000 input=0.000000 long=0.250000");
  // The files: the chunk behind a header naming the plug-in.
  const std::vector<std::uint8_t> p = file_bytes(fxp), b = file_bytes(fxb);
  // The program file adds a 60-byte header to the chunk and the bank file a 160-byte one.
  ASSERT_EQ(p.size(), 60 + state.size());
  ASSERT_EQ(b.size(), 160 + state.size());
  // The first 20 bytes of the program file end with 'MvTs', the same id that info reports for this
  // plug-in.
  EXPECT_EQ(std::string(p.begin(), p.begin() + 20), std::string("CcnK\0\0\0\x5f" "FPCh\0\0\0\x01MvTs", 20));
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "FBCh");
  // In the bank file the chunk follows the 160-byte header unchanged.
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 160, b.end()), state);

  // Each load option is paired with --chunk-out, so the loaded state must render at a quarter of
  // the standard level and save back exactly the bytes of the first chunk.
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
  // A bank built by encode_fx itself, so its format is correct and only its plug-in id differs
  // from the test synth's.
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
      {{"--save-fxb"}, 2, "--save-fxb: 1 required FILE missing"},
  };
  for (const Case& c : cases) {
    // Each case's options are appended to a render of the test synth into the same output file.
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
  // The second name is exactly 27 characters long, and must come back whole.
  bank.programs = {{"First", {0.25f, 0.5f}}, {"A name of exactly 27 chars.", {1.0f, 0.0f}}};
  const std::vector<std::uint8_t> bytes = host::encode_fx(bank);
  // Header (156) and two programs of 56 + 2 floats, each with its own header.
  ASSERT_EQ(bytes.size(), 156u + 2 * 64u);
  // At offset 156 the first program begins with its own header, tagged as a parameter program
  // rather than a chunk.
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
  ProcessResult r = mvhost({"validate", synth()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("VALIDATION PASSED"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("[ PASS ] chunks"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("[ PASS ] sound"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("a note (A4, velocity 100): peak"), std::string::npos) << r.output;
  // Listing the checks needs no plug-in argument.
  r = mvhost({"validate", "--list-checks"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  for (const char* name : {"load", "block-sizes", "chunks", "sound"}) EXPECT_NE(r.output.find(name), std::string::npos);
}

TEST(Mvhost, ValidateSurvivesACrashAndKeepsThePluginsOutputApart) {
  // A check that hangs instead of crashing fails within its own time.
  ProcessResult r = mvhost({"validate", synth(), "--json", "--check", "chunks", "--check", "parameters", "--timeout", "60"},
                           {{"MV_TEST_SYNTH_CRASH", "chunk"}, {"MV_TEST_SYNTH_CHATTY", "1"}});
  EXPECT_EQ(r.exit_code, 1) << r.output;
  // The whole output is parsed as JSON, so anything the plug-in printed into it would make the
  // parse throw.
  const nlohmann::json report = nlohmann::json::parse(r.output);
  EXPECT_EQ(report["result"], "failed");
  EXPECT_EQ(report["failed"], 1);
  EXPECT_EQ(report["passed"], 2);  // load and parameters: the run went on
  ASSERT_EQ(report["checks"].size(), 3u);
  EXPECT_EQ(report["checks"][0]["name"], "load");
  // The report lists parameters before chunks, although --check named chunks first.
  EXPECT_EQ(report["checks"][1]["name"], "parameters");
  const nlohmann::json& chunks = report["checks"][2];
  EXPECT_EQ(chunks["name"], "chunks");
  EXPECT_EQ(chunks["status"], "fail");
  ASSERT_EQ(chunks["failures"].size(), 1u);
  const std::string why = chunks["failures"][0];
  // A sanitizer turns the crash into an exit of its own.
  EXPECT_TRUE(why.find("crashed") != std::string::npos || why.find("ended without a result") != std::string::npos)
      << why;
  // What the plug-in printed is in the report, not mixed into it.
  EXPECT_NE(std::string(report["checks"][0]["plugin_output"]).find("test synth: opened"), std::string::npos);
  // One warning is expected even though the run failed: the parameter name longer than nominal.
  EXPECT_EQ(report["warnings"], 1);  // the long parameter name
}

TEST(Mvhost, AnalyseAndCompare) {
  const std::string a = temp_file("analyse_a.wav"), b = temp_file("analyse_b.wav"), png = temp_file("analyse.png");
  host::WavData w;
  w.sample_rate = 48000;
  w.channels.assign(2, std::vector<float>(48000, 0.0f));
  // A4 for 0.2-0.5 s, C5 for 0.6-0.9 s, a DC offset on the right, and three
  // samples at full scale.
  for (std::size_t i = 0; i < 48000; ++i) {
    const double t = static_cast<double>(i) / 48000;
    const double f = t >= 0.2 && t < 0.5 ? 440.0 : t >= 0.6 && t < 0.9 ? 523.251 : 0.0;
    // Amplitude 0.5, well below full scale, so only the three samples set below clip.
    w.channels[0][i] = f > 0 ? static_cast<float>(0.5 * std::sin(2 * 3.141592653589793 * f * t)) : 0.0f;
    // The right channel is the left plus 0.01, which the analysis reports as "DC offset +0.0100".
    w.channels[1][i] = w.channels[0][i] + 0.01f;
  }
  // Samples 100, 200 and 300 lie in the first 0.2 s, where the signal is zero, so they stand alone
  // as the "3 clipped samples".
  w.channels[0][100] = w.channels[0][200] = 1.0f;
  w.channels[0][300] = -1.0f;
  std::string error;
  ASSERT_TRUE(host::write_wav(a, w, host::WavFormat::s16, error)) << error;
  ProcessResult r = mvhost({"analyse", a, "--png", png});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  for (const char* says : {"2 channels, 16-bit PCM, 48000 Hz, 48000 frames (1.000 s)", "3 clipped samples",
                           "DC offset +0.0100", "notes and segments (all channels mixed): 2", "A4 +0 cents",
                           "C5 +0 cents", "waveform and spectrum drawn to"})
    EXPECT_NE(r.output.find(says), std::string::npos) << says << "\n" << r.output;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(host::read_file(png, bytes, error)) << error;
  ASSERT_GT(bytes.size(), 100u);
  // The PNG signature carries the letters "PNG" at bytes 1 to 3.
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");

  // The same file differs from itself by nothing; a quieter copy by its level.
  r = mvhost({"compare", a, a});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("identical"), std::string::npos) << r.output;
  // Halving every sample keeps the shape but lowers the level, so compare must report a
  // difference.
  for (auto& c : w.channels)
    for (float& v : c) v *= 0.5f;
  ASSERT_TRUE(host::write_wav(b, w, host::WavFormat::s16, error)) << error;
  r = mvhost({"compare", a, b});
  EXPECT_EQ(r.exit_code, 1) << r.output;
  // The full-scale samples, halved, give the largest gap, just under 0.5.
  EXPECT_NE(r.output.find("largest difference: 0.49"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("different"), std::string::npos) << r.output;
  // With --tolerance -3 the same pair is accepted and exits 0.
  r = mvhost({"compare", a, b, "--tolerance", "-3"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

// A long render streams to disk: memory does not grow with the length. At
// 48 kHz stereo the longer render below would hold 19 MB more than the
// shorter one as floats (10 MB at 16 bits); streamed, their peaks stay
// within a few MB of each other and far below 50 MB, as twenty minutes do.
TEST(Mvhost, LongRendersStreamInFlatMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers take memory of their own";
#elif defined(_WIN32)
  GTEST_SKIP() << "measured on Linux; under the emulator it would take long";
#endif
  const std::string out = temp_file("mvhost_long_render.wav");
  // Renders a held note lasting the whole length minus its half-second start at 48 kHz, checks the
  // frame count, and returns the child's peak memory in kB.
  auto peak_kb = [&](int seconds) -> long {
    const std::string length = std::to_string(seconds);
    ProcessResult r = mvhost({"render", synth(), "-o", out, "--notes", "A4:0.5:" + std::to_string(seconds - 1),
                              "--length", length, "--rate", "48000", "--block", "4096", "--format", "s16"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    host::WavReader reader;
    std::string error;
    EXPECT_TRUE(reader.open(out, error)) << error;
    EXPECT_EQ(reader.frames(), static_cast<std::size_t>(seconds) * 48000u);
    return r.peak_memory_kb;
  };
  // The same settings at 10 s and at 60 s, so only the length changes.
  const long brief = peak_kb(10), longer = peak_kb(60);
  std::error_code ec;
  std::filesystem::remove(out, ec);
  // A peak of 0 means the platform gave no figure for the child, so nothing can be compared.
  if (brief == 0 || longer == 0) GTEST_SKIP() << "the system does not tell the child's memory";
  std::printf("peak resident memory: %ld kB for 10 s, %ld kB for 60 s\n", brief, longer);
  // The 60 s render may use at most 4 MB (4 × 1024 kB) more than the 10 s one, and under 50 MB in
  // all.
  EXPECT_LT(longer - brief, 4 * 1024);
  EXPECT_LT(longer, 50 * 1024);
}

}  // namespace
}  // namespace mv::test
