// Signal utilities: amplifiers and mixers, arithmetic, logic gates and
// counters, followers, switches and a few diagnostics helpers ("VCA", "Level
// Adj", "X-Mix", "Pan", "Clipper", "Comparator", "Inverter", "Multiply",
// "AND Gate", "Step Counter", "Monostable", "Switch (1->Many)" and more).
#include <string>

#include "engine/module_registry.h"

namespace mv {

namespace {

const char kFadeLawList[] = "Equal Intensity (0dB), Equal Power(+3dB), Sqr Root";
const char kChoiceHelp[] = "Chooses which output to route the input signal to.  Connect to a 'List Entry' module.";

// ---- "1 KHz Tone" -------------------------------------------------------------------

namespace test_tone {
enum PlugIndex : int { PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_OUT, "Signal Out", DT_VOLTS).help("Output Signal");
}

const RegisterModule reg{ModuleType("1 KHz Tone", 80, MT_INSERTABLE).declare(&declare)};
}  // namespace test_tone

// ---- "VCA" --------------------------------------------------------------------------

namespace vca {
enum PlugIndex : int { PN_SIGNAL, PN_VOLUME, PN_OUT, PN_RESPONSE_CURVE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_SIGNAL, "Signal", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
  p.in(PN_VOLUME, "Volume", DT_VOLTS, "8");
  p.out(PN_OUT, "Output", DT_VOLTS);
  p.param(PN_RESPONSE_CURVE, "Response Curve", DT_ENUM, "1")
      .list("Decibel,Exponential,Linear")
      .help("In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)");
}

const RegisterModule reg{ModuleType("VCA", 13, MT_INSERTABLE).declare(&declare)};
}  // namespace vca

// ---- "Level Adj", "Ring Modulator" --------------------------------------------------

namespace level_adj {
enum PlugIndex : int { PN_IN1, PN_IN2, PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN1, "Input 1", DT_VOLTS, "8").flags(IO_NOT_POLYPHONIC);
  p.in(PN_IN2, "Input 2", DT_VOLTS, "8").flags(IO_NOT_POLYPHONIC);
  p.out(PN_OUT, "Output", DT_VOLTS);
}

const RegisterModule reg{ModuleType("Level Adj", 11, MT_INSERTABLE).declare(&declare)};
const RegisterModule reg_ring{ModuleType("Ring Modulator", 61, MT_INSERTABLE).declare(&declare)};
}  // namespace level_adj

// ---- "X-Mix" ------------------------------------------------------------------------

namespace x_mix {
enum PlugIndex : int { PN_IN_A, PN_IN_B, PN_MIX, PN_OUT, PN_FADE_LAW };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN_A, "Input A", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
  p.in(PN_IN_B, "Input B", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
  p.in(PN_MIX, "Mix", DT_VOLTS, "0").list("5,-5,5,-5").help("Varies the mix from +5V - Input A, to -5V - Input B");
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  p.param(PN_FADE_LAW, "Fade Law", DT_ENUM, "1").list(kFadeLawList).help("Chooses different cross fade laws");
}

const RegisterModule reg{ModuleType("X-Mix", 36, MT_INSERTABLE).declare(&declare)};
}  // namespace x_mix

// ---- "Pan" --------------------------------------------------------------------------

namespace pan {
enum PlugIndex : int { PN_IN, PN_PAN, PN_LEFT, PN_RIGHT, PN_VOLUME, PN_FADE_LAW };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Input", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC).help("Audio signal input");
  p.in(PN_PAN, "Pan", DT_VOLTS, "0").list("5,-5,5,-5").help("-5V = Left, +5V = Right");
  p.out(PN_LEFT, "Left Out", DT_VOLTS);
  p.out(PN_RIGHT, "Right Out", DT_VOLTS);
  p.in(PN_VOLUME, "Volume", DT_VOLTS, "8")
      .help("Controls the Volume of the input signal. 10 V = original volume, 0 V = silence");
  p.param(PN_FADE_LAW, "Fade Law", DT_ENUM, "1").list(kFadeLawList).help("Chooses different cross fade laws");
}

const RegisterModule reg{ModuleType("Pan", 37, MT_INSERTABLE).declare(&declare)};
}  // namespace pan

// ---- "Clipper" ----------------------------------------------------------------------

namespace clipper {
enum PlugIndex : int { PN_IN, PN_HI_LIMIT, PN_LO_LIMIT, PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Signal In", DT_VOLTS, "0");
  p.in(PN_HI_LIMIT, "Hi Limit", DT_VOLTS, "5").help("Clips any input signal above this voltage");
  p.in(PN_LO_LIMIT, "Lo Limit", DT_VOLTS, "-2")
      .list("-100, 0, 0, -10")
      .help("Clips any input signal below this voltage");
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
}

const RegisterModule reg{ModuleType("Clipper", 19, MT_INSERTABLE).declare(&declare)};
}  // namespace clipper

// ---- "Comparator" -------------------------------------------------------------------

namespace comparator {
enum PlugIndex : int { PN_IN_A, PN_IN_B, PN_OUT, PN_HI_OUT, PN_LO_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN_A, "Input A", DT_VOLTS, "8");
  p.in(PN_IN_B, "Input B", DT_VOLTS, "8");
  p.out(PN_OUT, "Output", DT_VOLTS);
  p.param(PN_HI_OUT, "Hi Out Val", DT_DOUBLE, "5");
  p.param(PN_LO_OUT, "Lo Out Val", DT_DOUBLE, "-5");
}

const RegisterModule reg{ModuleType("Comparator", 98, MT_INSERTABLE).declare(&declare)};
}  // namespace comparator

// ---- One input, one output: "Inverter" (and its obsolete names), "Rectifier",
// "Floor", "Ceil", "NOT Gate", "Denormal Cleaner", "Denormal Detector" ----------------

namespace one_in_one_out {
enum PlugIndex : int { PN_IN, PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Signal in", DT_VOLTS, "0");
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
}

ModuleType type(const char* name, int index, std::uint32_t flags = MT_INSERTABLE) {
  return ModuleType(name, index, flags).declare(&declare);
}

const RegisterModule reg_inverter{type("Inverter", 26)};
const RegisterModule reg_phaser{type("Phaser", 66)};
const RegisterModule reg_uconverter_sb{type("UConverter_SB", 69, MT_INTERNAL)};
const RegisterModule reg_uconverter_bs{type("UConverter_BS", 70, MT_INTERNAL)};
const RegisterModule reg_uconverter_sb_midi{type("UConverter_SB_Midi", 72, MT_INTERNAL)};
const RegisterModule reg_uconverter_bs_midi{type("UConverter_BS_Midi", 73, MT_INTERNAL)};
const RegisterModule reg_tester{type("Tester", 75)};
const RegisterModule reg_rectifier{type("Rectifier", 51)};
const RegisterModule reg_not_gate{type("NOT Gate", 56)};
const RegisterModule reg_denormal_cleaner{type("Denormal Cleaner", 104)};
const RegisterModule reg_denormal_detector{type("Denormal Detector", 105)};
const RegisterModule reg_floor{type("Floor", 111)};
const RegisterModule reg_ceil{type("Ceil", 112)};
}  // namespace one_in_one_out

// ---- "Multiply", "Divide", "Subtract" -----------------------------------------------

namespace math {
enum PlugIndex : int { PN_IN1, PN_IN2, PN_OUT };

// The products treat their first input as a signal; "Subtract" does not.
void declare_shape(InterfaceObjectArray& d, std::uint32_t first_input_flags) {
  PlugList p{d};
  p.in(PN_IN1, "Input 1", DT_VOLTS, "8").flags(first_input_flags);
  p.in(PN_IN2, "Input 2", DT_VOLTS, "8");
  p.out(PN_OUT, "Output", DT_VOLTS);
}

void declare_product(InterfaceObjectArray& d) { declare_shape(d, IO_NOT_POLYPHONIC); }
void declare_subtract(InterfaceObjectArray& d) { declare_shape(d, IO_POLY_DEFAULT); }

const RegisterModule reg_multiply{ModuleType("Multiply", 106, MT_INSERTABLE).declare(&declare_product)};
const RegisterModule reg_divide{ModuleType("Divide", 107, MT_INSERTABLE).declare(&declare_product)};
const RegisterModule reg_subtract{ModuleType("Subtract", 108, MT_INSERTABLE).declare(&declare_subtract)};
}  // namespace math

// ---- "Quantiser" --------------------------------------------------------------------

namespace quantiser {
enum PlugIndex : int { PN_IN, PN_STEP, PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Signal In", DT_VOLTS, "0");
  p.in(PN_STEP, "Step Size", DT_VOLTS, "1").help("Quantisation step size in Volts");
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
}

const RegisterModule reg{ModuleType("Quantiser", 103, MT_INSERTABLE).declare(&declare)};
}  // namespace quantiser

// ---- "AND Gate", "OR Gate", "XOR Gate", "NAND Gate", "NOR Gate" ---------------------

namespace logic_gate {
// Every connection to the spare input adds another.
enum PlugIndex : int { PN_OUT, PN_FIRST_IN };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_OUT, "Output", DT_VOLTS);
  p.in(PN_FIRST_IN, "Input", DT_VOLTS, "0").flags(IO_PLUG_GROUP | IO_AUTODUPLICATE);
}

const RegisterModule reg_and{ModuleType("AND Gate", 52, MT_INSERTABLE).declare(&declare)};
const RegisterModule reg_or{ModuleType("OR Gate", 53, MT_INSERTABLE).declare(&declare)};
const RegisterModule reg_xor{ModuleType("XOR Gate", 54, MT_INSERTABLE).declare(&declare)};
const RegisterModule reg_nand{ModuleType("NAND Gate", 55, MT_INSERTABLE).declare(&declare)};
const RegisterModule reg_nor{ModuleType("NOR Gate", 57, MT_INSERTABLE).declare(&declare)};
}  // namespace logic_gate

// ---- "Step Counter", "Step Counter2" ------------------------------------------------

namespace step_counter {
// One output per step: the spare output duplicates.
enum PlugIndex : int { PN_CLOCK, PN_RESET, PN_FIRST_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_CLOCK, "Clock", DT_VOLTS, "0");
  p.in(PN_RESET, "Reset", DT_VOLTS, "0");
  p.out(PN_FIRST_OUT, "Out", DT_VOLTS).flags(IO_AUTODUPLICATE);
}

const RegisterModule reg{ModuleType("Step Counter", 93, MT_INSERTABLE).declare(&declare)};
const RegisterModule reg_counter2{ModuleType("Step Counter2", 125, MT_INSERTABLE).declare(&declare)};
}  // namespace step_counter

// ---- "Decade Counter", "Binary Counter" ---------------------------------------------

namespace counter {
// Outputs "B0", "B1"...: ten for the decade counter, eight bits for the binary one.
enum PlugIndex : int { PN_CLOCK, PN_RESET, PN_B0 };

void declare_with(InterfaceObjectArray& d, int outputs) {
  PlugList p{d};
  p.in(PN_CLOCK, "Clock", DT_VOLTS, "0");
  p.in(PN_RESET, "Reset", DT_VOLTS, "0");
  for (int i = 0; i < outputs; ++i) p.out(PN_B0 + i, "B" + std::to_string(i), DT_VOLTS);
}

void declare_decade(InterfaceObjectArray& d) { declare_with(d, 10); }
void declare_binary(InterfaceObjectArray& d) { declare_with(d, 8); }

const RegisterModule reg_binary{ModuleType("Binary Counter", 82, MT_INSERTABLE).declare(&declare_binary)};
const RegisterModule reg_decade{ModuleType("Decade Counter", 83, MT_INSERTABLE).declare(&declare_decade)};
}  // namespace counter

// ---- "Shift Register" ---------------------------------------------------------------

namespace shift_register {
enum PlugIndex : int { PN_CLOCK, PN_IN, PN_RESET, PN_B0 };
constexpr int kOutputs = 10;

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_CLOCK, "Clock", DT_VOLTS, "0");
  p.in(PN_IN, "Input", DT_VOLTS, "0");
  p.in(PN_RESET, "Reset", DT_VOLTS, "0");
  for (int i = 0; i < kOutputs; ++i) p.out(PN_B0 + i, "B" + std::to_string(i), DT_VOLTS);
}

const RegisterModule reg{ModuleType("Shift Register", 85, MT_INSERTABLE).declare(&declare)};
}  // namespace shift_register

// ---- "Monostable" -------------------------------------------------------------------

namespace monostable {
enum PlugIndex : int { PN_IN, PN_PULSE_LENGTH, PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Signal in", DT_VOLTS, "0");
  p.in(PN_PULSE_LENGTH, "Pulse Length", DT_VOLTS, "0.1").help("10 Volt = 1 Second");
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
}

const RegisterModule reg{ModuleType("Monostable", 89, MT_INSERTABLE).declare(&declare)};
}  // namespace monostable

// ---- "Peak Follower" ----------------------------------------------------------------

namespace peak_follower {
enum PlugIndex : int { PN_IN, PN_ATTACK, PN_DECAY, PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Signal in", DT_VOLTS, "0").help("Input signal");
  p.in(PN_ATTACK, "Attack", DT_VOLTS, "8").help("Rate at which current_level rises to track input level");
  p.in(PN_DECAY, "Decay", DT_VOLTS, "7").help("Rate at which current_level falls to track input level");
  p.out(PN_OUT, "Signal Out", DT_VOLTS).help("current_level Signal");
}

const RegisterModule reg{ModuleType("Peak Follower", 41, MT_INSERTABLE).declare(&declare)};
}  // namespace peak_follower

// ---- "Sample and Hold" --------------------------------------------------------------

namespace sample_and_hold {
enum PlugIndex : int { PN_IN, PN_HOLD, PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Audio", DT_VOLTS, "8").flags(IO_NOT_POLYPHONIC);
  p.in(PN_HOLD, "Hold", DT_VOLTS, "8").help("Freezes input signal on leading edge");
  p.out(PN_OUT, "Output", DT_VOLTS);
}

const RegisterModule reg{ModuleType("Sample and Hold", 65, MT_INSERTABLE).declare(&declare)};
}  // namespace sample_and_hold

// ---- "Switch (1->Many)", "Z-Filter obsolete" ----------------------------------------

namespace switch_1_to_many {
// The spare output duplicates: one output per choice.
enum PlugIndex : int { PN_CHOICE, PN_IN, PN_FIRST_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_CHOICE, "Choice", DT_ENUM, "0").list("{AUTO}").help(kChoiceHelp);
  p.in(PN_IN, "Input", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
  p.out(PN_FIRST_OUT, "Spare Output", DT_VOLTS).flags(IO_PLUG_GROUP | IO_AUTODUPLICATE | IO_RENAME);
}

const RegisterModule reg_z_filter{ModuleType("Z-Filter obsolete", 34, MT_INSERTABLE).declare(&declare)};
const RegisterModule reg{
    ModuleType("Switch (1->Many)", 38, MT_INSERTABLE).declare(&declare).document_class("CSwitch")};
}  // namespace switch_1_to_many

// ---- "Switch (Many->1)" -------------------------------------------------------------

namespace switch_many_to_1 {
// The spare input duplicates: one input per choice.
enum PlugIndex : int { PN_CHOICE, PN_OUT, PN_FIRST_IN };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_CHOICE, "Choice", DT_ENUM, "0").list("{AUTO}").help(kChoiceHelp);
  p.out(PN_OUT, "Output", DT_VOLTS);
  p.in(PN_FIRST_IN, "Spare Input", DT_VOLTS, "0")
      .flags(IO_NOT_POLYPHONIC | IO_PLUG_GROUP | IO_AUTODUPLICATE | IO_RENAME);
}

const RegisterModule reg{
    ModuleType("Switch (Many->1)", 39, MT_INSERTABLE).declare(&declare).document_class("CSwitch")};
}  // namespace switch_many_to_1

// ---- "Switch", "Switch2" ------------------------------------------------------------

// The obsolete four-way switches only load; their units report themselves
// obsolete and produce nothing.
namespace switch_obsolete {
enum PlugIndex : int { PN_CHOICE, PN_IN, PN_OUT1 };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_CHOICE, "Choice", DT_ENUM, "0").list("1,2,3,4");
  p.in(PN_IN, "Input", DT_VOLTS, "0");
  for (int i = 0; i < 4; ++i) p.out(PN_OUT1 + i, "Output " + std::to_string(i + 1), DT_VOLTS);
}

const RegisterModule reg{ModuleType("Switch", 23, MT_INSERTABLE | MT_INTERNAL).declare(&declare)};
}  // namespace switch_obsolete

namespace switch2_obsolete {
enum PlugIndex : int { PN_CHOICE, PN_IN1, PN_OUT = PN_IN1 + 4 };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_CHOICE, "Choice", DT_ENUM, "0").list("1,2,3,4");
  for (int i = 0; i < 4; ++i) p.in(PN_IN1 + i, "Input " + std::to_string(i + 1), DT_VOLTS, "0");
  p.out(PN_OUT, "Output", DT_VOLTS);
}

const RegisterModule reg{ModuleType("Switch2", 24, MT_INSERTABLE | MT_INTERNAL).declare(&declare)};
}  // namespace switch2_obsolete

// ---- "OS Command" -------------------------------------------------------------------

namespace os_command {
enum PlugIndex : int { PN_TRIGGER, PN_COMMAND };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_TRIGGER, "Trigger in", DT_VOLTS, "0")
      .help("Whenever this input exceeds 3.33 Volts, the DOS command is executed.");
  p.in(PN_COMMAND, "Command", DT_TEXT).help("The DOS command to execute.");
}

const RegisterModule reg{ModuleType("OS Command", 110, MT_INSERTABLE).declare(&declare)};
}  // namespace os_command

}  // namespace

}  // namespace mv
