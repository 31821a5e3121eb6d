// MIDI utility modules: routing ("MIDI In", "MIDI Out"), filtering ("MIDI
// Filter"), conversion to voltages ("Controllers"), controller automation
// ("MIDI Automator", "MIDI Automator Output"), the on-screen "KeyBoard", the
// "MIDI Monitor" and program changes ("Patch Select").
#include "modules/midi_utilities.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/midi_buffer.h"
#include "engine/module_registry.h"
#include "engine/plug_list.h"
#include "engine/smart_output.h"
#include "engine/ug_container.h"
#include "engine/value_lists.h"

namespace mv {

namespace {

const char kChannelHelp[] = "MIDI Channel";
constexpr std::uint32_t kChannelFlags = IO_IGNORE_PATCH_CHANGE | IO_POLY_DEFAULT;

// The two plugs every MIDI device starts with (ug_midi_device).
namespace midi_device {
enum PlugIndex : int { PN_CHANNEL, PN_MIDI_IN, PN_COUNT };

// Default "-1" for the channel. Patch Select's send clamps a negative channel to 0 and the
// automator treats it as no filter; neither unit reads this default value directly, as each binds
// its own field.
void declare_base(PlugList& p) {
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "-1").list(kMidiChannelList).flags(kChannelFlags).help(kChannelHelp);
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI, "0");
}
}  // namespace midi_device

// ---- "Patch Select" -----------------------------------------------------------------

namespace patch_select {
// Counts on from the two base plugs, so Channel is 0, MIDI In is 1 and MIDI Out is 2.
enum PlugIndex : int { PN_MIDI_OUT = midi_device::PN_COUNT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  midi_device::declare_base(p);
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI).help("Transmits MIDI Program change messages");
}

const RegisterModule reg{
    ModuleType("Patch Select", 15, MT_INSERTABLE).unit<ug_patch_sel>().document_class("Ctl_PatchSel")};
}  // namespace patch_select

// ---- "MIDI In" ----------------------------------------------------------------------

namespace midi_in {
enum PlugIndex : int { PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_OUT, "MIDI Data", DT_MIDI);
}

// A MIDI input port of the computer: nothing here opens one, so it sends
// nothing and sleeps.
class ug_midi_in : public ug_base {
 public:
  static void declare(InterfaceObjectArray& d) { midi_in::declare(d); }
  ug_base* create() override { return new ug_midi_in(); }
  void list_plugs(InterfaceObjectArray& d) override { declare(d); }
  // Nothing in this unit produces data, so it goes straight to the idle process function and
  // sleeps.
  void open() override {
    ug_base::open();
    set_process_fn(&ug_base::suspend_when_idle);
  }
};

const RegisterModule reg{ModuleType("MIDI In", 16, MT_INSERTABLE).unit<ug_midi_in>()};
}  // namespace midi_in

// ---- "MIDI Out" ---------------------------------------------------------------------

namespace midi_out {
enum PlugIndex : int { PN_IN };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "MIDI In", DT_MIDI, "0");
}

// A MIDI output port of the computer: what reaches it is read and dropped,
// so whatever feeds it never waits on it.
class ug_midi_out : public ug_base {
 public:
  static void declare(InterfaceObjectArray& d) { midi_out::declare(d); }
  ug_base* create() override { return new ug_midi_out(); }
  void list_plugs(InterfaceObjectArray& d) override { declare(d); }
  void open() override {
    ug_base::open();
    set_process_fn(&ug_base::suspend_when_idle);
  }
  // Takes every waiting record and discards it, so the reader never holds a backlog.
  // ug_base::process then runs the current process function.
  void process(int count) override {
    if (midi_reader* r = plug(PN_IN)->reader())
      while (!r->empty()) (void)r->take();
    ug_base::process(count);
  }
};

const RegisterModule reg{ModuleType("MIDI Out", 30, MT_INSERTABLE).unit<ug_midi_out>()};
}  // namespace midi_out

// ---- "Controllers" ------------------------------------------------------------------

namespace controllers {
constexpr int kControllers = 4;
// Plugs run as Channel 0, MIDI In 1, Type 2 to 5, Aftertouch 6, Bender 7 and Controller 8 to 11.
// The outputs must stay contiguous from PN_AFTERTOUCH, because open binds out_[i] to PN_AFTERTOUCH
// + i: 0 is aftertouch, 1 is bender and 2 + k is controller k.
enum PlugIndex : int { PN_TYPE1 = midi_device::PN_COUNT, PN_AFTERTOUCH = PN_TYPE1 + kControllers, PN_BENDER,
                       PN_CONTROLLER1 };

void declare(InterfaceObjectArray& d) {
  // These defaults match the type_ initialiser, so a unit reads the same controllers before and
  // after its plug values are loaded.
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

// Channel pressure, pitch bend and four chosen controllers as voltages,
// each output ramping to its new value over a 60th of a second.
class ug_midi_controllers : public ug_base {
 public:
  static void declare(InterfaceObjectArray& d) { controllers::declare(d); }
  ug_base* create() override { return new ug_midi_controllers(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_value(midi_device::PN_CHANNEL, &channel_);
    for (int i = 0; i < kControllers; ++i) p.bind_value(PN_TYPE1 + i, &type_[static_cast<std::size_t>(i)]);
  }
  void open() override {
    ug_base::open();
    // One sixtieth of a second in samples, at least 1. At 44100 Hz that is 735 samples; below 60
    // Hz the ramp is a single sample.
    const int ramp = std::max(1, static_cast<int>(sample_rate()) / 60);
    for (int i = 0; i < kOutputs; ++i) {
      smart_output& o = out_[static_cast<std::size_t>(i)];
      o.bind(plug(PN_AFTERTOUCH + i), ramp, smart_output::SO_LINEAR);
      // Each output starts at 0 at the unit's clock.
      o.start(clock, 0.0f);
    }
    set_process_fn(&ug_midi_controllers::render);
  }
  void process(int count) override {
    // Incoming messages are queued with the chosen channel, then ug_base::process runs the process
    // function.
    if (midi_reader* r = plug(midi_device::PN_MIDI_IN)->reader()) queue_midi_from(*r, channel_);
    ug_base::process(count);
  }
  void handle_event(ug_event* e) override {
    if (e->type != UET_MIDI) {
      ug_base::handle_event(e);
      return;
    }
    // parm1 packs the status byte in bits 0 to 7, data 1 in bits 8 to 14 and data 2 in bits 16 to
    // 22. For example, 0x7F07B0 is controller 7 with value 127.
    const int m = e->parm1;
    const int status = m & 0xF0;
    const int d1 = (m >> 8) & 0x7F, d2 = (m >> 16) & 0x7F;
    // Channel pressure uses one data byte: 127 gives 1.0, which is 10 V, and 0 gives 0.
    if (status == 0xD0) {
      set(e->time, 0, static_cast<float>(d1) / 127.0f);
    } else if (status == 0xE0) {
      set(e->time, 1, static_cast<float>(d1 + 128 * d2 - 8192) / 8192.0f);
    } else if (status == 0xB0) {
      // Each of the four chosen controllers keeps a 14-bit value. Controller t sets bits 7 to 13
      // and keeps the low 7 bits. Controller t + 32 sets bits 0 to 6 and keeps the high bits, but
      // only when t + 32 is below 64, so only controllers 0 to 31 have a low half. The value is
      // scaled by 16256 (127 × 128): MSB 127 with LSB 0 gives 1.0, and LSB 127 gives about 1.008.
      for (int k = 0; k < kControllers; ++k) {
        const int t = type_[static_cast<std::size_t>(k)];
        // "<none>" (-1) follows nothing, not even controller 31 as a low half.
        if (t < 0) continue;
        std::uint16_t& v = value_[static_cast<std::size_t>(k)];
        if (d1 == t)
          v = static_cast<std::uint16_t>((v & 0x7F) | d2 << 7);
        else if (d1 == t + 32 && d1 < 64)
          v = static_cast<std::uint16_t>((v & 0x3F80) | d2);
        else
          continue;
        set(e->time, 2 + k, static_cast<float>(v) / 16256.0f);
      }
    }
  }

 private:
  // Two fixed outputs (aftertouch and bender) plus the four controllers.
  static constexpr int kOutputs = 2 + kControllers;
  // Volts / 10 as the plugs carry them.
  void set(std::uint32_t time, int output, float x) {
    out_[static_cast<std::size_t>(output)].set_value(time, x);
    // Putting render back as the process function restarts the ramp after render has sent the unit
    // to sleep.
    set_process_fn(&ug_midi_controllers::render);
  }
  // Renders only the outputs still ramping. Once none are, the unit sleeps until set wakes it.
  void render(int start, int count) {
    bool busy = false;
    for (smart_output& o : out_) {
      if (!o.busy()) continue;
      o.render(start, count);
      busy |= o.busy();
    }
    if (!busy) set_process_fn(&ug_base::suspend_when_idle);
  }

  // Matches the plug's default of "-1".
  std::int16_t channel_ = -1;
  std::array<std::int16_t, kControllers> type_{1, 2, 3, 4};
  // 14-bit controller values assembled from the MSB and LSB halves; they start at 0.
  std::array<std::uint16_t, kControllers> value_{};
  std::array<smart_output, kOutputs> out_{};
};

const RegisterModule reg{ModuleType("Controllers", 31, MT_INSERTABLE).unit<ug_midi_controllers>()};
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

// The panel keyboard's keys as notes: code 3 presses key parm, code 4
// releases it; each goes out at the unit's clock on its next run.
class ug_midi_keyboard : public ug_base {
 public:
  static void declare(InterfaceObjectArray& d) { keyboard::declare(d); }
  ug_base* create() override { return new ug_midi_keyboard(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_value(PN_CHANNEL, &channel_);
  }
  void open() override {
    ug_base::open();
    set_process_fn(&ug_midi_keyboard::send_pending);
  }
  // Codes other than 3 and 4 go to the base class.
  void on_ui_notify(int code, std::intptr_t parm) override {
    if (code != 3 && code != 4) {
      ug_base::on_ui_notify(code, parm);
      return;
    }
    // A negative channel becomes channel 1 (value 0).
    const int ch = std::max<int>(channel_, 0) & 0x0F;
    const int key = static_cast<int>(parm) & 0x7F;
    // A press gives a note on with velocity 90 and a release gives a note off with velocity 64.
    // For example, channel value 1 and key 60 pressed gives 0x91 | 60 << 8 | 90 << 16.
    const int message = code == 3 ? (0x90 + ch) | key << 8 | 90 << 16 : (0x80 + ch) | key << 8 | 64 << 16;
    // A hand is slower than the audio thread; should keys pile up, the
    // oldest are kept.
    if (pending_count_ < static_cast<int>(pending_.size())) pending_[static_cast<std::size_t>(pending_count_++)] = message;
    // The unit may be asleep, so it is woken and pointed at send_pending for its next run.
    resume_from_suspend();
    set_process_fn(&ug_midi_keyboard::send_pending);
  }

 private:
  // Every pending message goes out at the current clock in arrival order. When there is no MIDI
  // buffer they are discarded, since the count is reset either way. The unit then sleeps until the
  // next key.
  void send_pending(int, int) {
    UPlug* out = plug(PN_MIDI_OUT);
    if (UMidiBuffer* buffer = out->midi_buffer()) {
      for (int i = 0; i < pending_count_; ++i) {
        buffer->append(clock, pending_[static_cast<std::size_t>(i)]);
        out->announce_midi();
      }
    }
    pending_count_ = 0;
    set_process_fn(&ug_base::suspend_when_idle);
  }

  std::int16_t channel_ = 0;
  // Holds at most 64 keys between runs.
  std::array<int, 64> pending_{};
  int pending_count_ = 0;
};

const RegisterModule reg{ModuleType("KeyBoard", 64, MT_INSERTABLE | MT_PANEL)
                             .unit<ug_midi_keyboard>()
                             .document_class("Ctl_Keyboard2")};
}  // namespace keyboard

// ---- "MIDI Monitor" -----------------------------------------------------------------

namespace midi_monitor {
enum PlugIndex : int { PN_MIDI_IN, PN_CHANNEL };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI).help("MIDI Input Plug");
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "-1").list(kMidiChannelList).flags(kChannelFlags).help(kChannelHelp);
}

// This registers only a plug declaration and no processing unit.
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
    ModuleType("MIDI Automator", 90, MT_INSERTABLE | MT_AUTOMATOR).unit<ug_midi_automator>().document_class("CMidiAutomator")};
}  // namespace midi_automator

// ---- "MIDI Automator Output" --------------------------------------------------------

namespace midi_automator_output {
// MIDI Out is index 2, the same as the automator's MIDI Out; create_partner proxies the
// automator's plug to this one.
enum PlugIndex : int { PN_CHANNEL, PN_HIDDEN_IN, PN_MIDI_OUT, PN_HIDDEN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "0").list(kMidiChannelList).flags(kChannelFlags).help("MIDI Channel selection");
  p.in(PN_HIDDEN_IN, "Hidden Input", DT_MIDI, "0");
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI);
  p.out(PN_HIDDEN_OUT, "Hidden Output", DT_MIDI, "0").flags(IO_HIDE);
}

const RegisterModule reg{ModuleType("MIDI Automator Output", 91, MT_INTERNAL).unit<ug_midi_automator_out>()};
}  // namespace midi_automator_output

// ---- "MIDI Filter" ------------------------------------------------------------------

namespace midi_filter {
enum PlugIndex : int { PN_MIDI_IN, PN_MIDI_OUT, PN_CHANNEL_LO, PN_CHANNEL_HI, PN_NOTE_LO, PN_NOTE_HI,
                       PN_VELOCITY_LO, PN_VELOCITY_HI };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI).help("MIDI Input Plug");
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI).help("MIDI Output Plug");
  // Channels are 1-based here, so passes adds 1 to the status nibble before comparing.
  p.in(PN_CHANNEL_LO, "Channel Lo", DT_ENUM, "1").list("range 1,16").flags(IO_POLY_DEFAULT).help("MIDI Channel Low");
  p.in(PN_CHANNEL_HI, "Channel Hi", DT_ENUM, "16").list("range 1,16").flags(IO_POLY_DEFAULT).help("MIDI Channel Hi");
  p.in(PN_NOTE_LO, "Note Lo", DT_ENUM, "0").list("range 0,127").flags(IO_POLY_DEFAULT).help("Note Low");
  p.in(PN_NOTE_HI, "Note Hi", DT_ENUM, "127").list("range 0,127").flags(IO_POLY_DEFAULT).help("Note Hi");
  p.in(PN_VELOCITY_LO, "Velocity Lo", DT_ENUM, "0").list("range 0,127").flags(IO_POLY_DEFAULT).help("Velocity Low");
  p.in(PN_VELOCITY_HI, "Velocity Hi", DT_ENUM, "127").list("range 0,127").flags(IO_POLY_DEFAULT).help("Velocity Hi");
}

// Passes the messages of a channel range, and of notes within a key and
// velocity range; system messages always pass. A note on of velocity 0 is a
// note off and is judged as one: dropping it for its velocity would leave
// the note sounding.
class ug_midi_filter : public ug_base {
 public:
  static void declare(InterfaceObjectArray& d) { midi_filter::declare(d); }
  ug_base* create() override { return new ug_midi_filter(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_value(PN_CHANNEL_LO, &channel_lo_);
    p.bind_value(PN_CHANNEL_HI, &channel_hi_);
    p.bind_value(PN_NOTE_LO, &note_lo_);
    p.bind_value(PN_NOTE_HI, &note_hi_);
    p.bind_value(PN_VELOCITY_LO, &velocity_lo_);
    p.bind_value(PN_VELOCITY_HI, &velocity_hi_);
  }
  void open() override {
    ug_base::open();
    set_process_fn(&ug_base::suspend_when_idle);
  }
  // Every record is taken even when no buffer exists or the record fails, so the input never backs
  // up. The output is announced once per run and only when something was appended.
  void process(int count) override {
    midi_reader* r = plug(PN_MIDI_IN)->reader();
    UPlug* out = plug(PN_MIDI_OUT);
    UMidiBuffer* buffer = out->midi_buffer();
    bool moved = false;
    while (r && !r->empty()) {
      const MidiRecord record = r->take();
      if (buffer && passes(record.message)) {
        buffer->append(record);
        moved = true;
      }
    }
    if (moved) out->announce_midi();
    ug_base::process(count);
  }
  // Status bytes from 0xF0 upward pass before any channel test. For example, with Channel 3 to 5,
  // 0x93 (channel 4) passes the channel test and 0x90 (channel 1) fails. Only note on and note off
  // are checked against the key range. Every other channel message passes, because its data bytes
  // are not notes.
  bool passes(int m) const {
    const int status = m & 0xFF;
    if (status >= 0xF0) return true;
    const int channel = (status & 0x0F) + 1;
    if (channel < channel_lo_ || channel > channel_hi_) return false;
    const int note = (m >> 8) & 0x7F, velocity = (m >> 16) & 0x7F;
    const bool note_in = note >= note_lo_ && note <= note_hi_;
    switch (status & 0xF0) {
      case 0x80: return note_in;
      case 0x90: return note_in && (velocity == 0 || (velocity >= velocity_lo_ && velocity <= velocity_hi_));
      default: return true;
    }
  }

 private:
  // These defaults equal the plug defaults, so everything passes until the plug values are set.
  std::int16_t channel_lo_ = 1, channel_hi_ = 16;
  std::int16_t note_lo_ = 0, note_hi_ = 127;
  std::int16_t velocity_lo_ = 0, velocity_hi_ = 127;
};

const RegisterModule reg{ModuleType("MIDI Filter", 92, MT_INSERTABLE).unit<ug_midi_filter>()};
}  // namespace midi_filter

}  // namespace

// ---- "Patch Select" unit ------------------------------------------------------------

void ug_patch_sel::declare(InterfaceObjectArray& d) { patch_select::declare(d); }

// It runs before the controls it switches, so they switch at the message's
// sample; MIDI may come at any time and costs nothing while none does.
ug_patch_sel::ug_patch_sel() { flags |= UGF_RUN_FIRST | UGF_NEVER_SLEEP; }

void ug_patch_sel::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_value(PN_CHANNEL, &channel_);
}

// Incoming messages are queued for the bound channel, then the base process runs.
void ug_patch_sel::process(int count) {
  if (midi_reader* r = plug(PN_MIDI_IN)->reader()) queue_midi_from(*r, channel_);
  ug_base::process(count);
}

void ug_patch_sel::handle_event(ug_event* e) {
  if (e->type != UET_MIDI) {
    ug_base::handle_event(e);
    return;
  }
  const int message = e->parm1;
  // Only program change messages count. A message naming the program already current changes
  // nothing and sends nothing.
  if ((message & 0xF0) != 0xC0) return;
  const int program = (message >> 8) & 0x7F;
  if (program == current_program()) return;
  // The program is stored atomically before sending because current_program is read again in send
  // and on the UI side.
  program_.store(program, std::memory_order_relaxed);
  send(e->time);
  queue_module_refresh();
}

// Code 5 sends the current program again at the unit's clock without changing it.
void ug_patch_sel::on_ui_notify(int code, std::intptr_t parm) {
  if (code == 5) {
    send(clock);
    return;
  }
  ug_base::on_ui_notify(code, parm);
}

void ug_patch_sel::send(std::uint32_t time) {
  // A unit that is not open sends nothing.
  if (!(flags & UGF_OPEN)) return;
  const int program = current_program();
  UPlug* out = plug(PN_MIDI_OUT);
  if (UMidiBuffer* buffer = out->midi_buffer()) {
    // Channel -1 becomes channel 1. For example, program 5 gives 0xC0 | 5 << 8.
    buffer->append(time, (0xC0 + std::max<int>(channel_, 0)) | program << 8);
    out->announce_midi();
  }
  // The container switches the patch at the same time as the message, which is why this unit runs
  // first.
  if (container) container->program_change(patch_owner, program, time);
}

// ---- "MIDI Automator" units ---------------------------------------------------------

void ug_midi_automator::declare(InterfaceObjectArray& d) { midi_automator::declare(d); }

// It runs before the controls it reaches and never sleeps: MIDI may come at
// any time and costs nothing while none does.
ug_midi_automator::ug_midi_automator() { flags |= UGF_RUN_FIRST | UGF_NEVER_SLEEP; }

void ug_midi_automator::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_value(PN_CHANNEL, &channel_);
}

// Messages are queued for the bound channel, then the base process runs.
void ug_midi_automator::process(int count) {
  if (midi_reader* r = plug(PN_MIDI_IN)->reader()) queue_midi_from(*r, channel_);
  ug_base::process(count);
}

void ug_midi_automator::handle_event(ug_event* e) {
  if (e->type == UET_MIDI) {
    on_midi(e->time, e->parm1);
    return;
  }
  ug_base::handle_event(e);
}

void ug_midi_automator::on_midi(std::uint32_t time, int message) {
  const int status = message & 0xFF;
  // Only controller messages matter. A non-negative channel_ also filters by the status nibble, so
  // -1 accepts every channel.
  if ((status & 0xF0) != 0xB0) return;
  if (channel_ >= 0 && (status & 0x0F) != channel_) return;
  const int c = (message >> 8) & 0x7F;
  const int v = (message >> 16) & 0x7F;
  // Controllers 0 to 31 set the high 7 bits of their 14-bit value and 32 to 63 set the low 7 bits
  // of controller c - 32. Both are dispatched under the lower number. For example, CC7 = 100 then
  // CC39 = 5 gives 12805.
  if (c < 32) {
    values_[c] = static_cast<std::uint16_t>((values_[c] & 0x7F) | (v << 7));
    send(time, c, values_[c]);
  } else if (c < 64) {
    values_[c - 32] = static_cast<std::uint16_t>((values_[c - 32] & 0x3F80) | v);
    send(time, c - 32, values_[c - 32]);
  } else if (c == 98 || c == 99) {
    const int base = nrpn_ < 0 ? 0 : nrpn_;
    nrpn_ = c == 98 ? (base & 0x3F80) | v : (base & 0x7F) | (v << 7);
    rpn_ = -1;
  } else if (c == 100 || c == 101) {
    const int base = rpn_ < 0 ? 0 : rpn_;
    rpn_ = c == 100 ? (base & 0x3F80) | v : (base & 0x7F) | (v << 7);
    nrpn_ = -1;
  } else {
    // All other controllers are 7-bit, so v × 128 puts 127 at 16256, which is 1.0.
    send(time, c, v * 128);
  }
  // Learning runs after the state update, so a data entry is learnt with the parameter number
  // already current.
  if (learn_armed_.load(std::memory_order_relaxed)) learn(c);
}

// The result packs the controller in bits 0 to 7 and the parameter number above them. For data
// entry 6 or 38 it becomes 99 with the NRPN, 101 with the RPN, or 6 alone. Parameter-number
// controllers and 120 to 127 return while still armed. For example, CC39 is learnt as 7.
void ug_midi_automator::learn(int c) {
  int controller = c;
  int number = 0;
  if (c == 6 || c == 38) {
    // Data entry: the parameter number chosen before it is what is learnt.
    if (nrpn_ >= 0) {
      controller = 99;
      number = nrpn_;
    } else if (rpn_ >= 0) {
      controller = 101;
      number = rpn_;
    } else {
      controller = 6;
    }
  } else if (c >= 98 && c <= 101) {
    return;  // a parameter number: its data entry follows
  } else if (c >= 120) {
    return;  // channel mode messages (all notes off ...) teach nothing
  } else if (c >= 32 && c < 64) {
    controller = c - 32;  // the low half of a 14-bit pair
  }
  // The release store pairs with the acquire exchange in take_learned, so the reader sees a
  // complete word.
  learned_.store(controller | number << 8, std::memory_order_release);
  learn_armed_.store(false, std::memory_order_relaxed);
  queue_module_refresh();
}

// Builds the output unit by hand on the same master: it declares the plugs, adds them in order,
// creates buffers and links back. The proxy makes whatever connects to this unit's MIDI Out reach
// the partner's plug.
ug_base* ug_midi_automator::create_partner() {
  auto* out = new ug_midi_automator_out();
  out->master = master;
  InterfaceObjectArray d;
  out->list_plugs(d);
  for (std::size_t i = 0; i < d.size(); ++i) out->add_plug(d[i], static_cast<int>(i));
  out->create_buffers();
  out->automator = this;
  partner_ = out;
  plug(PN_MIDI_OUT)->proxy = out->plug(ug_midi_automator_out::PN_MIDI_OUT);
  return out;
}

bool ug_midi_automator::take_learned(int& controller, int& number) {
  // Exchanging with -1 hands each learnt word out only once; -1 means there is nothing new.
  const int word = learned_.exchange(-1, std::memory_order_acquire);
  if (word < 0) return false;
  controller = word & 0xFF;
  number = word >> 8;
  return true;
}

void ug_midi_automator::send(std::uint32_t time, int controller, int word) {
  // Words above 16256 are clamped, so a full 14-bit value of 16383 maps to 1.0. The current RPN
  // and NRPN go along with each value.
  const float x = static_cast<float>(std::min(word, 16256)) / 16256.0f;
  if (container) container->dispatch_controller(time, controller, rpn_, nrpn_, x);
}

void ug_midi_automator_out::declare(InterfaceObjectArray& d) { midi_automator_output::declare(d); }

void ug_midi_automator_out::list_plugs(InterfaceObjectArray& d) { declare(d); }

void ug_midi_automator_out::open() {
  ug_base::open();
  // Starting at clock lets the first send at the current time pass the ordering check.
  last_sent_ = clock;
  // Only the first output to open registers with the container, and close unregisters it only if
  // it is still the one registered.
  if (container && !container->automator_output) container->automator_output = this;
  set_process_fn(&ug_base::suspend_when_idle);
}

void ug_midi_automator_out::close() {
  if (container && container->automator_output == this) container->automator_output = nullptr;
  ug_base::close();
}

void ug_midi_automator_out::send_control(std::uint32_t time, int controller, int number, float x) {
  UPlug* out = plug(PN_MIDI_OUT);
  // Nothing is sent for a negative controller, an unconnected output or a unit that is not open.
  if (controller < 0 || out->connections.empty() || !(flags & UGF_OPEN)) return;
  resume_from_suspend();
  // Times only move forward.
  if (static_cast<std::int32_t>(time - last_sent_) < 0 || static_cast<std::int32_t>(time - clock) < 0) return;
  last_sent_ = time;
  // Negative values and NaN become 0, and values above 1 become 1. The value is then scaled to a
  // 14-bit word; 1.0 gives 16256.
  if (!(x >= 0.0f)) x = 0.0f;
  const int word = static_cast<int>(std::lround(std::min(x, 1.0f) * 16256.0f));
  // A parameter controller sends its number first, then the value as data entry 6. For example,
  // 101 with number 0 and x = 1.0 gives CC101 0, CC100 0, CC6 127 and CC38 0.
  if (controller == 99 || controller == 101) {
    send_cc(time, controller, number);
    controller = 6;
  }
  send_cc(time, controller, word);
  out->announce_midi();
}

// The MSB goes on controller c. Controllers 0 to 31 add their LSB on c + 32, and 99 and 101 add
// theirs on 98 and 100. Any other controller sends only its high 7 bits. A negative automator
// channel becomes channel 1.
void ug_midi_automator_out::send_cc(std::uint32_t time, int c, int w) {
  UMidiBuffer* buffer = plug(PN_MIDI_OUT)->midi_buffer();
  if (!buffer) return;
  const int channel = automator ? std::max<int>(automator->channel(), 0) : 0;
  const int status = 0xB0 + (channel & 0x0F);
  buffer->append(time, status | (c & 0x7F) << 8 | ((w >> 7) & 0x7F) << 16);
  if (c < 32) buffer->append(time, status | (c + 32) << 8 | (w & 0x7F) << 16);
  else if (c == 99 || c == 101) buffer->append(time, status | (c - 1) << 8 | (w & 0x7F) << 16);
}

}  // namespace mv
