// Delay family: "Delay", "Delay2" (modulated circular-buffer delays) and
// "Feedback Delay" (exactly one sub-block, the way to close a loop).
#include <memory>

#include "engine/module_registry.h"
#include "modules/declarations.h"

namespace mv {

namespace {

void delay_shape(InterfaceObjectArray& d, const char* modulation_default, const char* modulation_scale,
                 const char* modulation_help, const char* time_default) {
  d.emplace_back(nullptr, "Signal In", DR_IN, DT_VOLTS, "", "", 0x200);
  d.emplace_back(nullptr, "Modulation", DR_IN, DT_VOLTS, modulation_default, modulation_scale, 0x001,
                 modulation_help);
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Delay Time (secs)", DR_PARAMETER, DT_FLOAT, time_default, "", 0,
                 "Max delay time in Seconds. Limited to maximum 10s.");
  d.emplace_back(nullptr, "Interpolate Output", DR_PARAMETER, DT_BOOL, "0", "", 0,
                 "Provides smoother modulation of delay time, but increases CPU load");
  d.emplace_back(nullptr, "Feedback", DR_IN, DT_VOLTS, "0", "10,0,10,0", 0x001);
}

}  // namespace

void declare_delay(InterfaceObjectArray& d) {
  delay_shape(d, "5", "5,-5,5,-5", "Varies the delay time dynamically ( -5V to +5V )", "0.25");
}

void declare_delay2(InterfaceObjectArray& d) {
  delay_shape(d, "10", "10,0,10,0", "Varies the delay time dynamically ( 0 to 10V )", "1.0");
}

void declare_feedback_delay(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Audio In", DR_IN, DT_VOLTS, "0", "", 0x200);
  d.emplace_back(nullptr, "Audio Out", DR_OUT, DT_VOLTS, "5");
  d.emplace_back(nullptr, "Delay Time Out", DR_OUT, DT_VOLTS, "5", "", 0,
                 "The delay in milliseconds that this module adds to the signal (OUTPUT ONLY).");
}

void declare_feedback_delay_out(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "", DR_IN, DT_ENUM, "0");  // no use; keeps the output plugs at the same indexes
  d.emplace_back(nullptr, "Audio Out", DR_OUT, DT_VOLTS, "5");
  d.emplace_back(nullptr, "Delay Time Out", DR_OUT, DT_VOLTS, "5");
}

namespace {

std::unique_ptr<Module_Info> self_registered(const char* name, int index, DeclareFn declare,
                                             const char* document_class) {
  auto info = std::make_unique<Module_Info>(name, index, MT_INSERTABLE, nullptr);
  info->declare = declare;
  info->document_class = document_class;
  return info;
}

const RegisterModule reg_delay2{self_registered("Delay2", 117, &declare_delay2, "")};
// The document class makes the output half when the engine is built.
const RegisterModule reg_feedback_delay{
    self_registered("Feedback Delay", 124, &declare_feedback_delay, "CFeedbackDelay")};

}  // namespace

}  // namespace mv
