// What mvhost and mvpatch share of their command lines (CLI11): one command
// per sub-command, exit codes, the look of the help, and the reading of the
// command line with "unknown command" and "did you mean".
#pragma once

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/common/suggest.h"

namespace mv::tools {

// Exit codes: 0 done, 1 the work failed, 2 the command line was wrong.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;  // the exit code
};

// The program's name is the app's; --version prints it with the version.
inline void set_up_command_line(CLI::App& app, const std::string& version, std::size_t column_width,
                                const std::string& footer) {
  app.get_formatter()->label("Usage", "usage");
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("Subcommands", "Commands");
  app.get_formatter()->label("Positionals", "Arguments");
  app.get_formatter()->column_width(column_width);
  app.set_version_flag("--version", app.get_name() + " " + version);
  app.require_subcommand(1, 1);
  app.footer(footer);
}

// Reads the command line and runs the command it names: help on stdout with
// exit 0 when asked for, mistakes on stderr with exit 2.
inline int run_command_line(CLI::App& app, const std::vector<Command>& commands, int argc, char** argv) {
  const std::string program = app.get_name();
  if (argc < 2) {
    std::cerr << program << ": a command is needed\n\n" << app.help();
    return kExitUsage;
  }
  const std::string first = argv[1];
  if (first == "help") {
    std::cout << app.help();
    return 0;
  }
  if (!first.empty() && first[0] != '-') {
    std::vector<std::string> names;
    bool known = false;
    for (const Command& c : commands) {
      names.push_back(c.app->get_name());
      known = known || c.app->check_name(first);
    }
    if (!known) {
      std::cerr << program << ": unknown command \"" << first << "\"" << did_you_mean(first, names) << "\nrun '"
                << program << " --help' for the commands" << std::endl;
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help and --version, on stdout
  } catch (const CLI::ParseError& e) {
    std::string where = program;
    for (CLI::App* sub : app.get_subcommands()) where += " " + sub->get_name();
    std::cerr << where << ": " << e.what() << "\nrun '" << where << " --help' for the options" << std::endl;
    return kExitUsage;
  }
  for (const Command& c : commands)
    if (c.app->parsed()) return c.run();
  std::cerr << app.help();
  return kExitUsage;
}

}  // namespace mv::tools
