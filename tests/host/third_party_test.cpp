// The host on plug-ins nobody here wrote (Debian's DPF and LSP plug-ins).
// Every call into them runs in a child mvhost, so a plug-in that crashes ends
// only that child.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "support/measure.h"
#include "support/paths.h"
#include "support/subprocess.h"
#include "tools/vsthost/wav.h"

#if !defined(_WIN32)

namespace mv::test {
namespace {

// Plug-ins in kDpf sit directly in the VST folder and those in kLsp one level down. Both paths end
// in a slash, so a file name is simply appended.
const std::string kDpf = "/usr/lib/vst/";
const std::string kLsp = "/usr/lib/vst/lsp-plugins/";

// GTEST_SKIP returns from the test body, so inside a loop one missing file skips the rest of the
// test, including plug-ins later in the list. The package text is pasted after a literal, so it
// must itself be a string literal.
#define REQUIRE_PLUGIN(path, package) \
  if (!file_present(path)) GTEST_SKIP() << path << " missing: install the Debian package " package

ProcessResult mvhost(std::vector<std::string> args) {
  // The tool path goes first, so callers pass only the subcommand and its arguments.
  args.insert(args.begin(), tool_program("mvhost"));
  // Third-party leaks are not ours to report in the sanitizer build.
  return run_process(args, {{"ASAN_OPTIONS", "detect_leaks=0"}});
}

host::WavData render(const std::vector<std::string>& args) {
  // Every call reuses the same temporary name, so each render overwrites the previous one.
  std::string out = temp_file("third_party.wav");
  std::vector<std::string> all = {"render"};
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), {"-o", out});
  ProcessResult r = mvhost(all);
  // EXPECT rather than ASSERT lets the function still return. After a failed run the result may
  // have no channels, and each caller checks for that.
  EXPECT_EQ(r.exit_code, 0) << r.output;
  host::WavData w;
  std::string error;
  EXPECT_TRUE(host::read_wav(out, w, error)) << error;
  return w;
}

// Parameter lists taken by hand from the plug-ins' documentation.
struct KnownPlugin {
  std::string path;
  const char* package;
  std::vector<std::string> params;
};

TEST(ThirdParty, InfoReportsTheParametersThePluginsReallyHave) {
  const KnownPlugin plugins[] = {
      {kLsp + "comp-delay-mono.so",
       "lsp-plugins-vst",
       {"bypass", "mode", "ramp", "samp", "m", "cm", "t", "time", "dry", "wet", "g_out"}},
      {kDpf + "Nekobi-vst.so",
       "dpf-plugins-vst",
       {"Waveform", "Tuning", "Cutoff", "VCF Resonance", "Env Mod", "Decay", "Accent", "Volume"}},
  };
  for (const KnownPlugin& k : plugins) {
    REQUIRE_PLUGIN(k.path, "lsp-plugins-vst and dpf-plugins-vst");
    ProcessResult r = mvhost({"info", k.path});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The count must be followed directly by a newline, so an expected 11 cannot match a line that
    // reads 110.
    EXPECT_NE(r.output.find("parameters: " + std::to_string(k.params.size()) + "\n"), std::string::npos) << r.output;
    // Each parameter must appear with its index and its quoted name, in the order given in params.
    for (std::size_t i = 0; i < k.params.size(); ++i)
      EXPECT_NE(r.output.find("  " + std::to_string(i) + ": name \"" + k.params[i] + "\""), std::string::npos)
          << k.params[i] << "\n" << r.output;
  }
}

TEST(ThirdParty, NekobiPlaysA4At440Hz) {
  const std::string nekobi = kDpf + "Nekobi-vst.so";
  REQUIRE_PLUGIN(nekobi, "dpf-plugins-vst");
  // Two seconds at 48000 Hz gives 96000 samples per channel.
  host::WavData w = render({nekobi, "--notes", "A4:0.1:1.5", "--rate", "48000", "--block", "random:3", "--length", "2"});
  ASSERT_FALSE(w.channels.empty());
  // The steady middle of the note; the filter envelope has settled.
  std::span<const float> steady(w.channels[0].data() + 24000, 48000);
  // The window runs from sample 24000 to sample 72000, that is from 0.5 s to 1.5 s. The FFT
  // searches only 300 to 600 Hz and the autocorrelation 100 to 1000 Hz. Both must land within 0.5
  // Hz of 440.
  double fft = pitch_fft_peak(steady, 48000, 300, 600);
  double acf = pitch_autocorrelation(steady, 48000, 100, 1000);
  // The measured values go into the test's XML report as well as onto the console.
  RecordProperty("nekobi_fft_hz", std::to_string(fft));
  RecordProperty("nekobi_autocorrelation_hz", std::to_string(acf));
  std::printf("Nekobi A4: %.4f Hz (FFT peak), %.4f Hz (autocorrelation)\n", fft, acf);
  EXPECT_NEAR(fft, 440.0, 0.5);
  EXPECT_NEAR(acf, 440.0, 0.5);
  EXPECT_GT(rms_db(steady), -40.0);
}

TEST(ThirdParty, EffectsProcessATestTone) {
  host::WavData tone;
  tone.sample_rate = 48000;
  tone.channels.assign(2, std::vector<float>(48000));
  // One second of a 1 kHz sine at 0.3 amplitude, identical on both channels.
  for (std::size_t i = 0; i < 48000; ++i)
    tone.channels[0][i] = tone.channels[1][i] = 0.3f * static_cast<float>(std::sin(2 * 3.14159265358979 * 1000.0 * i / 48000));
  std::string input = temp_file("tone.wav"), error;
  ASSERT_TRUE(host::write_wav(input, tone, host::WavFormat::f32, error)) << error;
  const KnownPlugin effects[] = {{kDpf + "3BandEQ-vst.so", "dpf-plugins-vst", {}},
                                 {kDpf + "MVerb-vst.so", "dpf-plugins-vst", {}},
                                 {kLsp + "comp-delay-mono.so", "lsp-plugins-vst", {}}};
  for (const KnownPlugin& e : effects) {
    REQUIRE_PLUGIN(e.path, "dpf-plugins-vst and lsp-plugins-vst");
    // A block of 333 does not divide 48000, so the plug-ins also see a short final block.
    host::WavData out = render({e.path, "--input", input, "--block", "333", "--length", "1"});
    ASSERT_FALSE(out.channels.empty()) << e.path;
    // The second half of the first channel must be louder than -40 dB, and the whole channel must
    // hold no NaN.
    std::span<const float> tail(out.channels[0].data() + 24000, 24000);
    EXPECT_GT(rms_db(tail), -40.0) << e.path;
    EXPECT_EQ(classify(out.channels[0]).nan, 0u) << e.path;
  }
}

TEST(ThirdParty, ValidationPassesOnDpfAndLspPlugins) {
  for (const std::string& path : {kDpf + "Nekobi-vst.so", kDpf + "3BandEQ-vst.so", kLsp + "comp-delay-mono.so"}) {
    REQUIRE_PLUGIN(path, "dpf-plugins-vst and lsp-plugins-vst");
    ProcessResult r = mvhost({"validate", path});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("VALIDATION PASSED"), std::string::npos) << r.output;
  }
}

TEST(ThirdParty, APluginCrashingInItsEditorCallEndsOnlyTheChild) {
  // Without a display some plug-ins crash when asked for their editor size.
  // Whatever they do, the test run goes on and mvhost has already printed
  // everything it learnt before the call.
  for (const std::string& path : {kDpf + "Nekobi-vst.so", kDpf + "glBars-vst.so", kLsp + "comp-delay-mono.so"}) {
    REQUIRE_PLUGIN(path, "dpf-plugins-vst and lsp-plugins-vst");
    // The process is run directly rather than through mvhost() so that DISPLAY can be emptied as
    // well. The 120-second limit turns a hang into a timed_out result.
    ProcessResult r = run_process({tool_program("mvhost"), "info", path, "--editor-rect"},
                                  {{"DISPLAY", ""}, {"ASAN_OPTIONS", "detect_leaks=0"}}, 120);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out) << path;
    // Both lines must be present whether or not the child crashed, so its output up to the editor
    // call is kept.
    EXPECT_NE(r.output.find("parameters: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("editor rect: asking..."), std::string::npos) << r.output;
    // A crash is only reported; it never fails the test.
    if (r.crashed) std::printf("%s crashed in effEditGetRect (exit %d); the test run went on\n", path.c_str(), r.exit_code);
  }
}

}  // namespace
}  // namespace mv::test

#endif
