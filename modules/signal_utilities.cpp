// Signal utilities: amplifiers and mixers, arithmetic, logic gates and
// counters, followers, switches and a few diagnostics helpers.
#include <memory>
#include <string>

#include "engine/module_registry.h"
#include "modules/declarations.h"

namespace mv {

namespace {

const char kFadeLawList[] = "Equal Intensity (0dB), Equal Power(+3dB), Sqr Root";
const char kChoiceHelp[] = "Chooses which output to route the input signal to.  Connect to a 'List Entry' module.";

void math_shape(InterfaceObjectArray& d, std::uint32_t first_input_flags) {
  d.emplace_back(nullptr, "Input 1", DR_IN, DT_VOLTS, "8", "", first_input_flags);
  d.emplace_back(nullptr, "Input 2", DR_IN, DT_VOLTS, "8", "", 0x001);
  d.emplace_back(nullptr, "Output", DR_OUT, DT_VOLTS);
}

void fade_law(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Fade Law", DR_PARAMETER, DT_ENUM, "1", kFadeLawList, 0, "Chooses different cross fade laws");
}

void clock_and_reset(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Clock", DR_IN, DT_VOLTS, "0", "", 0x001);
  d.emplace_back(nullptr, "Reset", DR_IN, DT_VOLTS, "0", "", 0x001);
}

void numbered_outputs(InterfaceObjectArray& d, int count) {
  for (int i = 0; i < count; ++i) d.emplace_back(nullptr, "B" + std::to_string(i), DR_OUT, DT_VOLTS);
}

}  // namespace

void declare_1_khz_tone(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS, "", "", 0, "Output Signal");
}

void declare_vca(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal", DR_IN, DT_VOLTS, "0", "", 0x200);
  d.emplace_back(nullptr, "Volume", DR_IN, DT_VOLTS, "8", "", 0x001);
  d.emplace_back(nullptr, "Output", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Response Curve", DR_PARAMETER, DT_ENUM, "1", "Decibel,Exponential,Linear", 0,
                 "In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)");
}

void declare_level_adj(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Input 1", DR_IN, DT_VOLTS, "8", "", 0x200);
  d.emplace_back(nullptr, "Input 2", DR_IN, DT_VOLTS, "8", "", 0x200);
  d.emplace_back(nullptr, "Output", DR_OUT, DT_VOLTS);
}

void declare_x_mix(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Input A", DR_IN, DT_VOLTS, "0", "", 0x200);
  d.emplace_back(nullptr, "Input B", DR_IN, DT_VOLTS, "0", "", 0x200);
  d.emplace_back(nullptr, "Mix", DR_IN, DT_VOLTS, "0", "5,-5,5,-5", 0x001,
                 "Varies the mix from +5V - Input A, to -5V - Input B");
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
  fade_law(d);
}

void declare_pan(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Input", DR_IN, DT_VOLTS, "0", "", 0x200, "Audio signal input");
  d.emplace_back(nullptr, "Pan", DR_IN, DT_VOLTS, "0", "5,-5,5,-5", 0x001, "-5V = Left, +5V = Right");
  d.emplace_back(nullptr, "Left Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Right Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Volume", DR_IN, DT_VOLTS, "8", "", 0x001,
                 "Controls the Volume of the input signal. 10 V = original volume, 0 V = silence");
  fade_law(d);
}

void declare_clipper(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal In", DR_IN, DT_VOLTS, "0", "", 0x001);
  d.emplace_back(nullptr, "Hi Limit", DR_IN, DT_VOLTS, "5", "", 0x001, "Clips any input signal above this voltage");
  d.emplace_back(nullptr, "Lo Limit", DR_IN, DT_VOLTS, "-2", "-100, 0, 0, -10", 0x001,
                 "Clips any input signal below this voltage");
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
}

void declare_comparator(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Input A", DR_IN, DT_VOLTS, "8", "", 0x001);
  d.emplace_back(nullptr, "Input B", DR_IN, DT_VOLTS, "8", "", 0x001);
  d.emplace_back(nullptr, "Output", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Hi Out Val", DR_PARAMETER, DT_DOUBLE, "5");
  d.emplace_back(nullptr, "Lo Out Val", DR_PARAMETER, DT_DOUBLE, "-5");
}

void declare_generic_1_1(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal in", DR_IN, DT_VOLTS, "0", "", 0x001);
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
}

void declare_inverter(InterfaceObjectArray& d) { declare_generic_1_1(d); }
void declare_rectifier(InterfaceObjectArray& d) { declare_generic_1_1(d); }
void declare_floor(InterfaceObjectArray& d) { declare_generic_1_1(d); }
void declare_ceil(InterfaceObjectArray& d) { declare_generic_1_1(d); }
void declare_not_gate(InterfaceObjectArray& d) { declare_generic_1_1(d); }
void declare_denormal_cleaner(InterfaceObjectArray& d) { declare_generic_1_1(d); }
void declare_denormal_detector(InterfaceObjectArray& d) { declare_generic_1_1(d); }

void declare_multiply(InterfaceObjectArray& d) { math_shape(d, 0x200); }
void declare_divide(InterfaceObjectArray& d) { math_shape(d, 0x200); }
void declare_subtract(InterfaceObjectArray& d) { math_shape(d, 0x001); }

void declare_quantiser(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal In", DR_IN, DT_VOLTS, "0", "", 0x001);
  d.emplace_back(nullptr, "Step Size", DR_IN, DT_VOLTS, "1", "", 0x001, "Quantisation step size in Volts");
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
}

void declare_logic_gate(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Output", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Input", DR_IN, DT_VOLTS, "0", "", 0x049);
}

void declare_step_counter(InterfaceObjectArray& d) {
  clock_and_reset(d);
  d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS, "", "", 0x008);
}

void declare_decade_counter(InterfaceObjectArray& d) {
  clock_and_reset(d);
  numbered_outputs(d, 10);
}

void declare_binary_counter(InterfaceObjectArray& d) {
  clock_and_reset(d);
  numbered_outputs(d, 8);
}

void declare_shift_register(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Clock", DR_IN, DT_VOLTS, "0", "", 0x001);
  d.emplace_back(nullptr, "Input", DR_IN, DT_VOLTS, "0", "", 0x001);
  d.emplace_back(nullptr, "Reset", DR_IN, DT_VOLTS, "0", "", 0x001);
  numbered_outputs(d, 10);
}

void declare_monostable(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal in", DR_IN, DT_VOLTS, "0", "", 0x001);
  d.emplace_back(nullptr, "Pulse Length", DR_IN, DT_VOLTS, "0.1", "", 0x001, "10 Volt = 1 Second");
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
}

void declare_peak_follower(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal in", DR_IN, DT_VOLTS, "0", "", 0x001, "Input signal");
  d.emplace_back(nullptr, "Attack", DR_IN, DT_VOLTS, "8", "", 0x001,
                 "Rate at which current_level rises to track input level");
  d.emplace_back(nullptr, "Decay", DR_IN, DT_VOLTS, "7", "", 0x001,
                 "Rate at which current_level falls to track input level");
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS, "", "", 0, "current_level Signal");
}

void declare_sample_and_hold(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Audio", DR_IN, DT_VOLTS, "8", "", 0x200);
  d.emplace_back(nullptr, "Hold", DR_IN, DT_VOLTS, "8", "", 0x001, "Freezes input signal on leading edge");
  d.emplace_back(nullptr, "Output", DR_OUT, DT_VOLTS);
}

void declare_switch_1_to_many(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Choice", DR_IN, DT_ENUM, "0", "{AUTO}", 0, kChoiceHelp);
  d.emplace_back(nullptr, "Input", DR_IN, DT_VOLTS, "0", "", 0x200);
  d.emplace_back(nullptr, "Spare Output", DR_OUT, DT_VOLTS, "", "", 0x04C);
}

void declare_switch_many_to_1(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Choice", DR_IN, DT_ENUM, "0", "{AUTO}", 0, kChoiceHelp);
  d.emplace_back(nullptr, "Output", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Spare Input", DR_IN, DT_VOLTS, "0", "", 0x24C);
}

// The obsolete four-way switches only load; their units report themselves
// obsolete and produce nothing.
void declare_switch_obsolete(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Choice", DR_IN, DT_ENUM, "0", "1,2,3,4");
  d.emplace_back(nullptr, "Input", DR_IN, DT_VOLTS, "0", "", 0x001);
  for (int i = 1; i <= 4; ++i) d.emplace_back(nullptr, "Output " + std::to_string(i), DR_OUT, DT_VOLTS);
}

void declare_switch2_obsolete(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Choice", DR_IN, DT_ENUM, "0", "1,2,3,4");
  for (int i = 1; i <= 4; ++i)
    d.emplace_back(nullptr, "Input " + std::to_string(i), DR_IN, DT_VOLTS, "0", "", 0x001);
  d.emplace_back(nullptr, "Output", DR_OUT, DT_VOLTS);
}

void declare_float_adder(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS, "", "", 0x280);
}

void declare_os_command(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Trigger in", DR_IN, DT_VOLTS, "0", "", 0x001,
                 "Whenever this input exceeds 3.33 Volts, the DOS command is executed.");
  d.emplace_back(nullptr, "Command", DR_IN, DT_TEXT, "", "", 0, "The DOS command to execute.");
}

namespace {

std::unique_ptr<Module_Info> self_registered(const char* name, int index, DeclareFn declare) {
  auto info = std::make_unique<Module_Info>(name, index, MT_INSERTABLE, nullptr);
  info->declare = declare;
  return info;
}

// A "Float Adder" whose unit stays outside the voice machinery: the sum of
// all voices.
const RegisterModule reg_voice_combiner{self_registered("Voice Combiner", 118, &declare_float_adder)};
const RegisterModule reg_step_counter2{self_registered("Step Counter2", 125, &declare_step_counter)};

}  // namespace

}  // namespace mv
