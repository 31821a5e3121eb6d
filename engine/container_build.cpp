// The engine container's part of building: container plugs resolved into
// direct connections, the voice path of a polyphonic container marked and
// fitted (exit adders, voice monitor, drum voices), the sort order that runs
// sources before the units they feed (with feedback refused), the voice
// lists put in that order, and the voices copied.
//
// The walks over the unit graph use explicit stacks and queues: a patch may
// hold chains far longer than the call stack allows.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/audio_master.h"
#include "engine/module_registry.h"
#include "engine/mv_exception.h"
#include "engine/ug_container.h"
#include "engine/voice_monitor.h"
#include "engine/voice_source.h"

namespace mv {

namespace {

constexpr int kUnsorted = -1;
constexpr int kVisiting = -2;
constexpr int kRunFirstBonus = 200;

int bonus(const ug_base* u) { return (u->flags & UGF_RUN_FIRST) ? kRunFirstBonus : 0; }

// The first connection that feeds plug (null when none).
UConnection* first_feed(UPlug* plug) {
  for (UConnection* c : plug->connections)
    if (c->to == plug && c->from) return c;
  return nullptr;
}

// Every connection that leaves `from` is made again from s instead.
void move_connections(UPlug* from, UPlug* s) {
  for (;;) {
    UConnection* c = nullptr;
    for (UConnection* k : from->connections) {
      if (k->from == from && k->to) {
        c = k;
        break;
      }
    }
    if (!c) return;
    UPlug* target = c->to;
    disconnect(c);
    connect(s, target);
  }
}

// Cursor over the units a unit feeds: its output plugs first to last, their
// connections in order.
struct FedCursor {
  ug_base* unit;
  std::size_t plug = 0;
  std::size_t connection = 0;

  ug_base* next() {
    while (plug < unit->plugs.size()) {
      UPlug* p = unit->plugs[plug];
      if (p->direction == DR_OUT) {
        while (connection < p->connections.size()) {
          UConnection* c = p->connections[connection++];
          if (c->from == p && c->to && c->to->owner) return c->to->owner;
        }
      }
      ++plug;
      connection = 0;
    }
    return nullptr;
  }
};

// The first unit u feeds whose sort order is unsorted, or null.
ug_base* first_unsorted_fed(ug_base* u) {
  FedCursor cursor{u};
  while (ug_base* v = cursor.next())
    if (v->sort_order == kUnsorted) return v;
  return nullptr;
}

// Longest path downstream of p through units not yet sorted: a sorted unit
// counts its sort order, a unit already visited in this walk counts nothing.
// Every unit visited is left at kVisiting and listed in visited.
int longest_path(ug_base* p, std::vector<ug_base*>& visited) {
  if (p->sort_order >= 0) return p->sort_order;
  if (p->sort_order == kVisiting) return kVisiting;
  struct Frame {
    FedCursor cursor;
    int best;
  };
  std::vector<Frame> stack;
  p->sort_order = kVisiting;
  visited.push_back(p);
  stack.push_back({FedCursor{p}, -1});
  for (;;) {
    const std::size_t top = stack.size() - 1;
    ug_base* v = stack[top].cursor.next();
    if (!v) {
      const int value = 1 + stack[top].best;
      stack.pop_back();
      if (stack.empty()) return value;
      stack.back().best = std::max(stack.back().best, value);
      continue;
    }
    if (v->sort_order >= 0) {
      stack[top].best = std::max(stack[top].best, v->sort_order);
    } else if (v->sort_order == kUnsorted) {
      v->sort_order = kVisiting;
      visited.push_back(v);
      stack.push_back({FedCursor{v}, -1});
    }
  }
}

[[noreturn]] void feedback(ug_base* first, ug_base* source) { throw MvException{MVE_FEEDBACK, first, source}; }

}  // namespace

// ---- Container plugs ------------------------------------------------------------

void ug_container::resolve_container_io() {
  // Nested containers first. Collected before any of them changes
  // connections, which may add units to this container.
  std::vector<ug_container*> nested;
  for (const auto& v : voices)
    for (ug_base* u : v->units)
      if (auto* box = dynamic_cast<ug_container*>(u)) nested.push_back(box);
  for (ug_container* box : nested) box->resolve_container_io();
  // The voice path ends at this container's walls: marked before they go.
  mark_voice_path();
  bypass_io_plugs();
}

// ---- Voices ---------------------------------------------------------------------

void ug_container::mark_voice_path() {
  ug_base* source = voices.front()->voice_source;
  if (!source) return;
  auto* hooks = dynamic_cast<voice_source_hooks*>(source);
  // Later steps add units to voice 0.
  const std::vector<ug_base*> units = voices.front()->units;
  source->mark_polyphonic_downstream();
  if (hooks && hooks->is_drum_trigger()) {
    number_drum_voices(*hooks, source);
    return;
  }
  for (ug_base* u : units)
    if (u->has_polyphonic_input()) u->mark_polyphonic_upstream();
  std::vector<ug_base*> path;
  for (ug_base* u : units) {
    if ((u->flags & (UGF_POLY_DOWNSTREAM | UGF_POLY_UPSTREAM)) == (UGF_POLY_DOWNSTREAM | UGF_POLY_UPSTREAM)) {
      u->flags |= UGF_VOICE_PATH;
      path.push_back(u);
    }
  }
  if (!hooks || !hooks->is_polyphonic()) return;
  fit_exit_adders(path);
  fit_voice_monitor(path);
}

void ug_container::fit_exit_adders(const std::vector<ug_base*>& path) {
  // Units off the path hear the sum of the voices: every copy of an exit
  // lands on the same adder, through the input's proxy.
  for (ug_base* u : path) {
    for (UPlug* p : u->plugs) {
      if (p->direction != DR_OUT || (p->data_type != DT_VOLTS && p->data_type != DT_MIDI)) continue;
      const std::vector<UConnection*> connections = p->connections;
      for (UConnection* c : connections) {
        if (c->from != p || !c->to || !c->to->owner) continue;
        UPlug* q = c->to;
        ug_base* t = q->owner;
        if ((t->flags & UGF_VOICE_PATH) || q->multi_input()) continue;
        disconnect(c);
        ug_base* adder = create_adder(p->data_type);
        adder->flags |= UGF_NOT_POLYPHONIC | (t->flags & UGF_POLY_CAPABLE);
        connect(p, adder->plug(1));
        connect(adder->plug(0), q);
        q->proxy = adder->plug(1);
      }
    }
  }
}

void ug_container::fit_voice_monitor(const std::vector<ug_base*>& path) {
  ug_base* monitor = nullptr;
  for (ug_base* u : path) {
    for (UPlug* p : u->plugs) {
      if (p->direction != DR_OUT || p->data_type != DT_VOLTS) continue;
      bool heard = false;
      for (UConnection* c : p->connections) {
        if (c->from != p || !c->to || !c->to->owner) continue;
        const std::uint32_t f = c->to->owner->flags;
        heard |= !(f & (UGF_VOICE_PATH | UGF_POLY_CAPABLE));
      }
      if (!heard) continue;
      if (!monitor) monitor = create_voice_monitor();
      connect(p, monitor->plug(ug_voice_monitor::PN_IN));
    }
  }
}

ug_base* ug_container::create_voice_monitor() {
  std::unique_ptr<ug_base> made;
  if (const Module_Info* info = registry().find("VoiceMonitor")) made.reset(info->create_ug());
  if (!made) made = std::make_unique<ug_voice_monitor>();
  ug_base* monitor = made.get();
  monitor->master = master;
  monitor->container = this;
  InterfaceObjectArray declarations;
  monitor->list_plugs(declarations);
  for (std::size_t i = 0; i < declarations.size(); ++i) monitor->add_plug(declarations[i], static_cast<int>(i));
  monitor->create_buffers();
  monitor->flags |= UGF_VOICE_PATH;
  monitor->sort_order = 0;
  owned_.push_back(std::move(made));
  voices.front()->units.push_back(monitor);
  return monitor;
}

void ug_container::number_drum_voices(voice_source_hooks& hooks, ug_base* trigger) {
  trigger->voice_id = 0;
  hooks.assign_voice_numbers();
  Voice& v0 = *voices.front();
  const std::vector<ug_base*> units = v0.units;
  for (ug_base* u : units)
    if (u->voice_id > 0) u->pass_voice_id_up(u->voice_id);
  std::vector<ug_base*> stay;
  for (ug_base* u : units) {
    if (u->voice_id <= 0) {
      stay.push_back(u);
      continue;
    }
    u->flags |= UGF_VOICE_PATH;
    while (static_cast<int>(voices.size()) <= u->voice_id) {
      Voice& v = add_voice();
      v.voice_source = trigger;
      v.note = static_cast<std::int16_t>(v.index);
    }
    voices[static_cast<std::size_t>(u->voice_id)]->units.push_back(u);
  }
  // Units added since the snapshot stay too.
  for (std::size_t i = units.size(); i < v0.units.size(); ++i) stay.push_back(v0.units[i]);
  v0.units = std::move(stay);
}

void ug_container::clone_voices() {
  for (const auto& v : voices)
    for (ug_base* u : v->units)
      if (auto* box = dynamic_cast<ug_container*>(u)) box->clone_voices();
  ug_base* source = voices.front()->voice_source;
  auto* hooks = dynamic_cast<voice_source_hooks*>(source);
  if (!hooks || !hooks->is_polyphonic() || hooks->is_drum_trigger()) return;
  // A stored value beyond the plug's range never makes thousands of voices.
  polyphony = static_cast<std::int16_t>(std::clamp<int>(polyphony, 1, kMaxPolyphony));
  std::vector<ug_base*> path;
  for (ug_base* u : voices.front()->units)
    if (u->flags & UGF_VOICE_PATH) path.push_back(u);
  CUGLookupList lookup;
  lookup.reserve(path.size());
  while (static_cast<int>(voices.size()) < polyphony) {
    add_voice();
    lookup.clear();
    for (ug_base* u : path) {
      ug_base* copy = u->clone();
      if (!copy)
        throw std::runtime_error("the unit " + u->description() + " cannot be copied for another voice.");
      copy->flags |= UGF_VOICE_PATH;
      lookup.emplace_back(u, copy);
      add_unit(copy, u == source);
    }
    for (const auto& [from, copy] : lookup) copy->connect_clone(from, lookup);
  }
  // The first copy reads the MIDI of every voice: it never sleeps with its
  // own voice, and it runs before its copies (a higher sort order than
  // theirs, still below that of every unit feeding it), so a note reaches
  // a copy in the slice it comes in.
  source->flags |= UGF_NO_VOICE_SLEEP;
  ++source->sort_order;
  // Room for the events a burst of notes or a program change queues.
  std::size_t units = 0;
  for (const auto& v : voices) units += v->units.size();
  if (master) master->event_pool().reserve(512 + 4 * units);
}

void ug_container::bypass_io_plugs() {
  for (std::size_t i = plugs.size(); i-- > 0;) {
    UPlug* p = plugs[i];
    UPlug* q = p->link;
    if (!q || p->connections.empty() || q->connections.empty()) continue;
    if (p->direction == DR_OUT) {
      // The signal comes from inside: its source now feeds the outside.
      UConnection* c = first_feed(q);
      if (!c) continue;
      UPlug* s = c->from;
      p->proxy = s;
      disconnect(c);
      move_connections(p, s);
    } else if (p->direction == DR_IN) {
      // The signal comes from outside: its source now feeds the inside.
      UConnection* c = first_feed(p);
      if (!c) continue;
      UPlug* s = c->from;
      q->proxy = s;
      disconnect(c);
      move_connections(q, s);
    }
  }
}

// ---- Sort order -------------------------------------------------------------------

void ug_container::collect_units(std::vector<ug_base*>& out) const {
  // Containers nest only a few levels (a voice container cannot hold
  // another), so plain recursion is fine here.
  for (const auto& v : voices)
    for (ug_base* u : v->units)
      if (const auto* box = dynamic_cast<const ug_container*>(u)) box->collect_units(out);
  for (const auto& v : voices)
    for (ug_base* u : v->units) out.push_back(u);
}

void ug_container::compute_sort_order() {
  std::vector<ug_base*> units;
  collect_units(units);
  for (ug_base* u : units) u->sort_order = kUnsorted;

  std::vector<ug_base*> path;
  std::vector<ug_base*> visited;
  std::vector<ug_base*> queue;
  std::vector<ug_base*> collected;
  // Sorted units never become unsorted again, and every unit that goes back
  // to unsorted was unsorted when its round began: the first unsorted unit
  // is never before this cursor.
  std::size_t cursor = 0;

  for (;;) {
    while (cursor < units.size() && units[cursor]->sort_order >= 0) ++cursor;
    if (cursor == units.size()) break;

    // Downstream as far as unsorted units lead.
    ug_base* p = units[cursor];
    path.clear();
    for (;;) {
      p->sort_order = kVisiting;
      path.push_back(p);
      ug_base* next = first_unsorted_fed(p);
      if (!next) break;
      p = next;
    }
    for (ug_base* u : path) u->sort_order = kUnsorted;

    visited.clear();
    const int value = longest_path(p, visited);
    for (ug_base* u : visited) u->sort_order = kUnsorted;
    p->sort_order = value + bonus(p);

    // p's sources (inputs only; parameter plugs are not followed).
    queue.clear();
    int smallest = INT_MAX;
    for (std::size_t i = p->plugs.size(); i-- > 0;) {
      UPlug* in = p->plugs[i];
      if (in->direction != DR_IN) continue;
      for (UConnection* c : in->connections) {
        if (c->to != in || !c->from || !c->from->owner) continue;
        ug_base* s = c->from->owner;
        if (s->sort_order == kUnsorted) {
          s->sort_order = kVisiting;
          queue.push_back(s);
        } else if (s->sort_order != kVisiting) {
          smallest = std::min(smallest, s->sort_order);
          if (smallest < p->sort_order) feedback(p, s);
        }
        if (s == p) feedback(p, p);
      }
    }

    // Upstream, each unit once everything it feeds is sorted.
    for (std::size_t head = 0; head < queue.size(); ++head) {
      ug_base* u = queue[head];
      int largest = -1;
      int lowest = INT_MAX;
      ug_base* remembered = nullptr;
      bool waits = false;
      collected.clear();
      for (std::size_t i = u->plugs.size(); i-- > 0 && !waits;) {
        UPlug* pl = u->plugs[i];
        if (pl->direction == DR_OUT) {
          for (UConnection* c : pl->connections) {
            if (c->from != pl || !c->to || !c->to->owner) continue;
            const int fed = c->to->owner->sort_order;
            if (fed < 0) {
              waits = true;
              break;
            }
            largest = std::max(largest, fed);
          }
        } else if (pl->direction == DR_IN) {
          for (UConnection* c : pl->connections) {
            if (c->to != pl || !c->from || !c->from->owner) continue;
            ug_base* s = c->from->owner;
            if (s == u) {
              remembered = u;
            } else if (s->sort_order == kUnsorted) {
              collected.push_back(s);
            } else if (s->sort_order != kVisiting) {
              lowest = std::min(lowest, s->sort_order);
              remembered = s;
            }
          }
        }
      }
      if (waits) {
        // Reached again from a later round.
        u->sort_order = kUnsorted;
        continue;
      }
      for (ug_base* s : collected) {
        if (s->sort_order != kUnsorted) continue;
        s->sort_order = kVisiting;
        queue.push_back(s);
      }
      u->sort_order = 4 + largest + bonus(u);
      if (lowest < u->sort_order) feedback(u, remembered ? remembered : u);
    }
  }
}

void ug_container::sort_voice_lists() {
  for (auto& v : voices) {
    // Each unit goes before the first unit whose sort order is greater than
    // or equal to its own: ascending, equal sort orders in reverse order of
    // insertion.
    std::vector<std::pair<ug_base*, std::size_t>> keyed;
    keyed.reserve(v->units.size());
    for (std::size_t i = 0; i < v->units.size(); ++i) keyed.emplace_back(v->units[i], i);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      if (a.first->sort_order != b.first->sort_order) return a.first->sort_order < b.first->sort_order;
      return a.second > b.second;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) v->units[i] = keyed[i].first;
  }
  for (const auto& v : voices)
    for (ug_base* u : v->units)
      if (auto* box = dynamic_cast<ug_container*>(u)) box->sort_voice_lists();
}

}  // namespace mv
