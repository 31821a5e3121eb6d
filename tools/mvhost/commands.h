// The sub-commands of mvhost. Each adds itself to the command line (its
// options bound to its own settings) and answers what runs it once the
// command line has been read. A new sub-command or option is added in its
// command's file; main.cpp only lists the commands.
#pragma once

#include <memory>
#include <string>

#include "tools/common/command_line.h"
#include "tools/vsthost/plugin.h"

namespace mv::tools {

Command add_info_command(CLI::App& app);
Command add_render_command(CLI::App& app);
Command add_validate_command(CLI::App& app);
Command add_analyse_command(CLI::App& app);
Command add_compare_command(CLI::App& app);
Command add_panel_command(CLI::App& app);

// Prints "mvhost: <text>" on stderr and answers kExitFailed.
int fail(const std::string& text);
// Prints "mvhost: <text>" on stderr and answers kExitUsage.
int usage_error(const std::string& text);
// Prints "mvhost: warning: <text>" on stderr.
void warn(const std::string& text);

// A plug-in library and one opened instance of it.
struct Loaded {
  std::shared_ptr<host::PluginLibrary> library;
  std::unique_ptr<host::Plugin> plugin;
};
// Loads and opens; on failure says why and answers false.
bool load_plugin(const std::string& path, Loaded& out, double sample_rate = 44100, int max_block = 1024);

// This program's own file, for starting it again as a child.
std::string own_program();

}  // namespace mv::tools
