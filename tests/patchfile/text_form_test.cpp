// The text form of patches and the mvpatch tool: round trips in both
// directions, hand-written text with its defaults, and errors that say
// where.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "document/control.h"
#include "document/line.h"
#include "document/patch_file.h"
#include "document/plug.h"
#include "engine/module_registry.h"
#include "support/patch_samples.h"
#include "support/paths.h"
#include "support/subprocess.h"
#include "tools/mvpatch/patch_text.h"
#include "tools/patchwriter/patch_writer.h"

namespace mv::test {
namespace {

using json = nlohmann::ordered_json;

// Reads and checks a byte image, then finishes the tree; on a failed read the root is null, so the
// guard skips the finishing step and the failed expectation alone reports the fault.
PatchContents load(const std::vector<std::uint8_t>& bytes) {
  PatchReadResult r = read_patch(bytes.data(), bytes.size());
  EXPECT_EQ(r.status, PatchReadStatus::ok) << r.message();
  if (r.contents.root) finish_loaded_tree(*r.contents.root, r.version);
  return std::move(r.contents);
}

// Bytes to text to bytes must match byte for byte, so the text form keeps everything the writer
// stores.
TEST(PatchText, WrittenFileToTextAndBackGivesTheSameBytes) {
  const std::vector<std::uint8_t> dat = write_patch(sample_patch());
  const json text = patch_to_text(load(dat));
  const std::vector<std::uint8_t> again = write_patch(patch_from_text(text));
  EXPECT_EQ(again, dat);
}

// The reverse trip: text goes through a written and reread file and must come back equal as JSON;
// only the first 2000 characters of the dump are shown on failure, to keep the message short.
TEST(PatchText, TextToFileAndBackGivesTheSameText) {
  const json text = patch_to_text(load(write_patch(sample_patch())));
  const json again = patch_to_text(load(write_patch(patch_from_text(text))));
  EXPECT_TRUE(again == text) << again.dump(1).substr(0, 2000);
}

// A generated patch takes the same bytes, text, bytes path in one expression.
TEST(PatchText, GeneratedPatchRoundTrips) {
  const std::vector<std::uint8_t> dat = write_patch(generated_patch(60));
  EXPECT_EQ(write_patch(patch_from_text(patch_to_text(load(dat)))), dat);
}

// Leaves most fields out so the defaults show; lines name modules by title ("Cutoff") or by id
// ("amp"), and plugs by name or by index (plug 1 of "amp" ends up as "Volume"). The mvpatch test
// reuses this text as its input.
const char kHandWritten[] = R"({
  "header": {"title": "Hand", "unique_id": "Hnd1", "instrument": true},
  "root": {
    "type": "Container",
    "patch_names": ["Init", "Bright"],
    "children": [
      {"type": "Slider", "title": "Cutoff", "patch_values": 2.5, "panel_rect": [10, 10, 60, 110]},
      {"type": "VCA", "id": "amp", "values": {"Response Curve": "2"}},
      {"type": "Text Entry", "title": "File", "patch_values": ["a.wav", "b.wav"]}
    ],
    "lines": [{"from": ["Cutoff", "Signal Out"], "to": ["amp", 1]}]
  }
})";

// The text is written and read back, so the defaults are checked as a stored file carries them.
TEST(PatchText, HandWrittenTextTakesDefaults) {
  PatchContents p = load(write_patch(patch_from_text(json::parse(kHandWritten))));
  EXPECT_EQ(p.header.title, "Hand");
  EXPECT_EQ(p.header.option_flags, 1u);
  EXPECT_EQ(p.header.program_count, 16);
  CContainer& root = *p.root;
  EXPECT_EQ(root.GetPatchName(1), "Bright");
  EXPECT_EQ(root.GetPatchName(2), "Patch 3");
  // Three modules and one line: the entry under "lines" becomes the fourth child, after the
  // modules.
  ASSERT_EQ(root.ChildCount(), 4u);
  auto* slider = dynamic_cast<Ctl_Slider*>(root.ChildAt(0));
  auto* vca = dynamic_cast<CUG*>(root.ChildAt(1));
  auto* file = dynamic_cast<Ctl_Text*>(root.ChildAt(2));
  auto* line = dynamic_cast<CLine2*>(root.ChildAt(3));
  ASSERT_TRUE(slider && vca && file && line);
  // A single number for patch_values fills every patch, up to index 127; the list on the text
  // entry fills only its first two patches, so patch 2 reads "".
  EXPECT_EQ(slider->GetPatchDouble(127), 2.5);
  // No plugs are listed in the text, yet every plug the type declares is created.
  EXPECT_EQ(slider->PlugCount(), registry().find("Slider")->declarations.size());  // every declared plug
  // With no title given, the module takes its type name, and an unset plug keeps its default ("8"
  // for Volume).
  EXPECT_EQ(vca->title, "VCA");
  EXPECT_EQ(vca->FindPlug("Response Curve")->GetValueText(), "2");
  EXPECT_EQ(vca->FindPlug("Volume")->GetValueText(), "8");
  EXPECT_EQ(file->GetPatchValueText(1), "b.wav");
  EXPECT_EQ(file->GetPatchValueText(2), "");
  EXPECT_EQ(line->from_plug, slider->FindPlug("Signal Out"));
  EXPECT_EQ(line->to_plug, vca->FindPlug("Volume"));
  // Making the line also enters it in its target plug's own line list.
  EXPECT_EQ(line->to_plug->lines, std::vector<CLine2*>{line});
}

// Each bad text must throw PatchTextError with exactly this message: the JSON path of the fault,
// then what is wrong there.
TEST(PatchText, MistakesAreReportedWithTheirPlace) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {R"({"root": {"type": "Container", "children": [{"type": "VCX"}]}})",
       "patch.root.children[0].type: unknown module type \"VCX\""},
      {R"({"root": {"type": "Container", "children": [{"type": "VCA"}],
          "lines": [{"from": ["VCA", "Output"], "to": ["VCA", "Volum"]}]}})",
       "patch.root.lines[0].to[1]: module \"VCA\" has no plug \"Volum\""},
      {R"({"root": {"type": "Container", "lines": [{"from": ["Nobody", 0], "to": ["Main", 0]}]}})",
       "patch.root.lines[0].from[0]: no object with the id \"Nobody\""},
      {R"({"root": {"type": "VCA"}})", "patch.root: the root must be a container"},
      {R"({"root": {"type": "Container", "children": [{"type": "VCA", "rect": [1, 2]}]}})",
       "patch.root.children[0].rect: a rectangle [left, top, right, bottom] was expected"},
      {R"({"root": {"type": "Container", "children": [{"type": "VCA", "plugs": [{"name": "Gain"}]}]}})",
       "patch.root.children[0].plugs[0].name: plug 0 of \"VCA\" is \"Signal\", not \"Gain\""},
      // Two wall plugs naming one partner: a file the plug-in would refuse.
      {R"({"root": {"type": "Container", "children": [{"type": "Container", "title": "Box",
          "plugs": [{"name": "A", "direction": 1, "data_type": 5, "partner": ["IO Mod", 0]},
                    {"index": 0, "name": "B", "direction": 1, "data_type": 5, "partner": ["IO Mod", 1]},
                    {"index": 0, "name": "Spare", "direction": 2, "data_type": 5, "partner": null}],
          "children": [{"type": "IO Mod",
            "plugs": [{"name": "A", "direction": 0, "data_type": 5, "partner": ["Box", 0]},
                      {"index": 0, "name": "B", "direction": 0, "data_type": 5, "partner": ["Box", 0]},
                      {"index": 0, "name": "Spare", "direction": 2, "data_type": 5, "partner": null}]}]}]}})",
       "patch.root.children[0].children[0].plugs[1].partner: a container plug pairs with one plug only"},
  };
  // The result of patch_from_text is dropped: getting past the call at all means the text was
  // wrongly accepted.
  for (const Case& c : cases) {
    try {
      patch_from_text(json::parse(c.text));
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const PatchTextError& e) {
      EXPECT_EQ(std::string(e.what()), c.says);
    }
  }
}

// Lengths 0 to 6 cover every remainder mod 3, and so every padding form; the bytes run from 250
// upward and wrap to 0 at n = 6.
TEST(PatchText, Base64) {
  for (std::size_t n = 0; n < 7; ++n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(250 + i);
    EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
  }
  // "Man" encodes to "TWFu" with no padding.
  EXPECT_EQ(base64_encode({'M', 'a', 'n'}), "TWFu");
}

// Reads a whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Skipped when mvpatch is not built. The patch is compiled to a plain .dat, then to a scrambled
// .bin with an .rc script; once unscrambled, the .bin must equal the .dat.
TEST(MvpatchTool, CompilesResourcesAndDumps) {
  const std::string tool = tool_program("mvpatch");
  if (!file_present(tool)) GTEST_SKIP() << "mvpatch not built";
  const std::string in = temp_file("hand.json");
  {
    std::ofstream out(in);
    out << kHandWritten;
  }
  const std::string dat = temp_file("hand.dat"), bin = temp_file("hand.bin"), rc = temp_file("hand.rc");
  const std::string dumped = temp_file("hand_dump.json"), dumped_bin = temp_file("hand_dump_bin.json");
  ProcessResult r = run_process({tool, "compile", in, dat});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  r = run_process({tool, "resource", in, bin, rc});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::vector<std::uint8_t> unscrambled = file_bytes(bin);
  EXPECT_NE(unscrambled, file_bytes(dat));
  unscramble_patch_resource(unscrambled);
  EXPECT_EQ(unscrambled, file_bytes(dat));
  const std::vector<std::uint8_t> script = file_bytes(rc);
  // The script must name resource 165 of type MV1 from the .bin file.
  EXPECT_NE(std::string(script.begin(), script.end()).find("165 MV1 \"hand.bin\""), std::string::npos);

  r = run_process({tool, "dump", dat, dumped});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  r = run_process({tool, "dump", "--resource", bin, dumped_bin});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // Dumping the .dat and dumping the .bin with --resource must give the same JSON.
  EXPECT_EQ(file_bytes(dumped), file_bytes(dumped_bin));
  const std::vector<std::uint8_t> text = file_bytes(dumped);
  // Ids are not stored: the dump names modules by their titles.
  EXPECT_EQ(json::parse(text)["root"]["lines"][0]["to"], json::parse(R"(["VCA", "Volume"])"));

  // A damaged file: the message, and a failing exit.
  std::vector<std::uint8_t> broken = file_bytes(dat);
  // Cutting the file to half its size leaves it damaged.
  broken.resize(broken.size() / 2);
  {
    std::ofstream out(dat, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(broken.data()), static_cast<std::streamsize>(broken.size()));
  }
  // With no output path given, the tool reports the damage in its output and exits with 1.
  r = run_process({tool, "dump", dat});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("Patch file is damaged: "), std::string::npos) << r.output;
}

}  // namespace
}  // namespace mv::test
