// The real plug-in library with the example patches, loaded the way hosts
// load it (on Linux, and on Windows under wine64): it plays the notes of a
// MIDI file at their pitches whatever the host's block sizes, a patch
// carried as the library's resource wins over a ".dat" beside it, and a
// library without its data gives the message and no instance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/control.h"
#include "document/patch_file.h"
#include "runtime/engine_build.h"
#include "shell_fixture.h"
#include "support/measure.h"
#include "support/paths.h"
#include "support/subprocess.h"
#include "tools/mvpatch/patch_text.h"
#include "tools/patchwriter/patch_writer.h"
#include "tools/vsthost/plugin.h"
#include "tools/vsthost/analyse.h"
#include "tools/vsthost/render.h"
#include "tools/vsthost/smf.h"
#include "tools/vsthost/wav.h"

namespace mv::test {
namespace {

#if defined(_WIN32)
const char kSuffix[] = ".dll";
#else
const char kSuffix[] = ".so";
#endif

std::string example(const std::string& base) { return build_dir() + "/examples/" + base + kSuffix; }

// A4 held for the whole render: the example's tone is its note.
std::vector<host::MidiMessage> held_a4() {
  std::vector<host::MidiMessage> midi;
  std::string error;
  EXPECT_TRUE(host::parse_note_list("A4:0:1", midi, error)) << error;
  return midi;
}

host::WavData render_library(const std::string& path, host::BlockPlan plan, double rate = 44100,
                             std::vector<host::MidiMessage> midi = held_a4(), double seconds = 1.0) {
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
  o.length_seconds = seconds;
  o.midi = std::move(midi);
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

std::vector<host::MidiMessage> bundled_midi(const std::string& name) {
  host::SmfFile smf;
  std::string error;
  EXPECT_TRUE(host::read_smf(std::string(MV_SOURCE_DIR) + "/examples/" + name, smf, error)) << error;
  return smf.messages;
}

// Every note of the file measured where it sounds alone or in its chord:
// the notes expected, each heard, within a tenth of a cent when alone (a
// neighbour a semitone away in a window of 95 ms pulls the measured peak by
// a few cents; a wrong note would be 100 cents off).
void expect_notes(const host::WavData& out, const std::vector<host::MidiMessage>& midi,
                  const std::vector<std::vector<int>>& expected) {
  const std::vector<host::NoteStretch> stretches = host::analyse_notes(out, midi);
  ASSERT_EQ(stretches.size(), expected.size());
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    const host::NoteStretch& s = stretches[i];
    ASSERT_EQ(s.notes.size(), expected[i].size()) << "stretch from " << s.start << " s";
    for (std::size_t k = 0; k < s.notes.size(); ++k) {
      const host::NoteMeasurement& m = s.notes[k];
      EXPECT_EQ(m.note, expected[i][k]);
      EXPECT_GT(m.measured_hz, 0.0) << host::note_name(m.note) << " at " << s.start << " s";
      EXPECT_NEAR(m.cents(), 0.0, s.notes.size() == 1 ? 0.1 : 3.0) << host::note_name(m.note) << " at " << s.start
                                                                   << " s";
    }
  }
}

TEST(PluginLibrary, TheExamplePlaysTheNotesOfItsMidiFile) {
  const std::vector<host::MidiMessage> midi = bundled_midi("example.mid");
  ASSERT_FALSE(midi.empty());
  host::BlockPlan random;
  random.random = true;
  random.seed = 5;
  random.max_random = 900;
  for (const host::BlockPlan& plan : {host::BlockPlan{}, random}) {
    const host::WavData out = render_library(example("example"), plan, 48000, midi, 2.0);
    ASSERT_EQ(out.channels.size(), 2u);
    expect_notes(out, midi, {{69}, {73}, {76}, {81}});
  }
}

TEST(PluginLibrary, ThePolyphonicExamplePlaysItsArpeggioAndChord) {
  ASSERT_TRUE(file_present(example("poly"))) << example("poly");
  const std::vector<host::MidiMessage> midi = bundled_midi("poly.mid");
  ASSERT_FALSE(midi.empty());
  host::BlockPlan random;
  random.random = true;
  random.seed = 9;
  random.max_random = 600;
  for (const host::BlockPlan& plan : {host::BlockPlan{}, random}) {
    const host::WavData out = render_library(example("poly"), plan, 48000, midi, 4.0);
    ASSERT_EQ(out.channels.size(), 2u);
    EXPECT_EQ(out.channels[0], out.channels[1]);
    // Overlapping notes of the arpeggio, then the four-note chord.
    expect_notes(out, midi,
                 {{60}, {60, 64}, {64}, {64, 67}, {67}, {67, 72}, {72}, {71, 72}, {71}, {67, 71}, {67}, {64, 67},
                  {64}, {62, 64}, {62}, {60, 64, 67, 72}});
    // Six voices at once stay clear of full scale.
    const auto& x = out.channels[0];
    EXPECT_LT(peak(x), 1.0f);
    // Every voice released: silence at the end.
    EXPECT_LT(rms_db(std::span<const float>(x).subspan(x.size() - 4800)), -100.0);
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
                                 "--length", "2", "--notes", "A4:0:2"});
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

TEST(PluginLibrary, MvhostPrintsThePitchesOfTheNotesItPlayed) {
  const std::string wav = temp_file("example_notes.wav");
  const std::string mid = std::string(MV_SOURCE_DIR) + "/examples/example.mid";
  ProcessResult r = run_process({tool_program("mvhost"), "render", example("example"), "-o", wav, "--midi", mid});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ProcessResult a = run_process({tool_program("mvhost"), "analyse", wav, "--midi", mid});
  EXPECT_EQ(a.exit_code, 0) << a.output;
  for (const char* line : {"A4     440.00 Hz: measured   440.00 Hz", "C#5    554.37 Hz: measured   554.37 Hz",
                           "E5     659.26 Hz: measured   659.26 Hz", "A5     880.00 Hz: measured   880.00 Hz"})
    EXPECT_NE(a.output.find(line), std::string::npos) << line << "\n" << a.output;
  // A note that never sounded is reported and fails the run.
  ProcessResult b = run_process({tool_program("mvhost"), "analyse", wav, "--notes", "C2:0.1:0.5"});
  EXPECT_EQ(b.exit_code, 1) << b.output;
  EXPECT_NE(b.output.find("C2      65.41 Hz: not heard"), std::string::npos) << b.output;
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

TEST(PluginLibrary, APatchThatWillNotPlayAsWrittenSaysSoOnce) {
  // The example with a line drawn from the container's output back to the
  // oscillator's output: the patch loads, and the user is told.
  nlohmann::ordered_json text;
  std::ifstream(std::string(MV_SOURCE_DIR) + "/examples/example.json") >> text;
  auto& line = text["root"]["children"][0]["lines"][1];
  std::swap(line["from"], line["to"]);
  const std::string copy = temp_file("Wrong Pad.so");
  std::filesystem::copy_file(example("example"), copy, std::filesystem::copy_options::overwrite_existing);
  const std::vector<std::uint8_t> bytes = write_patch(patch_from_text(text));
  std::ofstream(plugin_data_path(copy), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ProcessResult r = run_process({tool_program("mvhost"), "info", copy});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::string says = "This patch will not play as written:";
  const std::size_t at = r.output.find(says);
  ASSERT_NE(at, std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(says, at + 1), std::string::npos) << r.output;  // once
  EXPECT_NE(r.output.find("runs from an input to an output"), std::string::npos) << r.output;
}

TEST(PluginLibrary, MvhostReportsTheNanAndInfinityThePatchMadeAndGetsNoneOfThem) {
  // 5 V / 0 V on both outputs: infinite from the first sample on.
  PatchBuilder patch("Divide By Zero");
  CUG* divide = patch.add("Divide");
  PatchBuilder::plug(divide, "Input 1")->SetValueText("5");
  PatchBuilder::plug(divide, "Input 2")->SetValueText("0");
  patch.output(PatchBuilder::plug(divide, "Output"));
  patch.output(PatchBuilder::plug(divide, "Output"));
  PatchContents contents;
  contents.header.unique_id_text = "Dv0!";
  contents.root.reset(patch.doc->GetRoot());
  const std::vector<std::uint8_t> bytes = write_patch(contents);
  (void)contents.root.release();
  const std::string copy = temp_file("Divide By Zero.so");
  std::filesystem::copy_file(example("example"), copy, std::filesystem::copy_options::overwrite_existing);
  {
    std::ofstream f(plugin_data_path(copy), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string wav = temp_file("divide_by_zero.wav");
  ProcessResult r = run_process({tool_program("mvhost"), "render", copy, "-o", wav, "--rate", "44100",
                                 "--length", "0.5"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // Two channels of 22050 samples, every one replaced by 0.
  EXPECT_NE(r.output.find("the patch made 44100 NaN or infinite samples; the plug-in wrote 0 for them"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("NaN, "), std::string::npos) << r.output;
  host::WavData out;
  std::string error;
  ASSERT_TRUE(host::read_wav(wav, out, error)) << error;
  for (const auto& channel : out.channels) EXPECT_EQ(peak(channel), 0.0);
}

// A copy of the example library playing a patch with programs and controls;
// the controls hold `cutoff` in patch 3 and a text in patch 7.
std::string library_with_controls(const std::string& name, double cutoff) {
  PatchBuilder patch("Memory");
  patch.doc->program_count = 128;
  patch.add("Patch Select");
  patch.sine_to_stereo();
  auto* slider = dynamic_cast<CControl*>(patch.add("Slider", "Cutoff"));
  auto* text = dynamic_cast<CControl*>(patch.add("Text Entry", "Label"));
  slider->SetPatchDouble(3, cutoff);
  text->SetPatchValueText(7, cutoff > 0 ? "changed" : "");
  patch.top->SetPatchName(3, cutoff > 0 ? "Changed" : "Patch 4");
  PatchContents contents;
  contents.header.unique_id_text = "MvMm";
  contents.root.reset(patch.doc->GetRoot());
  const std::vector<std::uint8_t> bytes = write_patch(contents);
  (void)contents.root.release();
  const std::string copy = temp_file(name + ".so");
  std::filesystem::copy_file(example("example"), copy, std::filesystem::copy_options::overwrite_existing);
  std::ofstream f(plugin_data_path(copy), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return copy;
}

std::string file_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(PluginLibrary, MvhostCarriesTheWholeStateIntoAFreshInstance) {
  const std::string changed = library_with_controls("Memory Changed", 42.5);
  const std::string plain = library_with_controls("Memory Plain", 0);
  const std::string wav = temp_file("memory.wav"), chunk = temp_file("memory.chunk"),
                    fxb = temp_file("memory.fxb"), again = temp_file("memory-again.chunk"),
                    untouched = temp_file("memory-plain.chunk");
  auto mvhost = [&](const std::string& library, std::vector<std::string> extra) {
    std::vector<std::string> args = {tool_program("mvhost"), "render", library, "-o", wav, "--length", "0.1"};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult r = run_process(args);
    EXPECT_EQ(r.exit_code, 0) << r.output;
  };
  mvhost(changed, {"--chunk-out", chunk, "--save-fxb", fxb});
  mvhost(plain, {"--chunk-out", untouched});
  const std::string state = file_text(chunk);
  ASSERT_FALSE(state.empty());
  EXPECT_NE(file_text(untouched), state);
  EXPECT_NE(state.find("42.50"), std::string::npos);
  EXPECT_NE(state.find("changed"), std::string::npos);

  // Through the raw chunk and through the bank file: the same bytes again.
  mvhost(plain, {"--chunk-in", chunk, "--chunk-out", again});
  EXPECT_EQ(file_text(again), state);
  mvhost(plain, {"--load-fxb", fxb, "--chunk-out", again});
  EXPECT_EQ(file_text(again), state);
  EXPECT_EQ(file_text(fxb).substr(160), state);
}

// Automation from the command line: a host parameter by name, a program, and
// a controller the patch learnt, sent from a MIDI file. The knob feeds both
// outputs, so the level read is its value in volts / 10.
TEST(PluginLibrary, MvhostSetsAParameterByNameAProgramAndPlaysALearnedController) {
  PatchBuilder patch("Knob");
  patch.doc->program_count = 4;
  patch.add("Patch Select");  // the patch offers its programs to the host
  auto* knob = static_cast<CControl*>(patch.add("Slider", "Gain"));
  PatchBuilder::plug(knob, "Appearance")->SetValueText("3");
  patch.output(PatchBuilder::plug(knob, "Signal Out"));
  patch.output(PatchBuilder::plug(knob, "Signal Out"));
  CUG* automator = patch.add("MIDI Automator");
  patch.input(PatchBuilder::plug(automator, "MIDI In"));
  ASSERT_TRUE(knob->StartMidiLearn());
  knob->SetMidiController(74);  // as learning leaves it
  knob->SetPatchDouble(0, 1.0);
  knob->SetPatchDouble(2, 7.0);
  PatchContents contents;
  contents.header = header_of(*patch.doc);
  contents.header.unique_id_text = "Knob";
  contents.root.reset(patch.doc->GetRoot());
  const std::vector<std::uint8_t> bytes = write_patch(contents);
  (void)contents.root.release();
  const std::string library = temp_file("Knob.so");
  std::filesystem::copy_file(example("example"), library, std::filesystem::copy_options::overwrite_existing);
  {
    std::ofstream f(plugin_data_path(library), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ProcessResult info = run_process({tool_program("mvhost"), "info", library});
  ASSERT_EQ(info.exit_code, 0) << info.output;
  const std::string name = knob->GetName();
  ASSERT_NE(info.output.find("\"" + name + "\""), std::string::npos) << name << "\n" << info.output;

  const std::string wav = temp_file("knob.wav"), mid = temp_file("knob.mid");
  auto level_at = [&](std::vector<std::string> options, double seconds) {
    std::vector<std::string> args{tool_program("mvhost"), "render", library, "-o", wav, "--rate", "44100",
                                  "--length", "1", "--format", "f32"};
    args.insert(args.end(), options.begin(), options.end());
    ProcessResult r = run_process(args);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    host::WavData out;
    std::string error;
    EXPECT_TRUE(host::read_wav(wav, out, error)) << error;
    const auto at = static_cast<std::size_t>(seconds * 44100);
    return out.channels.empty() || out.channels[0].size() <= at ? -1.0 : static_cast<double>(out.channels[0][at]);
  };
  EXPECT_NEAR(level_at({}, 0.5), 0.1, 1e-6);
  EXPECT_NEAR(level_at({"--param", name + "=0.5"}, 0.5), 0.5, 1e-6);
  EXPECT_NEAR(level_at({"--program", "2"}, 0.5), 0.7, 1e-6);
  // Controller 74 at its top from half a second: the knob glides to 10 V.
  std::string error;
  ASSERT_TRUE(host::write_smf(mid, {{0.5, {0xB0, 74, 127}}}, 120, error)) << error;
  EXPECT_NEAR(level_at({"--midi", mid}, 0.49), 0.1, 1e-6);
  EXPECT_NEAR(level_at({"--midi", mid}, 0.9), 1.0, 1e-6);
}

TEST(PluginLibrary, ValidationPassesOnTheExample) {
  ProcessResult r = run_process({tool_program("mvhost"), "validate", example("example")});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("VALIDATION PASSED"), std::string::npos) << r.output;
}
#endif

}  // namespace
}  // namespace mv::test
