#include "runtime/engine_build.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/container.h"
#include "document/control.h"
#include "document/generic_parameter.h"
#include "document/line.h"
#include "document/plug.h"
#include "document/ug.h"
#include "engine/module_registry.h"
#include "engine/mv_exception.h"
#include "engine/partnered_unit.h"
#include "platform/platform.h"

namespace mv {

const char kMsgFeedbackFormat[] = "This patch contains a FEEDBACK path%s, Please remove.\n %s.%s -> %s.%s";
const char kMsgFeedbackHighlighted[] = " (highlighed in red)";
const char kMsgTwoVoiceSources[] =
    "ERROR: You have more than one 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' in same container (or in a "
    "sub-container).";
const char kMsgBuildFailed[] = "The sound engine could not be built: ";
const char kMsgOutOfMemory[] = "The sound engine could not be built: there is not enough memory.";
const char kMsgLeftOut[] = "Parts of the patch were left out of the sound engine; the rest plays:";

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string module_place(const CUG& m) {
  std::string text = "module " + quoted(m.GetTitle());
  if (m.TypeName() != m.GetTitle()) text += " (" + m.TypeName() + ")";
  if (m.parent) text += " in " + quoted(m.parent->GetTitle());
  return text;
}

// A plug's name for messages; a plug whose declaration is gone by its index.
std::string plug_name(const CPlug2& p) {
  try {
    if (p.IsDeclared()) return quoted(p.GetName());
  } catch (const std::exception&) {
  }
  return "plug " + std::to_string(p.plug_index);
}

std::string plug_place(const CPlug2& p) {
  return p.owner ? plug_name(p) + " of the " + module_place(*p.owner) : plug_name(p);
}

// "the plug "Out" of the module ..." / "the plug 7 of the module ...".
std::string plug_entry(const CPlug2& p) {
  const std::string place = plug_place(p);
  return place.front() == '"' ? "the plug " + place : "the " + place;
}

// At most this many things left out are listed; a badly damaged file would
// otherwise fill the screen.
constexpr std::size_t kMaxListedLeftOut = 20;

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
  // What was left out (plugs and lines the engine cannot take), one entry
  // each; empty when everything was built.
  const std::vector<std::string>& left_out() const { return left_out_; }

 private:
  void fill(CContainer& c, ug_container* target);
  // The unit's plugs, one per slot of the module's plug layout; declared
  // plugs the module does not store are made too, so every plug the unit
  // declares is bound before it runs.
  void make_engine_plugs(CUG& m, ug_base& unit);
  void connect_lines(CContainer& c);
  // The lines that leave p; top_plugs: p is a plug of the top container.
  void connect_lines_from(CUG& m, CPlug2* p, bool top_plugs);
  void connect_line(CUG& from_module, CPlug2* from, CUG& to_module, CPlug2* to);
  void link_io_plugs(CUG& m);
  void apply_output_defaults(CUG& m);
  // The engine plug of a document plug (null when it has none).
  UPlug* engine_plug(const CPlug2* p) const;
  void leave_out(std::string what);
  void leave_out_plug(const LeftOutPlug& plug);

  EngineOwner& owner_;
  CContainer& top_;
  std::vector<CUG*> placed_;
  std::unordered_map<const CPlug2*, UPlug*> engine_plugs_;
  // Declared inputs no stored plug stands for, with their default values.
  std::vector<std::pair<UPlug*, std::string>> missing_inputs_;
  std::vector<std::string> left_out_;
};

ug_base* EngineBuilder::create_module_unit(CUG& m) {
  ug_base* raw = m.CreateUnitGenerator();
  if (!raw) return nullptr;
  std::unique_ptr<ug_base> unit(raw);
  unit->master = owner_.master_.get();
  make_engine_plugs(m, *unit);
  unit->module = &m;
  unit->create_buffers();
  m.ug = unit.get();
  return unit.release();
}

void EngineBuilder::make_engine_plugs(CUG& m, ug_base& unit) {
  InterfaceObjectArray declarations;
  unit.list_plugs(declarations);
  std::vector<LeftOutPlug> left_out;
  const std::vector<EnginePlugSlot> slots = m.EnginePlugLayout(&left_out);
  for (const LeftOutPlug& p : left_out) leave_out_plug(p);

  auto declared = [&declarations](int d) { return d >= 0 && static_cast<std::size_t>(d) < declarations.size(); };
  auto fixed = [](std::uint32_t flags) { return (flags & (IO_AUTODUPLICATE | IO_PLUG_GROUP)) == 0; };
  auto missing = [this](UPlug* e, const InterfaceObject& d) {
    if (e->direction == DR_IN || e->direction == DR_PARAMETER) missing_inputs_.emplace_back(e, d.default_value);
  };
  std::vector<bool> made(declarations.size(), false);
  unit.plugs.reserve(unit.plugs.size() + slots.size() + declarations.size());
  // Document and engine plug indexes match: the unit's plugs follow the
  // layout slot by slot.
  for (const EnginePlugSlot& slot : slots) {
    UPlug* e = nullptr;
    if (fixed(slot.flags) && declared(slot.declaration)) {
      const auto d = static_cast<std::size_t>(slot.declaration);
      e = unit.add_plug(declarations[d], slot.declaration);
      made[d] = true;
      if (!slot.plug) missing(e, declarations[d]);
    } else {
      // A list that grows with its lines (or a declaration the unit lacks):
      // a plug of the stored kind, not bound to a member.
      auto plug = std::make_unique<UPlug>(&unit, slot.direction, slot.data_type);
      if (declared(slot.declaration)) {
        const std::uint32_t d = declarations[static_cast<std::size_t>(slot.declaration)].flags;
        if (d & IO_NOT_POLYPHONIC) plug->flags &= ~PF_POLY_CAPABLE;
        if ((d & IO_MULTI_INPUT) && slot.direction != DR_OUT) plug->flags |= PF_MULTI_INPUT;
      }
      e = unit.add_plug(plug.release());
    }
    if (slot.plug) engine_plugs_[slot.plug] = e;
  }
  // Declarations of the unit that the module's type does not list.
  for (std::size_t i = 0; i < declarations.size(); ++i) {
    const InterfaceObject& d = declarations[i];
    if (made[i] || !fixed(d.flags) || (d.flags & IO_UI_COMMUNICATION)) continue;
    if (d.direction != DR_IN && d.direction != DR_OUT && d.direction != DR_PARAMETER) continue;
    if (d.data_type < DT_ENUM || d.data_type > DT_FLOAT) continue;
    missing(unit.add_plug(d, static_cast<int>(i)), d);
  }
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
  if (auto* paired = dynamic_cast<PartneredUnit*>(unit)) {
    // Lines drawn from the module's outputs may start at the partner (its
    // proxies), so it exists before any line is connected.
    if (ug_base* partner = paired->create_partner()) {
      target->add_unit(partner);
      partner->module = &m;
      partner->patch_owner = owner;
    }
  }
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
    for (std::size_t k = 0; k < m->PlugCount(); ++k) connect_lines_from(*m, m->PlugAt(k), false);
  }
  // The top container's own plugs meet "VST Input" and "VST Output" inside
  // it: host audio and MIDI reach the patch through these lines.
  if (&c != &top_ || !c.ug) return;
  for (std::size_t k = 0; k < c.PlugCount(); ++k) connect_lines_from(c, c.PlugAt(k), true);
}

void EngineBuilder::connect_lines_from(CUG& m, CPlug2* p, bool top_plugs) {
  if (!engine_plug(p)) return;
  for (CLine2* line : p->lines) {
    if (line->from_plug != p || !line->to_plug || !line->to_plug->owner) continue;
    CUG* n = line->to_plug->owner;
    // A line into the inside of a child container belongs to the child's
    // level; the top container's own plugs meet only what is inside it.
    const bool inside = n->parent == &m;
    if (inside != top_plugs) continue;
    connect_line(m, p, *n, line->to_plug);
  }
}

void EngineBuilder::connect_line(CUG& from_module, CPlug2* from, CUG& to_module, CPlug2* to) {
  if (!from_module.ug || !to_module.ug) return;
  UPlug* a = engine_plug(from);
  UPlug* b = engine_plug(to);
  // A plug left out of the engine (already reported with its lines), or a
  // user-interface plug.
  if (!a || !b) return;
  // A wall plug whose twin leads nowhere carries nothing.
  if (CPlug2* partner = to->GetPartner(); partner && partner->lines.empty()) return;
  if (a->direction == DR_CONTAINER_IO || b->direction == DR_CONTAINER_IO) return;  // an unpaired wall plug
  if (a->direction != DR_OUT || b->direction == DR_OUT || a->data_type != b->data_type) {
    leave_out("the line from " + plug_place(*from) + " to " + plug_place(*to) + " (it joins plugs that cannot be connected)");
    return;
  }
  connect(a, b);
}

void EngineBuilder::link_io_plugs(CUG& m) {
  for (std::size_t i = 0; i < m.PlugCount(); ++i) {
    CPlug2* p = m.PlugAt(i);
    CPlug2* partner = p->GetPartner();
    if (!partner || !partner->owner) continue;
    UPlug* a = engine_plug(p);
    UPlug* b = engine_plug(partner);
    if (!a || !b) continue;
    a->link = b;
    b->link = a;
  }
}

UPlug* EngineBuilder::engine_plug(const CPlug2* p) const {
  auto it = engine_plugs_.find(p);
  return it == engine_plugs_.end() ? nullptr : it->second;
}

void EngineBuilder::apply_output_defaults(CUG& m) {
  // Outputs that carry a value of their own, before anything is connected
  // to them (the connection announces the value).
  for (std::size_t i = 0; i < m.PlugCount(); ++i) {
    CPlug2* p = m.PlugAt(i);
    UPlug* e = engine_plug(p);
    if (!e || e->direction != DR_OUT || (p->GetFlags() & IO_LINKED_DATA) == 0) continue;
    e->set_default(p->GetValueText());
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
      UPlug* e = engine_plug(p);
      if (!e || (e->direction != DR_IN && e->direction != DR_PARAMETER)) continue;
      if (!e->connections.empty() || e->data_type == DT_MIDI) continue;
      e->set_default(p->GetValueText());
    }
  }
  // Declared inputs the file does not store take their declared default.
  for (auto& [e, text] : missing_inputs_)
    if (e->connections.empty() && e->data_type != DT_MIDI) e->set_default(text);
}

void EngineBuilder::leave_out(std::string what) {
  if (left_out_.size() <= kMaxListedLeftOut) left_out_.push_back(std::move(what));
}

void EngineBuilder::leave_out_plug(const LeftOutPlug& p) {
  // A plug its type no longer declares is how old files keep what a newer
  // type dropped: nothing is lost unless a line leads to it.
  if (p.undeclared && p.plug->lines.empty()) return;
  if (left_out_.size() > kMaxListedLeftOut) return;
  std::string text = plug_entry(*p.plug) + " (" + p.why + ")";
  const std::vector<CLine2*>& lines = p.plug->lines;
  constexpr std::size_t kNamed = 3;
  for (std::size_t i = 0; i < lines.size() && i < kNamed; ++i) {
    const CPlug2* other = lines[i]->from_plug == p.plug ? lines[i]->to_plug : lines[i]->from_plug;
    text += i == 0 ? (lines.size() == 1 ? ", and its line" : ", and its lines") : ",";
    text += other ? (lines[i]->from_plug == p.plug ? " to " : " from ") + plug_place(*other) : std::string(" to nowhere");
  }
  if (lines.size() > kNamed) text += " and " + std::to_string(lines.size() - kNamed) + " more";
  leave_out(std::move(text));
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

// One message for what a build left out; empty when nothing was.
std::string left_out_text(const std::vector<std::string>& left_out) {
  if (left_out.empty()) return {};
  std::string text = kMsgLeftOut;
  for (std::size_t i = 0; i < left_out.size() && i < kMaxListedLeftOut; ++i) text += "\n- " + left_out[i];
  if (left_out.size() > kMaxListedLeftOut) text += "\n- and more.";
  return text;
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
    // Shown when it differs from what this owner showed last: a host that
    // resumes again and again is not told the same thing each time.
    if (std::string text = left_out_text(builder.left_out()); text != owner.last_left_out_report_) {
      owner.last_left_out_report_ = text;
      if (!text.empty()) show_failure(text);
    }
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

double EngineOwner::module_value(const CUG* module, int program) {
  const auto* control = dynamic_cast<const CControl*>(module);
  return control ? control->GetPatchNumber(program) : 0.0;
}

std::string EngineOwner::fed_list_text(const CUG* module, int plug) {
  CPlug2* from = module && plug >= 0 ? module->PlugAt(static_cast<std::size_t>(plug)) : nullptr;
  if (!from || from->lines.empty() || !from->lines.front()->to_plug) return {};
  CPlug2* real = from->lines.front()->to_plug->GetRealPlug();
  return real ? real->GetListText() : std::string();
}

std::string EngineOwner::module_list_text(const CUG* module, int plug) {
  const auto* parameter = dynamic_cast<const generic_parameter*>(module);
  std::string list = parameter ? parameter->GetListText() : std::string();
  return list.empty() ? fed_list_text(module, plug) : list;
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

void EngineOwner::start_posted_commands() {
  if (commands_.posted() == 0) return;
  commands_.start_posted(registry().base_folder(), [&](const std::string& command, const std::string& reason) {
    report_message("The command \"" + command + "\" could not be started: " + reason + ".");
  });
}

}  // namespace mv
