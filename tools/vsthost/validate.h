// Plug-in validation in the spirit of pluginval: a list of independent checks,
// each of which loads fresh instances, exercises one area and reports pass,
// fail or skip with details and warnings. Each check runs in a child process
// of its own, so a plug-in that crashes fails that check and the report goes
// on; what the plug-in prints is kept apart from the report. New checks are
// added to the list.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace mv::host {

enum class CheckStatus { pass, fail, skip };

struct CheckResult {
  CheckStatus status = CheckStatus::pass;
  std::vector<std::string> notes;     // details
  std::vector<std::string> warnings;  // doubtful, not wrong
  std::vector<std::string> failures;  // what went wrong
  void fail(const std::string& why) {
    status = CheckStatus::fail;
    failures.push_back(why);
  }
  void warn(const std::string& text) { warnings.push_back(text); }
  void note(const std::string& text) { notes.push_back(text); }
};

struct ValidateContext {
  std::string path;  // the plug-in library
};

struct Check {
  const char* name;
  const char* description;
  std::function<CheckResult(ValidateContext&)> run;
};

// Every check, "load" first.
const std::vector<Check>& validation_checks();
const Check* find_check(const std::string& name);

struct ValidateOptions {
  std::vector<std::string> checks;  // names; empty: all
  bool json = false;                // the report as one JSON object
  bool in_process = false;          // no child processes (a crash ends the run)
  int timeout_seconds = 300;        // per check
  std::string self;                 // this program, started for each check
};

// Runs the checks and prints the report on out (the plug-in's own output
// goes to plugin_out, labelled, or into the JSON). Answers the exit code: 0
// every check passed, 1 a check failed. When the plug-in does not load, the
// other checks are not run.
int validate(const std::string& path, const ValidateOptions& options, std::ostream& out, std::ostream& plugin_out);

// The child's side: runs one check and writes its result to result_path.
// Answers 0 when the result was written.
int run_check_child(const std::string& path, const std::string& check, const std::string& result_path);

}  // namespace mv::host
