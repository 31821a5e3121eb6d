// mvhost validate: the validation checks, each in a child process.
#include <cstdio>
#include <iostream>

#include "tools/common/suggest.h"
#include "tools/mvhost/commands.h"
#include "tools/vsthost/validate.h"

namespace mv::tools {

namespace {

// Filled by CLI11 from the validate subcommand's arguments. A non-empty child_check marks this
// process as the child that runs one check and reports into child_result; in that mode only plugin
// is read besides those two.
struct ValidateCommandOptions {
  std::string plugin;
  std::vector<std::string> checks;
  bool list = false, json = false, in_process = false;
  int timeout = 300;
  std::string child_check, child_result;  // set when this process is a check's child
};

// Works in a fixed order: child mode first, then --list-checks (which needs no plug-in), then the
// plug-in argument, then the names from --check. A mistyped check name is therefore a usage error
// with a suggestion before any check starts.
int run_validate(const ValidateCommandOptions& o) {
  if (!o.child_check.empty()) return host::run_check_child(o.plugin, o.child_check, o.child_result);
  if (o.list) {
    for (const host::Check& c : host::validation_checks()) std::printf("%-16s %s\n", c.name, c.description);
    return 0;
  }
  if (o.plugin.empty()) return usage_error("validate needs a plug-in (or --list-checks)");
  std::vector<std::string> names;
  // Every known check name, gathered only to feed did_you_mean.
  for (const host::Check& c : host::validation_checks()) names.push_back(c.name);
  for (const std::string& name : o.checks)
    if (!host::find_check(name))
      return usage_error("unknown check \"" + name + "\"" + did_you_mean(name, names) +
                         " (mvhost validate --list-checks lists them)");
  host::ValidateOptions options;
  options.checks = o.checks;
  options.json = o.json;
  options.in_process = o.in_process;
  options.timeout_seconds = o.timeout;
  // The path of this program, so host::validate can start it again as a check's child with the
  // hidden options below.
  options.self = own_program();
  return host::validate(o.plugin, options, std::cout, std::cerr);
}

}  // namespace

Command add_validate_command(CLI::App& app) {
  // Shared so the options outlive this function: CLI11 writes into them while parsing, and the
  // returned callback reads them afterwards.
  auto o = std::make_shared<ValidateCommandOptions>();
  CLI::App* sub = app.add_subcommand("validate", "Check that a plug-in behaves in a host");
  sub->footer(
      "Runs checks on a plug-in (instances, resume/suspend, block sizes 1 ... 4096, sample rates 22050 ...\n"
      "192000 with NaN/infinite/denormal counts, parameters, chunk round trips, names and pins, sound for a\n"
      "note). Each check runs in a child process, so a crash fails that check and the rest go on. Exit code 1\n"
      "when a check fails; warnings are counted apart. What the plug-in prints goes to stderr, labelled.");
  sub->add_option("plugin", o->plugin, "The plug-in library (.so, .dll)")->type_name("PLUGIN");
  sub->add_option("--check", o->checks, "Run only this check (may be given more than once); load always runs")
      ->type_name("NAME");
  sub->add_flag("--list-checks", o->list, "List the checks and stop");
  sub->add_flag("--json", o->json, "Print the report as one JSON object (the plug-in's output inside it)");
  sub->add_flag("--in-process", o->in_process, "Run the checks in this process (a crash ends the run)");
  // An empty validator description keeps the range text out of the help line.
  sub->add_option("--timeout", o->timeout, "Seconds a check may take (300)")->check(CLI::Range(1, 86400).description(""))->type_name("SECONDS");
  // The child's side of a check; not for people.
  sub->add_option("--child-check", o->child_check)->group("");
  // An empty group hides both options from --help.
  sub->add_option("--child-result", o->child_result)->group("");
  return {sub, [o] { return run_validate(*o); }};
}

}  // namespace mv::tools
