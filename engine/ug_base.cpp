/*
 * Implements ug_base: plug ownership and buffers, event-split processing, delivery of state
 * changes from outputs to inputs, sleep, suspend and wake, and voice copies. process() runs
 * process_fn over the stretches between queued events and calls handle_event at each event's
 * sample. handle_event writes the carried value and state into the input plug, then calls
 * on_input_state. The marking of polyphony and voice ids across connections goes through visit(),
 * which replaces recursion with a work list. clone() and connect_clone() together build a voice
 * copy and wire it like its template.
 */
#include "engine/ug_base.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

#include "engine/audio_master.h"
#include "engine/ug_container.h"

namespace mv {

namespace {

// parm2 of a state change: the source's value for the types that fit in it.
std::intptr_t value_word(const UPlug* from) {
  // A missing source or missing data gives 0.
  if (!from || !from->data) return 0;
  switch (from->data_type) {
    case DT_ENUM: return *static_cast<const std::int16_t*>(from->data);
    // Only the pointer travels; handle_event copies the string through it when the event is
    // delivered.
    case DT_TEXT: return reinterpret_cast<std::intptr_t>(from->data);
    case DT_BOOL: return *static_cast<const std::uint8_t*>(from->data);
    // Floats travel as their bit pattern, which handle_event reads back with parm2_float.
    case DT_FLOAT: return ug_event::float_bits(*static_cast<const float*>(from->data));
    default: return 0;
  }
}

ug_base* lookup_copy(const CUGLookupList& lookup, ug_base* unit) {
  for (const auto& [from, to] : lookup)
    if (from == unit) return to;
  // A unit with no entry has no copy in this voice, so the template itself is used; connect_clone
  // detects this case by comparing the two.
  return unit;
}

// The polyphony marks and voice ids spread along connections. A unit's
// operation hands each neighbour to visit() instead of calling it: the first
// call runs a loop over a work list, so a chain of any length needs no
// deeper stack than one step.
enum class Walk { down, up, id_down, id_up };

struct WalkStep {
  ug_base* unit;
  Walk kind;
  int id;
};

// This is non-null only while a walk runs on the calling thread; it marks nested calls.
thread_local std::vector<WalkStep>* t_walk = nullptr;

void run_step(const WalkStep& s) {
  switch (s.kind) {
    case Walk::down: s.unit->mark_polyphonic_downstream(); break;
    case Walk::up: s.unit->mark_polyphonic_upstream(); break;
    case Walk::id_down: s.unit->propagate_voice_id_down(s.id); break;
    case Walk::id_up: s.unit->propagate_voice_id_up(s.id); break;
  }
}

// A nested call only queues its step. The outermost call owns the work list, and Done resets
// t_walk even when a step throws. Steps taken from the back give a depth-first order.
void visit(ug_base* unit, Walk kind, int id = 0) {
  if (!unit) return;
  if (t_walk) {
    t_walk->push_back({unit, kind, id});
    return;
  }
  std::vector<WalkStep> work;
  t_walk = &work;
  struct Done {
    ~Done() { t_walk = nullptr; }
  } done;
  run_step({unit, kind, id});
  while (!work.empty()) {
    // The step is copied before pop_back, because run_step may push onto work.
    const WalkStep s = work.back();
    work.pop_back();
    run_step(s);
  }
}

// Volts and MIDI are the types an adder can sum.
bool summable(int data_type) { return data_type == DT_VOLTS || data_type == DT_MIDI; }

UPlug* proxy_end(UPlug* p) {
  // The walk stops after 64 hops, so a proxy chain that loops back on itself still ends.
  for (int i = 0; p->proxy && i < 64; ++i) p = p->proxy;
  return p;
}

}  // namespace

std::string unit_class_name(const ug_base& u) {
  const char* raw = typeid(u).name();
  std::string name = raw;
#if defined(__GNUG__)
  int status = 0;
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  if (status == 0 && demangled) name = demangled;
  std::free(demangled);
#endif
  // MSVC names begin with "class "; the engine namespace prefix is dropped as well.
  if (name.compare(0, 6, "class ") == 0) name.erase(0, 6);
  if (name.compare(0, 4, "mv::") == 0) name.erase(0, 4);
  return name;
}

ug_base::ug_base() = default;

ug_base::~ug_base() {
  // The unit is removed only if it is linked, and before its plugs are deleted.
  if (run_linked && master) master->remove(this);
  while (!plugs.empty()) {
    UPlug* p = plugs.back();
    plugs.pop_back();
    delete p;
  }
  clear_events();
}

// ---- Plugs ------------------------------------------------------------------------

UPlug* ug_base::plug(int index) const {
  if (index < 0 || index >= static_cast<int>(plugs.size()))
    throw std::invalid_argument("ug_base::plug: index " + std::to_string(index) + " outside the plugs of " +
                                unit_class_name(*this));
  return plugs[static_cast<std::size_t>(index)];
}

UPlug* ug_base::add_plug(const InterfaceObject& declaration, int declaration_index) {
  return add_plug(new UPlug(this, declaration, declaration_index));
}

UPlug* ug_base::add_plug(int direction, int data_type) { return add_plug(new UPlug(this, direction, data_type)); }

UPlug* ug_base::add_plug(UPlug* p) {
  p->owner = this;
  plugs.push_back(p);
  return p;
}

void ug_base::create_buffers() {
  volts_inputs = volts_outputs = 0;
  // Plugs are handled last to first; only volts plugs are counted, split by direction.
  for (auto it = plugs.rbegin(); it != plugs.rend(); ++it) {
    UPlug* p = *it;
    p->create_data();
    if (p->data_type == DT_VOLTS) {
      if (p->direction == DR_OUT) {
        ++volts_outputs;
      } else if (p->direction == DR_IN) {
        ++volts_inputs;
      }
    }
  }
}

void ug_base::list_plugs(InterfaceObjectArray&) {}

// ---- Processing -------------------------------------------------------------------

float ug_base::sample_rate() const { return master ? master->sample_rate() : engine_sample_rate(); }

int ug_base::subblock_size() const { return master ? master->subblock_size() : engine_subblock_size(); }

// The result is the clock's distance from the start of the current sub-block, used as the sample
// offset.
int ug_base::block_offset() const { return master ? clock_diff(clock, master->subblock_start()) : 0; }

// For example, with clock 100, count 32 and one event at 110, process_fn runs on 10 samples, the
// event is handled at clock 110, and the remaining 22 samples follow. An event at 132 stays
// queued.
void ug_base::process(int count) {
  int offset = block_offset();
  const std::uint32_t end = clock + static_cast<std::uint32_t>(count);
  int remaining = count;
  while (ug_event* e = events_head) {
    // An event at the end of the slice belongs to the next one.
    if (!clock_before(e->time, end)) break;
    // An event at or before the clock gives k <= 0 and is handled at once, with no samples run.
    int k = clock_diff(e->time, clock);
    if (k > 0) {
      (this->*process_fn)(offset, k);
      clock += static_cast<std::uint32_t>(k);
      offset += k;
      remaining -= k;
    }
    // The event is unlinked first, so handle_event can queue new events without touching it.
    unlink_event(e);
    handle_event(e);
    free_event(e);
  }
  (this->*process_fn)(offset, remaining);
  // clock is set to end even when no event split the run.
  clock = end;
}

void ug_base::process_nothing(int, int) {}

void ug_base::suspend_when_idle(int, int) {
  // A unit with events queued, or one already suspended, stays as it is.
  if (events_head || suspended) return;
  if (master) master->remove(this);
  suspended = true;
}

bool ug_base::is_idle() { return events_head == nullptr; }

// ---- Events ------------------------------------------------------------------------

void ug_base::queue_state_change(std::uint32_t time, UConnection* c, int state) {
  ug_event* e = new_event(time, UET_STAT_CHANGE, state, value_word(c->from), c);
  if (flags & UGF_SLEEPING) {
    // Changes that reach a sleeping unit pile up until its voice wakes;
    // of those for this connection from before this sub-block only the
    // first is kept.
    const std::uint32_t start = master ? master->subblock_start() : clock;
    bool kept = false;
    for (ug_event* q = events_head; q;) {
      ug_event* n = q->next;
      // For example, if three changes on one connection predate the sub-block, the first is kept
      // and the other two are freed; the new change is then queued as well.
      if (q->type == UET_STAT_CHANGE && q->extra == c && clock_before(q->time, start)) {
        if (kept) {
          unlink_event(q);
          free_event(q);
        }
        kept = true;
      }
      q = n;
    }
    queue_event(e, false);
  } else {
    queue_event(e, true);
  }
}

void ug_base::handle_event(ug_event* e) {
  switch (e->type) {
    case UET_STAT_CHANGE: {
      auto* c = static_cast<UConnection*>(e->extra);
      UPlug* to = c->to;
      const int state = e->parm1;
      adder_input_info* entry = nullptr;
      // A multi-input float plug keeps a state per source, so that source's entry is updated too.
      if (InputArray_Float* a = to->float_inputs()) {
        entry = a->find(c->from);
        if (entry) entry->state = state;
      }
      to->state = state;
      if (to->data) {
        switch (to->data_type) {
          case DT_ENUM: *static_cast<std::int16_t*>(to->data) = static_cast<std::int16_t>(e->parm2); break;
          case DT_TEXT:
            // A zero parm2 carries no text and leaves the string untouched.
            if (e->parm2) *static_cast<std::string*>(to->data) = *reinterpret_cast<const std::string*>(e->parm2);
            break;
          case DT_DOUBLE:
            // A double does not fit in parm2, so it is read from the source plug when the event is
            // delivered.
            if (c->from && c->from->data && c->from->data_type == DT_DOUBLE)
              *static_cast<double*>(to->data) = *static_cast<const double*>(c->from->data);
            break;
          case DT_BOOL: *static_cast<std::uint8_t*>(to->data) = e->parm2 != 0; break;
          case DT_FLOAT: *static_cast<float*>(to->data) = e->parm2_float(); break;
          default: break;
        }
      }
      on_input_state(e->time, to, state);
      // A one-off reaches on_input_state once, then is stored as ST_STOP, so later reads see a
      // still input.
      if (state == ST_ONE_OFF) {
        to->state = ST_STOP;
        if (entry) entry->state = ST_STOP;
      }
      break;
    }
    case UET_RUN_FUNCTION: {
      auto* unit = static_cast<ug_base*>(e->extra);
      if (unit && e->function) (unit->*(e->function))();
      e->extra = nullptr;
      break;
    }
    case UET_UI_NOTIFY: on_ui_notify(e->parm1, e->parm2); break;
    default: break;
  }
}

void ug_base::on_input_state(std::uint32_t, UPlug*, int) {}

void ug_base::on_ui_notify(int code, std::intptr_t) {
  // Only code 1 is handled; every other code is ignored.
  if (code != 1) return;
  bool retry = false;
  for (UPlug* p : plugs) {
    if (p->direction == DR_OUT && ((p->flags & PF_VALUE_CHANGED) || p->value_staged())) {
      if (!p->apply_staged_value()) {
        retry = true;  // being staged this very moment
        continue;
      }
      // Each applied output is announced as one-off at the unit's clock, and its changed flag is
      // cleared.
      p->set_state(clock, ST_ONE_OFF);
      p->flags &= ~PF_VALUE_CHANGED;
    }
  }
  // Outputs still being staged are retried by a fresh notice at the end of the slice.
  if (retry && master) queue_event(new_event(master->slice_end(), UET_UI_NOTIFY, 1), true);
}

void ug_base::run_function_at(std::uint32_t time, ug_func function) {
  ug_event* e = new_event(time, UET_RUN_FUNCTION, 0, 0, this);
  e->function = function;
  queue_event(e, true);
}

void ug_base::queue_program_change(std::uint32_t time, int program) {
  queue_event(new_event(time, UET_PROG_CHANGE, program), true);
}

void ug_base::queue_midi_from(midi_reader& reader, int channel, int tag) {
  while (!reader.empty()) {
    const MidiRecord r = reader.take();
    // The low byte is the status: its low nibble is the channel, and 0xFn statuses are system
    // messages.
    const int status = r.message & 0xFF;
    if (channel == -1 || (status & 0x0F) == channel || (status & 0xF0) == 0xF0)
      queue_event(new_event(r.time, UET_MIDI, r.message, tag), true);
  }
}

// ---- Messages ---------------------------------------------------------------------

void ug_base::queue_module_refresh() {
  if (module && master && master->app) master->app->queue_module_refresh(module);
}

void ug_base::post_ui_notify(int code, std::intptr_t parm) {
  if (master) {
    // Without a master, the notice is handled at once on the calling thread.
    master->post(this, code, parm);
  } else {
    on_ui_notify(code, parm);
  }
}

std::string ug_base::description() const {
  if (module && master && master->app) {
    std::string name = master->app->module_name(module);
    if (!name.empty()) return name;
  }
  // This falls back to the class name when the module has no name.
  return unit_class_name(*this);
}

void ug_base::report_message(const std::string& text) {
  if (master && master->app) master->app->report_message(description() + " : " + text);
}

// ---- Life -------------------------------------------------------------------------

ug_base* ug_base::create() { return nullptr; }

ug_base* ug_base::clone() {
  // A class that does not override create() cannot be copied, and null is returned.
  ug_base* c = create();
  if (!c) return nullptr;
  c->module = module;
  c->sort_order = sort_order;
  c->container = container;
  c->patch_owner = patch_owner;
  c->master = master;
  c->clock = clock;
  c->next_clone = next_clone;
  // The copy goes straight after this unit: A→B becomes A→C→B.
  next_clone = c;
  // The copy's plugs are made from its own declarations, so they bind to
  // its own members.
  InterfaceObjectArray declarations;
  c->list_plugs(declarations);
  for (UPlug* p : plugs) {
    const int d = p->declaration_index;
    // A plug whose declaration index is out of range is rebuilt from its direction and data type.
    UPlug* np = (d >= 0 && d < static_cast<int>(declarations.size()))
                    ? new UPlug(c, declarations[static_cast<std::size_t>(d)], d)
                    : new UPlug(c, p->direction, p->data_type);
    // Only the polyphony and multi-input flags carry over to the copy.
    np->flags = p->flags & (PF_POLY_CAPABLE | PF_POLY_FED | PF_MULTI_INPUT);
    c->add_plug(np);
  }
  c->create_buffers();
  // An output holding a value of its own (a default not yet announced)
  // holds it in every voice.
  for (std::size_t i = 0; i < plugs.size(); ++i) {
    UPlug* p = plugs[i];
    if (p->direction != DR_OUT || !(p->flags & PF_VALUE_CHANGED)) continue;
    UPlug* np = c->plugs[i];
    const USampBlock* from = p->sample_block();
    USampBlock* to = np->sample_block();
    // Samples are copied only when both blocks exist and have equal sizes.
    if (from && to && from->size() == to->size()) {
      for (int k = 0; k < to->size(); ++k) to->put(k, from->get(k));
      np->flags |= PF_VALUE_CHANGED;
    }
  }
  // The copy starts neither sleeping nor open, and is marked as a clone.
  c->flags = (flags & ~(UGF_SLEEPING | UGF_OPEN)) | UGF_CLONE;
  return c;
}

void ug_base::open() {
  reset_sleep_countdown();
  if (master) {
    clock = master->sample_clock();
    if (!suspended) master->insert(this);
  }
  for (UPlug* p : plugs) {
    // A volts plug bound to a member gets that member pointed at its sample buffer.
    if (p->variable && p->data_type == DT_VOLTS) *static_cast<float**>(p->variable) = p->get_samples();
  }
  for (UPlug* p : plugs) {
    if (p->direction != DR_IN && p->direction != DR_PARAMETER) continue;
    for (UConnection* c : p->connections) {
      if (c->to != p || !c->from) continue;
      // The state is never below ST_ONE_OFF in value, so each connected input gets one delivery at
      // the unit's starting clock.
      const int state = std::max(c->from->state, static_cast<int>(ST_ONE_OFF));
      queue_event(new_event(clock, UET_STAT_CHANGE, state, value_word(c->from), c), false);
      // When the types match, the value is copied now as well, so the input's data is right before
      // that event runs.
      if (c->from->data_type == p->data_type) copy_plug_value(p->data_type, c->from->data, p->data);
    }
  }
  flags |= UGF_OPEN;
}

void ug_base::close() {
  flags &= ~UGF_OPEN;
  // A closed unit computes nothing.
  if (run_linked && master) master->remove(this);
}

void ug_base::sleep() {
  if (flags & UGF_NEVER_SLEEP) return;
  if (master) master->remove(this);
  flags |= UGF_SLEEPING;
}

void ug_base::wake() {
  if (!(flags & UGF_SLEEPING)) return;
  const std::uint32_t now = master ? master->sample_clock() : clock;
  bring_events_to(now);
  flags &= ~UGF_SLEEPING;
  // A suspended unit is resumed only when it has events queued.
  if (suspended) {
    if (events_head) resume_from_suspend();
  } else if (master) {
    master->insert(this);
  }
  if (sleep_countdown > 0) reset_sleep_countdown();
}

// ---- Voices -----------------------------------------------------------------------

bool ug_base::has_polyphonic_input() {
  for (UPlug* p : plugs)
    if (p->direction == DR_IN && (p->flags & PF_POLY_CAPABLE) && (p->flags & PF_POLY_FED)) return true;
  return false;
}

void ug_base::mark_polyphonic_downstream() {
  // The walk stops at units already marked or marked not polyphonic. Each input it reaches is
  // flagged PF_POLY_FED.
  if (flags & (UGF_POLY_DOWNSTREAM | UGF_NOT_POLYPHONIC)) return;
  flags |= UGF_POLY_DOWNSTREAM;
  for (UPlug* p : plugs) {
    if (p->direction != DR_OUT) continue;
    for (UConnection* c : p->connections) {
      if (c->from != p || !c->to) continue;
      c->to->flags |= PF_POLY_FED;
      visit(c->to->owner, Walk::down);
    }
  }
}

void ug_base::mark_polyphonic_upstream() {
  // Only units already marked downstream are marked upstream, and each only once.
  if (!(flags & UGF_POLY_DOWNSTREAM) || (flags & UGF_POLY_UPSTREAM)) return;
  flags |= UGF_POLY_UPSTREAM;
  for (UPlug* p : plugs) {
    if (!p->is_input()) continue;
    for (UConnection* c : p->connections)
      if (c->to == p && c->from) visit(c->from->owner, Walk::up);
  }
}

void ug_base::propagate_voice_id_down(int id) {
  if (voice_id == 0 || voice_id == id || (flags & UGF_NOT_POLYPHONIC)) return;
  // -1 means no id yet. The first id is adopted, and a second, different id sets 0. For example,
  // -1 becomes 3, then 5 turns it to 0, and 0 stops every later walk here.
  voice_id = voice_id < 0 ? id : 0;
  for (UPlug* p : plugs) {
    if (p->direction != DR_OUT) continue;
    for (UConnection* c : p->connections)
      if (c->from == p && c->to) visit(c->to->owner, Walk::id_down, id);
  }
}

void ug_base::propagate_voice_id_up(int id) {
  if (voice_id == 0 || voice_id == id || (flags & UGF_NOT_POLYPHONIC)) return;
  voice_id = voice_id < 0 ? id : 0;
  pass_voice_id_up(id);
}

void ug_base::pass_voice_id_up(int id) {
  for (UPlug* p : plugs) {
    if (!p->is_input()) continue;
    for (UConnection* c : p->connections)
      if (c->to == p && c->from && c->from->data_type != DT_MIDI) visit(c->from->owner, Walk::id_up, id);
  }
}

void ug_base::connect_clone(ug_base* source, const CUGLookupList& lookup) {
  for (int i = source->plug_count() - 1; i >= 0; --i) {
    UPlug* sp = source->plug(i);
    // Source plugs beyond this copy's plug count are skipped.
    if (i >= plug_count()) continue;
    // Copy: connecting may add to the source's own list (a shared source).
    const std::vector<UConnection*> connections = sp->connections;
    for (UConnection* c : connections) {
      if (c->from == sp) {
        ug_base* target = c->to->owner;
        ug_base* copy = lookup_copy(lookup, target);
        // The target plug keeps its index in the copy.
        const int ti = c->to->index();
        if (!copy || ti < 0 || ti >= copy->plug_count()) continue;
        UPlug* to = copy->plug(ti);
        // A value that cannot be summed reaches a unit outside the voice
        // path from voice 0 alone.
        if (copy == target && !summable(to->data_type)) {
          UPlug* end = proxy_end(to);
          // A shared, non-summable input already fed by a line, with no multi-input at its proxy
          // end, keeps its single connection.
          if (!end->multi_input() && !end->connections.empty()) continue;
        }
        connect(plug(i), to);
      } else if (c->to == sp && c->from && c->from->owner && !(c->from->owner->flags & UGF_VOICE_PATH)) {
        connect(c->from, plug(i));
      }
    }
  }
}

}  // namespace mv
