// MIDI utility modules: routing ("MIDI In", "MIDI Out"), filtering ("MIDI
// Filter"), conversion to voltages ("Controllers"), controller automation
// ("MIDI Automator", "MIDI Automator Output"), the on-screen "KeyBoard", the
// "MIDI Monitor" and program changes ("Patch Select").
#include "engine/module_registry.h"
#include "engine/value_lists.h"

namespace mv {

namespace {

const char kChannelHelp[] = "MIDI Channel";
constexpr std::uint32_t kChannelFlags = IO_IGNORE_PATCH_CHANGE | IO_POLY_DEFAULT;

// The two plugs every MIDI device starts with (ug_midi_device).
namespace midi_device {
enum PlugIndex : int { PN_CHANNEL, PN_MIDI_IN, PN_COUNT };

void declare_base(PlugList& p) {
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "-1").list(kMidiChannelList).flags(kChannelFlags).help(kChannelHelp);
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI, "0");
}
}  // namespace midi_device

// ---- "Patch Select" -----------------------------------------------------------------

namespace patch_select {
enum PlugIndex : int { PN_MIDI_OUT = midi_device::PN_COUNT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  midi_device::declare_base(p);
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI).help("Transmits MIDI Program change messages");
}

const RegisterModule reg{
    ModuleType("Patch Select", 15, MT_INSERTABLE).declare(&declare).document_class("Ctl_PatchSel")};
}  // namespace patch_select

// ---- "MIDI In" ----------------------------------------------------------------------

namespace midi_in {
enum PlugIndex : int { PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_OUT, "MIDI Data", DT_MIDI);
}

const RegisterModule reg{ModuleType("MIDI In", 16, MT_INSERTABLE).declare(&declare)};
}  // namespace midi_in

// ---- "MIDI Out" ---------------------------------------------------------------------

namespace midi_out {
enum PlugIndex : int { PN_IN };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "MIDI In", DT_MIDI, "0");
}

const RegisterModule reg{ModuleType("MIDI Out", 30, MT_INSERTABLE).declare(&declare)};
}  // namespace midi_out

// ---- "Controllers" ------------------------------------------------------------------

namespace controllers {
constexpr int kControllers = 4;
enum PlugIndex : int { PN_TYPE1 = midi_device::PN_COUNT, PN_AFTERTOUCH = PN_TYPE1 + kControllers, PN_BENDER,
                       PN_CONTROLLER1 };

void declare(InterfaceObjectArray& d) {
  static const char* const kTypeDefaults[kControllers] = {"1", "2", "3", "4"};
  PlugList p{d};
  midi_device::declare_base(p);
  for (int i = 0; i < kControllers; ++i)
    p.in(PN_TYPE1 + i, "Type", DT_ENUM, kTypeDefaults[i])
        .list(kMidiControllerList)
        .flags(IO_POLY_DEFAULT)
        .help("Choose which MIDI controller you want converted to a Voltage output");
  p.out(PN_AFTERTOUCH, "Aftertouch", DT_VOLTS);
  p.out(PN_BENDER, "Bender", DT_VOLTS);
  for (int i = 0; i < kControllers; ++i) p.out(PN_CONTROLLER1 + i, "Controller", DT_VOLTS);
}

const RegisterModule reg{ModuleType("Controllers", 31, MT_INSERTABLE).declare(&declare)};
}  // namespace controllers

// ---- "KeyBoard" ---------------------------------------------------------------------

namespace keyboard {
enum PlugIndex : int { PN_CHANNEL, PN_MIDI_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  // Channels 1 to 16 are values 0 to 15; no "All".
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "0")
      .list("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16")
      .flags(kChannelFlags)
      .help(kChannelHelp);
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI);
}

const RegisterModule reg{
    ModuleType("KeyBoard", 64, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("Ctl_Keyboard2")};
}  // namespace keyboard

// ---- "MIDI Monitor" -----------------------------------------------------------------

namespace midi_monitor {
enum PlugIndex : int { PN_MIDI_IN, PN_CHANNEL };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI).help("MIDI Input Plug");
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "-1").list(kMidiChannelList).flags(kChannelFlags).help(kChannelHelp);
}

const RegisterModule reg{
    ModuleType("MIDI Monitor", 77, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("Ctl_tty")};
}  // namespace midi_monitor

// ---- "MIDI Automator" ---------------------------------------------------------------

namespace midi_automator {
enum PlugIndex : int { PN_CHANNEL, PN_MIDI_IN, PN_MIDI_OUT, PN_HIDDEN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "-1")
      .list(kMidiChannelList)
      .flags(kChannelFlags)
      .help("MIDI Channel selection");
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI, "0").help("Use this to automate the controls from a MIDI sequence");
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI).help("Sends MIDI controller messages when control is changed");
  p.out(PN_HIDDEN_OUT, "Hidden Output", DT_MIDI, "0")
      .flags(IO_HIDE)
      .help("Allows routing setup to position this ug correctly in sortorder");
}

const RegisterModule reg{
    ModuleType("MIDI Automator", 90, MT_INSERTABLE | MT_AUTOMATOR).declare(&declare).document_class("CMidiAutomator")};
}  // namespace midi_automator

// ---- "MIDI Automator Output" --------------------------------------------------------

namespace midi_automator_output {
enum PlugIndex : int { PN_CHANNEL, PN_HIDDEN_IN, PN_MIDI_OUT, PN_HIDDEN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "0").list(kMidiChannelList).flags(kChannelFlags).help("MIDI Channel selection");
  p.in(PN_HIDDEN_IN, "Hidden Input", DT_MIDI, "0");
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI);
  p.out(PN_HIDDEN_OUT, "Hidden Output", DT_MIDI, "0").flags(IO_HIDE);
}

const RegisterModule reg{ModuleType("MIDI Automator Output", 91, MT_INTERNAL).declare(&declare)};
}  // namespace midi_automator_output

// ---- "MIDI Filter" ------------------------------------------------------------------

namespace midi_filter {
enum PlugIndex : int { PN_MIDI_IN, PN_MIDI_OUT, PN_CHANNEL_LO, PN_CHANNEL_HI, PN_NOTE_LO, PN_NOTE_HI,
                       PN_VELOCITY_LO, PN_VELOCITY_HI };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI).help("MIDI Input Plug");
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI).help("MIDI Output Plug");
  p.in(PN_CHANNEL_LO, "Channel Lo", DT_ENUM, "1").list("range 1,16").flags(IO_POLY_DEFAULT).help("MIDI Channel Low");
  p.in(PN_CHANNEL_HI, "Channel Hi", DT_ENUM, "16").list("range 1,16").flags(IO_POLY_DEFAULT).help("MIDI Channel Hi");
  p.in(PN_NOTE_LO, "Note Lo", DT_ENUM, "0").list("range 0,127").flags(IO_POLY_DEFAULT).help("Note Low");
  p.in(PN_NOTE_HI, "Note Hi", DT_ENUM, "127").list("range 0,127").flags(IO_POLY_DEFAULT).help("Note Hi");
  p.in(PN_VELOCITY_LO, "Velocity Lo", DT_ENUM, "0").list("range 0,127").flags(IO_POLY_DEFAULT).help("Velocity Low");
  p.in(PN_VELOCITY_HI, "Velocity Hi", DT_ENUM, "127").list("range 0,127").flags(IO_POLY_DEFAULT).help("Velocity Hi");
}

const RegisterModule reg{ModuleType("MIDI Filter", 92, MT_INSERTABLE).declare(&declare)};
}  // namespace midi_filter

}  // namespace

}  // namespace mv
