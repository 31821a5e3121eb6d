// What will not sound (the patch checks) and the mvpatch program as a user
// meets it: its commands, the text form's shorthand and its mistakes, each
// with its exit code and message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/container.h"
#include "document/patch_check.h"
#include "document/patch_file.h"
#include "engine/module_registry.h"
#include "support/paths.h"
#include "support/subprocess.h"
#include "tools/mvpatch/patch_text.h"
#include "tools/patchwriter/patch_writer.h"

namespace mv::test {
namespace {

using json = nlohmann::ordered_json;

// A type whose modules have plugs but no engine unit yet, found in the
// registry; empty once every type has a unit.
std::string type_without_unit() {
  // Skips unnamed and internal types and those that already have a unit. It then answers the first
  // type whose declarations include an input not meant for UI communication. An empty answer makes
  // the callers drop their cases.
  for (const Module_Info* t : registry().all()) {
    if (t->type_name().empty() || (t->flags & MT_INTERNAL) || t->has_engine_unit()) continue;
    for (const InterfaceObject& d : t->declarations)
      if ((d.flags & IO_UI_COMMUNICATION) == 0 && d.direction == DR_IN) return t->type_name();
  }
  return {};
}

// An instrument: an oscillator into the top container's two outputs, with
// room for more children and lines.
json instrument(json children = json::array(), json lines = json::array()) {
  // Tone goes first so tests can reach it as children[0] of Synth. IO Mod is not a child, yet the
  // lines name it, and the first test shows the container's outputs are partnered with inputs on a
  // module of that type.
  children.insert(children.begin(), json{{"type", "Oscillator"}, {"title", "Tone"}});
  lines.push_back({{"from", {"Tone", "Audio Out"}}, {"to", {"IO Mod", "Left"}}});
  lines.push_back({{"from", {"Tone", "Audio Out"}}, {"to", {"IO Mod", "Right"}}});
  // Main holds only Synth, so root children[0] is always the container the tests edit.
  return {{"format", "morvatone-patch"},
          {"root",
           {{"type", "Container"},
            {"title", "Main"},
            {"children",
             {{{"type", "Container"},
               {"title", "Synth"},
               {"outputs", {"Left", "Right"}},
               {"children", children},
               {"lines", lines}}}}}}};
}

std::vector<PatchProblem> problems_of(const json& text) {
  // The text goes through the whole path a saved patch takes: writing the bytes, reading them back
  // and finishing the tree. The check therefore sees what a loaded file would give. A failed read
  // answers no problems after the failed EXPECT.
  const PatchContents patch = patch_from_text(text);
  const std::vector<std::uint8_t> bytes = write_patch(patch);
  PatchReadResult r = read_patch(bytes.data(), bytes.size());
  EXPECT_EQ(r.status, PatchReadStatus::ok) << r.message();
  if (!r.contents.root) return {};
  finish_loaded_tree(*r.contents.root, r.version);
  return check_patch(*r.contents.root);
}

TEST(PatchCheck, AnInstrumentWrittenWithTheShorthandPlaysAsWritten) {
  const PatchContents patch = patch_from_text(instrument());
  // The container's outputs and the IO module's inputs, paired, before the
  // spare and the container's own plugs.
  const auto* top = dynamic_cast<const CContainer*>(patch.root->ChildAt(0));
  ASSERT_TRUE(top);
  ASSERT_GE(top->PlugCount(), 3u);
  const auto* left = dynamic_cast<const CPlugIO2*>(top->PlugAt(0));
  ASSERT_TRUE(left && left->partner);
  EXPECT_EQ(left->GetName(), "Left");
  EXPECT_EQ(left->io_direction, DR_OUT);
  EXPECT_EQ(left->partner->io_direction, DR_IN);
  EXPECT_EQ(left->partner->owner->TypeName(), "IO Mod");
  EXPECT_EQ(dynamic_cast<const CPlugIO2*>(top->PlugAt(1))->GetName(), "Right");
  // The same text, compiled and checked from bytes, reports nothing.
  EXPECT_TRUE(problems_of(instrument()).empty());
}

TEST(PatchCheck, TheShorthandIsWhatADumpWrites) {
  json text = instrument();
  text["root"]["children"][0]["inputs"] = json::array({json{{"name", "Notes"}, {"type", "midi"}}});
  const std::vector<std::uint8_t> bytes = write_patch(patch_from_text(text));
  PatchReadResult r = read_patch(bytes.data(), bytes.size());
  ASSERT_EQ(r.status, PatchReadStatus::ok) << r.message();
  finish_loaded_tree(*r.contents.root, r.version);
  const json dumped = patch_to_text(r.contents);
  const json& synth = dumped["root"]["children"][0];
  // A dump must use the outputs and inputs shorthand and never a plugs field, and compiling the
  // dump must give exactly the bytes first written.
  EXPECT_EQ(synth["outputs"], json::array({"Left", "Right"})) << synth.dump(1);
  EXPECT_EQ(synth["inputs"], text["root"]["children"][0]["inputs"]) << synth.dump(1);
  EXPECT_FALSE(synth.contains("plugs")) << synth.dump(1);
  for (const json& child : synth["children"]) EXPECT_FALSE(child.contains("plugs")) << child.dump(1);
  EXPECT_EQ(write_patch(patch_from_text(dumped)), bytes);
}

TEST(PatchCheck, WhatWillNotSoundIsFound) {
  struct Case {
    json text;
    PatchProblem::Severity severity;
    std::string says;
  };
  json bad_list = instrument();
  bad_list["root"]["children"][0]["children"][0]["values"] = {{"Waveform", "Saw"}};
  json out_of_list = instrument();
  out_of_list["root"]["children"][0]["children"][0]["values"] = {{"Waveform", "9"}};
  json not_a_number = instrument();
  not_a_number["root"]["children"][0]["children"][0]["values"] = {{"Pitch", "five"}};
  json reversed = instrument();
  // The second line is turned round, running from IO Mod's Right input to Tone's output.
  reversed["root"]["children"][0]["lines"][1] = {{"from", {"IO Mod", "Right"}}, {"to", {"Tone", "Audio Out"}}};
  json two_inputs = instrument({{{"type", "Oscillator"}, {"title", "Other"}}});
  // This links Tone's Pitch input to Other's Pitch input.
  two_inputs["root"]["children"][0]["lines"].push_back({{"from", {"Tone", "Pitch"}}, {"to", {"Other", "Pitch"}}});
  json silent = instrument();
  silent["root"]["children"][0]["lines"] = json::array();
  json no_outputs = instrument();
  // The lines go too, and only one problem is expected, so a top container with no outputs is not
  // also reported as silent.
  no_outputs["root"]["children"][0].erase("outputs");
  no_outputs["root"]["children"][0]["lines"] = json::array();
  std::vector<Case> cases = {
      {bad_list, PatchProblem::error,
       "module \"Tone\" (Oscillator) in \"Synth\", plug \"Waveform\": \"Saw\" is not a number: a list value is "
       "given by its number; write 1 for \"Saw\""},
      {out_of_list, PatchProblem::error,
       "plug \"Waveform\": 9 is not in its list (0 Sine, 1 Saw, 2 Ramp, 3 Triangle, 4 Pulse, 5 White Noise, 6 Pink "
       "Noise)"},
      {not_a_number, PatchProblem::error, "plug \"Pitch\": \"five\" is not a number (it would be taken as 0)"},
      {reversed, PatchProblem::error,
       "the line from module \"IO Mod\" in \"Synth\", plug \"Right\" to module \"Tone\" (Oscillator) in \"Synth\", "
       "plug \"Audio Out\": runs from an input to an output: write it the other way round"},
      {two_inputs, PatchProblem::error, "joins two inputs"},
      {silent, PatchProblem::warning,
       "module \"Synth\" (Container) in \"Main\": nothing inside the top container reaches its outputs"},
      {no_outputs, PatchProblem::warning, "the top container has no outputs"},
  };
  // This case is added only when the registry has a type without a unit.
  if (const std::string type = type_without_unit(); !type.empty())
    cases.push_back({instrument({{{"type", type}, {"title", "Pending"}}}), PatchProblem::warning,
                     "module type \"" + type + "\" has no engine unit in this version"});
  for (const Case& c : cases) {
    const std::vector<PatchProblem> problems = problems_of(c.text);
    // Each case must yield exactly one problem. The failure message lists all that were found, and
    // the assertion stops the loop.
    ASSERT_EQ(problems.size(), 1u) << c.says << "\n" << patch_problems_message(problems);
    EXPECT_EQ(problems[0].severity, c.severity) << c.says;
    // A substring match, so a case can give only the tail of a longer message.
    EXPECT_NE(problems[0].text().find(c.says), std::string::npos) << problems[0].text();
  }
}

// Runs the built mvpatch program as a child process; every test is skipped when the program is not
// there.
class MvpatchProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = tool_program("mvpatch");
    if (!file_present(tool_)) GTEST_SKIP() << "mvpatch not built";
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = temp_file(name);
    // Binary mode writes the text byte for byte. The unnamed stream is closed, and so flushed, at
    // the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  ProcessResult run(std::vector<std::string> args) {
    // The tool path becomes the first argument, as a process's own name.
    args.insert(args.begin(), tool_);
    return run_process(args);
  }
  std::string tool_;
};

TEST_F(MvpatchProgram, MistakesAreExplained) {
  const std::string good = write("good.json", instrument().dump(2));
  json bad = instrument();
  bad["root"]["children"][0]["children"][0]["values"] = {{"Waveform", "Saw"}, {"Pitch", "five"}};
  const std::string bad_path = write("bad.json", bad.dump(2));
  std::string typo_text = instrument().dump(2);
  // The first "lines" key in the dump is Synth's, since Tone has none; replacing its 7 characters
  // gives an unknown field.
  typo_text.replace(typo_text.find("\"lines\""), 7, "\"lnes\"");
  const std::string typo = write("typo.json", typo_text);
  json unknown_type = instrument({{{"type", "Oscilator"}}});
  const std::string unknown = write("unknown_type.json", unknown_type.dump());
  json misnamed = instrument();
  misnamed["root"]["children"][0]["lines"][0]["from"] = {"Tone", "Audio Ot"};
  const std::string misnamed_path = write("misnamed.json", misnamed.dump());
  // Given an explicit length, the string copies that many bytes of the literal rather than
  // stopping at a zero byte.
  const std::string random = write("random.dat", std::string("\x13\x9a\xfe\xc4 not a patch at all", 24));
  const std::string other_json = write("other.json", "{\"name\": \"a list of things\"}");
  const std::string broken_json = write("broken.json", "{\"format\": \"morvatone-patch\", ");
  const std::string out = temp_file("out.dat");
  // A file inside a folder that does not exist, so the output cannot be created.
  const std::string missing_folder = (std::filesystem::path(temp_file("no_such_folder")) / "x.dat").string();
  // The bad patch appears twice because one run must both count its two errors and explain the Saw
  // value. Misspelled commands, fields, types and plugs must each offer the nearest right name.
  struct Case {
    std::vector<std::string> args;
    // In the table, exit code 2 marks a mistake in the command line itself, and 1 marks a file
    // that cannot be read, written or compiled.
    int code;
    std::string says;
  } cases[] = {
      {{}, 2, "usage: mvpatch"},
      {{"frob"}, 2, "unknown command \"frob\""},
      {{"compil", good, out}, 2, "did you mean \"compile\"?"},
      {{"compile", good}, 2, "out is required"},
      {{"compile", good, good}, 2, "will not write over the input"},
      {{"compile", good, missing_folder}, 1, "cannot create " + missing_folder + ": "},
      {{"compile", "missing.json", out}, 1, "cannot read missing.json: "},
      {{"compile", bad_path, out}, 1, "not compiled: 2 errors"},
      {{"compile", bad_path, out}, 1, "write 1 for \"Saw\""},
      {{"compile", typo, out}, 1, "unknown field \"lnes\"; did you mean \"lines\"?"},
      {{"compile", unknown, out}, 1, "unknown module type \"Oscilator\"; did you mean \"Oscillator\"?"},
      {{"compile", misnamed_path, out}, 1, "has no plug \"Audio Ot\"; did you mean \"Audio Out\"?"},
      {{"dump", good}, 1, "is the text form of a patch, not a compiled one"},
      {{"dump", random}, 1, "not a patch file"},
      {{"dump", other_json}, 1, "is not a patch: a JSON text, but not a Morvatone patch"},
      {{"compile", random, out}, 1, "is not a patch: neither a text (JSON) nor a compiled patch"},
      {{"compile", broken_json, out}, 1, "not valid JSON: parse error at line 1"},
      {{"describe", "oscilator"}, 1, "did you mean \"Oscillator\"?"},
      {{"check", bad_path}, 1, "\"five\" is not a number"},
  };
  for (const Case& c : cases) {
    ProcessResult r = run(c.args);
    std::string line;
    // Rebuilds the command line only to label failures.
    for (const auto& a : c.args) line += " " + a;
    EXPECT_EQ(r.exit_code, c.code) << line << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << line << "\n" << r.output;
  }
}

TEST_F(MvpatchProgram, CompilesWarnsAndDescribes) {
  const std::string good = write("good2.json", instrument().dump(2));
  const std::string out = temp_file("good2.dat");
  ProcessResult r = run({"compile", good, out});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // A clean compile prints nothing.
  EXPECT_EQ(r.output, "");
  r = run({"check", out});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // check also accepts the compiled file.
  EXPECT_NE(r.output.find("plays as written"), std::string::npos) << r.output;

  if (const std::string type = type_without_unit(); !type.empty()) {
    const std::string pending = write("pending.json", instrument({{{"type", type}}}).dump());
    r = run({"compile", pending, out});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("warning: module \"" + type + "\" in \"Synth\": module type"), std::string::npos)
        << r.output;
    // --strict turns the same warning into exit code 1.
    r = run({"compile", pending, out, "--strict"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
  }

  r = run({"describe", "Oscillator"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // describe lists the type's plugs with their defaults and numbered list values.
  for (const char* says : {"Oscillator: sound", "\"Waveform\"", "default \"1\"", "values: 0 Sine, 1 Saw", "out"})
    EXPECT_NE(r.output.find(says), std::string::npos) << says << "\n" << r.output;
  r = run({"types"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("Oscillator"), std::string::npos) << r.output;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"help"}, {"compile", "--help"}, {"dump", "--help"}, {"types", "--help"}}) {
    r = run(args);
    EXPECT_EQ(r.exit_code, 0) << args[0] << "\n" << r.output;
    EXPECT_NE(r.output.find("usage: mvpatch"), std::string::npos) << r.output;
  }
  r = run({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  // rfind from position 0 tests only whether the output starts with "mvpatch ".
  EXPECT_EQ(r.output.rfind("mvpatch ", 0), 0u) << r.output;
}

}  // namespace
}  // namespace mv::test
