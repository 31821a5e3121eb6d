/*
 * Implements the container unit, which owns every unit added to it and files each one under a
 * voice. VoiceList creates voice 0 at construction, so voices.front() always exists. add_unit
 * takes ownership, fills in container and master, and records at most one voice source per voice.
 * open() and close() pass down to each voice's units after and before the container itself.
 * io_mod() and create_adder() make helper units on demand through add_unit. The "Container" and
 * "IO Mod" module types are registered here.
 */
#include "engine/ug_container.h"

#include "engine/audio_master.h"
#include "engine/adders.h"
#include "engine/module_registry.h"

namespace mv {

VoiceList::VoiceList() { add_voice(); }

Voice& VoiceList::add_voice() {
  voices.push_back(std::make_unique<Voice>());
  // A voice's index is its position in the list.
  voices.back()->index = static_cast<int>(voices.size()) - 1;
  return *voices.back();
}

// ---- "Container" ----------------------------------------------------------------

void ug_container::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.container_io(PN_SPARE, "Spare", DT_VOLTS, "0")
      .flags(IO_PLUG_GROUP | IO_AUTODUPLICATE | IO_RENAME)
      .help("Connection to a module inside");
  // Polyphony defaults to 6, within a range of 1 to 200.
  p.param(PN_POLYPHONY, "Polyphony", DT_ENUM, "6")
      .list("range 1,200")
      .help("Limits the number of notes you can play at once. (Changes take effect next time you re-start the "
            "sound)");
  p.param(PN_MIDI_AUTOMATION, "MIDI Automation", DT_BOOL, "0")
      .help("Enables Automation of incoming MIDI Controllers to Knobs. Requires 'MIDI Automator' module inside "
            "Container");
  p.param(PN_SHOW_CONTROLS, "Show Controls", DT_ENUM, "0").list("Off,On Panel,On Module");
}

ug_container::ug_container() { set_process_fn(&ug_base::suspend_when_idle); }

ug_container::~ug_container() {
  // Units go last to first; each takes its connections with it.
  while (!owned_.empty()) owned_.pop_back();
}

void ug_container::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  // The declarations come first, then three parameters are bound to members.
  declare(d);
  p.bind_value(PN_POLYPHONY, &polyphony);
  p.bind_value(PN_MIDI_AUTOMATION, &midi_automation);
  p.bind_value(PN_SHOW_CONTROLS, &show_controls);
}

const char kMsgSeveralVoiceSources[] =
    "You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules together. Put each in it's own "
    "container.";

void ug_container::add_unit(ug_base* unit, bool is_voice_source) {
  if (!unit) return;
  // Ownership is taken before any early return, so a rejected voice source is still deleted with
  // the container.
  std::unique_ptr<ug_base> guard(unit);
  owned_.push_back(std::move(guard));
  unit->container = this;
  if (!unit->master) unit->master = master;
  Voice& voice = current_voice();
  voice.units.push_back(unit);
  if (!is_voice_source) return;
  // A second voice source in the same voice is reported and stops the engine; it is not recorded
  // as the source.
  if (voice.voice_source) {
    unit->report_message(kMsgSeveralVoiceSources);
    if (master) master->request_stop();
    return;
  }
  voice.voice_source = unit;
  // Voice 0's source is also the container's own.
  if (voice.index == 0) voice_source = unit;
}

ug_base* ug_container::io_mod() {
  // Only voice 0 is searched; if it has no IO mod, one is made and added to the current voice.
  for (ug_base* u : voices.front()->units)
    if (u->flags & UGF_IO_MOD) return u;
  auto* io = new ug_io_mod();
  io->master = master;
  io->patch_owner = patch_owner;
  add_unit(io);
  return io;
}

ug_base* ug_container::create_adder(int data_type) {
  const char* type_name = data_type == DT_MIDI ? "MIDI Adder2" : "Float Adder";
  ug_base* adder = nullptr;
  // The registered adder type is tried first, with the built-in class as the fallback.
  if (const Module_Info* info = registry().find(type_name)) adder = info->create_ug();
  if (!adder) {
    if (data_type == DT_MIDI) {
      adder = new ug_adder_midi();
    } else {
      adder = new ug_adder();
    }
  }
  adder->master = master;
  adder->container = this;
  InterfaceObjectArray declarations;
  adder->list_plugs(declarations);
  for (std::size_t i = 0; i < declarations.size(); ++i)
    if (!(declarations[i].flags & IO_AUTODUPLICATE)) adder->add_plug(declarations[i], static_cast<int>(i));
  adder->create_buffers();
  add_unit(adder);
  return adder;
}

void ug_container::open() {
  ug_base::open();
  for (auto& v : voices) {
    for (ug_base* u : v->units) {
      u->master = master;
      // Each unit takes its voice's index as its voice id before opening.
      u->voice_id = v->index;
      u->open();
    }
    v->open = true;
    v->suspended = false;
  }
}

void ug_container::close() {
  for (auto& v : voices) {
    // Voices never opened are skipped.
    if (!v->open) continue;
    for (ug_base* u : v->units) u->close();
    v->open = false;
  }
  ug_base::close();
}

namespace {
const RegisterModule reg_container{
    ModuleType("Container", 3, MT_INSERTABLE | MT_CONTAINER).unit<ug_container>().document_class("CContainer")};
}  // namespace

// ---- "IO Mod" -------------------------------------------------------------------

// The inside face of the container's plugs: one spare that pairs with the
// container's own spare when either gets a line.
void ug_io_mod::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.container_io(PN_SPARE, "Spare", DT_VOLTS, "0").flags(IO_PLUG_GROUP | IO_AUTODUPLICATE | IO_RENAME);
}

// The IO mod is excluded from the polyphony and voice-id walks.
ug_io_mod::ug_io_mod() { flags |= UGF_IO_MOD | UGF_NOT_POLYPHONIC; }

void ug_io_mod::list_plugs(InterfaceObjectArray& d) { declare(d); }

void ug_io_mod::open() {
  ug_base::open();
  // suspend_when_idle is set after the base open, so the IO mod leaves the run list once it has no
  // events queued.
  set_process_fn(&ug_base::suspend_when_idle);
}

namespace {
const RegisterModule reg_io_mod{ModuleType("IO Mod", 4, MT_INSERTABLE | MT_CONTAINER_IO).unit<ug_io_mod>()};
}  // namespace

}  // namespace mv
