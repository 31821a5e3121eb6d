// Formula wave shaper: "WaveShaper" and "WaveShaper2" map their input
// through a curve table the panel fills.
#include "modules/declarations.h"

namespace mv {

void declare_wave_shaper(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal In", DR_IN, DT_VOLTS, "0", "", 0x001);
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0, kIgnoreProgramChangeHelp);
}

}  // namespace mv
