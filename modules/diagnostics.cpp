// Module types of the editor's diagnostics, sound card and genetic patch
// programmer ("Monitor", "Freq Response Test", "Thrasher", "GenProg",
// "GenProg Trigger", "Sound In", "Sound Out"). The plug-in only has to load
// patches that hold them: each gets a plausible plug list, padded with hidden
// compatibility plugs so that a stored plug index up to 15 still finds a
// declaration. They have no unit, so the engine builder skips them.
#include "engine/module_registry.h"

namespace mv {

namespace {

constexpr int kDeclaredPlugs = 16;

// Fills the list up to kDeclaredPlugs.
void pad(PlugList& p) {
  while (p.count() < kDeclaredPlugs)
    p.in(p.count(), "", DT_VOLTS, "0").flags(IO_HIDE | IO_POLY_DEFAULT).help("Not used at present");
}

// ---- "Monitor" ----------------------------------------------------------------------

namespace monitor {
enum PlugIndex : int { PN_IN };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Signal in", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC).help("Input signal");
  pad(p);
}

const RegisterModule reg{
    ModuleType("Monitor", 20, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("Ctl_tty")};
}  // namespace monitor

// ---- "Thrasher" ---------------------------------------------------------------------

namespace thrasher {
enum PlugIndex : int { PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  pad(p);
}

const RegisterModule reg{ModuleType("Thrasher", 22, MT_INSERTABLE).declare(&declare)};
}  // namespace thrasher

// ---- "Freq Response Test" -----------------------------------------------------------

namespace freq_response_test {
enum PlugIndex : int { PN_OUT, PN_IN };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_OUT, "Signal Out", DT_VOLTS).help("Test signal");
  p.in(PN_IN, "Signal in", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC).help("Response to the test signal");
  pad(p);
}

const RegisterModule reg{
    ModuleType("Freq Response Test", 59, MT_INSERTABLE).declare(&declare).document_class("Ctl_FreqResp")};
}  // namespace freq_response_test

// ---- "GenProg" ----------------------------------------------------------------------

namespace genprog {
enum PlugIndex : int { PN_IN, PN_TARGET };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Signal in", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC).help("Output of the patch being varied");
  p.in(PN_TARGET, "Target in", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC).help("Sound to compare with");
  pad(p);
}

const RegisterModule reg{ModuleType("GenProg", 78, MT_INSERTABLE).declare(&declare).document_class("Ctl_GenProg")};
}  // namespace genprog

// ---- "GenProg Trigger" --------------------------------------------------------------

namespace genprog_trigger {
enum PlugIndex : int { PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_OUT, "Trigger Out", DT_VOLTS);
  pad(p);
}

const RegisterModule reg{ModuleType("GenProg Trigger", 79, MT_INSERTABLE).declare(&declare)};
}  // namespace genprog_trigger

// ---- "Sound Out" --------------------------------------------------------------------

namespace sound_out {
enum PlugIndex : int { PN_LEFT, PN_RIGHT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_LEFT, "Left (Mono)", DT_VOLTS).flags(IO_NOT_POLYPHONIC);
  p.in(PN_RIGHT, "Right", DT_VOLTS).flags(IO_NOT_POLYPHONIC);
  pad(p);
}

const RegisterModule reg{ModuleType("Sound Out", 115, MT_INSERTABLE).declare(&declare)};
}  // namespace sound_out

// ---- "Sound In" ---------------------------------------------------------------------

namespace sound_in {
enum PlugIndex : int { PN_LEFT, PN_RIGHT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_LEFT, "Left Out", DT_VOLTS);
  p.out(PN_RIGHT, "Right Out", DT_VOLTS);
  pad(p);
}

const RegisterModule reg{ModuleType("Sound In", 116, MT_INSERTABLE).declare(&declare)};
}  // namespace sound_in

}  // namespace

}  // namespace mv
