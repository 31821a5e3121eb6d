// Spectrum analyser: "Freq Analyser" captures frames of its input for the
// panel's spectrum display.
#include "engine/module_registry.h"

namespace mv {

namespace {

// ---- "Freq Analyser" ----------------------------------------------------------------

namespace freq_analyser {
enum PlugIndex : int { PN_IN, PN_FREQUENCY_SCALE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Signal in", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
  p.param(PN_FREQUENCY_SCALE, "Frequency Scale", DT_ENUM, "1").list("Linear, Log").help("Changes Frequency scaling");
}

const RegisterModule reg{
    ModuleType("Freq Analyser", 68, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("Ctl_FreqAn")};
}  // namespace freq_analyser

}  // namespace

}  // namespace mv
