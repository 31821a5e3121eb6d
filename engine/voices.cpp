// The voices of a polyphonic container while the engine runs: which voice a
// note takes, releasing, the sustain pedal, program changes, suspension, and
// the routing of MIDI controllers to panel controls. Everything here runs on
// the audio thread and allocates nothing but event records.
#include <cstdint>

#include "engine/audio_master.h"
#include "engine/ug_container.h"
#include "engine/ug_control.h"

namespace mv {

namespace {

// A release time is never mistaken for "held".
int release_stamp(std::uint32_t time) {
  const int t = static_cast<int>(time);
  return t == Voice::kHeld ? Voice::kHeld - 1 : t;
}

// How long ago a voice was released; a voice released before its first note
// or since suspended (0) counts as released longest ago.
std::int64_t released_for(const Voice& v, std::uint32_t now) {
  if (v.release_time == 0) return INT64_MAX;
  return clock_diff(now, static_cast<std::uint32_t>(v.release_time));
}

bool all_notes(int note) { return note < 0 || (note & 0x8000) != 0; }

}  // namespace

Voice* ug_container::voice_of(const ug_base* unit) const {
  if (!unit || unit->voice_id < 0 || unit->voice_id >= static_cast<int>(voices.size())) return nullptr;
  return voices[static_cast<std::size_t>(unit->voice_id)].get();
}

int ug_container::note_on(std::uint32_t time, int channel, int note, int velocity, int requested_voice) {
  const int count = static_cast<int>(voices.size());
  int chosen = -1;
  if (requested_voice >= 0) {
    chosen = requested_voice;
  } else if (!voices.front()->played) {
    // The first note of the engine takes voice 0.
    chosen = 0;
  } else {
    Voice* longest_released = nullptr;
    std::int64_t released_age = 0;
    Voice* oldest = nullptr;
    std::int64_t oldest_age = 0;
    for (int i = count - 1; i >= 0; --i) {
      Voice& v = *voices[static_cast<std::size_t>(i)];
      // The same note still sounding its release is cut, so the new note
      // does not pile on top of it. A suspended voice is silent already.
      if (v.channel == channel && v.note == note && !v.held() && !v.stolen && !v.suspended && v.played) {
        v.stolen = true;
        v.pedal_held = false;
        v.release_time = release_stamp(time);
        if (v.voice_source)
          v.voice_source->queue_event(
              new_event(time, UET_NOTE_CUT, channel, note, ug_event::velocity_word(64)), true);
      }
      if (!v.held()) {
        const std::int64_t age = released_for(v, time);
        if (!longest_released || age > released_age) {
          released_age = age;
          longest_released = &v;
        }
      }
      const std::int64_t started = clock_diff(time, static_cast<std::uint32_t>(v.start_time));
      if (!oldest || started > oldest_age) {
        oldest_age = started;
        oldest = &v;
      }
    }
    // Every voice up to the polyphony exists since the build.
    Voice* v = longest_released ? longest_released : oldest;
    chosen = v ? v->index : 0;
    // A voice taken from a held note hears that it lost it (envelopes then
    // release at once) before its new note.
    if (v && v->held() && v->voice_source)
      v->voice_source->queue_event(
          new_event(time, UET_NOTE_CUT, v->channel, v->note, ug_event::velocity_word(64)), true);
  }
  if (chosen >= count) chosen = 0;
  start_note(*voices[static_cast<std::size_t>(chosen)], time, channel, note, velocity);
  return chosen;
}

void ug_container::start_note(Voice& v, std::uint32_t time, int channel, int note, int velocity) {
  v.note = static_cast<std::int16_t>(note);
  v.channel = static_cast<std::int16_t>(channel);
  v.start_time = 0;
  v.release_time = Voice::kHeld;
  v.stolen = false;
  v.pedal_held = false;
  v.played = true;
  if (v.suspended) {
    for (ug_base* u : v.units)
      if ((u->flags & UGF_VOICE_PATH) && !(u->flags & UGF_NO_VOICE_SLEEP)) u->wake();
    v.suspended = false;
  }
  if (v.voice_source) {
    v.start_time = static_cast<int>(time);
    v.voice_source->queue_event(new_event(time, UET_NOTE_ON, channel, note, ug_event::velocity_word(velocity)), true);
  }
}

void ug_container::release(Voice& v, std::uint32_t time) {
  v.pedal_held = false;
  v.release_time = release_stamp(time);
  if (v.voice_source) v.voice_source->queue_event(new_event(time, UET_NOTE_OFF, v.channel, v.note), true);
}

Voice* ug_container::held_voice(int channel, int note) {
  for (auto it = voices.rbegin(); it != voices.rend(); ++it) {
    Voice& v = **it;
    if (v.channel == channel && v.note == note && v.held() && !v.pedal_held) return &v;
  }
  return nullptr;
}

void ug_container::note_off(std::uint32_t time, int channel, int note, int) {
  if (all_notes(note)) {
    // Every voice that still sounds; a suspended one is silent already, and
    // a queue of note-offs would only pile up in its sleeping units.
    for (auto it = voices.rbegin(); it != voices.rend(); ++it) {
      Voice& v = **it;
      if (v.suspended) continue;
      v.pedal_held = false;
      v.release_time = release_stamp(time);
      if (v.voice_source) v.voice_source->queue_event(new_event(time, UET_NOTE_OFF, v.channel, -1), true);
    }
    return;
  }
  if (Voice* v = held_voice(channel, note)) release(*v, time);
}

void ug_container::mark_pedal_held(std::uint32_t, int channel, int note) {
  if (Voice* v = held_voice(channel, note)) v->pedal_held = true;
}

void ug_container::pedal_release(std::uint32_t time, int channel) {
  for (auto it = voices.rbegin(); it != voices.rend(); ++it) {
    Voice& v = **it;
    if (v.pedal_held && v.channel == channel) release(v, time);
  }
}

void ug_container::program_change(ug_container* owner, int program) {
  // At the end of the slice (the start of an audio call when none runs).
  program_change(owner, program, master ? master->slice_end() : clock);
}

void ug_container::program_change(ug_container* owner, int program, std::uint32_t time) {
  const int word = program & 0xFFFF;
  // Only the panel controls recall values; every other unit would ignore
  // the event.
  for (auto it = voices.rbegin(); it != voices.rend(); ++it) {
    if (!(*it)->open) continue;
    for (ug_base* u : (*it)->units) {
      // A container placed here holds controls that may follow this program.
      if (auto* box = dynamic_cast<ug_container*>(u); box && box != this) box->program_change(owner, program, time);
      if (u->patch_owner != owner) continue;
      auto* control = dynamic_cast<ug_control*>(u);
      if (!control) continue;
      // A sleeping control hears the last program when its voice wakes: one
      // event waits, however many changes come meanwhile.
      ug_event* waiting = nullptr;
      if (control->flags & UGF_SLEEPING)
        for (ug_event* e = control->first_event(); e && !waiting; e = e->next)
          if (e->type == UET_PROG_CHANGE) waiting = e;
      if (waiting) {
        waiting->parm1 = word;
      } else {
        control->queue_program_change(time, word);
      }
    }
  }
}

void ug_container::suspend_voice(Voice& v) {
  if (v.held() || v.suspended) return;
  for (ug_base* u : v.units)
    if ((u->flags & UGF_VOICE_PATH) && !(u->flags & UGF_NO_VOICE_SLEEP)) u->sleep();
  v.suspended = true;
  v.release_time = 0;
}

// ---- Controllers ------------------------------------------------------------------

void ug_container::unfile_control(ug_control* c) {
  if (!c || c->filed_in < 0) return;
  ControlList& list = controller_lists[static_cast<std::size_t>(c->filed_in)];
  if (c->filed_prev) c->filed_prev->filed_next = c->filed_next; else list.head = c->filed_next;
  if (c->filed_next) c->filed_next->filed_prev = c->filed_prev; else list.tail = c->filed_prev;
  c->filed_prev = c->filed_next = nullptr;
  c->filed_in = -1;
}

void ug_container::file_control(ug_control* c) {
  if (!c) return;
  unfile_control(c);
  int n = c->controller_id();
  if (n == 99 || n == 101) n = 6;
  // A stored number beyond the lists files the control nowhere.
  if (n < 0 || n >= static_cast<int>(controller_lists.size())) return;
  ControlList& list = controller_lists[static_cast<std::size_t>(n)];
  c->filed_prev = list.tail;
  c->filed_next = nullptr;
  if (list.tail) list.tail->filed_next = c; else list.head = c;
  list.tail = c;
  c->filed_in = n;
}

void ug_container::dispatch_controller(std::uint32_t time, int number, int rpn, int nrpn, float value) {
  if (!midi_automation || number < 0 || number >= static_cast<int>(controller_lists.size())) return;
  const std::intptr_t bits = ug_event::float_bits(value);
  for (ug_control* c = controller_lists[static_cast<std::size_t>(number)].head; c; c = c->filed_next) {
    const int id = c->controller_id();
    if (id == 99 && c->nrpn() != nrpn) continue;
    if (id == 101 && c->nrpn() != rpn) continue;
    c->queue_event(c->new_event(time, UET_CONTROLLER, number, bits), true);
  }
}

void ug_container::notify_control_changed(std::uint32_t time, ug_control* control) {
  if (!midi_automation || !automator_output || !control) return;
  automator_output->send_control(time, control->controller_id(), control->nrpn(), control->normalised_value());
}

}  // namespace mv
