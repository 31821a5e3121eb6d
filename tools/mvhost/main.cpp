// mvhost: a command-line VST 2 host for inspecting, rendering through,
// validating and measuring plug-ins (our own and third-party ones).
#include <cstdio>
#include <iostream>
#include <vector>

#include "platform/platform.h"
#include "tools/common/suggest.h"
#include "tools/mvhost/commands.h"

#ifndef MV_VERSION
#define MV_VERSION "unknown"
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
  CLI::App app{"mvhost: a command-line VST 2 host. It shows what a plug-in says about itself, renders MIDI and\n"
               "audio through it to a WAV file, validates it, and measures and compares WAV files.",
               "mvhost"};
  app.get_formatter()->label("Usage", "usage");
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("Subcommands", "Commands");
  app.get_formatter()->label("Positionals", "Arguments");
  app.get_formatter()->column_width(34);
  app.set_version_flag("--version", std::string("mvhost ") + MV_VERSION);
  app.require_subcommand(1, 1);
  app.footer("Run 'mvhost COMMAND --help' for the options of a command.");
  const std::vector<Command> commands = {add_info_command(app), add_render_command(app), add_validate_command(app),
                                         add_analyse_command(app), add_compare_command(app)};

  if (argc < 2) {
    std::cerr << "mvhost: a command is needed\n\n" << app.help();
    return kExitUsage;
  }
  const std::string first = argv[1];
  if (!first.empty() && first[0] != '-') {
    std::vector<std::string> names;
    bool known = false;
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
      names.push_back(sub->get_name());
      known = known || sub->check_name(first);
    }
    if (first == "help") {
      std::cout << app.help();
      return 0;
    }
    if (!known) {
      std::cerr << "mvhost: unknown command \"" << first << "\"" << did_you_mean(first, names)
                << "\nrun 'mvhost --help' for the commands" << std::endl;
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help and --version, on stdout
  } catch (const CLI::ParseError& e) {
    std::string where = "mvhost";
    for (CLI::App* sub : app.get_subcommands()) where += " " + sub->get_name();
    std::cerr << where << ": " << e.what() << "\nrun '" << where << " --help' for the options" << std::endl;
    return kExitUsage;
  }
  for (const Command& c : commands)
    if (c.app->parsed()) return c.run();
  std::cerr << app.help();
  return kExitUsage;
}
