// mvhost: a command-line VST 2 host for inspecting, rendering through,
// validating and measuring plug-ins (our own and third-party ones).
#include <iostream>

#include "platform/platform.h"
#include "platform/process.h"
#include "tools/mvhost/commands.h"

#ifndef MV_VERSION
#define MV_VERSION "unknown"
#endif

// fontconfig keeps process-wide caches it never frees (a plug-in drawing its
// panel uses it); they are not leaks of ours.
#if !defined(_WIN32)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig";
}
#endif

namespace mv::tools {

int fail(const std::string& text) {
  std::cerr << "mvhost: " << text << std::endl;
  return kExitFailed;
}

int usage_error(const std::string& text) {
  std::cerr << "mvhost: " << text << std::endl;
  return kExitUsage;
}

void warn(const std::string& text) { std::cerr << "mvhost: warning: " << text << std::endl; }

bool load_plugin(const std::string& path, Loaded& out, double sample_rate, int max_block) {
  std::string error;
  out.library = host::PluginLibrary::load(path, error);
  if (out.library) out.plugin = host::Plugin::create(out.library, error, sample_rate, max_block);
  if (!out.plugin) {
    fail(error);
    return false;
  }
  out.plugin->open();
  return true;
}

std::string own_program() { return platform::own_library_path(); }

}  // namespace mv::tools

int main(int argc, char** argv) {
  using namespace mv::tools;
  mv::platform::set_message_boxes_silent(true);
  // A plug-in that crashes ends the run with its code, and a check's child
  // reports back at once.
  mv::platform::end_quietly_on_crash();
  CLI::App app{"mvhost: a command-line VST 2 host. It shows what a plug-in says about itself, renders MIDI and\n"
               "audio through it to a WAV file, validates it and draws its panel, and measures and compares WAV\n"
               "files.",
               "mvhost"};
  set_up_command_line(app, MV_VERSION, 34, "Run 'mvhost COMMAND --help' for the options of a command.");
  const std::vector<Command> commands = {add_info_command(app),    add_render_command(app),
                                         add_validate_command(app), add_analyse_command(app),
                                         add_compare_command(app), add_panel_command(app)};
  return run_command_line(app, commands, argc, argv);
}
