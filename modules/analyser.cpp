// Spectrum analyser: "Freq Analyser" captures frames of its input for the
// panel's spectrum display.
#include "modules/declarations.h"

namespace mv {

void declare_freq_analyser(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal in", DR_IN, DT_VOLTS, "0", "", 0x200);
  d.emplace_back(nullptr, "Frequency Scale", DR_PARAMETER, DT_ENUM, "1", "Linear, Log", 0, "Changes Frequency scaling");
}

}  // namespace mv
