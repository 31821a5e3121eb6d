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

// Help text for the Show Title On Panel parameter that show_title() adds to Slider, Text Entry and
// List Entry.
const char kShowTitleHelp[] = "Leaves control's title blank on Control Panel";
const char kAppearanceHelp[] = "Sets the appearance of the control";

// The six plugs every value source starts with (ug_control).
namespace control {
// Six plugs, indices 0 to 5, that control::declare_base gives every value source. PN_COUNT (6) is
// where each type's own enum starts, for example Slider's PN_OUT.
enum PlugIndex : int { PN_CHANNEL, PN_MIDI_IN, PN_MIDI_OUT, PN_CONTROLLER_ID, PN_IGNORE_PROGRAM_CHANGE, PN_NRPN,
                       PN_COUNT };

// controller_default becomes the default text of MIDI Controller ID. Slider, Text Entry and List
// Entry pass "-1", and Button passes "11".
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

// Adds the title switch at whatever index the caller reserved: 11 for Slider, 7 for Text Entry and
// 8 for List Entry.
void show_title(PlugList& p, int index) {
  p.param(index, "Show Title On Panel", DT_BOOL, "1").help(kShowTitleHelp);
}

// MIDI plugs the display units declare and do not use.
void unused_midi_pair(PlugList& p, int first) {
  // Takes two indices, first and first + 1. Every display enum lists PN_MIDI_IN and PN_MIDI_OUT
  // side by side for this reason.
  p.in(first, "MIDI In", DT_MIDI).flags(IO_HIDE);
  p.out(first + 1, "MIDI Out", DT_MIDI).flags(IO_HIDE);
}

// Every display starts with its input.
enum DisplayPlugIndex : int { PN_DISPLAY_IN };

// The input is always index 0, so each display enum begins with PN_IN = PN_DISPLAY_IN. The input
// defaults to 0 V.
void display_input(PlugList& p) {
  p.in(PN_DISPLAY_IN, "Signal in", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC).help("Input signal");
}

// ---- "Slider" -----------------------------------------------------------------------

namespace slider {
// Indices 6 to 11 hold Signal Out, Lo, Hi, Appearance, Show Readout and Show Title, in declaration
// order.
enum PlugIndex : int { PN_OUT = control::PN_COUNT, PN_LO_VALUE, PN_HI_VALUE, PN_APPEARANCE, PN_SHOW_READOUT,
                       PN_SHOW_TITLE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  control::declare_base(p, "-1");
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  p.param(PN_LO_VALUE, "Lo Value", DT_FLOAT, "0").help("Minimum output value");
  p.param(PN_HI_VALUE, "Hi Value", DT_FLOAT, "10").help("Maximum output value");
  // glide_for_appearance reads the value chosen from this list and gives values 4 to 6 the short
  // glide.
  p.param(PN_APPEARANCE, "Appearance", DT_ENUM, "1")
      .list("None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain Button, Small "
            "Knob, Small Button, Small Button (Toggle)")
      .help(kAppearanceHelp);
  p.param(PN_SHOW_READOUT, "Show Readout", DT_BOOL, "1").help("Adds text readout of value");
  show_title(p, PN_SHOW_TITLE);
}

// Registered through unit<ug_slider>() rather than declare(). ug_slider::declare forwards to
// slider::declare, so the plug list is the same.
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
    ModuleType("Text Entry", 6, MT_INSERTABLE | MT_PANEL).unit<ug_text_entry>().document_class("Ctl_Text")};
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
    ModuleType("List Entry", 7, MT_INSERTABLE | MT_PANEL).unit<ug_combobox>().document_class("Ctl_Combo")};
}  // namespace list_entry

// ---- "Button" -----------------------------------------------------------------------

namespace button {
// Indices 6 to 10 follow the control base. The obsolete unit still declares all of them, so the
// plugs of old patches line up.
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

// Kept so old patches load: it says it is obsolete and does nothing.
class ug_obs_UPushButton : public ug_base {
 public:
  ug_base* create() override { return new ug_obs_UPushButton(); }
  static void declare(InterfaceObjectArray& d) { button::declare(d); }
  void list_plugs(InterfaceObjectArray& d) override { declare(d); }
  // Opens normally and reports once per open. It then installs suspend_when_idle as its only
  // process function.
  void open() override {
    ug_base::open();
    report_message(" This patch contains an obsolete module, it will be disabled");
    set_process_fn(&ug_base::suspend_when_idle);
  }
};

const RegisterModule reg{ModuleType("Button", 33, MT_INSERTABLE | MT_PANEL | MT_INTERNAL)
                             .unit<ug_obs_UPushButton>()
                             .document_class("Ctl_PushButton")};
}  // namespace button

// ---- "Fixed Values" -----------------------------------------------------------------

namespace fixed_values {
// One output per value: the spare duplicates and takes the value of the input
// it is joined to.
enum PlugIndex : int { PN_FIRST_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  // This single declared plug is the spare one; IO_AUTODUPLICATE and IO_PLUG_GROUP let the plug
  // list grow from it. The unit binds nothing to these outputs.
  p.out(PN_FIRST_OUT, "Spare Value", DT_VOLTS, "0")
      .flags(IO_PLUG_GROUP | IO_LINKED_DATA | IO_AUTODUPLICATE | IO_RENAME)
      .help("Pre-Set Voltage");
}

const RegisterModule reg{ModuleType("Fixed Values", 62, MT_INSERTABLE).unit<ug_fixed_values>()};
}  // namespace fixed_values

// ---- "Patch Parameter - Voltage" ----------------------------------------------------

namespace patch_parameter_voltage {
// Signal Out is 0, and the unused MIDI pair follows at 1 and 2.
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
// The input is at 0, from display_input, and the MIDI pair is at 1 and 2.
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
// The voltage input is 0 and the list output is 1. ug_voltage_to_enum binds both.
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
// Indices 0 to 4. ug_led binds only the input and Threshold; the rest are declared so the plug
// layout matches.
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

// obs1 and LED Indicator both build ug_led and differ only in number, flags and document class.
// obs1 carries MT_INTERNAL alone.
const RegisterModule reg_obs1{ModuleType("obs1", 45, MT_INTERNAL).unit<ug_led>().document_class("CLED")};
const RegisterModule reg{
    ModuleType("LED Indicator", 49, MT_INSERTABLE | MT_PANEL).unit<ug_led>().document_class("Ctl_LED")};
}  // namespace led_indicator

// ---- "Peak Meter" -------------------------------------------------------------------

namespace peak_meter {
// Indices 0 to 3. Response is bound to response_, which tick_target reads.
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

// The default form renders to slider::PN_OUT (6). The other constructor takes the output plug
// index, and open() binds out_ to that plug.
ug_slider::ug_slider() : ug_slider(PN_OUT) {}

// UGF_NEVER_SLEEP is set at construction, before any open.
ug_slider::ug_slider(int out_plug) : out_plug_(out_plug) { flags |= UGF_NEVER_SLEEP; }

// declare() must run before the binds, because they name plugs by index. Each bind ties one
// declared parameter to the member the unit reads, for example Lo Value to lo_.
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

// Returns the glide length in samples for moves from load_value and set_from_controller. At 48000
// Hz it is 48000 / 32 = 1500, a 1/32 second ramp; std::max keeps it at least 1 even for rates
// below 32 Hz.
int ug_slider::glide_for_appearance() const {
  // The button kinds jump (almost) at once.
  if (appearance_ >= 4 && appearance_ <= 6) return 4;
  return std::max(1, static_cast<int>(sample_rate()) / 32);
}

// There is no appearance choice here, so it is always the 1/32 second glide, and at least one
// sample.
int ug_param_float_in::glide_for_appearance() const { return std::max(1, static_cast<int>(sample_rate()) / 32); }

// Copies lo_ and hi_ into the atomics range_lo_ and range_hi_ before the base class handles the
// change, so the copies follow every edit of Lo or Hi.
void ug_slider::on_input_state(std::uint32_t time, UPlug* changed, int state) {
  range_lo_.store(lo_, std::memory_order_relaxed);
  range_hi_.store(hi_, std::memory_order_relaxed);
  ug_control::on_input_state(time, changed, state);
}

// ug_control::open runs first, then the range copies and the glide. The stored value is in volts
// while out_ works in tenths: 5 V becomes v_ = 0.5, and volts_ keeps 5. out_ is bound and started
// before render is installed, because render drives out_.
void ug_slider::open() {
  ug_control::open();
  range_lo_.store(lo_, std::memory_order_relaxed);
  range_hi_.store(hi_, std::memory_order_relaxed);
  glide_ = glide_for_appearance();
  out_.bind(plug(out_plug_));
  v_ = 0.1f * values().current();
  volts_.store(10.0f * v_, std::memory_order_relaxed);
  out_.start(clock, v_);
  set_process_fn(&ug_slider::render);
}

// Renders out_ each block. Once out_ is no longer busy, the unit switches to suspend_when_idle
// until move_to installs render again.
void ug_slider::render(int start, int count) {
  out_.render(start, count);
  if (!out_.busy()) set_process_fn(&ug_base::suspend_when_idle);
}

// v_ and volts_ change even while the unit is closed, so a value set before open is kept. out_ is
// only touched once UGF_OPEN is set, because open() is where it gets bound.
void ug_slider::move_to(float v, int ramp) {
  v_ = v;
  volts_.store(10.0f * v, std::memory_order_relaxed);
  if (!(flags & UGF_OPEN)) return;
  out_.set_value(clock, v, ramp);
  set_process_fn(&ug_slider::render);
}

// A negative program takes the current value; any other program takes the value stored for it.
// glide selects a ramp of glide_ samples, otherwise 0. The panel is asked to refresh either way.
void ug_slider::load_value(int program, bool glide) {
  const float volts = program < 0 ? values().current() : values().program(program);
  move_to(0.1f * volts, glide ? glide_ : 0);
  queue_module_refresh();
}

// Maps the controller position x (0 to 1) onto Lo..Hi: with Lo 0, Hi 10 and x 0.25 the target is
// 2.5 V, so v = 0.25. Returns false, leaving the unit asleep, when the value would not change or
// is not finite. Otherwise it resumes, glides and returns true.
bool ug_slider::set_from_controller(float x) {
  // A value from outside: nothing that is no number moves the slider.
  if (!(x >= 0.0f)) x = 0.0f;
  // Values above 1 clamp to the top of the range. NaN became 0 just above, because !(NaN >= 0) is
  // true.
  x = std::min(x, 1.0f);
  const float v = 0.1f * (lo_ + (hi_ - lo_) * x);
  if (v == v_ || !std::isfinite(v)) return false;
  resume_from_suspend();
  move_to(v, glide_);
  queue_module_refresh();
  return true;
}

// Reverses set_from_controller's mapping: Lo -5, Hi 5 and a value of 2.5 V give (2.5 + 5) / 10 =
// 0.75. A negative range (Hi below Lo) divides the same way, and the result is always held to
// 0..1.
float ug_slider::normalised_value() const {
  const float lo = lo_value();
  const float range = hi_value() - lo;
  // Hi = Lo: every value is the bottom of the range.
  if (!(std::fabs(range) > 0.0f) || !std::isfinite(range)) return 0.0f;
  const float x = (value_volts() - lo) / range;
  return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
}

// Prints three decimals, so 2.5 V reads "2.500". snprintf stops at the 64-byte buffer.
std::string ug_slider::display_text() const {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value_volts()));
  return text;
}

void ug_led::declare(InterfaceObjectArray& d) { led_indicator::declare(d); }
void ug_peak_meter::declare(InterfaceObjectArray& d) { peak_meter::declare(d); }
void ug_param_float_out::declare(InterfaceObjectArray& d) { patch_parameter_level_out::declare(d); }

ug_led::ug_led() : ug_led(0) {}

// mode_ 0 is the threshold LED. Any other value selects the peak scan and the stepped display in
// tick. Both flags are set at construction.
ug_led::ug_led(int mode) : mode_(mode) { flags |= UGF_POLY_CAPABLE | UGF_NOT_POLYPHONIC; }

// Only the signal and Threshold are bound, as sample buffers that the scans index from start.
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

// interval_ is a sixth of a second in samples, for example 48000 / 6 = 8000. The first tick is
// scheduled at the current clock. timer_running_ records that a tick chain exists, so
// on_input_state does not start a second one.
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

// Every change of the shown value also queues a panel refresh, so callers compare before calling.
void ug_led::set_display(float value) {
  display_.store(value, std::memory_order_relaxed);
  queue_module_refresh();
}

// Looks for the first sample in the run that is above its own threshold sample. Until one is
// found, peak_ stays at the 0 that tick set, so the next tick shows the light off.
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

// Keeps the largest sample since tick last reset peak_. Samples below that starting value leave it
// unchanged.
void ug_led::scan_peak(int start, int count) {
  const float* in = in_signal_ + start;
  float peak = peak_;
  for (int i = 0; i < count; ++i) peak = std::max(peak, in[i]);
  peak_ = peak;
}

// Gives the target reading for the next tick. Linear (Response 1) is 100 * peak, so 0.5 gives 50.
// Decibel is 22.5 * log10(2 * peak) + 90, so 0.5 gives 90 and 0.05 gives 67.5. A peak of 0 is
// floored at 1e-12, which gives -180, and that is clamped to -100.
float ug_peak_meter::tick_target() const {
  if (response_ == 1) return 100.0f * peak_;
  const float level = 22.5f * std::log10(std::max(2.0f * peak_, 1e-12f)) + 90.0f;
  return std::max(level, -100.0f);
}

// On the LED path, the tick shows what the scan latched. It then either re-arms for another
// interval or, if an earlier tick found the input stopped, stops the timer. input_stopped_ is set
// only at the end, so one more tick follows a stopped input and shows its last state.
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
  // The reading rises at once but falls by at most 20 per tick: a shown 90 with a target of -100
  // goes to 70, then 50, and so on.
  const float step = std::max(tick_target() - shown, -20.0f);
  if (step != 0.0f) set_display(shown + step);
  // Takes the sample at the current block offset, with the index kept inside the subblock.
  // std::max(1, …) keeps the upper bound at 0 or more when the subblock size is 0.
  const float current = in_signal_[std::clamp(block_offset(), 0, std::max(1, subblock_size()) - 1)];
  // The timer keeps running while the sample has moved, the display is still stepping or the input
  // is running. Otherwise it stops and the unit suspends.
  if (current != peak_ || step != 0.0f || in->state == ST_RUN) {
    run_function_at(clock + static_cast<std::uint32_t>(interval_), &ug_led::tick);
    peak_ = current;
  } else {
    timer_running_ = false;
    set_process_fn(&ug_base::suspend_when_idle);
  }
}

// Only the signal input, at ST_ONE_OFF or above, wakes the unit. The scan is reinstalled because a
// lit LED had switched to process_nothing. A tick is scheduled only when no chain is running, so
// ticks never double.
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

// Builds table_ from the list text the host feeds to the output plug. Without a host the text is
// empty.
void ug_voltage_to_enum::open() {
  ug_base::open();
  feed_unfed_inputs(*this, unfed_, {&in_signal_});
  EngineHost* app = master ? master->app : nullptr;
  const EnumList list(app ? app->fed_list_text(module, PN_OUT) : std::string());
  table_.clear();
  int value = 0;
  std::string text;
  // Copies at most kMaxEntries values and stops at the first entry that at() cannot read.
  for (long long n = 0; n < std::min(list.count(), kMaxEntries) && list.at(n, value, text); ++n) table_.push_back(value);
  // No list: a single entry, the output's own 0, that no voltage changes.
  if (table_.empty()) table_.push_back(0);
  // last_ is the highest index. set_window(0) then gives the first entry a window with no lower
  // bound.
  last_ = static_cast<int>(table_.size()) - 1;
  set_window(0);
  // The output starts on the first entry, not on a value the list may lack.
  if (out_ != table_[0]) {
    out_ = static_cast<std::int16_t>(table_[0]);
    plug(PN_OUT)->set_state(clock, ST_ONE_OFF);
  }
  // Sleeps until the input's state changes; on_input_state then either scans or evaluates.
  set_process_fn(&ug_base::suspend_when_idle);
}

// Sets the range of input values that keeps entry i. The first entry has no lower bound (-1e8) and
// the last has none above (1e8), so values past either end keep the end entry without
// re-evaluating.
void ug_voltage_to_enum::set_window(int i) {
  // With one entry the window is everything: nothing divides by zero.
  const float n = static_cast<float>(std::max(1, last_));
  low_ = i == 0 ? -1e8f : (static_cast<float>(i) - 1.0f / 3.0f) / n;
  high_ = i >= last_ ? 1e8f : (static_cast<float>(i) + 4.0f / 3.0f) / n;
}

// Only values outside the window choose again: i = round(s * last_), clamped to 0..last_. With
// four entries (last_ 3), s 0.6 gives floor(1.8 + 0.5) = 2, so table_[2]. The output state is sent
// only when the table value differs, but the window always moves to i.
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

// Checks each sample, so a change is timed at clock + i, the sample where it happened.
void ug_voltage_to_enum::scan(int start, int count) {
  const float* in = in_signal_ + start;
  for (int i = 0; i < count; ++i)
    if (in[i] < low_ || in[i] > high_) evaluate(in[i], clock + static_cast<std::uint32_t>(i));
}

// Other plugs are ignored. A running input gets the per-sample scan; any other state gets one
// evaluation of the sample at the block offset, then sleep.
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
// Indices 0 to 4. Mode and Update Rate are bound to mode_ and rate_.
enum PlugIndex : int { PN_IN = PN_DISPLAY_IN, PN_MODE, PN_UPDATE_RATE, PN_MIDI_IN, PN_MIDI_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  display_input(p);
  p.param(PN_MODE, "Mode", DT_ENUM, "0")
      .list("DC,AC RMS")
      .help("Choose between DC Average Voltage, or AC RMS Voltage Readout");
  // The listed values 2 and 5 are the updates per second that open() uses; any other value counts
  // as 2.
  p.param(PN_UPDATE_RATE, "Update Rate", DT_ENUM, "0")
      .list("Regular=2, Fast=5")
      .help("Chooses how often the display is updated");
  unused_midi_pair(p, PN_MIDI_IN);
}

const RegisterModule reg{
    ModuleType("Volt Meter", 100, MT_INSERTABLE | MT_PANEL).unit<ug_volt_meter>().document_class("Ctl_VoltMeter")};
}  // namespace volt_meter

// ---- "Scope" ------------------------------------------------------------------------

namespace scope {
// Two inputs, A at 0 and B at 1. The trigger in scan watches A only.
enum PlugIndex : int { PN_SIGNAL_A, PN_SIGNAL_B };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_SIGNAL_A, "Signal A", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
  p.in(PN_SIGNAL_B, "Signal B", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
}

const RegisterModule reg{
    ModuleType("Scope", 63, MT_INSERTABLE | MT_PANEL).unit<ug_scope>().document_class("Ctl_Scope")};
}  // namespace scope

}  // namespace

// ---- "List Entry" unit -------------------------------------------------------------

void ug_combobox::declare(InterfaceObjectArray& d) { list_entry::declare(d); }

ug_combobox::ug_combobox() { flags |= UGF_NEVER_SLEEP; }

void ug_combobox::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_value(control::PN_CONTROLLER_ID, &controller_id_);
  p.bind_value(control::PN_IGNORE_PROGRAM_CHANGE, &ignore_program_change_);
  p.bind_value(control::PN_NRPN, &nrpn_);
  p.bind_value(PN_CHOICE, &value_);
}

// Stores the list's lowest and highest values for the controller mapping. bounds_set_ makes open()
// keep them instead of reading the list text.
void ug_combobox::set_list_bounds(int lo, int hi) {
  list_min_.store(lo, std::memory_order_relaxed);
  list_max_.store(hi, std::memory_order_relaxed);
  bounds_set_ = true;
}

// Without bounds from set_list_bounds, open reads them from the module's list text. An empty
// result leaves list_min_ and list_max_ as they were.
void ug_combobox::open() {
  ug_control::open();
  if (!bounds_set_) {
    EngineHost* app = master ? master->app : nullptr;
    const EnumBounds b = enum_list_bounds(app && module ? app->module_list_text(module, PN_CHOICE) : std::string());
    if (!b.empty()) set_list_bounds(b.lowest, b.highest);
  }
  // Rounds the current value and holds it to int16: 3.6 becomes 4, and 40000 becomes 32767. The
  // output state is announced at once.
  value_ = static_cast<std::int16_t>(std::clamp(std::lround(values().current()), -32768L, 32767L));
  shown_.store(value_, std::memory_order_relaxed);
  plug(PN_CHOICE)->set_state(clock, ST_ONE_OFF);
  set_process_fn(&ug_base::suspend_when_idle);
}

// Applies the same int16 clamp as open. The state is sent only once UGF_OPEN is set; before that,
// only value_ and shown_ change.
void ug_combobox::take(int value) {
  value_ = static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
  shown_.store(value_, std::memory_order_relaxed);
  if (flags & UGF_OPEN) plug(PN_CHOICE)->set_state(clock, ST_ONE_OFF);
}

// The glide flag is ignored, so a list choice always jumps.
void ug_combobox::load_value(int program, bool) {
  const float v = program < 0 ? values().current() : values().program(program);
  take(static_cast<int>(std::clamp(std::lround(v), -32768L, 32767L)));
  queue_module_refresh();
}

// Maps 0..1 onto the list bounds and rounds: lo 0, hi 4 and x 0.6 give floor(2.4 + 0.5) = 2. NaN
// becomes 0 and values over 1 clamp. false means no change, and the unit stays asleep.
bool ug_combobox::set_from_controller(float x) {
  if (!(x >= 0.0f)) x = 0.0f;
  x = std::min(x, 1.0f);
  const double lo = list_min_.load(std::memory_order_relaxed);
  const double hi = list_max_.load(std::memory_order_relaxed);
  const int v = static_cast<int>(std::floor((hi - lo) * x + lo + 0.5));
  if (v == value_) return false;
  resume_from_suspend();
  take(v);
  queue_module_refresh();
  return true;
}

// Gives the position of the current value inside the bounds: lo 0, hi 4 and value 2 give 0.5.
// Values outside the bounds clamp to 0 or 1.
float ug_combobox::normalised_value() const {
  const int lo = list_min_.load(std::memory_order_relaxed);
  const int hi = list_max_.load(std::memory_order_relaxed);
  // One value or none: nothing to divide.
  if (hi <= lo) return 0.0f;
  const double x = (static_cast<double>(value()) - lo) / (static_cast<double>(hi) - lo);
  return static_cast<float>(std::clamp(x, 0.0, 1.0));
}

std::string ug_combobox::display_text() const { return std::to_string(value()); }

// ---- "Text Entry" unit --------------------------------------------------------------

void ug_text_entry::declare(InterfaceObjectArray& d) { text_entry::declare(d); }

ug_text_entry::ug_text_entry() { flags |= UGF_NEVER_SLEEP; }

void ug_text_entry::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_value(control::PN_CONTROLLER_ID, &controller_id_);
  p.bind_value(control::PN_IGNORE_PROGRAM_CHANGE, &ignore_program_change_);
  p.bind_value(control::PN_NRPN, &nrpn_);
  p.bind_value(PN_OUT, &text_);
}

// Builds the per-program texts once. texts_ is non-null afterwards, so later calls return at once.
// Without a host or module, each program's text stays empty.
void ug_text_entry::make_texts() {
  if (texts_) return;
  auto texts = std::make_shared<std::vector<std::string>>(ControlValues::kPrograms);
  EngineHost* app = master ? master->app : nullptr;
  if (app && module)
    for (int p = 0; p < ControlValues::kPrograms; ++p) (*texts)[static_cast<std::size_t>(p)] = app->module_value_text(module, p);
  texts_ = std::move(texts);
}

// Builds the texts before cloning, so the clone shares the same vector through the shared_ptr
// instead of reading the texts from the host itself. A null from ug_control::clone is returned as
// it is.
ug_base* ug_text_entry::clone() {
  make_texts();
  auto* c = static_cast<ug_text_entry*>(ug_control::clone());
  if (c) c->texts_ = texts_;
  return c;
}

// When a host and module exist, starts from the current text (program -1), then reserves room for
// the longest program text.
void ug_text_entry::open() {
  ug_control::open();
  make_texts();
  // Room for every program's text: recalling one never allocates.
  std::size_t longest = 0;
  for (const std::string& t : *texts_) longest = std::max(longest, t.size());
  EngineHost* app = master ? master->app : nullptr;
  if (app && module) text_ = app->module_value_text(module, -1);
  text_.reserve(std::max(longest, text_.size()));
  plug(PN_OUT)->set_state(clock, ST_ONE_OFF);
  set_process_fn(&ug_base::suspend_when_idle);
}

// Stages text on the output plug without changing text_. load_value(-1) swaps the staged text in.
void ug_text_entry::stage_text(const std::string& text) { plug(PN_OUT)->stage_value(text); }

// Program numbers are clamped into 0..kPrograms - 1. Without texts_ the current text stays, but
// the output is still announced.
void ug_text_entry::load_value(int program, bool) {
  if (program < 0) {
    // The staged text, swapped in (ug_base's code 1).
    ug_base::on_ui_notify(1, 0);
    return;
  }
  if (texts_) text_.assign((*texts_)[static_cast<std::size_t>(std::clamp(program, 0, ControlValues::kPrograms - 1))]);
  plug(PN_OUT)->set_state(clock, ST_ONE_OFF);
}

// ---- "Fixed Values" unit ------------------------------------------------------------

void ug_fixed_values::declare(InterfaceObjectArray& d) { fixed_values::declare(d); }

void ug_fixed_values::list_plugs(InterfaceObjectArray& d) { declare(d); }

// There is nothing to render, so suspend_when_idle is installed straight after the base open.
void ug_fixed_values::open() {
  ug_base::open();
  set_process_fn(&ug_base::suspend_when_idle);
}

// ---- "Volt Meter" unit --------------------------------------------------------------

void ug_volt_meter::declare(InterfaceObjectArray& d) { volt_meter::declare(d); }

ug_volt_meter::ug_volt_meter() { flags |= UGF_POLY_CAPABLE | UGF_NOT_POLYPHONIC; }

void ug_volt_meter::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_IN, &in_signal_);
  p.bind_value(PN_MODE, &mode_);
  p.bind_value(PN_UPDATE_RATE, &rate_);
}

// shown_mode_ records the mode along with the averaging installed, so reading_volts interprets the
// stored average the way it was made.
void ug_volt_meter::install_averaging() {
  shown_mode_.store(mode_, std::memory_order_relaxed);
  if (mode_ == 1)
    set_process_fn(&ug_volt_meter::average_rms);
  else
    set_process_fn(&ug_volt_meter::average_dc);
}

// Update Rate 5 gives five updates a second and anything else gives two: at 48000 Hz, interval_ is
// 9600 or 24000 samples.
void ug_volt_meter::open() {
  ug_base::open();
  feed_unfed_inputs(*this, unfed_, {&in_signal_});
  const int rate = rate_ == 5 ? 5 : 2;
  interval_ = std::max(1, static_cast<int>(sample_rate()) / rate);
  display_.store(-1.0f, std::memory_order_relaxed);
  average_ = 0.0f;
  input_stopped_ = false;
  install_averaging();
  run_function_at(clock, &ug_volt_meter::tick);
  timer_running_ = true;
}

// Keeps a running average in which each sample weighs 1/1000. A 100-sample block of 0.5 from an
// average of 0 gives (50 + 900 * 0) * 0.001 = 0.05, and repeated blocks approach 0.5.
void ug_volt_meter::average_dc(int start, int count) {
  const float* in = in_signal_ + start;
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) sum += in[i];
  average_ = (sum + static_cast<float>(1000 - count) * average_) * 0.001f;
}

// Uses the same weighting over squared samples; reading_volts takes the root.
void ug_volt_meter::average_rms(int start, int count) {
  const float* in = in_signal_ + start;
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) sum += in[i] * in[i];
  average_ = (sum + static_cast<float>(1000 - count) * average_) * 0.001f;
}

// Turns the display value back into volts: DC 0.25 reads 2.5 V, and RMS 0.25 reads 10 * sqrt(0.25)
// = 5 V. A negative value in RMS mode reads 0.
float ug_volt_meter::reading_volts() const {
  const float v = display();
  if (shown_mode_.load(std::memory_order_relaxed) == 1) return 10.0f * std::sqrt(std::max(v, 0.0f));
  return 10.0f * v;
}

void ug_volt_meter::tick() {
  // The running average of a still input creeps towards its value by
  // rounding steps and may never land on it: a change below what the panel
  // prints (10 uV) is no change, so the timer stops.
  const bool changed = !(std::fabs(display() - average_) <= 1e-6f);
  if (changed) {
    display_.store(average_, std::memory_order_relaxed);
    queue_module_refresh();
  }
  // The timer stops only on a tick that saw no change after an earlier tick found the input
  // stopped.
  if (!changed && input_stopped_) {
    timer_running_ = false;
    set_process_fn(&ug_base::suspend_when_idle);
  } else {
    run_function_at(clock + static_cast<std::uint32_t>(interval_), &ug_volt_meter::tick);
  }
  // This check comes last, so at least one more tick follows a stopped input.
  if (plug(PN_IN)->state != ST_RUN) input_stopped_ = true;
}

// A Mode change swaps the averaging at once without waking the unit. Only the signal input, at
// ST_ONE_OFF or above, resumes the unit and starts a tick chain if none is running.
void ug_volt_meter::on_input_state(std::uint32_t time, UPlug* changed, int state) {
  if (changed == plug(PN_MODE)) {
    install_averaging();
    return;
  }
  if (changed != plug(PN_IN) || state < ST_ONE_OFF) return;
  resume_from_suspend();
  install_averaging();
  input_stopped_ = false;
  if (!timer_running_) {
    timer_running_ = true;
    run_function_at(time + static_cast<std::uint32_t>(interval_), &ug_volt_meter::tick);
  }
}

// ---- "Scope" unit -------------------------------------------------------------------

void ug_scope::declare(InterfaceObjectArray& d) { scope::declare(d); }

ug_scope::ug_scope() { flags |= UGF_POLY_CAPABLE | UGF_NOT_POLYPHONIC; }

void ug_scope::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_SIGNAL_A, &in_a_);
  p.bind_volts(PN_SIGNAL_B, &in_b_);
}

// Starts capturing at once, from an empty trace, with no wait for a trigger.
void ug_scope::open() {
  ug_base::open();
  feed_unfed_inputs(*this, unfed_, {&in_a_, &in_b_});
  state_ = CAPTURE;
  count_ = 0;
  holdoff_ = 0;
  set_process_fn(&ug_scope::scan);
}

// write_, middle_ and read_ each name one of the slots, and kFresh set in middle_ marks a capture
// not yet read. The writer never waits: a capture the reader has not taken is replaced by the
// newer one. captures_ counts every publish.
void ug_scope::publish() {
  // Hands the filled slot over and takes back whichever the reader left.
  write_ = middle_.exchange(write_ | kFresh, std::memory_order_acq_rel) & ~kFresh;
  captures_.fetch_add(1, std::memory_order_relaxed);
}

// Returns false, copying nothing, when nothing new has been published. Otherwise it swaps its own
// slot into middle_ without kFresh, so the same capture is never taken twice, and copies both
// traces out.
bool ug_scope::take_capture(Trace& a, Trace& b) {
  if (!(middle_.load(std::memory_order_acquire) & kFresh)) return false;
  read_ = middle_.exchange(read_, std::memory_order_acq_rel) & ~kFresh;
  a = slots_[read_].a;
  b = slots_[read_].b;
  return true;
}

// Runs a state machine over the run. CAPTURE copies kTraceLength samples of A and B into the write
// slot and publishes them; SKIP counts the same length without copying when capture_pending() is
// true. REARM waits for A at or below 0, and TRIGGER waits for A above 0 before capturing or
// skipping. One run may pass through several states.
void ug_scope::scan(int start, int count) {
  const float* a = in_a_ + start;
  const float* b = in_b_ + start;
  // Hold-offs last a third of a second: 48000 / 3 = 16000 samples.
  const int sample_rate_int = static_cast<int>(sample_rate());
  // Waiting states count their hold-off down by the run.
  if (state_ == REARM || state_ == TRIGGER) {
    // The hold-off is counted down once per run, before the loop, so it ends on a run boundary.
    holdoff_ -= count;
    if (holdoff_ < 0) {
      // Free run: Re-arm gives up waiting for a low, Trigger for a rise.
      if (state_ == REARM) {
        state_ = TRIGGER;
        holdoff_ = sample_rate_int / 3;
      } else {
        count_ = 0;
        state_ = capture_pending() ? SKIP : CAPTURE;
      }
    }
  }
  int i = 0;
  while (i < count) {
    switch (state_) {
      case CAPTURE: {
        // Copies no more than fits in the run or in the trace, so one trace can span several runs.
        const int n = std::min(count - i, kTraceLength - count_);
        Slot& slot = slots_[write_];
        std::copy(a + i, a + i + n, slot.a.begin() + count_);
        std::copy(b + i, b + i + n, slot.b.begin() + count_);
        count_ += n;
        i += n;
        if (count_ == kTraceLength) {
          publish();
          queue_module_refresh();
          holdoff_ = sample_rate_int / 3;
          state_ = REARM;
        }
        break;
      }
      case SKIP: {
        const int n = std::min(count - i, kTraceLength - count_);
        count_ += n;
        i += n;
        if (count_ == kTraceLength) {
          holdoff_ = sample_rate_int / 3;
          state_ = REARM;
        }
        break;
      }
      case REARM:
        while (i < count && a[i] > 0.0f) ++i;
        if (i < count) {
          count_ = 0;
          state_ = TRIGGER;
        }
        break;
      case TRIGGER:
        while (i < count && !(a[i] > 0.0f)) ++i;
        if (i < count) {
          // error_ is true when the rise came after the run's first sample while A's plug is
          // ST_STOP.
          error_.store(i != 0 && plug(PN_SIGNAL_A)->state == ST_STOP, std::memory_order_relaxed);
          count_ = 0;
          state_ = capture_pending() ? SKIP : CAPTURE;
        }
        break;
    }
  }
}

}  // namespace mv
