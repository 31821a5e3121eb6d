// Panel-control modules: value sources ("Slider", "List Entry", "Text
// Entry", "Patch Parameter - Voltage", "Fixed Values", "Voltage To List")
// and displays ("LED Indicator", "Peak Meter", "Volt Meter", "Scope",
// "Patch Parameter - Level Out"); "Button" is kept for old patches.
#include "modules/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/engine_host.h"
#include "engine/module_registry.h"
#include "engine/audio_master.h"
#include "engine/plug_list.h"
#include "engine/value_lists.h"
#include "modules/unfed_inputs.h"

namespace mv {

namespace {

const char kShowTitleHelp[] = "Leaves control's title blank on Control Panel";
const char kAppearanceHelp[] = "Sets the appearance of the control";

// The six plugs every value source starts with (ug_control).
namespace control {
enum PlugIndex : int { PN_CHANNEL, PN_MIDI_IN, PN_MIDI_OUT, PN_CONTROLLER_ID, PN_IGNORE_PROGRAM_CHANGE, PN_NRPN,
                       PN_COUNT };

void declare_base(PlugList& p, const char* controller_default) {
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "-1")
      .list(kMidiChannelList)
      .flags(IO_HIDE | IO_IGNORE_PATCH_CHANGE | IO_POLY_DEFAULT)
      .help("MIDI Channel");
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI, "0")
      .flags(IO_HIDE)
      .help("Use this to automate the control from a MIDI sequence");
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI).flags(IO_HIDE).help("Sends MIDI controller messages when control is changed");
  p.param(PN_CONTROLLER_ID, "MIDI Controller ID", DT_ENUM, controller_default)
      .list(kMidiControllerList)
      .flags(IO_POLY_DEFAULT)
      .help("Sets which MIDI controller this sends/responds to");
  p.param(PN_IGNORE_PROGRAM_CHANGE, "Ignore Program Change", DT_BOOL, "0").help(kIgnoreProgramChangeHelp);
  p.param(PN_NRPN, "MIDI NRPN", DT_ENUM, "0")
      .list("range 0,16255")
      .help("Used with Controller 99 and 101 to provide user definable controllers");
}
}  // namespace control

void show_title(PlugList& p, int index) {
  p.param(index, "Show Title On Panel", DT_BOOL, "1").help(kShowTitleHelp);
}

// MIDI plugs the display units declare and do not use.
void unused_midi_pair(PlugList& p, int first) {
  p.in(first, "MIDI In", DT_MIDI).flags(IO_HIDE);
  p.out(first + 1, "MIDI Out", DT_MIDI).flags(IO_HIDE);
}

// Every display starts with its input.
enum DisplayPlugIndex : int { PN_DISPLAY_IN };

void display_input(PlugList& p) {
  p.in(PN_DISPLAY_IN, "Signal in", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC).help("Input signal");
}

// ---- "Slider" -----------------------------------------------------------------------

namespace slider {
enum PlugIndex : int { PN_OUT = control::PN_COUNT, PN_LO_VALUE, PN_HI_VALUE, PN_APPEARANCE, PN_SHOW_READOUT,
                       PN_SHOW_TITLE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  control::declare_base(p, "-1");
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  p.param(PN_LO_VALUE, "Lo Value", DT_FLOAT, "0").help("Minimum output value");
  p.param(PN_HI_VALUE, "Hi Value", DT_FLOAT, "10").help("Maximum output value");
  p.param(PN_APPEARANCE, "Appearance", DT_ENUM, "1")
      .list("None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain Button, Small "
            "Knob, Small Button, Small Button (Toggle)")
      .help(kAppearanceHelp);
  p.param(PN_SHOW_READOUT, "Show Readout", DT_BOOL, "1").help("Adds text readout of value");
  show_title(p, PN_SHOW_TITLE);
}

const RegisterModule reg{
    ModuleType("Slider", 5, MT_INSERTABLE | MT_PANEL).unit<ug_slider>().document_class("Ctl_Slider")};
}  // namespace slider

// ---- "Text Entry" -------------------------------------------------------------------

namespace text_entry {
enum PlugIndex : int { PN_OUT = control::PN_COUNT, PN_SHOW_TITLE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  control::declare_base(p, "-1");
  p.out(PN_OUT, "Text Out", DT_TEXT, "0");
  show_title(p, PN_SHOW_TITLE);
}

const RegisterModule reg{
    ModuleType("Text Entry", 6, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("Ctl_Text")};
}  // namespace text_entry

// ---- "List Entry" -------------------------------------------------------------------

namespace list_entry {
enum PlugIndex : int { PN_CHOICE = control::PN_COUNT, PN_APPEARANCE, PN_SHOW_TITLE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  control::declare_base(p, "-1");
  p.out(PN_CHOICE, "Choice", DT_ENUM).help("Connect this to any input needing a list of values");
  p.param(PN_APPEARANCE, "Appearance", DT_ENUM, "0")
      .list("Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary Switch, Rotary (No Text), "
            "Up/Down Select")
      .help(kAppearanceHelp);
  show_title(p, PN_SHOW_TITLE);
}

const RegisterModule reg{
    ModuleType("List Entry", 7, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("Ctl_Combo")};
}  // namespace list_entry

// ---- "Button" -----------------------------------------------------------------------

namespace button {
enum PlugIndex : int { PN_OUT = control::PN_COUNT, PN_INVERSE_OUT, PN_LO_VALUE, PN_HI_VALUE, PN_TOGGLE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  control::declare_base(p, "11");
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  p.out(PN_INVERSE_OUT, "Inverse Out", DT_VOLTS);
  p.param(PN_LO_VALUE, "Lo Value", DT_FLOAT, "0");
  p.param(PN_HI_VALUE, "Hi Value", DT_FLOAT, "10");
  p.param(PN_TOGGLE, "Toggle", DT_BOOL, "0").help("One click for ON one for OFF");
}

const RegisterModule reg{ModuleType("Button", 33, MT_INSERTABLE | MT_PANEL | MT_INTERNAL)
                             .declare(&declare)
                             .document_class("Ctl_PushButton")};
}  // namespace button

// ---- "Fixed Values" -----------------------------------------------------------------

namespace fixed_values {
// One output per value: the spare duplicates and takes the value of the input
// it is joined to.
enum PlugIndex : int { PN_FIRST_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_FIRST_OUT, "Spare Value", DT_VOLTS, "0")
      .flags(IO_PLUG_GROUP | IO_LINKED_DATA | IO_AUTODUPLICATE | IO_RENAME)
      .help("Pre-Set Voltage");
}

const RegisterModule reg{ModuleType("Fixed Values", 62, MT_INSERTABLE).declare(&declare)};
}  // namespace fixed_values

// ---- "Patch Parameter - Voltage" ----------------------------------------------------

namespace patch_parameter_voltage {
enum PlugIndex : int { PN_OUT, PN_MIDI_IN, PN_MIDI_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  unused_midi_pair(p, PN_MIDI_IN);
}

// Index -1: the type cannot be named by number.
const RegisterModule reg{ModuleType("Patch Parameter - Voltage", -1, MT_INSERTABLE)
                             .unit<ug_param_float_in>()
                             .document_class("ui_param_float_in")};
}  // namespace patch_parameter_voltage

// ---- "Patch Parameter - Level Out" --------------------------------------------------

namespace patch_parameter_level_out {
enum PlugIndex : int { PN_IN = PN_DISPLAY_IN, PN_MIDI_IN, PN_MIDI_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  display_input(p);
  unused_midi_pair(p, PN_MIDI_IN);
}

const RegisterModule reg{ModuleType("Patch Parameter - Level Out", -1, MT_INSERTABLE)
                             .unit<ug_param_float_out>()
                             .document_class("ui_param_float_out")};
}  // namespace patch_parameter_level_out

// ---- "Voltage To List" --------------------------------------------------------------

namespace voltage_to_list {
enum PlugIndex : int { PN_IN = PN_DISPLAY_IN, PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  display_input(p);
  p.out(PN_OUT, "List Out", DT_ENUM, "0");
}

const RegisterModule reg{ModuleType("Voltage To List", 99, MT_INSERTABLE).unit<ug_voltage_to_enum>()};
}  // namespace voltage_to_list

// ---- "LED Indicator", "obs1" --------------------------------------------------------

namespace led_indicator {
enum PlugIndex : int { PN_IN = PN_DISPLAY_IN, PN_THRESHOLD, PN_APPEARANCE, PN_MIDI_IN, PN_MIDI_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  display_input(p);
  p.in(PN_THRESHOLD, "Threshold", DT_VOLTS, "3.333")
      .list("100, 0, 10, 0")
      .flags(IO_NOT_POLYPHONIC)
      .help("Voltage where light switches on");
  p.param(PN_APPEARANCE, "Appearance", DT_ENUM, "0").list("LED").help("Not currently Used");
  unused_midi_pair(p, PN_MIDI_IN);
}

const RegisterModule reg_obs1{ModuleType("obs1", 45, MT_INTERNAL).unit<ug_led>().document_class("CLED")};
const RegisterModule reg{
    ModuleType("LED Indicator", 49, MT_INSERTABLE | MT_PANEL).unit<ug_led>().document_class("Ctl_LED")};
}  // namespace led_indicator

// ---- "Peak Meter" -------------------------------------------------------------------

namespace peak_meter {
enum PlugIndex : int { PN_IN = PN_DISPLAY_IN, PN_RESPONSE, PN_MIDI_IN, PN_MIDI_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  display_input(p);
  p.in(PN_RESPONSE, "Response", DT_ENUM, "0").list("Decibel, Linear");
  unused_midi_pair(p, PN_MIDI_IN);
}

const RegisterModule reg{
    ModuleType("Peak Meter", 60, MT_INSERTABLE | MT_PANEL).unit<ug_peak_meter>().document_class("Ctl_PeakMeter")};
}  // namespace peak_meter

// ---- The display units ---------------------------------------------------------------

}  // namespace

// ---- "Slider" and "Patch Parameter - Voltage" units ----------------------------------

void ug_slider::declare(InterfaceObjectArray& d) { slider::declare(d); }
void ug_param_float_in::declare(InterfaceObjectArray& d) { patch_parameter_voltage::declare(d); }

ug_slider::ug_slider() : ug_slider(PN_OUT) {}

ug_slider::ug_slider(int out_plug) : out_plug_(out_plug) { flags |= UGF_NEVER_SLEEP; }

void ug_slider::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_value(control::PN_CONTROLLER_ID, &controller_id_);
  p.bind_value(control::PN_IGNORE_PROGRAM_CHANGE, &ignore_program_change_);
  p.bind_value(control::PN_NRPN, &nrpn_);
  p.bind_value(PN_LO_VALUE, &lo_);
  p.bind_value(PN_HI_VALUE, &hi_);
  p.bind_value(PN_APPEARANCE, &appearance_);
}

void ug_param_float_in::list_plugs(InterfaceObjectArray& d) { declare(d); }

int ug_slider::glide_for_appearance() const {
  // The button kinds jump (almost) at once.
  if (appearance_ >= 4 && appearance_ <= 6) return 4;
  return std::max(1, static_cast<int>(sample_rate()) / 32);
}

int ug_param_float_in::glide_for_appearance() const { return std::max(1, static_cast<int>(sample_rate()) / 32); }

void ug_slider::open() {
  ug_control::open();
  glide_ = glide_for_appearance();
  out_.bind(plug(out_plug_));
  v_ = 0.1f * values().current();
  volts_.store(10.0f * v_, std::memory_order_relaxed);
  out_.start(clock, v_);
  set_process_fn(&ug_slider::render);
}

void ug_slider::render(int start, int count) {
  out_.render(start, count);
  if (!out_.busy()) set_process_fn(&ug_base::suspend_when_idle);
}

void ug_slider::move_to(float v, int ramp) {
  v_ = v;
  volts_.store(10.0f * v, std::memory_order_relaxed);
  if (!(flags & UGF_OPEN)) return;
  out_.set_value(clock, v, ramp);
  set_process_fn(&ug_slider::render);
}

void ug_slider::load_value(int program, bool glide) {
  const float volts = program < 0 ? values().current() : values().program(program);
  move_to(0.1f * volts, glide ? glide_ : 0);
  queue_module_refresh();
}

bool ug_slider::set_from_controller(float x) {
  // A value from outside: nothing that is no number moves the slider.
  if (!(x >= 0.0f)) x = 0.0f;
  x = std::min(x, 1.0f);
  const float v = 0.1f * (lo_ + (hi_ - lo_) * x);
  if (v == v_ || !std::isfinite(v)) return false;
  resume_from_suspend();
  move_to(v, glide_);
  queue_module_refresh();
  return true;
}

float ug_slider::normalised_value() const {
  const float range = hi_ - lo_;
  // Hi = Lo: every value is the bottom of the range.
  if (!(std::fabs(range) > 0.0f) || !std::isfinite(range)) return 0.0f;
  const float x = (value_volts() - lo_) / range;
  return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
}

std::string ug_slider::display_text() const {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value_volts()));
  return text;
}

void ug_led::declare(InterfaceObjectArray& d) { led_indicator::declare(d); }
void ug_peak_meter::declare(InterfaceObjectArray& d) { peak_meter::declare(d); }
void ug_param_float_out::declare(InterfaceObjectArray& d) { patch_parameter_level_out::declare(d); }

ug_led::ug_led() : ug_led(0) {}

ug_led::ug_led(int mode) : mode_(mode) { flags |= UGF_POLY_CAPABLE | UGF_NOT_POLYPHONIC; }

void ug_led::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_IN, &in_signal_);
  p.bind_volts(PN_THRESHOLD, &in_threshold_);
}

void ug_peak_meter::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_IN, &in_signal_);
  p.bind_value(PN_RESPONSE, &response_);
}

void ug_param_float_out::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_IN, &in_signal_);
}

void ug_led::open() {
  ug_base::open();
  feed_unfed_inputs(*this, unfed_, {&in_signal_});
  interval_ = std::max(1, static_cast<int>(sample_rate()) / 6);
  display_.store(-1.0f, std::memory_order_relaxed);  // the first tick always shows
  peak_ = 0.0f;
  input_stopped_ = false;
  if (mode_ == 0)
    set_process_fn(&ug_led::scan_led);
  else
    set_process_fn(&ug_led::scan_peak);
  run_function_at(clock, &ug_led::tick);
  timer_running_ = true;
}

void ug_led::set_display(float value) {
  display_.store(value, std::memory_order_relaxed);
  queue_module_refresh();
}

void ug_led::scan_led(int start, int count) {
  const float* in = in_signal_ + start;
  const float* threshold = in_threshold_ + start;
  for (int i = 0; i < count; ++i) {
    if (in[i] > threshold[i]) {
      // Lit: nothing more to look at until the tick.
      peak_ = 100.0f;
      set_process_fn(&ug_base::process_nothing);
      if (display() != 100.0f) set_display(100.0f);
      return;
    }
  }
}

void ug_led::scan_peak(int start, int count) {
  const float* in = in_signal_ + start;
  float peak = peak_;
  for (int i = 0; i < count; ++i) peak = std::max(peak, in[i]);
  peak_ = peak;
}

float ug_peak_meter::tick_target() const {
  if (response_ == 1) return 100.0f * peak_;
  const float level = 22.5f * std::log10(std::max(2.0f * peak_, 1e-12f)) + 90.0f;
  return std::max(level, -100.0f);
}

void ug_led::tick() {
  UPlug* in = plug(PN_IN);
  if (mode_ == 0) {
    if (display() != peak_) set_display(peak_);
    if (input_stopped_) {
      timer_running_ = false;
      set_process_fn(&ug_base::suspend_when_idle);
    } else {
      set_process_fn(&ug_led::scan_led);
      peak_ = 0.0f;
      run_function_at(clock + static_cast<std::uint32_t>(interval_), &ug_led::tick);
    }
    if (in->state != ST_RUN) input_stopped_ = true;
    return;
  }
  const float shown = display();
  const float step = std::max(tick_target() - shown, -20.0f);
  if (step != 0.0f) set_display(shown + step);
  const float current = in_signal_[std::clamp(block_offset(), 0, std::max(1, subblock_size()) - 1)];
  if (current != peak_ || step != 0.0f || in->state == ST_RUN) {
    run_function_at(clock + static_cast<std::uint32_t>(interval_), &ug_led::tick);
    peak_ = current;
  } else {
    timer_running_ = false;
    set_process_fn(&ug_base::suspend_when_idle);
  }
}

void ug_led::on_input_state(std::uint32_t time, UPlug* plug_changed, int state) {
  if (plug_changed != plug(PN_IN) || state < ST_ONE_OFF) return;
  resume_from_suspend();
  if (mode_ == 0)
    set_process_fn(&ug_led::scan_led);
  else
    set_process_fn(&ug_led::scan_peak);
  input_stopped_ = false;
  if (!timer_running_) {
    peak_ = 0.0f;
    timer_running_ = true;
    run_function_at(time + static_cast<std::uint32_t>(interval_), &ug_led::tick);
  }
}

// ---- "Voltage To List" unit ---------------------------------------------------------

void ug_voltage_to_enum::declare(InterfaceObjectArray& d) { voltage_to_list::declare(d); }

void ug_voltage_to_enum::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_IN, &in_signal_);
  p.bind_value(PN_OUT, &out_);
}

void ug_voltage_to_enum::open() {
  ug_base::open();
  feed_unfed_inputs(*this, unfed_, {&in_signal_});
  EngineHost* app = master ? master->app : nullptr;
  const EnumList list(app ? app->fed_list_text(module, PN_OUT) : std::string());
  table_.clear();
  int value = 0;
  std::string text;
  for (long long n = 0; n < std::min(list.count(), kMaxEntries) && list.at(n, value, text); ++n) table_.push_back(value);
  // No list: a single entry, the output's own 0, that no voltage changes.
  if (table_.empty()) table_.push_back(0);
  last_ = static_cast<int>(table_.size()) - 1;
  set_window(0);
  // The output starts on the first entry, not on a value the list may lack.
  if (out_ != table_[0]) {
    out_ = static_cast<std::int16_t>(table_[0]);
    plug(PN_OUT)->set_state(clock, ST_ONE_OFF);
  }
  set_process_fn(&ug_base::suspend_when_idle);
}

void ug_voltage_to_enum::set_window(int i) {
  // With one entry the window is everything: nothing divides by zero.
  const float n = static_cast<float>(std::max(1, last_));
  low_ = i == 0 ? -1e8f : (static_cast<float>(i) - 1.0f / 3.0f) / n;
  high_ = i >= last_ ? 1e8f : (static_cast<float>(i) + 4.0f / 3.0f) / n;
}

void ug_voltage_to_enum::evaluate(float s, std::uint32_t time) {
  if (s >= low_ && s <= high_) return;
  const double at = std::floor(static_cast<double>(s) * last_ + 0.5);
  const int i = static_cast<int>(std::clamp(at, 0.0, static_cast<double>(last_)));
  const int value = table_[static_cast<std::size_t>(i)];
  if (value != out_) {
    out_ = static_cast<std::int16_t>(value);
    plug(PN_OUT)->set_state(time, ST_ONE_OFF);
  }
  set_window(i);
}

void ug_voltage_to_enum::scan(int start, int count) {
  const float* in = in_signal_ + start;
  for (int i = 0; i < count; ++i)
    if (in[i] < low_ || in[i] > high_) evaluate(in[i], clock + static_cast<std::uint32_t>(i));
}

void ug_voltage_to_enum::on_input_state(std::uint32_t time, UPlug* changed, int state) {
  if (changed != plug(PN_IN)) return;
  if (state == ST_RUN) {
    resume_from_suspend();
    set_process_fn(&ug_voltage_to_enum::scan);
    return;
  }
  // Static: one evaluation, then sleep.
  evaluate(in_signal_[std::clamp(block_offset(), 0, std::max(1, subblock_size()) - 1)], time);
  set_process_fn(&ug_base::suspend_when_idle);
}

namespace {

// ---- "Volt Meter" -------------------------------------------------------------------

namespace volt_meter {
enum PlugIndex : int { PN_IN = PN_DISPLAY_IN, PN_MODE, PN_UPDATE_RATE, PN_MIDI_IN, PN_MIDI_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  display_input(p);
  p.param(PN_MODE, "Mode", DT_ENUM, "0")
      .list("DC,AC RMS")
      .help("Choose between DC Average Voltage, or AC RMS Voltage Readout");
  p.param(PN_UPDATE_RATE, "Update Rate", DT_ENUM, "0")
      .list("Regular=2, Fast=5")
      .help("Chooses how often the display is updated");
  unused_midi_pair(p, PN_MIDI_IN);
}

const RegisterModule reg{
    ModuleType("Volt Meter", 100, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("Ctl_VoltMeter")};
}  // namespace volt_meter

// ---- "Scope" ------------------------------------------------------------------------

namespace scope {
enum PlugIndex : int { PN_SIGNAL_A, PN_SIGNAL_B };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_SIGNAL_A, "Signal A", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
  p.in(PN_SIGNAL_B, "Signal B", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
}

const RegisterModule reg{
    ModuleType("Scope", 63, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("Ctl_Scope")};
}  // namespace scope

}  // namespace

}  // namespace mv
