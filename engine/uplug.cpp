/*
 * Builds and wires engine plugs. create_data gives each plug storage chosen by its direction and
 * data type. connect links an output to an input by sharing the source's sample block, attaching a
 * MIDI reader or copying a value, and puts an adder in between when a single input gets a second
 * source. Disconnection runs at both ends and purges the input owner's queued state changes for
 * that connection. Default values reach an input through a hidden UParameter on the container's IO
 * Mod unit; while the engine runs they are staged under a mutex and applied on the audio thread.
 */
#include "engine/uplug.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "engine/audio_master.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"

namespace mv {

namespace {

// Strips spaces and tabs at the front, and spaces, tabs, CR and LF at the back, then one leading
// '+', which std::from_chars refuses; " +2.5\r\n" becomes "2.5".
std::string_view trimmed(const std::string& text) {
  std::string_view s = text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return s;
}

// Decimal real as patches store it (independent of the C locale); 0 when
// the text does not start with a finite number ("nan" and "inf" included).
double parse_real(const std::string& text) {
  std::string_view s = trimmed(text);
  double v = 0.0;
  // from_chars reads the longest numeric prefix, so "3.5 V" gives 3.5, while text with no leading
  // number fails and gives 0.
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc{} || !std::isfinite(v)) return 0.0;
  return v;
}

long parse_integer(const std::string& text) {
  std::string_view s = trimmed(text);
  long v = 0;
  // from_chars stops at the first non-digit, so "7.9" already yields 7 here; the real fallback
  // below runs only when no digit starts the text, e.g. ".5" gives 0.5, truncated to 0.
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Too many digits for a long: the sign picks -32768 or 32767, e.g. "99999999999999999999" gives
  // 32767. s is not empty here, because an out-of-range result needs digits.
  if (r.ec == std::errc::result_out_of_range) return s.front() == '-' ? -32768 : 32767;
  if (r.ec != std::errc{}) {
    // "1.0" and the like: take the integer part of a real.
    return static_cast<long>(std::clamp(parse_real(text), -2147483648.0, 2147483647.0));
  }
  return v;
}

// Fresh zeroed storage for a value type; volts, MIDI and unknown types get null. The pointer
// carries no type, so it must be freed by delete_value_storage with the same data type.
void* new_value_storage(int data_type) {
  switch (data_type) {
    case DT_ENUM: return new std::int16_t(0);
    case DT_TEXT: return new std::string();
    case DT_DOUBLE: return new double(0.0);
    case DT_BOOL: return new std::uint8_t(0);
    case DT_FLOAT: return new float(0.0f);
    default: return nullptr;
  }
}

void delete_value_storage(int data_type, void* p) {
  switch (data_type) {
    case DT_ENUM: delete static_cast<std::int16_t*>(p); break;
    case DT_TEXT: delete static_cast<std::string*>(p); break;
    case DT_DOUBLE: delete static_cast<double*>(p); break;
    case DT_BOOL: delete static_cast<std::uint8_t*>(p); break;
    case DT_FLOAT: delete static_cast<float*>(p); break;
    default: break;
  }
}

// While the engine runs, values set from another thread are staged and
// applied on the audio thread, where the announcement (code 1) is handled.
bool engine_is_live(const ug_base* u) {
  // False without a unit or master, or while the master is not running; callers then write values
  // directly instead of staging them.
  return u && u->master && u->master->running.load(std::memory_order_acquire);
}

UPlug* end_of_proxy_chain(UPlug* p) {
  // A proxy chain is short; the bound only guards against a loop.
  for (int i = 0; p->proxy && i < 64; ++i) p = p->proxy;
  return p;
}

}  // namespace

void copy_plug_value(int data_type, const void* from, void* to) {
  // Null ends or a self-copy do nothing; a bool is stored as 0 or 1 whatever nonzero byte the
  // source held.
  if (!from || !to || from == to) return;
  switch (data_type) {
    case DT_ENUM: *static_cast<std::int16_t*>(to) = *static_cast<const std::int16_t*>(from); break;
    case DT_TEXT: *static_cast<std::string*>(to) = *static_cast<const std::string*>(from); break;
    case DT_DOUBLE: *static_cast<double*>(to) = *static_cast<const double*>(from); break;
    case DT_BOOL: *static_cast<std::uint8_t*>(to) = *static_cast<const std::uint8_t*>(from) != 0; break;
    case DT_FLOAT: *static_cast<float*>(to) = *static_cast<const float*>(from); break;
    default: break;
  }
}

// ---- Input arrays ---------------------------------------------------------------

void InputArray_Float::add(UPlug* source) {
  adder_input_info info;
  // The block is read once, when the entry is added; a source with no sample block (non-volts or
  // multi-input) leaves a null block.
  info.block = source ? source->sample_block() : nullptr;
  info.source = source;
  entries.push_back(info);
}

void InputArray_Float::remove(UPlug* source) {
  // Only the first entry for that source is removed, so a source added twice keeps one entry.
  auto it = std::find_if(entries.begin(), entries.end(), [&](const adder_input_info& e) { return e.source == source; });
  if (it != entries.end()) entries.erase(it);
}

adder_input_info* InputArray_Float::find(const UPlug* source) {
  // The returned pointer is into the vector and is invalidated by a later add or remove.
  for (auto& e : entries)
    if (e.source == source) return &e;
  return nullptr;
}

void InputArray_Midi2::add(UPlug* source) {
  midi_input in;
  // The entry's reader attaches to the source's MIDI output buffer, or to null when the source is
  // not a MIDI output.
  in.attach(source ? source->midi_buffer() : nullptr);
  in.source = source;
  entries.push_back(in);
}

void InputArray_Midi2::remove(UPlug* source) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const midi_input& e) { return e.source == source; });
  if (it != entries.end()) entries.erase(it);
}

// ---- UPlug ----------------------------------------------------------------------

UPlug::UPlug(ug_base* owner_, const InterfaceObject& d, int declaration_index_)
    : variable(d.data_type == DT_VOLTS ? d.block_variable : d.variable),
      owner(owner_),
      direction(d.direction),
      data_type(d.data_type),
      declaration_index(declaration_index_) {
  // Declared plugs are polyphonic-capable unless marked IO_NOT_POLYPHONIC; for volts the stored
  // variable is the declaration's block variable.
  if (!(d.flags & IO_NOT_POLYPHONIC)) flags |= PF_POLY_CAPABLE;
  if (d.flags & IO_MULTI_INPUT) flags |= PF_MULTI_INPUT;
}

UPlug::UPlug(ug_base* owner_, int direction_, int data_type_, void* variable_)
    : variable(variable_), owner(owner_), direction(direction_), data_type(data_type_) {
  // Undeclared plugs start polyphonic-capable; UParameter clears the flag again.
  flags |= PF_POLY_CAPABLE;
}

UPlug::~UPlug() {
  // Each connection goes at both ends.
  while (!connections.empty()) mv::disconnect(connections.back());
  free_data();
  delete staged_.load();
}

void UPlug::free_data() {
  // The flag is cleared first, so a second call does nothing; only what create_data made is freed
  // here.
  if (!(flags & PF_OWNS_DATA)) return;
  flags &= ~PF_OWNS_DATA;
  if (multi_input() && direction != DR_OUT) {
    delete static_cast<BaseInputArray*>(owned);
  } else if (data_type == DT_VOLTS) {
    // A volts input's owned holds the source's block, which belongs to the source; only an
    // output's own block is deleted.
    if (direction == DR_OUT) delete static_cast<USampBlock*>(owned);
  } else if (data_type == DT_MIDI) {
    if (direction == DR_OUT) {
      delete static_cast<UMidiBuffer*>(owned);
    } else {
      delete static_cast<midi_reader*>(owned);
    }
  } else {
    // When the plug uses the unit's variable, owned stays null and this delete does nothing.
    delete_value_storage(data_type, owned);
  }
  owned = nullptr;
  data = nullptr;
}

void UPlug::create_data() {
  // Idempotent through PF_OWNS_DATA, so connect, assign_text and set_default may each call it.
  if (flags & PF_OWNS_DATA) return;
  flags |= PF_OWNS_DATA;
  const bool out = direction == DR_OUT;
  // Multi-input plugs hold one entry per connection: a MIDI array for MIDI, a float array for
  // every other type.
  if (multi_input() && !out) {
    if (data_type == DT_MIDI) {
      owned = new InputArray_Midi2();
    } else {
      owned = new InputArray_Float();
    }
    data = owned;
    return;
  }
  switch (data_type) {
    case DT_VOLTS:
      if (out) {
        // An output's block is sized by its unit's sub-block size, or the engine's when it has no
        // owner.
        owned = new USampBlock(owner ? owner->subblock_size() : engine_subblock_size());
        data = owned;
      } else {
        owned = nullptr;  // receives the source's block
        // data points at the owned slot itself, so when connect stores the source's block in
        // owned, readers of data see it through that slot.
        data = &owned;
      }
      break;
    case DT_MIDI:
      if (out) {
        owned = new UMidiBuffer();
      } else {
        owned = new midi_reader();
      }
      data = owned;
      // The unit's UPlug* member receives this plug, giving the unit its buffer or reader.
      if (variable) *static_cast<UPlug**>(variable) = this;
      break;
    default:
      // With a unit variable the unit reads and writes the value in place; otherwise the plug
      // holds its own zeroed storage.
      if (variable) {
        data = variable;
      } else {
        owned = new_value_storage(data_type);
        data = owned;
      }
      break;
  }
}

USampBlock* UPlug::sample_block() const {
  if (data_type != DT_VOLTS || multi_input()) return nullptr;
  // For a volts input this is the source's block, or null while unconnected.
  return static_cast<USampBlock*>(owned);
}

UMidiBuffer* UPlug::midi_buffer() const {
  if (data_type != DT_MIDI || direction != DR_OUT) return nullptr;
  return static_cast<UMidiBuffer*>(owned);
}

midi_reader* UPlug::reader() const {
  if (data_type != DT_MIDI || direction == DR_OUT || multi_input()) return nullptr;
  return static_cast<midi_reader*>(owned);
}

InputArray_Float* UPlug::float_inputs() const {
  if (data_type != DT_VOLTS || !multi_input() || direction == DR_OUT) return nullptr;
  return static_cast<InputArray_Float*>(owned);
}

InputArray_Midi2* UPlug::midi_inputs() const {
  if (data_type != DT_MIDI || !multi_input() || direction == DR_OUT) return nullptr;
  return static_cast<InputArray_Midi2*>(owned);
}

float* UPlug::get_samples() const {
  USampBlock* b = sample_block();
  return b ? b->samples() : nullptr;
}

float UPlug::get_value_at_clock() const {
  const float* s = get_samples();
  if (!s || !owner) return 0.0f;
  // The owner's position in the current sub-block; an index outside the block reads 0 instead of
  // past its end.
  int i = owner->block_offset();
  if (i < 0 || i >= sample_block()->size()) return 0.0f;
  return s[i];
}

int UPlug::index() const {
  if (!owner) return -1;
  auto it = std::find(owner->plugs.begin(), owner->plugs.end(), this);
  return it == owner->plugs.end() ? -1 : static_cast<int>(it - owner->plugs.begin());
}

void UPlug::set_state(std::uint32_t time, int new_state) {
  // Repeating the current state does nothing, but ST_ONE_OFF always passes this test, since it is
  // sent and then stored as ST_STOP.
  if (new_state == state && new_state != ST_ONE_OFF) return;
  // One announcement per instant.
  if (data_type == DT_VOLTS && new_state == ST_ONE_OFF && state < ST_RUN && one_off_valid && time == one_off_time)
    return;
  state = new_state;
  // Only connections where this plug is the source are announced, each to the owner of the input
  // it feeds, at the given time.
  for (UConnection* c : connections) {
    if (c->from == this && c->to && c->to->owner) c->to->owner->queue_state_change(time, c, new_state);
  }
  // After announcing, a one-off is remembered by its clock and the plug falls back to ST_STOP; any
  // other state clears that record.
  if (new_state == ST_ONE_OFF) {
    one_off_time = time;
    one_off_valid = true;
    state = ST_STOP;
  } else {
    one_off_valid = false;
  }
}

void UPlug::announce_midi() {
  // Resumes the owner of each input this output feeds.
  for (UConnection* c : connections)
    if (c->from == this && c->to && c->to->owner) c->to->owner->resume_from_suspend();
}

void UPlug::disconnect(UConnection* c) {
  auto it = std::find(connections.begin(), connections.end(), c);
  // A connection not in this plug's list is ignored, so disconnecting the same end twice does
  // nothing.
  if (it == connections.end()) return;
  connections.erase(it);
  // The output end only drops the record; the input end also lets go of what it took from the
  // source.
  if (c->to != this) return;
  if (multi_input()) {
    // The entry is removed only while the plug still owns its array, that is, before free_data has
    // run.
    if (auto* a = static_cast<BaseInputArray*>(owned); a && (flags & PF_OWNS_DATA)) a->remove(c->from);
  } else if (data_type == DT_VOLTS && direction != DR_OUT) {
    // The volts input forgets the source's block, so get_samples then answers null.
    owned = nullptr;
  } else if (auto* r = reader()) {
    r->detach();
  }
  // No event outlives its connection.
  if (owner) {
    for (ug_event* e = owner->events_head; e;) {
      // next is read before the record is unlinked and freed.
      ug_event* n = e->next;
      if (e->type == UET_STAT_CHANGE && e->extra == c) {
        owner->unlink_event(e);
        EventProcessor::free_event(e);
      }
      e = n;
    }
  }
}

void UPlug::assign_text(const std::string& text) {
  // Makes sure the storage written below exists.
  create_data();
  switch (data_type) {
    case DT_VOLTS:
      // Volts take volts x 0.1, e.g. "5" fills the block with 0.5; a volts input has no block of
      // its own and ignores the text.
      if (USampBlock* b = sample_block(); b && direction == DR_OUT) b->set(static_cast<float>(parse_real(text) * 0.1));
      break;
    case DT_ENUM:
      *static_cast<std::int16_t*>(data) = static_cast<std::int16_t>(std::clamp(parse_integer(text), -32768L, 32767L));
      break;
    // Read as an integer, so "0.5" stores 0 and "-3" stores 1.
    case DT_BOOL: *static_cast<std::uint8_t*>(data) = parse_integer(text) != 0; break;
    case DT_DOUBLE: *static_cast<double*>(data) = parse_real(text); break;
    case DT_FLOAT: *static_cast<float*>(data) = static_cast<float>(parse_real(text)); break;
    // Text is stored as given, untrimmed.
    case DT_TEXT: *static_cast<std::string*>(data) = text; break;
    default: break;
  }
}

void UPlug::stage_value(const std::string& text) {
  StagedValue* s = staged_.load(std::memory_order_acquire);
  if (!s) {
    auto fresh = std::make_unique<StagedValue>();
    // When two threads race, one pointer wins; the loser's fresh object is freed by unique_ptr,
    // and the failed exchange loads the winner into s.
    if (staged_.compare_exchange_strong(s, fresh.get(), std::memory_order_acq_rel)) s = fresh.release();
  }
  std::lock_guard<std::mutex> lock(s->mutex);
  s->text = text;
  // pending is set after the text under the mutex, so the audio thread takes a value only once it
  // is complete.
  s->pending.store(true, std::memory_order_release);
}

bool UPlug::apply_staged_value() {
  StagedValue* s = staged_.load(std::memory_order_acquire);
  // Nothing has ever been staged: nothing to apply, which counts as done.
  if (!s) return true;
  // try_to_lock keeps the audio thread from waiting on a stager; a held lock answers false so the
  // caller retries later.
  std::unique_lock<std::mutex> lock(s->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  if (!s->pending.load(std::memory_order_relaxed)) return true;
  // Cleared under the lock, so each staged value is applied once.
  s->pending.store(false, std::memory_order_relaxed);
  if (data_type == DT_TEXT) {
    // A swap: the audio thread neither allocates nor frees a string.
    static_cast<std::string*>(data)->swap(s->text);
  } else {
    assign_text(s->text);
  }
  return true;
}

void UPlug::set_default(const std::string& text) {
  // MIDI plugs take no default value.
  if (data_type == DT_MIDI) return;
  if (direction != DR_OUT) {
    // An input linked to a plug that has a proxy passes the default to the end of that chain,
    // unless the chain leads back here.
    if (link && link->proxy) {
      UPlug* target = end_of_proxy_chain(link->proxy);
      if (target != this) target->set_default(text);
      return;
    }
    if (!connections.empty()) {
      // Fed already: the source is the hidden parameter that holds the
      // default.
      auto* parameter = dynamic_cast<UParameter*>(connections.front()->from);
      // An input fed by anything other than a UParameter follows its source and ignores the
      // default.
      if (!parameter) return;
      if (engine_is_live(parameter->owner)) {
        parameter->stage_value(text);
      } else {
        parameter->assign_text(text);
        parameter->flags |= PF_VALUE_CHANGED;
      }
      // Code 1 is posted in both cases; on a live engine its handler applies the staged text.
      if (parameter->owner) parameter->owner->post_ui_notify(1, 0);
      return;
    }
    // The top container unit has no container of its own: its defaults
    // come from its own "IO Mod".
    // A running engine is never rewired from another thread; the build gives
    // every open input its parameter, so this only happens before the run.
    if (engine_is_live(owner)) return;
    // The owner's container, or the owner itself when it is the top container, which has none.
    ug_container* box = owner ? owner->container : nullptr;
    if (!box) box = dynamic_cast<ug_container*>(owner);
    if (!box) throw std::logic_error("set_default: the unit has no container");
    ug_base* io = box->io_mod();
    // The new parameter lives on the IO Mod unit and is connected to this input, so later calls
    // for this input take the connected branch above.
    auto* parameter = new UParameter(io, data_type);
    io->add_plug(parameter);
    parameter->assign_text(text);
    parameter->target = this;
    connect(parameter, this);
    return;
  }
  // A volts output holds a value of its own. So does a hidden parameter of
  // any type, reached here through a container plug once the build has
  // bypassed it.
  if (data_type == DT_VOLTS || dynamic_cast<UParameter*>(this)) {
    // Other output types ignore the default.
    create_data();
    if (engine_is_live(owner)) {
      stage_value(text);
    } else {
      assign_text(text);
      flags |= PF_VALUE_CHANGED;
    }
    if (owner) owner->post_ui_notify(1, 0);
  }
}

// ---- UParameter -------------------------------------------------------------------

UParameter::UParameter(ug_base* owner_, int data_type_) : UPlug(owner_, DR_OUT, data_type_) {
  // A parameter is not polyphonic-capable; its data is made at once so holder can point at it.
  flags &= ~PF_POLY_CAPABLE;
  create_data();
  // holder gets the sample block for volts and the value storage for other types.
  holder.variable = data_type_ == DT_VOLTS ? static_cast<void*>(sample_block()) : data;
  holder.data_type = data_type_;
}

// ---- Connections -----------------------------------------------------------------

UConnection* connect(UPlug* p, UPlug* q) {
  // Both ends are resolved through their proxy chains, so a plug that an adder stands in for hands
  // new sources to the adder.
  if (!p || !q) throw std::invalid_argument("connect: missing plug");
  p = end_of_proxy_chain(p);
  q = end_of_proxy_chain(q);
  p->create_data();
  q->create_data();

  // A multi-input plug takes the source as one more entry beside earlier ones.
  if (q->multi_input()) {
    static_cast<BaseInputArray*>(q->owned)->add(p);
  } else if (!q->connections.empty()) {
    // A second source: sum both through an adder.
    UConnection* old = q->connections.front();
    UPlug* p0 = old->from;
    disconnect(old);
    ug_container* box = q->owner ? q->owner->container : nullptr;
    if (!box) throw std::logic_error("connect: a second source needs the unit's container for an adder");
    ug_base* adder = box->create_adder(p0->data_type);
    connect(p, adder->plug(1));
    connect(p0, adder->plug(1));
    q->proxy = adder->plug(1);
    p = adder->plug(0);
  }

  // The record is listed at both ends and returned; mv::disconnect frees it.
  auto* c = new UConnection{p, q};
  p->connections.push_back(c);
  q->connections.push_back(c);

  // Data is linked only for single inputs: volts share the source's block through q->owned, MIDI
  // readers attach to the output buffer, and other types copy the current value when both types
  // match.
  if (!q->multi_input() && p->data && q->data) {
    switch (q->data_type) {
      case DT_VOLTS: q->owned = p->sample_block(); break;
      case DT_MIDI:
        if (midi_reader* r = q->reader()) r->attach(p->midi_buffer());
        break;
      default:
        if (p->data_type == q->data_type) copy_plug_value(q->data_type, p->data, q->data);
        break;
    }
  }
  // A source whose state is below ST_ONE_OFF is set to it, unless q is a MIDI or DR_PARAMETER
  // plug.
  if (q->data_type != DT_MIDI && q->direction != DR_PARAMETER && p->state < ST_ONE_OFF) p->state = ST_ONE_OFF;
  return c;
}

void disconnect(UConnection* c) {
  // Null does nothing; each end drops its own record before the shared record is deleted.
  if (!c) return;
  if (c->from) c->from->disconnect(c);
  if (c->to) c->to->disconnect(c);
  delete c;
}

}  // namespace mv
