// mvpatch: compiles the text form of a patch into a ".dat" file or into the
// scrambled resource a plug-in library carries, dumps either back into text,
// checks a patch for what will not sound, and describes the module types.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "document/container.h"
#include "document/patch_check.h"
#include "document/patch_file.h"
#include "engine/module_registry.h"
#include "engine/value_lists.h"
#include "platform/platform.h"
#include "tools/common/command_line.h"
#include "tools/common/suggest.h"
#include "tools/mvpatch/patch_text.h"
#include "tools/patchwriter/patch_writer.h"

#ifndef MV_VERSION
// Used when the build gives no version, so --version still prints something.
#define MV_VERSION "unknown"
#endif

namespace {

using namespace mv;

using tools::Command;
using tools::kExitFailed;
using tools::kExitUsage;

// Prints to stderr with the program prefix and returns the exit code, so a caller can write
// "return fail(...)". fail gives kExitFailed for work that went wrong; usage_error below gives
// kExitUsage for a wrong command line.
int fail(const std::string& text) {
  std::cerr << "mvpatch: " << text << std::endl;
  return kExitFailed;
}

int usage_error(const std::string& text) {
  std::cerr << "mvpatch: " << text << std::endl;
  return kExitUsage;
}

// Reads errno when called, so it must come straight after the failing library call. The callers
// set errno to 0 first so that a code left over from earlier is not reported. An errno of 0 gives
// an empty text.
std::string system_reason() {
  const int code = errno;
  return code ? std::string(": ") + std::strerror(code) : std::string();
}

// Reports its own failure through fail and returns false, so callers only return kExitFailed. The
// file is read in 64 KiB chunks until fread gives 0, and ferror then tells a read error from the
// end of the file. out is cleared only once the file is open.
bool read_file(const std::string& path, std::vector<std::uint8_t>& out) {
  errno = 0;
  std::FILE* f = platform::open_shared_read(path);
  if (!f) {
    fail("cannot read " + path + system_reason());
    return false;
  }
  out.clear();
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) fail("cannot read " + path + system_reason());
  return ok;
}

bool write_file(const std::string& path, const void* data, std::size_t size) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    fail("cannot create " + path + system_reason());
    return false;
  }
  // fclose is always called and its result counted too, since buffered data may only fail to reach
  // the disk when the file is closed.
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) fail("cannot write " + path + system_reason());
  return ok;
}

// Splits at the last slash or backslash: "pads/Pad.json" gives "pads", "Pad.json" gives ".", and
// "/Pad.json" gives an empty text.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The part after the last slash or backslash, or the whole path without one: "out\\Pad.bin" gives
// "Pad.bin".
std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// equivalent fails, with ec set, when either file does not exist, as with a new output file. The
// fallback then compares both paths made absolute and normalised, so "./a.json" and "a.json" still
// count as the same file. Errors from absolute are ignored.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return std::filesystem::absolute(a, ec).lexically_normal() == std::filesystem::absolute(b, ec).lexically_normal();
}

// Text (the text form) or bytes (a compiled patch)?
bool looks_like_text(const std::vector<std::uint8_t>& bytes) {
  // Skips a UTF-8 byte order mark when one is present.
  std::size_t i = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  while (i < bytes.size() && std::isspace(bytes[i])) ++i;
  // A text form is a JSON object, so the first byte after white space must be '{'. An empty or
  // all-blank file counts as bytes.
  return i < bytes.size() && bytes[i] == '{';
}

// Each problem goes to stderr as "mvpatch: FILE: error: ..." or "mvpatch: FILE: warning: ...".
void print_problems(const std::string& file, const std::vector<PatchProblem>& problems) {
  for (const PatchProblem& p : problems)
    std::cerr << "mvpatch: " << file << ": " << (p.severity == PatchProblem::error ? "error: " : "warning: ")
              << p.text() << "\n";
}

// The patch of a text file, as archive bytes; false (and said why) when the
// text is wrong or, with its problems printed, would not play as written.
bool compile(const std::string& in_path, bool strict, std::vector<std::uint8_t>& bytes) {
  // The order matters. A file that is not text is read as a compiled patch only to choose the
  // message. Otherwise the JSON is parsed, turned into a patch and written, and the written bytes
  // are read back as the plug-in would read them. Only then are the tree's problems checked.
  std::vector<std::uint8_t> text;
  if (!read_file(in_path, text)) return false;
  if (!looks_like_text(text)) {
    const PatchReadResult r = read_patch(text.data(), text.size());
    if (r.status == PatchReadStatus::ok)
      fail(in_path + " is a compiled patch already: 'mvpatch dump " + in_path + "' gives its text form");
    else
      fail(in_path + " is not a patch: neither a text (JSON) nor a compiled patch");
    return false;
  }
  PatchReadResult check;
  try {
    nlohmann::ordered_json json;
    try {
      // ordered_json keeps the keys in the order of the text.
      json = nlohmann::ordered_json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
      // The library's own prefix ("[json.exception...]") says nothing to a user.
      std::string what = e.what();
      // Only a message that starts with "[json." and contains "] " loses everything up to and
      // including that "] ".
      if (const std::size_t end = what.find("] "); what.rfind("[json.", 0) == 0 && end != std::string::npos)
        what.erase(0, end + 2);
      fail(in_path + ": not valid JSON: " + what);
      return false;
    }
    // Relative file names in the text, such as embedded files and PNG files, are taken from the
    // folder of the input file.
    const PatchContents patch = patch_from_text(json, folder_of(in_path));
    bytes = write_patch(patch);
    // What the plug-in will make of it.
    check = read_patch(bytes.data(), bytes.size());
  } catch (const std::exception& e) {
    fail(in_path + ": " + e.what());
    return false;
  }
  if (check.status != PatchReadStatus::ok) {
    fail(in_path + ": " + check.message());
    return false;
  }
  // check_patch runs on the tree read back from the bytes, so it sees what the plug-in would load
  // rather than the compiler's own objects.
  finish_loaded_tree(*check.contents.root, check.version);
  const std::vector<PatchProblem> problems = check_patch(*check.contents.root);
  print_problems(in_path, problems);
  std::size_t errors = 0;
  // Adding a bool adds 0 or 1, so this counts the errors; the other problems are warnings.
  for (const PatchProblem& p : problems) errors += p.severity == PatchProblem::error;
  // Errors always refuse; warnings refuse only with --strict. With --strict, 1 error and 2
  // warnings give "not compiled: 1 error and 2 warnings (--strict)", and 0 errors with 3 warnings
  // start "0 errors". Without --strict, warnings are printed and the compile goes on.
  if (errors || (strict && !problems.empty())) {
    fail(in_path + ": not compiled: " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
         (strict && errors < problems.size() ? " and " + std::to_string(problems.size() - errors) + " warnings (--strict)"
                                              : std::string()));
    return false;
  }
  return true;
}

// ---- Commands -------------------------------------------------------------------------

struct CompileOptions {
  // rc stays empty for compile, since only resource has that argument. main presets resource for
  // the resource command.
  std::string in, out, rc;
  bool strict = false;
  bool resource = false;
};

int run_compile(const CompileOptions& o) {
  // Both outputs are checked against the input before anything is compiled or written; an empty rc
  // is skipped.
  for (const std::string* out : {&o.out, &o.rc})
    if (!out->empty() && same_file(o.in, *out))
      return usage_error("will not write over the input " + o.in + ": give another output file");
  std::vector<std::uint8_t> bytes;
  if (!compile(o.in, o.strict, bytes)) return kExitFailed;
  // Scrambling comes after compile, so the read-back check ran on the plain bytes.
  if (o.resource) scramble_patch_resource(bytes);
  // The blob is written before the .rc file, so a failure writing the .rc leaves the blob in
  // place.
  if (!write_file(o.out, bytes.data(), bytes.size())) return kExitFailed;
  if (!o.rc.empty()) {
    // A resource script that links the blob as resource "MV1" 165.
    const std::string rc = "// The patch of the plug-in, scrambled.\n" + std::to_string(kPatchResourceId) + " " +
                           kPatchResourceType + " \"" + file_name_of(o.out) + "\"\n";
    if (!write_file(o.rc, rc.data(), rc.size())) return kExitFailed;
  }
  return 0;
}

// A compiled patch (or resource) read and finished; false when it is none.
bool load_compiled(const std::string& path, bool resource, PatchReadResult& r) {
  // The reverse of compile. A text form is refused with a message that names the right command, a
  // --resource blob is unscrambled first, and the tree is finished with the file's version before
  // callers use it.
  std::vector<std::uint8_t> bytes;
  if (!read_file(path, bytes)) return false;
  // Text detection is skipped for --resource because the blob is scrambled bytes.
  if (!resource && looks_like_text(bytes)) {
    // With allow_exceptions false, bad JSON gives a discarded value instead of throwing.
    const nlohmann::json j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    const bool patch_text = j.is_object() && j.contains("format") && j["format"] == "morvatone-patch";
    if (patch_text || j.is_discarded())  // a text being written may not parse yet
      fail(path + " is the text form of a patch, not a compiled one: 'mvpatch compile " + path +
           " OUT.dat' compiles it");
    else
      fail(path + " is not a patch: a JSON text, but not a Morvatone patch");
    return false;
  }
  if (resource) unscramble_patch_resource(bytes);
  r = read_patch(bytes.data(), bytes.size());
  if (r.status != PatchReadStatus::ok) {
    fail(path + ": " + r.message());
    return false;
  }
  // Both dump and check rely on the tree being finished with the version read from the file.
  finish_loaded_tree(*r.contents.root, r.version);
  return true;
}

struct DumpOptions {
  std::string in, out;
  bool resource = false;
};

int run_dump(const DumpOptions& o) {
  // "-" and an empty output both mean standard output, so only a real file name is compared with
  // the input.
  if (!o.out.empty() && o.out != "-" && same_file(o.in, o.out))
    return usage_error("will not write over the input " + o.in + ": give another output file");
  PatchReadResult r;
  if (!load_compiled(o.in, o.resource, r)) return kExitFailed;
  // Indented by two spaces and ended with a newline.
  const std::string text = patch_to_text(r.contents).dump(2) + "\n";
  if (o.out.empty() || o.out == "-") {
    std::cout << text;
    // The stream state is checked so that a failed write to standard output gives kExitFailed.
    return std::cout ? 0 : kExitFailed;
  }
  return write_file(o.out, text.data(), text.size()) ? 0 : kExitFailed;
}

struct CheckOptions {
  std::string in;
  bool resource = false, strict = false;
};

// A text form is checked by compiling it: compile prints the problems and refuses on errors (or on
// warnings with --strict), and the bytes are then thrown away. With --resource the text test is
// skipped. A compiled file or blob is loaded and checked the same way, and a summary line is
// printed only when the run passes.
int run_check(const CheckOptions& o) {
  std::vector<std::uint8_t> bytes;
  if (!read_file(o.in, bytes)) return kExitFailed;
  if (looks_like_text(bytes) && !o.resource) {
    std::vector<std::uint8_t> compiled;
    if (!compile(o.in, o.strict, compiled)) return kExitFailed;
    std::printf("%s: plays as written\n", o.in.c_str());
    return 0;
  }
  PatchReadResult r;
  if (!load_compiled(o.in, o.resource, r)) return kExitFailed;
  const std::vector<PatchProblem> problems = check_patch(*r.contents.root);
  print_problems(o.in, problems);
  std::size_t errors = 0;
  for (const PatchProblem& p : problems) errors += p.severity == PatchProblem::error;
  // The problems were printed above, so a failure adds nothing more.
  if (errors || (o.strict && !problems.empty())) return kExitFailed;
  std::printf("%s: %s\n", o.in.c_str(), problems.empty() ? "plays as written" : "plays, with the warnings above");
  return 0;
}

// Words for a plug's direction in describe; any other value gives "?".
const char* direction_text(int d) {
  switch (d) {
    case DR_IN: return "in";
    case DR_OUT: return "out";
    case DR_CONTAINER_IO: return "container";
    case DR_PARAMETER: return "parameter";
    default: return "?";
  }
}

// Words for a plug's data type in describe; any other value gives "?".
const char* data_type_text(int t) {
  switch (t) {
    case DT_ENUM: return "list";
    case DT_TEXT: return "text";
    case DT_MIDI: return "midi";
    case DT_DOUBLE: return "double";
    case DT_BOOL: return "bool";
    case DT_VOLTS: return "volts";
    case DT_FLOAT: return "float";
    default: return "?";
  }
}

// The names of the set known bits, joined by ", " in table order. Unknown bits are left out, and
// no known bit gives an empty text. IO_RENAME | IO_HIDE gives "renames, hidden".
std::string flags_text(std::uint32_t f) {
  static const struct {
    std::uint32_t bit;
    const char* name;
  } kFlags[] = {{IO_RENAME, "renames"},         {IO_AUTODUPLICATE, "grows"},  {IO_FILENAME, "file name"},
                {IO_LINKED_DATA, "linked"},     {IO_PLUG_GROUP, "group"},     {IO_MULTI_INPUT, "multi-input"},
                {IO_HIDE, "hidden"},            {IO_NOT_POLYPHONIC, "mono"},  {IO_UI_COMMUNICATION, "panel only"}};
  std::string out;
  for (const auto& k : kFlags)
    if (f & k.bit) out += (out.empty() ? "" : ", ") + std::string(k.name);
  return out;
}

// What a type is, in a word or two.
std::string kind_of(const Module_Info& t) {
  // A type with an engine unit is "sound". Without one, it is "no engine unit yet" when at least
  // one declaration lacks IO_UI_COMMUNICATION, else "panel", which also covers a type with no
  // declarations. MT_INTERNAL adds ", internal".
  bool signal_plugs = false;
  for (const InterfaceObject& d : t.declarations) signal_plugs = signal_plugs || (d.flags & IO_UI_COMMUNICATION) == 0;
  std::string kind = t.has_engine_unit() ? "sound" : signal_plugs ? "no engine unit yet" : "panel";
  if (t.flags & MT_INTERNAL) kind += ", internal";
  return kind;
}

// Every type with a name, internal ones included, as candidates for did_you_mean.
std::vector<std::string> type_names() {
  std::vector<std::string> names;
  for (const Module_Info* t : registry().all())
    if (!t->type_name().empty()) names.push_back(t->type_name());
  return names;
}

struct TypesOptions {
  bool all = false;
};

int run_types(const TypesOptions& o) {
  // Starts at 4, the width of the "type" heading. The first pass widens it to the longest shown
  // name so the columns line up.
  std::size_t width = 4;
  std::vector<const Module_Info*> shown;
  for (const Module_Info* t : registry().all()) {
    // Types without a name are never listed; internal ones only with --all.
    if (t->type_name().empty() || (!o.all && (t->flags & MT_INTERNAL))) continue;
    shown.push_back(t);
    width = std::max(width, t->type_name().size());
  }
  std::printf("%-*s  %5s  %s\n", static_cast<int>(width), "type", "plugs", "what it is");
  for (const Module_Info* t : shown)
    std::printf("%-*s  %5zu  %s\n", static_cast<int>(width), t->type_name().c_str(), t->declarations.size(),
                kind_of(*t).c_str());
  std::printf("%zu types%s; 'mvpatch describe TYPE' shows the plugs of one\n", shown.size(),
              o.all ? "" : " (--all adds those kept for old patches)");
  return 0;
}

// The values of a list, or its range: "0 Sine, 1 Saw" / "0 to 127".
std::string list_text(const InterfaceObject& d) {
  // An empty list gives an empty text. An enum list that is neither automatic nor a file-name list
  // gives its range as "LOW to HIGH", or else its entries as "VALUE TEXT" pairs, skipping those
  // at() refuses. A volts list that parses gives the slider range; anything else is shown as
  // stored.
  if (d.value_list.empty()) return "";
  if (d.data_type == DT_ENUM && !is_auto_list(d.value_list) && !(d.flags & IO_FILENAME)) {
    const EnumList list(d.value_list);
    if (list.is_range()) return std::to_string(list.bounds().lowest) + " to " + std::to_string(list.bounds().highest);
    std::string out;
    int value = 0;
    std::string text;
    for (long long i = 0; i < list.count(); ++i)
      if (list.at(i, value, text)) out += (out.empty() ? "" : ", ") + std::to_string(value) + " " + text;
    return out;
  }
  if (d.data_type == DT_VOLTS) {
    bool parsed = false;
    const VoltageScale s = parse_voltage_scale(d.value_list, &parsed);
    if (parsed) {
      char text[96];
      std::snprintf(text, sizeof text, "slider %g to %g V", s.low, s.high);
      return text;
    }
  }
  return d.value_list;
}

struct DescribeOptions {
  std::string type;
};

int run_describe(const DescribeOptions& o) {
  // An exact match comes first. Failing that, a type counts when tools::edit_distance gives 0 and
  // the lengths match; with several such types, the last in registry order wins.
  const Module_Info* t = registry().find(o.type);
  if (!t) {
    // The same name in other letter case.
    for (const Module_Info* candidate : registry().all())
      if (tools::edit_distance(candidate->type_name(), o.type) == 0 && candidate->type_name().size() == o.type.size())
        t = candidate;
  }
  if (!t)
    return fail("unknown module type \"" + o.type + "\"" + tools::did_you_mean(o.type, type_names()) +
                " ('mvpatch types' lists them)");
  std::printf("%s: %s\n", t->type_name().c_str(), kind_of(*t).c_str());
  if (!t->group().empty()) std::printf("group: %s\n", t->group().c_str());
  if (!t->help_text.empty()) std::printf("%s\n", t->help_text.c_str());
  std::printf("plugs (in the text form: \"values\": {\"NAME\": \"VALUE\"}, lines [\"MODULE\", \"NAME\" or index]):\n");
  for (std::size_t i = 0; i < t->declarations.size(); ++i) {
    const InterfaceObject& d = t->declarations[i];
    std::printf("  %2zu  %-20s %-9s %-6s", i, ("\"" + d.name + "\"").c_str(), direction_text(d.direction),
                data_type_text(d.data_type));
    // Only input and parameter plugs show a default.
    if (d.direction == DR_IN || d.direction == DR_PARAMETER) std::printf("  default \"%s\"", d.default_value.c_str());
    const std::string list = list_text(d);
    if (!list.empty()) std::printf("  values: %s", list.c_str());
    const std::string flags = flags_text(d.flags);
    if (!flags.empty()) std::printf("  (%s)", flags.c_str());
    std::printf("\n");
    if (!d.help.empty()) std::printf("      %s\n", d.help.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Set before any command runs, so the platform code the commands call does not put up message
  // boxes.
  mv::platform::set_message_boxes_silent(true);
  CLI::App app{"mvpatch: the text form of Morvatone patches. It compiles a text (JSON) into the \".dat\" file a\n"
               "plug-in library reads or the resource it carries, dumps either back into text, checks a patch\n"
               "for what will not sound, and lists and describes the module types.",
               "mvpatch"};
  tools::set_up_command_line(
      app, MV_VERSION, 30,
      "Run 'mvpatch COMMAND --help' for the options of a command; docs/TEXT-FORM.md describes the text.");
  std::vector<Command> commands;

  // Each subcommand binds its options into a shared struct that its callback captures. The options
  // therefore live past main's setup until run_command_line calls the chosen command.
  auto compile_o = std::make_shared<CompileOptions>();
  CLI::App* compile = app.add_subcommand("compile", "Compile a text into a .dat file");
  compile->footer(
      "Refuses a text with errors (unknown types and plugs, values that are not numbers or not in their list,\n"
      "lines that run the wrong way) and says where; warns of what will not sound (module types without an\n"
      "engine unit, a top container with no outputs). Example: mvpatch compile Pad.json Pad.dat");
  compile->add_option("in", compile_o->in, "The text (JSON)")->required()->type_name("IN.json");
  compile->add_option("out", compile_o->out, "The patch file to write")->required()->type_name("OUT.dat");
  compile->add_flag("--strict", compile_o->strict, "Refuse on warnings too");
  commands.push_back({compile, [compile_o] { return run_compile(*compile_o); }});

  auto resource_o = std::make_shared<CompileOptions>();
  // resource reuses run_compile with this flag preset, so compile and resource differ only in
  // scrambling and the optional .rc file.
  resource_o->resource = true;
  CLI::App* resource = app.add_subcommand("resource", "Compile a text into a library resource");
  resource->footer("Writes the scrambled blob a Windows plug-in library carries as resource \"MV1\" 165, and\n"
                   "optionally the .rc line that links it.");
  resource->add_option("in", resource_o->in, "The text (JSON)")->required()->type_name("IN.json");
  resource->add_option("out", resource_o->out, "The resource blob to write")->required()->type_name("OUT.bin");
  resource->add_option("rc", resource_o->rc, "A resource script to write")->type_name("OUT.rc");
  resource->add_flag("--strict", resource_o->strict, "Refuse on warnings too");
  commands.push_back({resource, [resource_o] { return run_compile(*resource_o); }});

  auto dump_o = std::make_shared<DumpOptions>();
  CLI::App* dump = app.add_subcommand("dump", "Turn a .dat file (or resource) back into text");
  dump->add_option("in", dump_o->in, "The patch file")->required()->type_name("IN.dat");
  dump->add_option("out", dump_o->out, "The text to write (default: standard output)")->type_name("OUT.json");
  dump->add_flag("--resource", dump_o->resource, "The input is a scrambled resource blob");
  commands.push_back({dump, [dump_o] { return run_dump(*dump_o); }});

  auto check_o = std::make_shared<CheckOptions>();
  CLI::App* check = app.add_subcommand("check", "Say what in a patch will not sound as written");
  check->add_option("in", check_o->in, "A text or a patch file")->required()->type_name("FILE");
  check->add_flag("--resource", check_o->resource, "The input is a scrambled resource blob");
  check->add_flag("--strict", check_o->strict, "Fail on warnings too");
  commands.push_back({check, [check_o] { return run_check(*check_o); }});

  auto types_o = std::make_shared<TypesOptions>();
  CLI::App* types = app.add_subcommand("types", "List the module types");
  types->add_flag("--all", types_o->all, "Also the types kept only to load old patches");
  commands.push_back({types, [types_o] { return run_types(*types_o); }});

  auto describe_o = std::make_shared<DescribeOptions>();
  CLI::App* describe = app.add_subcommand("describe", "Show the plugs of a module type");
  describe->footer("Plugs with index, name, direction, kind, default, values or range, and help.\n"
                   "Example: mvpatch describe Oscillator");
  describe->add_option("type", describe_o->type, "The module type, as stored in patches")->required()->type_name("TYPE");
  commands.push_back({describe, [describe_o] { return run_describe(*describe_o); }});

  // Parses the command line and runs the callback of the chosen subcommand, returning its exit
  // code.
  return tools::run_command_line(app, commands, argc, argv);
}
