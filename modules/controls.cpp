// Panel-control modules: value sources ("Slider", "List Entry", "Text
// Entry", "Patch Parameter - Voltage", "Fixed Values", "Voltage To List")
// and displays ("LED Indicator", "Peak Meter", "Volt Meter", "Scope",
// "Patch Parameter - Level Out"); "Button" is kept for old patches.
#include <memory>

#include "engine/module_registry.h"
#include "engine/value_lists.h"
#include "modules/declarations.h"

namespace mv {

namespace {

const char kShowTitleHelp[] = "Leaves control's title blank on Control Panel";
const char kAppearanceHelp[] = "Sets the appearance of the control";

void control_base(InterfaceObjectArray& d, const char* controller_default) {
  d.emplace_back(nullptr, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 0x103, "MIDI Channel");
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "0", "", 0x100,
                 "Use this to automate the control from a MIDI sequence");
  d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100,
                 "Sends MIDI controller messages when control is changed");
  d.emplace_back(nullptr, "MIDI Controller ID", DR_PARAMETER, DT_ENUM, controller_default, kMidiControllerList, 0x001,
                 "Sets which MIDI controller this sends/responds to");
  d.emplace_back(nullptr, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0, kIgnoreProgramChangeHelp);
  d.emplace_back(nullptr, "MIDI NRPN", DR_PARAMETER, DT_ENUM, "0", "range 0,16255", 0,
                 "Used with Controller 99 and 101 to provide user definable controllers");
}

void show_title(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Show Title On Panel", DR_PARAMETER, DT_BOOL, "1", "", 0, kShowTitleHelp);
}

// MIDI plugs the display units declare and do not use.
void unused_midi_pair(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "", "", 0x100);
  d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100);
}

void display_input(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal in", DR_IN, DT_VOLTS, "0", "", 0x200, "Input signal");
}

}  // namespace

void declare_control_base(InterfaceObjectArray& d) { control_base(d, "-1"); }

void declare_slider(InterfaceObjectArray& d) {
  declare_control_base(d);
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Lo Value", DR_PARAMETER, DT_FLOAT, "0", "", 0, "Minimum output value");
  d.emplace_back(nullptr, "Hi Value", DR_PARAMETER, DT_FLOAT, "10", "", 0, "Maximum output value");
  d.emplace_back(nullptr, "Appearance", DR_PARAMETER, DT_ENUM, "1",
                 "None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain Button, Small "
                 "Knob, Small Button, Small Button (Toggle)",
                 0, kAppearanceHelp);
  d.emplace_back(nullptr, "Show Readout", DR_PARAMETER, DT_BOOL, "1", "", 0, "Adds text readout of value");
  show_title(d);
}

void declare_list_entry(InterfaceObjectArray& d) {
  declare_control_base(d);
  d.emplace_back(nullptr, "Choice", DR_OUT, DT_ENUM, "", "", 0, "Connect this to any input needing a list of values");
  d.emplace_back(nullptr, "Appearance", DR_PARAMETER, DT_ENUM, "0",
                 "Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary Switch, Rotary (No Text), "
                 "Up/Down Select",
                 0, kAppearanceHelp);
  show_title(d);
}

void declare_text_entry(InterfaceObjectArray& d) {
  declare_control_base(d);
  d.emplace_back(nullptr, "Text Out", DR_OUT, DT_TEXT, "0");
  show_title(d);
}

void declare_fixed_values(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Spare Value", DR_OUT, DT_VOLTS, "0", "", 0x06C, "Pre-Set Voltage");
}

void declare_patch_parameter_voltage(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
  unused_midi_pair(d);
}

void declare_patch_parameter_level_out(InterfaceObjectArray& d) {
  display_input(d);
  unused_midi_pair(d);
}

void declare_voltage_to_list(InterfaceObjectArray& d) {
  display_input(d);
  d.emplace_back(nullptr, "List Out", DR_OUT, DT_ENUM, "0");
}

void declare_led_indicator(InterfaceObjectArray& d) {
  display_input(d);
  d.emplace_back(nullptr, "Threshold", DR_IN, DT_VOLTS, "3.333", "100, 0, 10, 0", 0x200,
                 "Voltage where light switches on");
  d.emplace_back(nullptr, "Appearance", DR_PARAMETER, DT_ENUM, "0", "LED", 0, "Not currently Used");
  unused_midi_pair(d);
}

void declare_peak_meter(InterfaceObjectArray& d) {
  display_input(d);
  d.emplace_back(nullptr, "Response", DR_IN, DT_ENUM, "0", "Decibel, Linear");
  unused_midi_pair(d);
}

void declare_volt_meter(InterfaceObjectArray& d) {
  display_input(d);
  d.emplace_back(nullptr, "Mode", DR_PARAMETER, DT_ENUM, "0", "DC,AC RMS", 0,
                 "Choose between DC Average Voltage, or AC RMS Voltage Readout");
  d.emplace_back(nullptr, "Update Rate", DR_PARAMETER, DT_ENUM, "0", "Regular=2, Fast=5", 0,
                 "Chooses how often the display is updated");
  unused_midi_pair(d);
}

void declare_scope(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal A", DR_IN, DT_VOLTS, "0", "", 0x200);
  d.emplace_back(nullptr, "Signal B", DR_IN, DT_VOLTS, "0", "", 0x200);
}

void declare_button_obsolete(InterfaceObjectArray& d) {
  control_base(d, "11");
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Inverse Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Lo Value", DR_PARAMETER, DT_FLOAT, "0");
  d.emplace_back(nullptr, "Hi Value", DR_PARAMETER, DT_FLOAT, "10");
  d.emplace_back(nullptr, "Toggle", DR_PARAMETER, DT_BOOL, "0", "", 0, "One click for ON one for OFF");
}

namespace {

std::unique_ptr<Module_Info> self_registered(const char* name, DeclareFn declare, const char* document_class) {
  auto info = std::make_unique<Module_Info>(name, -1, MT_INSERTABLE, nullptr);
  info->declare = declare;
  info->document_class = document_class;
  return info;
}

// Index -1: these types cannot be named by number.
const RegisterModule reg_param_voltage{
    self_registered("Patch Parameter - Voltage", &declare_patch_parameter_voltage, "ui_param_float_in")};
const RegisterModule reg_param_level_out{
    self_registered("Patch Parameter - Level Out", &declare_patch_parameter_level_out, "ui_param_float_out")};

}  // namespace

}  // namespace mv
