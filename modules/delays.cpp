// Delay family: "Delay", "Delay2" (modulated circular-buffer delays) and
// "Feedback Delay" (exactly one sub-block, the way to close a loop).
#include "engine/module_registry.h"

namespace mv {

namespace {

// ---- "Delay", "Delay2" --------------------------------------------------------------

// The two differ in the range of their modulation and their default time.
namespace delay {
enum PlugIndex : int { PN_IN, PN_MODULATION, PN_OUT, PN_DELAY_TIME, PN_INTERPOLATE, PN_FEEDBACK };

void declare_with(InterfaceObjectArray& d, const char* modulation_default, const char* modulation_scale,
                  const char* modulation_help, const char* time_default) {
  PlugList p{d};
  p.in(PN_IN, "Signal In", DT_VOLTS).flags(IO_NOT_POLYPHONIC);
  p.in(PN_MODULATION, "Modulation", DT_VOLTS, modulation_default).list(modulation_scale).help(modulation_help);
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  p.param(PN_DELAY_TIME, "Delay Time (secs)", DT_FLOAT, time_default)
      .help("Max delay time in Seconds. Limited to maximum 10s.");
  p.param(PN_INTERPOLATE, "Interpolate Output", DT_BOOL, "0")
      .help("Provides smoother modulation of delay time, but increases CPU load");
  p.in(PN_FEEDBACK, "Feedback", DT_VOLTS, "0").list("10,0,10,0");
}

void declare(InterfaceObjectArray& d) {
  declare_with(d, "5", "5,-5,5,-5", "Varies the delay time dynamically ( -5V to +5V )", "0.25");
}

void declare_delay2(InterfaceObjectArray& d) {
  declare_with(d, "10", "10,0,10,0", "Varies the delay time dynamically ( 0 to 10V )", "1.0");
}

const RegisterModule reg{ModuleType("Delay", 17, MT_INSERTABLE).declare(&declare)};
const RegisterModule reg_delay2{ModuleType("Delay2", 117, MT_INSERTABLE).declare(&declare_delay2)};
}  // namespace delay

// ---- "Feedback Delay" ---------------------------------------------------------------

// The document class makes the output half when the engine is built.
namespace feedback_delay {
enum PlugIndex : int { PN_IN, PN_OUT, PN_DELAY_TIME_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Audio In", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
  p.out(PN_OUT, "Audio Out", DT_VOLTS, "5");
  p.out(PN_DELAY_TIME_OUT, "Delay Time Out", DT_VOLTS, "5")
      .help("The delay in milliseconds that this module adds to the signal (OUTPUT ONLY).");
}

// The output half, not a registered type: its first plug has no use and
// keeps the outputs at the indexes of the input half.
[[maybe_unused]] void declare_output_half(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "", DT_ENUM, "0");
  p.out(PN_OUT, "Audio Out", DT_VOLTS, "5");
  p.out(PN_DELAY_TIME_OUT, "Delay Time Out", DT_VOLTS, "5");
}

const RegisterModule reg{
    ModuleType("Feedback Delay", 124, MT_INSERTABLE).declare(&declare).document_class("CFeedbackDelay")};
}  // namespace feedback_delay

}  // namespace

}  // namespace mv
