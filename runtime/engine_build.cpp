#include "runtime/engine_build.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/container.h"
#include "document/control.h"
#include "document/line.h"
#include "document/plug.h"
#include "document/ug.h"
#include "engine/module_registry.h"
#include "engine/mv_exception.h"
#include "platform/platform.h"

namespace mv {

const char kMsgFeedbackFormat[] = "This patch contains a FEEDBACK path%s, Please remove.\n %s.%s -> %s.%s";
const char kMsgFeedbackHighlighted[] = " (highlighed in red)";
const char kMsgTwoVoiceSources[] =
    "ERROR: You have more than one 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' in same container (or in a "
    "sub-container).";
const char kMsgBuildFailed[] = "The sound engine could not be built: ";
const char kMsgOutOfMemory[] = "The sound engine could not be built: there is not enough memory.";

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string module_place(const CUG& m) {
  std::string text = "module " + quoted(m.GetTitle());
  if (m.TypeName() != m.GetTitle()) text += " (" + m.TypeName() + ")";
  if (m.parent) text += " in " + quoted(m.parent->GetTitle());
  return text;
}

bool valid_direction(int d) { return d >= DR_IN && d <= DR_PARAMETER; }
bool valid_data_type(int t) { return t >= DT_ENUM && t <= DT_FLOAT; }

// Document plugs that have an engine plug: declared, not a user-interface
// plug, not the unconnected spare at the end of an autoduplicating list.
bool has_engine_plug(const CPlug2& p) {
  return p.IsDeclared() && (p.GetFlags() & IO_UI_COMMUNICATION) == 0 && !p.IsSpare();
}

bool holds_patch_select(const CContainer& c) {
  for (std::size_t i = 0; i < c.ChildCount(); ++i)
    if (c.ChildAt(i)->TypeName() == "Patch Select") return true;
  return false;
}

}  // namespace

// ---- The builder ------------------------------------------------------------------

class EngineBuilder final : public UnitBuilder {
 public:
  EngineBuilder(EngineOwner& owner, CContainer& top) : owner_(owner), top_(top) {}

  ug_base* create_module_unit(CUG& m) override;
  ug_base* create_container_unit(CContainer& c) override;
  void place_unit(CUG& m, ug_container* target, ug_container* owner) override;

  // Defaults for the inputs that no line feeds, once every line is a
  // connection.
  void apply_input_defaults();
  std::size_t module_count() const { return placed_.size(); }

 private:
  void fill(CContainer& c, ug_container* target);
  void connect_lines(CContainer& c);
  void connect_line(CUG& from_module, CPlug2* from, CUG& to_module, CPlug2* to);
  void link_io_plugs(CUG& m);
  void apply_output_defaults(CUG& m);
  // The engine plug of a document plug (null when it has none).
  UPlug* engine_plug(CUG& m, const CPlug2* p);

  EngineOwner& owner_;
  CContainer& top_;
  std::vector<CUG*> placed_;
};

ug_base* EngineBuilder::create_module_unit(CUG& m) {
  ug_base* raw = m.CreateUnitGenerator();
  if (!raw) return nullptr;
  std::unique_ptr<ug_base> unit(raw);
  unit->master = owner_.master_.get();
  InterfaceObjectArray declarations;
  unit->list_plugs(declarations);

  // One engine plug per document plug that has one, in the module's plug
  // order, so document and engine plug indexes match.
  unit->plugs.reserve(unit->plugs.size() + m.PlugCount());
  for (std::size_t i = 0; i < m.PlugCount(); ++i) {
    CPlug2* p = m.PlugAt(i);
    // A stored plug the type no longer declares carries nothing; the
    // document's engine plug indexes skip it too.
    if (!p->IsDeclared()) continue;
    const std::uint32_t flags = p->GetFlags();
    if ((flags & IO_UI_COMMUNICATION) || p->IsSpare()) continue;
    const int direction = p->GetDirection();
    const int type = p->GetDataType();
    if (!valid_direction(direction) || !valid_data_type(type))
      throw BuildError("the plug " + quoted(p->GetName()) + " of the " + module_place(m) +
                       " has an unknown direction or kind (" + std::to_string(direction) + ", " +
                       std::to_string(type) + ").");
    if (flags & (IO_AUTODUPLICATE | IO_PLUG_GROUP)) {
      auto plug = std::make_unique<UPlug>(unit.get(), direction, type);
      if (p->plug_index < declarations.size()) {
        const std::uint32_t d = declarations[p->plug_index].flags;
        if (d & IO_NOT_POLYPHONIC) plug->flags &= ~PF_POLY_CAPABLE;
        if ((d & IO_MULTI_INPUT) && direction != DR_OUT) plug->flags |= PF_MULTI_INPUT;
      }
      unit->add_plug(plug.release());
    } else {
      if (p->plug_index >= declarations.size())
        throw BuildError("the plug " + quoted(p->GetName()) + " of the " + module_place(m) +
                         " names declaration " + std::to_string(p->plug_index) + ", but its unit declares only " +
                         std::to_string(declarations.size()) + ".");
      unit->add_plug(declarations[p->plug_index], p->plug_index);
    }
  }
  unit->module = &m;
  unit->create_buffers();
  m.ug = unit.get();
  return unit.release();
}

ug_base* EngineBuilder::create_container_unit(CContainer& c) {
  ug_base* raw = create_module_unit(c);
  if (!raw) return nullptr;
  std::unique_ptr<ug_base> unit(raw);
  auto* box = dynamic_cast<ug_container*>(raw);
  if (!box) {
    c.ug = nullptr;
    throw BuildError("the " + module_place(c) + " is a container whose type makes no container unit.");
  }
  const bool is_top = &c == &top_;
  if (is_top) {
    owner_.top_unit_.reset(static_cast<ug_container*>(unit.release()));
    box->patch_owner = box;
    apply_output_defaults(c);
    placed_.push_back(&c);
  }
  fill(c, box);
  return is_top ? box : unit.release();
}

void EngineBuilder::place_unit(CUG& m, ug_container* target, ug_container* owner) {
  ug_base* unit = m.create_unit(*this);
  if (!unit) return;
  // A second voice source in one voice reports itself (shown at the next
  // idle); the build goes on.
  target->add_unit(unit, (m.GetTypeFlags() & MT_VOICE_SOURCE) != 0);
  if (m.GetTypeFlags() & 0x004) link_io_plugs(m);
  unit->patch_owner = owner;
  apply_output_defaults(m);
  placed_.push_back(&m);
}

void EngineBuilder::fill(CContainer& c, ug_container* target) {
  // Program changes reach the units through their patch owner: this
  // container's own unit when it keeps its controls to itself (or selects
  // its own patches), else the container they are placed in.
  auto* own = dynamic_cast<ug_container*>(c.ug);
  ug_container* owner = (!c.ShowControls() || holds_patch_select(c)) && own ? own : target;

  for (std::size_t i = 0; i < c.ChildCount(); ++i) {
    auto* m = dynamic_cast<CUG*>(c.ChildAt(i));
    if (!m) continue;
    auto* sub = dynamic_cast<CContainer*>(m);
    if (sub && !sub->FindFirstModule()) {
      // Only grouping: its unit stays (its plugs carry the IO links) and its
      // modules join the target as if they were here.
      ug_base* unit = create_module_unit(*sub);
      if (!unit) continue;  // disabled: nothing inside it plays either
      target->add_unit(unit);
      if (!dynamic_cast<ug_container*>(unit))
        throw BuildError("the " + module_place(*sub) + " is a container whose type makes no container unit.");
      unit->patch_owner = owner;
      apply_output_defaults(*sub);
      placed_.push_back(sub);
      fill(*sub, target);
      continue;
    }
    m->create_unit_into(*this, target, owner);
    if (sub && sub->ug) {
      for (CContainer* k = &c; k; k = k->parent)
        if (k->FindFirstModule()) throw MvException{MVE_TWO_VOICE_SOURCES, sub->ug, nullptr};
    }
  }
  connect_lines(c);
}

void EngineBuilder::connect_lines(CContainer& c) {
  for (std::size_t i = 0; i < c.ChildCount(); ++i) {
    auto* m = dynamic_cast<CUG*>(c.ChildAt(i));
    if (!m || !m->ug) continue;
    for (std::size_t k = 0; k < m->PlugCount(); ++k) {
      CPlug2* p = m->PlugAt(k);
      if (!p->IsDeclared() || (p->GetFlags() & IO_UI_COMMUNICATION) || p->GetDirection() != DR_OUT) continue;
      for (CLine2* line : p->lines) {
        if (line->from_plug != p || !line->to_plug || !line->to_plug->owner) continue;
        CUG* n = line->to_plug->owner;
        // A line into the inside of the child belongs to the child's level.
        if (n->parent == m) continue;
        connect_line(*m, p, *n, line->to_plug);
      }
    }
  }
  // The top container's own plugs meet "VST Input" and "VST Output" inside
  // it: host audio and MIDI reach the patch through these lines.
  if (&c != &top_ || !c.ug) return;
  for (std::size_t k = 0; k < c.PlugCount(); ++k) {
    CPlug2* p = c.PlugAt(k);
    if (!p->IsDeclared() || (p->GetFlags() & IO_UI_COMMUNICATION) || p->GetDirection() != DR_OUT) continue;
    for (CLine2* line : p->lines) {
      if (line->from_plug != p || !line->to_plug || !line->to_plug->owner) continue;
      CUG* n = line->to_plug->owner;
      if (n->parent == &c) connect_line(c, p, *n, line->to_plug);
    }
  }
}

void EngineBuilder::connect_line(CUG& from_module, CPlug2* from, CUG& to_module, CPlug2* to) {
  if (!from_module.ug || !to_module.ug) return;
  // A wall plug whose twin leads nowhere carries nothing.
  if (CPlug2* partner = to->GetPartner(); partner && partner->lines.empty()) return;
  UPlug* a = engine_plug(from_module, from);
  UPlug* b = engine_plug(to_module, to);
  if (!a || !b) return;
  if (a->direction == DR_CONTAINER_IO || b->direction == DR_CONTAINER_IO) return;  // an unpaired wall plug
  if (a->direction != DR_OUT || b->direction == DR_OUT || a->data_type != b->data_type)
    throw BuildError("the line from " + quoted(from->GetName()) + " of the " + module_place(from_module) + " to " +
                     quoted(to->GetName()) + " of the " + module_place(to_module) +
                     " joins plugs that cannot be connected.");
  connect(a, b);
}

void EngineBuilder::link_io_plugs(CUG& m) {
  for (std::size_t i = 0; i < m.PlugCount(); ++i) {
    CPlug2* p = m.PlugAt(i);
    if (!p->IsDeclared() || (p->GetFlags() & IO_UI_COMMUNICATION)) continue;
    CPlug2* partner = p->GetPartner();
    if (!partner || !partner->owner) continue;
    UPlug* a = engine_plug(m, p);
    UPlug* b = engine_plug(*partner->owner, partner);
    if (!a || !b) continue;
    a->link = b;
    b->link = a;
  }
}

UPlug* EngineBuilder::engine_plug(CUG& m, const CPlug2* p) {
  if (!m.ug || !has_engine_plug(*p)) return nullptr;
  const int index = m.EnginePlugIndex(p);
  if (index < 0) return nullptr;
  if (index >= m.ug->plug_count())
    throw BuildError("the plug " + quoted(p->GetName()) + " of the " + module_place(m) + " has engine plug " +
                     std::to_string(index) + ", beyond the " + std::to_string(m.ug->plug_count()) +
                     " plugs of its unit.");
  return m.ug->plugs[static_cast<std::size_t>(index)];
}

void EngineBuilder::apply_output_defaults(CUG& m) {
  // Outputs that carry a value of their own, before anything is connected
  // to them (the connection announces the value).
  for (std::size_t i = 0; i < m.PlugCount(); ++i) {
    CPlug2* p = m.PlugAt(i);
    if (!has_engine_plug(*p) || p->GetDirection() != DR_OUT || (p->GetFlags() & IO_LINKED_DATA) == 0) continue;
    if (UPlug* e = engine_plug(m, p)) e->set_default(p->GetValueText());
  }
}

void EngineBuilder::apply_input_defaults() {
  // Every input or parameter without a connection gets its value from a
  // hidden parameter plug. Done after the lines so that a line from a
  // disabled module, or from one without a unit, leaves the input with its
  // value rather than with nothing.
  for (CUG* m : placed_) {
    if (!m->ug) continue;
    for (std::size_t i = 0; i < m->PlugCount(); ++i) {
      CPlug2* p = m->PlugAt(i);
      if (!has_engine_plug(*p)) continue;
      const int direction = p->GetDirection();
      if (direction != DR_IN && direction != DR_PARAMETER) continue;
      UPlug* e = engine_plug(*m, p);
      if (!e || !e->connections.empty() || e->data_type == DT_MIDI) continue;
      e->set_default(p->GetValueText());
    }
  }
}

// ---- Messages for a failed build ------------------------------------------------

namespace {

// The module of a unit; for a unit without one (an adder the builder put in)
// the first module met walking in the given direction.
CUG* module_near(ug_base* unit, bool downstream) {
  std::unordered_set<ug_base*> seen;
  std::vector<ug_base*> todo{unit};
  for (std::size_t i = 0; i < todo.size(); ++i) {
    ug_base* u = todo[i];
    if (!u || !seen.insert(u).second) continue;
    if (u->module) return u->module;
    for (UPlug* p : u->plugs) {
      for (UConnection* c : p->connections) {
        if (downstream && c->from == p && c->to) todo.push_back(c->to->owner);
        if (!downstream && c->to == p && c->from) todo.push_back(c->from->owner);
      }
    }
  }
  return nullptr;
}

std::string container_name(const CUG* m) { return m && m->parent ? m->parent->GetTitle() : std::string(); }

std::string feedback_message(const MvException& e) {
  CUG* first = module_near(e.first, true);
  CUG* source = module_near(e.second, false);
  const bool highlighted = first && source && highlight_feedback_path(first, source);
  const std::string names[4] = {container_name(first), first ? first->GetTitle() : std::string(),
                                container_name(source), source ? source->GetTitle() : std::string()};
  std::string text;
  const char* f = kMsgFeedbackFormat;
  int arg = -1;
  for (; *f; ++f) {
    if (f[0] == '%' && f[1] == 's') {
      text += arg < 0 ? std::string(highlighted ? kMsgFeedbackHighlighted : "") : names[arg];
      ++arg;
      ++f;
    } else {
      text += *f;
    }
  }
  return text;
}

void clear_highlights(CContainer* top) {
  std::vector<CContainer*> todo{top};
  while (!todo.empty()) {
    CContainer* c = todo.back();
    todo.pop_back();
    for (std::size_t i = 0; i < c->ChildCount(); ++i) {
      CDocOb* child = c->ChildAt(i);
      if (auto* line = dynamic_cast<CLine2*>(child)) {
        if (line->highlight) line->SetHighlight(0);
      } else if (auto* sub = dynamic_cast<CContainer*>(child)) {
        todo.push_back(sub);
      }
    }
  }
}

// Lines along which a signal leaves a module, or leaves a wall plug on the
// other side of its container's wall.
struct Emitter {
  CUG* module = nullptr;
  CPlug2* plug = nullptr;
};

void emitted_lines(const Emitter& e, std::vector<CLine2*>& out) {
  out.clear();
  auto add_from = [&out](CPlug2* p) {
    for (CLine2* line : p->lines)
      if (line->from_plug == p && line->to_plug) out.push_back(line);
  };
  if (e.plug) {
    add_from(e.plug);
    return;
  }
  for (std::size_t i = 0; i < e.module->PlugCount(); ++i) add_from(e.module->PlugAt(i));
}

// The lines of a path from one module to another along the signal, or
// nothing when there is none. A path from a module to itself has at least
// one line.
std::vector<CLine2*> signal_path(CUG* from, CUG* to) {
  struct Step {
    Emitter emitter;
    CLine2* via = nullptr;
    std::size_t back = 0;
  };
  std::vector<Step> steps{{Emitter{from, nullptr}, nullptr, 0}};
  std::unordered_set<const void*> seen{from};
  std::vector<CLine2*> lines;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    emitted_lines(steps[i].emitter, lines);
    for (CLine2* line : lines) {
      CPlug2* at = line->to_plug;
      CUG* module = at->owner;
      if (!module || module->IsDisabled()) continue;
      if (module == to && !at->GetPartner()) {
        std::vector<CLine2*> path{line};
        for (std::size_t k = i; k != 0; k = steps[k].back) path.push_back(steps[k].via);
        std::reverse(path.begin(), path.end());
        return path;
      }
      Emitter next = at->GetPartner() ? Emitter{nullptr, at->GetPartner()} : Emitter{module, nullptr};
      if (next.plug) next.module = next.plug->owner;
      const void* key = next.plug ? static_cast<const void*>(next.plug) : static_cast<const void*>(module);
      if (!next.module || !seen.insert(key).second) continue;
      steps.push_back({next, line, i});
    }
  }
  return {};
}

}  // namespace

bool highlight_feedback_path(CUG* first, CUG* source) {
  if (!first || !source) return false;
  // The lines from the source back into the first module close the loop.
  std::vector<CLine2*> closing = signal_path(source, first);
  if (closing.empty()) return false;
  std::vector<CLine2*> rest;
  if (first != source) rest = signal_path(first, source);
  for (CLine2* line : closing) line->SetHighlight(1);
  for (CLine2* line : rest) line->SetHighlight(1);
  return true;
}

// ---- Building ---------------------------------------------------------------------

namespace {

// What the user is told about a build or start that threw.
std::string failure_text(std::exception_ptr error) {
  try {
    try {
      std::rethrow_exception(error);
    } catch (const MvException& e) {
      return e.code == MVE_FEEDBACK ? feedback_message(e) : std::string(kMsgTwoVoiceSources);
    } catch (const std::bad_alloc&) {
      return kMsgOutOfMemory;
    } catch (const std::exception& e) {
      return std::string(kMsgBuildFailed) + e.what();
    } catch (...) {
      return std::string(kMsgBuildFailed) + "unexpected error.";
    }
  } catch (...) {
    return kMsgOutOfMemory;  // the text itself could not be made
  }
}

void show_failure(const std::string& text) {
  try {
    platform::message_box(text, "Morvatone", platform::MB_OK_ONLY | platform::MB_ICON_WARNING);
  } catch (...) {
  }
}

}  // namespace

bool build_engine(CContainer* top, EngineOwner& owner) {
  if (!top || owner.master_) return false;
  std::string failure;
  try {
    owner.master_ = std::make_unique<MvAudioMaster>(&owner);
    owner.master_->set_sample_rate(owner.sample_rate_);
    owner.master_->set_subblock_size(owner.host_block_size_);
    owner.top_container_ = top;
    if (!owner.may_build()) {
      owner.teardown_engine();
      return false;
    }
    clear_highlights(top);
    EngineScope scope(owner.master_.get());
    EngineBuilder builder(owner, *top);
    top->create_unit(builder);
    if (!owner.top_unit_) {
      owner.teardown_engine();
      return false;
    }
    builder.apply_input_defaults();
    ug_container* unit = owner.top_unit_.get();
    unit->resolve_container_io();
    unit->compute_sort_order();
    unit->sort_voice_lists();
    unit->clone_voices();
    owner.refresh_queue_.reserve(builder.module_count());
    return true;
  } catch (...) {
    failure = failure_text(std::current_exception());
  }
  owner.teardown_engine();
  show_failure(failure);
  return false;
}

// ---- EngineOwner --------------------------------------------------------------------

EngineOwner::~EngineOwner() { teardown_engine(); }

std::string EngineOwner::module_name(const CUG* module) { return module ? module->GetTitle() : std::string(); }

std::string EngineOwner::module_value_text(const CUG* module, int program) {
  const auto* control = dynamic_cast<const CControl*>(module);
  return control ? control->GetPatchValueText(program) : std::string();
}

std::string EngineOwner::fed_list_text(const CUG* module, int plug) {
  CPlug2* from = module && plug >= 0 ? module->PlugAt(static_cast<std::size_t>(plug)) : nullptr;
  if (!from || from->lines.empty() || !from->lines.front()->to_plug) return {};
  CPlug2* real = from->lines.front()->to_plug->GetRealPlug();
  return real ? real->GetListText() : std::string();
}

bool EngineOwner::engine_running() const {
  return master_ && master_->running.load(std::memory_order_acquire);
}

void EngineOwner::restart_engine() {
  if (last_top_) start_engine(last_top_);
}

void EngineOwner::send_plug_value(ug_base* unit, int engine_plug_index, const std::string& text) {
  if (!master_ || !unit || engine_plug_index < 0 || engine_plug_index >= unit->plug_count()) return;
  try {
    unit->plug(engine_plug_index)->set_default(text);
  } catch (...) {
    // A value the unit cannot take leaves it as it was.
  }
}

bool EngineOwner::start_engine(CContainer* top) {
  if (has_engine()) stop_engine();
  last_top_ = top;
  if (!build_engine(top, *this)) return false;
  // Opening runs every unit's own code: nothing it throws reaches the host.
  std::string failure;
  try {
    master_->reset_and_open(top_unit_.get());
    master_->running.store(true, std::memory_order_release);
    return true;
  } catch (...) {
    failure = failure_text(std::current_exception());
  }
  stop_engine();
  show_failure(failure);
  return false;
}

void EngineOwner::stop_engine() {
  if (!master_) return;
  if (top_unit_ && (top_unit_->flags & UGF_OPEN)) {
    try {
      EngineScope scope(master_.get());
      top_unit_->close();
    } catch (...) {
      // The engine goes anyway.
    }
  }
  teardown_engine();
}

void EngineOwner::teardown_engine() noexcept {
  if (!master_) return;
  refresh_queue_.clear();
  if (top_container_) top_container_->ForgetUnitGenerator();
  top_unit_.reset();
  master_.reset();
  top_container_ = nullptr;
  on_engine_gone();
}

}  // namespace mv
