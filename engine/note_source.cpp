/*
 * Runs the note source unit. The master copy, the one its container holds as voice source, decodes
 * the MIDI waiting at its input during process. It keeps each channel's pedal, RPN selection and
 * data entry, writes bend and bend range into the channel table, and calls the container to start,
 * end or release notes. Every copy takes its voice's events through handle_event and passes them
 * to virtual hooks. open points each copy's table at the master's, so channel_state reads one
 * table per container.
 */
#include "engine/note_source.h"

#include "engine/ug_container.h"
#include "engine/value_lists.h"

namespace mv {

void ug_notesource::declare_base(PlugList& p) {
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI, "0");
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "-1")
      .list(kMidiChannelList)
      .flags(IO_IGNORE_PATCH_CHANGE | IO_POLY_DEFAULT)
      .help("MIDI Channel");
}

void ug_notesource::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  declare_base(p);
}

ug_notesource::ug_notesource() { set_process_fn(&ug_base::suspend_when_idle); }

void ug_notesource::bind_base(PlugList& p) { p.bind_value(PN_CHANNEL, &channel_filter_); }

void ug_notesource::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  // p is made before declare appends, so its first position is this type's first plug; made after,
  // count() would be 0 and bind_base would throw.
  declare(d);
  bind_base(p);
}

bool ug_notesource::is_master() const { return container && container->voice_source == this; }

void ug_notesource::open() {
  ug_base::open();
  // Copies share the master's table.
  auto* master_copy = container ? dynamic_cast<ug_notesource*>(container->voice_source) : nullptr;
  table_ = master_copy ? &master_copy->own_table_ : &own_table_;
  // Only a copy pointing at its own table clears it, so a copy opening never wipes the master's
  // channel state.
  if (table_ == &own_table_) own_table_.fill(ChannelState{});
  sustain_.fill(false);
  parameter_.fill(0);
  data_entry_.fill(0);
  // Remembering the filter lets on_input_state release notes only when the channel really changes.
  last_filter_ = channel_filter_;
  note_channel_ = -1;
  note_ = -1;
}

void ug_notesource::close() {
  // The listeners' units go with the engine.
  while (!steal_listeners().empty()) remove_steal_listener(steal_listeners().back());
  ug_base::close();
}

void ug_notesource::process(int count) {
  if (is_master()) {
    if (midi_reader* r = plug(PN_MIDI_IN)->reader()) queue_midi_from(*r, channel_filter_);
  }
  ug_base::process(count);
}

void ug_notesource::on_input_state(std::uint32_t time, UPlug* p, int state) {
  // Notes already sounding on a channel no longer heard would never end.
  if (p->index() == PN_CHANNEL && is_master() && channel_filter_ != last_filter_) {
    last_filter_ = channel_filter_;
    release_all(time, -1);
  }
  ug_base::on_input_state(time, p, state);
}

void ug_notesource::handle_event(ug_event* e) {
  switch (e->type) {
    case UET_MIDI:
      on_midi(e->time, e->parm1);
      break;
    case UET_NOTE_ON:
      // Recorded before the hook runs, so note() already answers inside on_note_on, and
      // send_to_copies routes later bend and pressure to this copy by it.
      note_channel_ = e->parm1;
      note_ = static_cast<int>(e->parm2);
      on_note_on(e->time, e->parm1, static_cast<int>(e->parm2), e->velocity());
      break;
    case UET_NOTE_OFF:
      on_note_off(e->time, e->parm1, static_cast<int>(e->parm2));
      break;
    case UET_NOTE_CUT:
      // The voice is taken from its note: its envelopes release at once.
      notify_stolen(e->time);
      break;
    case UET_PITCH_BEND:
      on_bend(e->time, e->parm1);
      break;
    case UET_AFTERTOUCH:
      on_pressure(e->time, e->parm1);
      break;
    case UET_SUSPEND:
      if (container && e->extra) container->suspend_voice(*static_cast<Voice*>(e->extra));
      break;
    default:
      ug_base::handle_event(e);
      break;
  }
}

// ---- Master -------------------------------------------------------------------------

void ug_notesource::on_midi(std::uint32_t time, int message) {
  if (!container) return;
  // Bytes come low first: 0x403C90 gives status 0x90, channel 0, d1 60, d2 64, a note-on of note
  // 60 at velocity 64.
  const int status = message & 0xFF;
  const int channel = status & 0x0F;
  const int d1 = (message >> 8) & 0x7F;
  const int d2 = (message >> 16) & 0x7F;
  switch (status & 0xF0) {
    case 0x80:
      end_note(time, channel, d1, d2);
      break;
    case 0x90:
      if (d2 == 0) {
        end_note(time, channel, d1, 64);
      } else {
        start_note(time, channel, d1, d2);
      }
      break;
    case 0xB0:
      on_controller(time, channel, d1, d2);
      break;
    case 0xC0:
      // The container switches first, then each clone in the chain that is a note source hears the
      // program.
      container->program_change(patch_owner, d1);
      for (ug_base* u = this; u; u = u->next_clone)
        if (auto* copy = dynamic_cast<ug_notesource*>(u)) copy->on_program(channel, d1);
      break;
    case 0xD0:
      send_to_copies(time, UET_AFTERTOUCH, channel, d1);
      break;
    case 0xE0: {
      // d1 0, d2 64 gives 0; 127, 127 gives 8191; 0, 0 gives -8192, stored as bend -1.0.
      const int bend = d1 + d2 * 128 - 8192;
      channel_state(channel).bend = static_cast<float>(bend) / 8192.0f;
      send_to_copies(time, UET_PITCH_BEND, channel, bend);
      break;
    }
    default:
      break;  // polyphonic pressure and system messages
  }
}

void ug_notesource::on_controller(std::uint32_t time, int channel, int number, int value) {
  const std::size_t c = static_cast<std::size_t>(channel);
  switch (number) {
    case 0:
      on_bank(channel, (channel == 9 && value == 0) ? 128 : value);
      break;
    case 6:
    case 38:
      // Data entry sets the bend range while RPN 0 is selected: the MSB in
      // semitones, the LSB in 1/128 semitone.
      if (parameter_[c] != 0) break;
      // MSB 12 then LSB 64: 12 << 7 = 1536, then 1536 | 64 = 1600, a range of 1600 / 128 = 12.5
      // semitones.
      data_entry_[c] = number == 6 ? (data_entry_[c] & 0x7F) | (value << 7) : (data_entry_[c] & 0x3F80) | value;
      channel_state(channel).bend_range = static_cast<float>(data_entry_[c]) / 128.0f;
      on_bend_range(channel);
      break;
    case 64:
    case 69:
      // Both controllers share one flag; pedal_release runs only on the change from down to up, so
      // repeated up values do nothing.
      if (value > 63) {
        sustain_[c] = true;
      } else if (sustain_[c]) {
        sustain_[c] = false;
        container->pedal_release(time, channel);
      }
      break;
    case 98:
    case 99:
      parameter_[c] = -1;
      break;
    case 100:
    case 101: {
      // A -1 left by an NRPN counts as 0, so its bits never mix in: CC 101 0 then CC 100 0 selects
      // RPN 0 again.
      const int n = parameter_[c] < 0 ? 0 : parameter_[c];
      parameter_[c] = number == 100 ? (n & 0x3F80) | value : (n & 0x7F) | (value << 7);
      break;
    }
    case 120:
    case 123:
      release_all(time, channel);
      break;
    default:
      break;
  }
}

void ug_notesource::start_note(std::uint32_t time, int channel, int note, int velocity) {
  container->note_on(time, channel, note, velocity, -1);
}

void ug_notesource::end_note(std::uint32_t time, int channel, int note, int velocity) {
  if (sustain_[static_cast<std::size_t>(channel & 15)]) {
    container->mark_pedal_held(time, channel, note);
  } else {
    container->note_off(time, channel, note, velocity);
  }
}

void ug_notesource::release_all(std::uint32_t time, int channel) {
  if (container) container->note_off(time, channel, -1, 64);
}

void ug_notesource::send_to_copies(std::uint32_t time, int type, int channel, int parm) {
  for (ug_base* u = this; u; u = u->next_clone) {
    auto* copy = dynamic_cast<ug_notesource*>(u);
    // Clones that are not note sources are passed over, as are copies on another channel and
    // sleeping copies.
    if (!copy || copy->note_channel_ != channel || (copy->flags & UGF_SLEEPING)) continue;
    copy->queue_event(copy->new_event(time, type, parm), true);
  }
}

}  // namespace mv
