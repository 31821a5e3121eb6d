// The engine-build failure thrown while the units of a patch are put in
// order: a feedback loop, or voice sources that share one container scope.
// The builder catches it, tells the user and tears the partial engine down.
#pragma once

namespace mv {

class ug_base;

enum MvExceptionCode : int {
  MVE_FEEDBACK = 1,             // first: the unit whose input closes the loop; second: the unit feeding it
  MVE_TWO_VOICE_SOURCES = 2,    // a container scope holds more than one voice source
};

struct MvException {
  int code = 0;
  ug_base* first = nullptr;
  ug_base* second = nullptr;
};

}  // namespace mv
