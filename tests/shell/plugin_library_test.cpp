// The real plug-in library with the example patch, loaded the way hosts load
// it (on Linux, and on Windows under wine64): it plays the patch at its pitch
// whatever the host's block sizes, a patch carried as the library's resource
// wins over a ".dat" beside it, and a library without its data gives the
// message and no instance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/patch_file.h"
#include "runtime/engine_build.h"
#include "shell_fixture.h"
#include "support/measure.h"
#include "support/paths.h"
#include "support/subprocess.h"
#include "tools/mvpatch/patch_text.h"
#include "tools/patchwriter/patch_writer.h"
#include "tools/vsthost/plugin.h"
#include "tools/vsthost/render.h"
#include "tools/vsthost/wav.h"

namespace mv::test {
namespace {

#if defined(_WIN32)
const char kSuffix[] = ".dll";
#else
const char kSuffix[] = ".so";
#endif

std::string example(const std::string& base) { return build_dir() + "/examples/" + base + kSuffix; }

host::WavData render_library(const std::string& path, host::BlockPlan plan, double rate = 44100) {
  std::string error;
  auto library = host::PluginLibrary::load(path, error);
  EXPECT_TRUE(library) << error;
  if (!library) return {};
  auto plugin = host::Plugin::create(library, error, rate, plan.max_block());
  EXPECT_TRUE(plugin) << error;
  if (!plugin) return {};
  plugin->open();
  host::RenderOptions o;
  o.sample_rate = rate;
  o.blocks = plan;
  o.length_seconds = 1.0;
  host::RenderResult r;
  EXPECT_TRUE(host::render(*plugin, o, r, error)) << error;
  return r.output;
}

std::span<const float> steady(const host::WavData& d, int channel = 0) {
  const auto& x = d.channels.at(static_cast<std::size_t>(channel));
  return std::span<const float>(x).subspan(1000);
}

#if !defined(_WIN32)
// (Linux: under wine the library's message would wait for a click.)
// A one-byte change to a small valid patch: the oscillator's stored "Audio
// Out" has an index its type does not declare, and the lines still lead from
// it. The reader takes it; the unit still gets its declared output, the
// lines from the stray plug are left out, and the library plays (silence)
// instead of writing through a null output on the first audio call.
const char kUndeclaredOutputPatch[] = R"json({
  "format": "morvatone-patch",
  "header": {"unique_id": "MvEx", "instrument": true, "stereo_pairs": true},
  "root": {"type": "Container", "title": "Main", "children": [{
    "type": "Container", "title": "Damaged",
    "plugs": [
      {"name": "Left", "value": "", "direction": 1, "data_type": 5, "partner": ["IO Mod", 0]},
      {"index": 0, "name": "Right", "value": "", "direction": 1, "data_type": 5, "partner": ["IO Mod", 1]},
      {"index": 0, "name": "Spare", "value": "", "direction": 2, "data_type": 5, "partner": null},
      {"index": 1, "name": "Polyphony", "value": "6"},
      {"index": 2, "name": "MIDI Automation", "value": "0"},
      {"index": 3, "name": "Show Controls", "value": "0"}
    ],
    "children": [
      {"type": "IO Mod", "plugs": [
        {"name": "Left", "value": "", "direction": 0, "data_type": 5, "partner": ["Damaged", 0]},
        {"index": 0, "name": "Right", "value": "", "direction": 0, "data_type": 5, "partner": ["Damaged", 1]},
        {"index": 0, "name": "Spare", "value": "", "direction": 2, "data_type": 5, "partner": null}
      ]},
      {"type": "Oscillator", "title": "Tone", "plugs": [
        {"name": "Pitch", "value": "5"},
        {"name": "Pulse Width", "value": "5"},
        {"name": "Waveform", "value": "0"},
        {"index": 32515, "value": "0"},
        {"index": 4, "name": "Sync", "value": "0"},
        {"name": "Phase Mod", "value": "0"},
        {"name": "Freq Scale", "value": "0"},
        {"name": "PM Depth", "value": "5"},
        {"name": "Smooth Peaks (Gibbs Effect)", "value": "1"},
        {"name": "Sync X-Fade (Anti Alias)", "value": "1"}
      ]}
    ],
    "lines": [
      {"from": ["Tone", 3], "to": ["IO Mod", 0]},
      {"from": ["Tone", 3], "to": ["IO Mod", 1]}
    ]
  }]}
})json";

// The patch compiled from its text beside a copy of the plug-in library.
std::string library_with_patch(const std::string& name, const char* text) {
  const std::string library = temp_file(name + kSuffix);
  std::filesystem::copy_file(example("example"), library, std::filesystem::copy_options::overwrite_existing);
  const std::vector<std::uint8_t> bytes = write_patch(patch_from_text(nlohmann::ordered_json::parse(text)));
  std::ofstream f(plugin_data_path(library), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return library;
}

TEST(PluginLibrary, APatchWhoseOutputHasAnUndeclaredIndexPlaysInsteadOfCrashing) {
  const std::string library = library_with_patch("Damaged", kUndeclaredOutputPatch);
  for (int block : {1, 64, 512}) {
    host::BlockPlan plan;
    plan.fixed = block;
    const host::WavData out = render_library(library, plan);
    ASSERT_EQ(out.channels.size(), 2u);
    // The only sound source lost its lines: silence, and nothing else.
    for (const auto& channel : out.channels) {
      ASSERT_EQ(channel.size(), 44100u);
      EXPECT_EQ(rms_db(channel), -INFINITY) << "blocks of " << block;
    }
  }
  // What was left out is said once, naming the module, the plug and its
  // lines.
  const std::string wav = temp_file("damaged.wav");
  ProcessResult r = run_process({tool_program("mvhost"), "render", library, "-o", wav, "--notes", "A4:0:0.5"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::string said = std::string(kMsgLeftOut) +
                           "\n- the plug 32515 of the module \"Tone\" (Oscillator) in \"Damaged\" (its type declares "
                           "no plug 32515), and its lines to \"Left\" of the module \"IO Mod\" in \"Damaged\", to "
                           "\"Right\" of the module \"IO Mod\" in \"Damaged\"";
  const std::size_t at = r.output.find(said);
  EXPECT_NE(at, std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(said, at + 1), std::string::npos) << r.output;
}
#endif

TEST(PluginLibrary, TheExamplePlaysItsPitchWhateverTheBlockSizes) {
  ASSERT_TRUE(file_present(example("example"))) << example("example");
  std::vector<host::BlockPlan> plans;
  for (int n : {1, 64, 441, 512, 4096}) {
    host::BlockPlan p;
    p.fixed = n;
    plans.push_back(p);
  }
  host::BlockPlan random;
  random.random = true;
  random.seed = 11;
  random.max_random = 700;
  plans.push_back(random);
  std::vector<float> reference;
  for (const host::BlockPlan& plan : plans) {
    const host::WavData out = render_library(example("example"), plan);
    ASSERT_EQ(out.channels.size(), 2u);
    EXPECT_NEAR(pitch_zero_crossings(steady(out), 44100), 440.0, 0.05) << plan.max_block();
    EXPECT_NEAR(rms_db(steady(out)), -9.03, 0.05);
    EXPECT_EQ(out.channels[0], out.channels[1]);
    if (reference.empty())
      reference = out.channels[0];
    else
      EXPECT_EQ(out.channels[0], reference) << "blocks of " << plan.max_block() << (plan.random ? " (random)" : "");
  }
}

#if defined(_WIN32)
TEST(PluginLibrary, APatchInTheLibrarysResourceWinsOverADataFileBesideIt) {
  const std::string library = example("example_embedded");
  ASSERT_TRUE(file_present(library)) << library;
  // A data file beside it with the tone an octave up: it must not be read.
  PatchBuilder decoy("Decoy");
  CUG* osc = decoy.sine_to_stereo();
  PatchBuilder::plug(osc, "Pitch")->SetValueText("6");
  PatchContents contents;
  contents.header.unique_id_text = "Dcoy";
  contents.root.reset(decoy.doc->GetRoot());
  const std::vector<std::uint8_t> bytes = write_patch(contents);
  (void)contents.root.release();
  const std::string dat = plugin_data_path(library);
  {
    std::ofstream f(dat, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const host::WavData out = render_library(library, host::BlockPlan{});
  std::filesystem::remove(dat);
  ASSERT_EQ(out.channels.size(), 2u);
  EXPECT_NEAR(pitch_zero_crossings(steady(out), 44100), 440.0, 0.05);
}
#else
TEST(PluginLibrary, MvhostRendersTheExampleToAFileAtItsPitch) {
  const std::string wav = temp_file("example.wav");
  ProcessResult r = run_process({tool_program("mvhost"), "render", example("example"), "-o", wav, "--rate", "48000",
                                 "--length", "2"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  host::WavData out;
  std::string error;
  ASSERT_TRUE(host::read_wav(wav, out, error)) << error;
  ASSERT_EQ(out.channels.size(), 2u);
  EXPECT_EQ(out.frames(), 96000u);
  EXPECT_NEAR(pitch_zero_crossings(steady(out, 1), 48000), 440.0, 0.05);
  ProcessResult a = run_process({tool_program("mvhost"), "analyse", wav});
  EXPECT_NE(a.output.find("pitch 440.00 Hz, level -9.03 dBFS RMS"), std::string::npos) << a.output;
}

TEST(PluginLibrary, ALibraryWithoutItsDataFileGivesTheMessageAndNoInstance) {
  const std::string copy = temp_file("Lonely Pad.so");
  std::filesystem::copy_file(example("example"), copy, std::filesystem::copy_options::overwrite_existing);
  const std::string dat = plugin_data_path(copy);
  ProcessResult r = run_process({tool_program("mvhost"), "info", copy});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.output.find("Lonely Pad.so: Can't find plugin data file. (" + dat + ")"), std::string::npos) << r.output;
}

TEST(PluginLibrary, ALibraryDeepInTheFileSystemStillPlays) {
  // Paths of several hundred characters are ordinary on Linux.
  std::filesystem::path dir = temp_file("deep");
  for (int i = 0; i < 4; ++i) dir /= std::string(90, static_cast<char>('a' + i));
  std::filesystem::create_directories(dir);
  const std::string copy = (dir / "Deep Pad.so").string();
  ASSERT_GT(copy.size(), 360u);
  std::filesystem::copy_file(example("example"), copy, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(plugin_data_path(example("example")), plugin_data_path(copy),
                             std::filesystem::copy_options::overwrite_existing);
  const host::WavData out = render_library(copy, host::BlockPlan{});
  std::filesystem::remove_all(temp_file("deep"));
  ASSERT_EQ(out.channels.size(), 2u);
  EXPECT_NEAR(pitch_zero_crossings(steady(out), 44100), 440.0, 0.05);
}

TEST(PluginLibrary, ValidationPassesOnTheExample) {
  ProcessResult r = run_process({tool_program("mvhost"), "validate", example("example")});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("VALIDATION PASSED"), std::string::npos) << r.output;
}
#endif

}  // namespace
}  // namespace mv::test
