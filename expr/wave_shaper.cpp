// Formula wave shaper: "WaveShaper" and "WaveShaper2" map their input
// through a curve table the panel fills.
#include "engine/module_registry.h"

namespace mv {

namespace {

// ---- "WaveShaper", "WaveShaper2" ----------------------------------------------------

namespace wave_shaper {
enum PlugIndex : int { PN_IN, PN_OUT, PN_IGNORE_PROGRAM_CHANGE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Signal In", DT_VOLTS, "0");
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  p.param(PN_IGNORE_PROGRAM_CHANGE, "Ignore Program Change", DT_BOOL, "0").help(kIgnoreProgramChangeHelp);
}

const RegisterModule reg{
    ModuleType("WaveShaper", 47, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("Ctl_WaveShape")};
const RegisterModule reg2{
    ModuleType("WaveShaper2", 76, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("Ctl_WaveShape2")};
}  // namespace wave_shaper

}  // namespace

}  // namespace mv
