// Plug-in validation in the spirit of pluginval: a list of independent checks,
// each of which loads fresh instances, exercises one area and reports pass,
// fail or skip with details. New checks are added to the list.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace mv::host {

enum class CheckStatus { pass, fail, skip };

struct CheckResult {
  CheckStatus status = CheckStatus::pass;
  std::vector<std::string> notes;  // details; failures say what went wrong
  void fail(const std::string& why) {
    status = CheckStatus::fail;
    notes.push_back(why);
  }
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

const std::vector<Check>& validation_checks();

// Runs every check (or those whose name contains filter), prints a report and
// answers the process exit code: 0 all passed, 1 a check failed.
int validate(const std::string& path, const std::string& filter, std::ostream& out);

}  // namespace mv::host
