// What in a patch will not sound as written: modules whose type has no engine
// unit, plug values that are not numbers or not in their list, lines that run
// the wrong way, a top container that puts nothing out. The plug-in tells the
// user once when it loads such a patch; mvpatch refuses (errors) or warns.
#pragma once

#include <string>
#include <vector>

namespace mv {

class CContainer;
class CUG;
class CPlug2;

struct PatchProblem {
  enum Severity { warning, error };
  Severity severity = warning;
  std::string where;  // module "Tone" (Oscillator) in "Synth", plug "Waveform"
  std::string what;   // "Saw" is not a value of its list ...
  std::string text() const { return where.empty() ? what : where + ": " + what; }
};

// The problems of the patch under root (the root container "Main"), in tree
// order. The top container is the first container inside the root.
std::vector<PatchProblem> check_patch(const CContainer& root);

// One text for a message box: a first line, then the problems (at most
// max_lines, then how many more).
std::string patch_problems_message(const std::vector<PatchProblem>& problems, std::size_t max_lines = 12);

// 'module "Tone" (Oscillator) in "Synth"'
std::string describe_module(const CUG& module);

}  // namespace mv
