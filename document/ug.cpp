/*
 * Implements the module (CUG): it owns its plugs in plugs_, makes them from its type's
 * declarations and keeps them ordered by plug_index, with a trailing container wall plug kept
 * last. It handles the disable and patch-select commands, renames itself through a "Title"
 * parameter, and removes spare autoduplicating plugs once they and their partners lose their
 * lines. EnginePlugLayout maps the stored plugs onto the unit's plug slots in declaration order.
 * SendPlugValue and EnginePlugIndex use that mapping to push plug values to the unit made by
 * CreateUnitGenerator.
 */
#include "document/ug.h"

#include <algorithm>
#include <cstdlib>

#include "document/container.h"
#include "document/document.h"
#include "document/line.h"
#include "engine/module_registry.h"

namespace mv {

const RuntimeClassInfo CUG::kRuntimeClass{"CUG", 1, false};

CUG::CUG(Module_Info* type_) : CDocOb(type_) {
  if (type_) title = type_->type_name();
  // The parameter reads title and writes through SetTitle, so a rename through the parameter
  // notifies like a direct one; it captures this, which is why the destructor clears parameters_.
  parameters_.push_back(std::make_unique<parameter_cug_xtra2>(
      "Title", [this] { return title; }, [this](const std::string& t) { SetTitle(t); }));
}

CUG::~CUG() {
  // destroying_ is set before any plug goes, so DropSparePlug ignores calls made while the plugs
  // are torn down.
  AnnounceGone();
  destroying_ = true;
  // Each plug leaves the list before it is destroyed, so lines that drop
  // other plugs never meet a half-removed list.
  while (!plugs_.empty()) {
    std::unique_ptr<CPlug2> plug = std::move(plugs_.back());
    plugs_.pop_back();
    plug.reset();
  }
  parameters_.clear();
}

bool CUG::OnCommand(int id) {
  if (id == CMD_TOGGLE_DISABLED) {
    EngineRestartGuard restart(GetHost());
    disabled = !disabled;
    Notify(NC_DISABLED, NotifyArg(disabled ? 1 : 0));
    SetModified();
    return true;
  }
  // The command number minus CMD_SELECT_PATCH_FIRST is the patch: CMD_SELECT_PATCH_FIRST + 3
  // selects patch 3 and writes the text "3" into the "Program" parameter.
  if (id >= CMD_SELECT_PATCH_FIRST && id <= CMD_SELECT_PATCH_LAST) {
    const int patch = id - CMD_SELECT_PATCH_FIRST;
    // Only patches that exist: a module with patch memory knows how many it
    // has; any other "Program" parameter says so by its list.
    if (auto* with_patches = dynamic_cast<CUG_with_patches*>(this)) {
      if (!with_patches->IsValidPatch(patch)) return true;
    }
    generic_parameter* program = FindParameter("Program", false);
    if (!program) return true;
    // Only an enum "Program" is range-checked against its list; other kinds take any patch number.
    if (program->GetDataType() == DT_ENUM &&
        (patch < program->GetListMinimum() || patch > program->GetListMaximum()))
      return true;
    program->SetValueText(std::to_string(patch));
    return true;
  }
  return CDocOb::OnCommand(id);
}

CVisualOb* CUG::CreateVisual(int view) {
  // view is used as a bit mask over the type's flags; without that bit or without a factory there
  // is no visual.
  if ((GetTypeFlags() & static_cast<std::uint32_t>(view)) == 0 || !visual_factory) return nullptr;
  return visual_factory(*this, view);
}

void CUG::OnLoaded() {
  for (std::size_t i = 0; i < plugs_.size(); ++i) plugs_[i]->OnLoaded();
}

void CUG::Delete() {
  // Walks from the back and rechecks i against the size, because disconnecting a plug can remove
  // spare plugs and shrink plugs_.
  for (std::size_t i = plugs_.size(); i-- > 0;) {
    if (i < plugs_.size()) plugs_[i]->DisconnectAll();
  }
  CDocOb::Delete();
}

Rect CUG::GetRect(int) const { return structure_rect; }

void CUG::SetRect(int view, const Rect& r) {
  // Only the structure view's rect is stored (GetRect returns it for any view); an unchanged rect
  // sends no notification.
  if (view != VIEW_STRUCTURE || structure_rect == r) return;
  structure_rect = r;
  Notify(NC_RECT, NotifyArg(view));
}

void CUG::SetTitle(const std::string& text) {
  title = text;
  Notify(NC_TITLE, NotifyArg(&title));
  if (parent) parent->Notify(NC_CHILD_CHANGED, NotifyArg(static_cast<CDocOb*>(this)));
}

void CUG::Initialise() {
  if (type) title = type->type_name();
  const InterfaceObjectArray& declarations = GetDeclarations();
  // Each declaration gets one plug whose plug_index is its position in the declarations.
  for (std::size_t i = 0; i < declarations.size(); ++i) CreatePlug(static_cast<int>(i), declarations[i]);
}

std::unique_ptr<GenericIterator<generic_parameter>> CUG::CreateParameterIterator() const {
  return std::make_unique<DualIterator<generic_parameter>>(std::make_unique<it_parameter_cug_plugs>(this),
                                                            std::make_unique<it_parameter_list>(this));
}

std::string CUG::ExpandPlugList(const std::string& text) const {
  if (text != "{AUTO}") return text;
  std::string names;
  for (const auto& plug : plugs_) {
    if (!plug->IsDeclared() || (plug->GetFlags() & IO_AUTODUPLICATE) == 0 || plug->lines.empty()) continue;
    if (!names.empty()) names += ',';
    names += plug->GetName();
  }
  return names.empty() ? std::string("<none>") : names;
}

ug_base* CUG::create_unit(UnitBuilder& builder) { return builder.create_module_unit(*this); }

void CUG::create_unit_into(UnitBuilder& builder, ug_container* target, ug_container* owner) {
  builder.place_unit(*this, target, owner);
}

ug_base* CUG::CreateUnitGenerator() {
  // A new unit starts with no refresh queued; ug stays null for a disabled or typeless module.
  refresh_pending = false;
  ug = nullptr;
  if (IsDisabled() || !type) return nullptr;
  ug = type->create_ug();
  return ug;
}

// Hands ownership to the caller without notifying anyone; null when the plug is not in this
// module.
std::unique_ptr<CPlug2> CUG::ReleasePlug(CPlug2* plug) {
  auto it = std::find_if(plugs_.begin(), plugs_.end(), [plug](const auto& p) { return p.get() == plug; });
  if (it == plugs_.end()) return nullptr;
  std::unique_ptr<CPlug2> out = std::move(*it);
  plugs_.erase(it);
  return out;
}

void CUG::RemovePlug(CPlug2* plug) {
  std::unique_ptr<CPlug2> owned = ReleasePlug(plug);
  if (!owned) return;
  // Unpair the wall plug; a twin left without partner and line is an
  // extra spare on the other side of the wall and goes too, so each side
  // keeps exactly one spare.
  CPlugIO2* twin = nullptr;
  if (auto* io = dynamic_cast<CPlugIO2*>(plug); io && io->partner) {
    twin = io->partner;
    twin->partner = nullptr;
    io->partner = nullptr;
  }
  // The plug is destroyed only after both partner links are cleared.
  owned.reset();
  if (parent) parent->Notify(NC_CHILD_CHANGED, NotifyArg(static_cast<CDocOb*>(this)));
  // Removing a plug can change what "{AUTO}" lists expand to.
  RefreshAutoLists();
  if (twin && twin->owner && twin->lines.empty()) twin->owner->DropSparePlug(twin);
}

void CUG::OnPlugsChanged(int) {
  if (parent) parent->Notify(NC_CHILD_CHANGED, NotifyArg(static_cast<CDocOb*>(this)));
  RefreshAutoLists();
}

void CUG::RefreshAutoLists() {
  // Collected first: the notification may change the plug list.
  std::vector<CPlug2*> auto_plugs;
  for (const auto& plug : plugs_) {
    if (!plug->IsDeclared()) continue;
    if (plug->GetDataType() == DT_ENUM && is_auto_list(plug->GetValueListText())) auto_plugs.push_back(plug.get());
  }
  // Skips plugs that an earlier notification removed from the module.
  for (CPlug2* plug : auto_plugs)
    if (IndexOfPlug(plug) >= 0) plug->NotifyUpstream(plug, NC_LIST_CHANGED);
}

void CUG::SendPlugValue(CPlug2* plug) {
  if (!ug || !plug) return;
  const std::uint32_t flags = plug->GetFlags();
  if (flags & IO_UI_COMMUNICATION) return;
  const int dir = plug->GetDirection();
  // Only inputs and parameters with no line to an enabled module, or plugs flagged IO_LINKED_DATA,
  // send their value; the index is the plug's slot in EnginePlugLayout.
  const bool unconnected_setting = (dir == DR_IN || dir == DR_PARAMETER) && plug->CountLiveLines() == 0;
  if (!unconnected_setting && (flags & IO_LINKED_DATA) == 0) return;
  const int index = EnginePlugIndex(plug);
  if (index < 0) return;
  if (DocumentHost* host = GetHost()) host->send_plug_value(ug, index, plug->GetValueText());
}

void CUG::DropSparePlug(CPlug2* plug) {
  // Acts only on this module's declared autoduplicating plugs with no lines, whose partner (if
  // any) has no lines either.
  if (destroying_ || !plug || plug->owner != this) return;
  if (!plug->IsDeclared()) return;
  if ((plug->GetFlags() & IO_AUTODUPLICATE) == 0 || !plug->lines.empty()) return;
  CPlug2* partner = plug->GetPartner();
  if (partner && !partner->lines.empty()) return;
  RemovePlug(plug);
}

const InterfaceObjectArray& CUG::GetDeclarations() const {
  // The static empty array keeps the returned reference valid for a module without a type.
  static const InterfaceObjectArray kNone;
  return type ? type->declarations : kNone;
}

CPlug2* CUG::AddPlug(std::unique_ptr<CPlug2> plug) {
  if (!plug) return nullptr;
  CPlug2* p = plug.get();
  // The plug is already in plugs_, so releasing this second owner avoids deleting it twice.
  if (IndexOfPlug(p) >= 0) {
    plug.release();  // already ours: inserted exactly once
    return p;
  }
  p->owner = this;
  // A trailing wall plug stays last: any plug other than a parameter goes in front of it.
  // Otherwise the plug goes after every plug with an equal or smaller plug_index, so adding 2 to
  // indices 0,2,3 gives 0,2,2,3.
  if (!plugs_.empty() && plugs_.back()->GetDirection() == DR_CONTAINER_IO && p->GetDirection() != DR_PARAMETER) {
    plugs_.insert(plugs_.end() - 1, std::move(plug));
    return p;
  }
  auto it = std::find_if(plugs_.begin(), plugs_.end(),
                         [p](const auto& q) { return q->plug_index > p->plug_index; });
  plugs_.insert(it, std::move(plug));
  return p;
}

// Loaded plugs keep the file's order; no sorting and no notification.
CPlug2* CUG::AppendLoadedPlug(std::unique_ptr<CPlug2> plug) {
  if (!plug) return nullptr;
  CPlug2* p = plug.get();
  if (IndexOfPlug(p) >= 0) {
    plug.release();
    return p;
  }
  p->owner = this;
  plugs_.push_back(std::move(plug));
  return p;
}

CPlug2* CUG::FindPlug(const std::string& name) const {
  for (const auto& plug : plugs_) {
    // Undeclared plugs are skipped before GetName is asked.
    if (!plug->IsDeclared()) continue;
    if (plug->GetName() == name) return plug.get();
  }
  return nullptr;
}

CPlug2* CUG::CreatePlug(int index, const InterfaceObject& d) {
  const auto idx = static_cast<std::uint16_t>(index);
  std::unique_ptr<CPlug2> plug;
  // The declaration picks the class: a wall plug for DR_CONTAINER_IO, a nameable plug for
  // IO_RENAME, else a plain plug; the index is cut to 16 bits.
  if (d.direction == DR_CONTAINER_IO)
    plug = std::make_unique<CPlugIO2>(idx, d.name);
  else if (d.flags & IO_RENAME)
    plug = std::make_unique<CPlugNameable>(idx, d.default_value, d.name);
  else
    plug = std::make_unique<CPlug2>(idx, d.default_value);
  CPlug2* p = AddPlug(std::move(plug));
  if (parent) parent->Notify(NC_CHILD_CHANGED, NotifyArg(static_cast<CDocOb*>(this)));
  return p;
}

// Position in plugs_, which can differ from plug_index.
int CUG::IndexOfPlug(const CPlug2* plug) const {
  for (std::size_t i = 0; i < plugs_.size(); ++i)
    if (plugs_[i].get() == plug) return static_cast<int>(i);
  return -1;
}

namespace {
// Leading decimal integer of a text ("2" and "2 x" give 2; anything else 0).
long leading_int(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }
}  // namespace

bool CUG::ShowControls() const {
  CPlug2* plug = FindPlug("Show Controls");
  // "2" and "2 x" show controls; "0", an empty text or a text without a leading number do not.
  return plug && leading_int(plug->GetValueText()) > 0;
}

// Each slot is a plug the unit receives, or a declaration with no stored plug (plug null). Plugs
// that grow (IO_AUTODUPLICATE or IO_PLUG_GROUP) may repeat a declaration; other plugs take it
// once. With declaration 0 fixed and 1 autoduplicating, stored plugs 1a, 0, 1b give slots 0, 1a,
// 1b.
std::vector<EnginePlugSlot> CUG::EnginePlugLayout(std::vector<LeftOutPlug>* left_out) const {
  const InterfaceObjectArray& declarations = GetDeclarations();
  auto grows = [](std::uint32_t flags) { return (flags & (IO_AUTODUPLICATE | IO_PLUG_GROUP)) != 0; };
  auto leave_out = [left_out](CPlug2* p, std::string why, bool undeclared = false) {
    if (left_out) left_out->push_back({p, std::move(why), undeclared});
  };
  std::vector<EnginePlugSlot> slots;
  std::vector<bool> stored(declarations.size(), false);
  for (const auto& owned : plugs_) {
    CPlug2* p = owned.get();
    if (!p->IsDeclared()) {
      leave_out(p, "its type declares no plug " + std::to_string(p->plug_index), true);
      continue;
    }
    EnginePlugSlot slot;
    // For a plain plug these reads go through its declaration, which can throw
    // std::invalid_argument.
    try {
      slot.flags = p->GetFlags();
      // Spare and user-interface plugs get no slot and are not reported in left_out.
      if ((slot.flags & IO_UI_COMMUNICATION) || p->IsSpare()) continue;
      slot.direction = p->GetDirection();
      slot.data_type = p->GetDataType();
    } catch (const std::exception& e) {
      // A plug carrying its own kind whose declaration is gone.
      leave_out(p, e.what());
      continue;
    }
    if (slot.direction < DR_IN || slot.direction > DR_PARAMETER || slot.data_type < DT_ENUM ||
        slot.data_type > DT_FLOAT) {
      leave_out(p, "it has an unknown direction or kind (" + std::to_string(slot.direction) + ", " +
                       std::to_string(slot.data_type) + ")");
      continue;
    }
    const bool declared = p->plug_index < declarations.size();
    // Growing plugs skip both checks, so one whose index lies beyond the declarations still gets a
    // slot and sorts after the declared ones.
    if (!grows(slot.flags)) {
      if (!declared) {
        leave_out(p, "its type declares no plug " + std::to_string(p->plug_index));
        continue;
      }
      // The first plug stored for a declaration keeps it; later ones are left out.
      if (stored[p->plug_index]) {
        leave_out(p, "its module stores another plug for the same declaration");
        continue;
      }
      stored[p->plug_index] = true;
    }
    slot.plug = p;
    slot.declaration = p->plug_index;
    slots.push_back(slot);
  }
  // Declared plugs the file did not store (a module saved before its type
  // had them, or a damaged file): the unit still gets them.
  for (std::size_t i = 0; i < declarations.size(); ++i) {
    const InterfaceObject& d = declarations[i];
    if (stored[i] || grows(d.flags) || (d.flags & IO_UI_COMMUNICATION)) continue;
    if (d.direction != DR_IN && d.direction != DR_OUT && d.direction != DR_PARAMETER) continue;
    if (d.data_type < DT_ENUM || d.data_type > DT_FLOAT) continue;
    slots.push_back({nullptr, static_cast<int>(i), d.direction, d.data_type, d.flags});
  }
  // A stable sort keeps the stored order among growing plugs that share a declaration.
  std::stable_sort(slots.begin(), slots.end(),
                   [](const EnginePlugSlot& a, const EnginePlugSlot& b) { return a.declaration < b.declaration; });
  return slots;
}

int CUG::EnginePlugIndex(const CPlug2* plug) const {
  if (!plug) return -1;
  // Rebuilds the whole layout on every call; a plug that gets no slot (spare, user-interface or
  // left out) gives -1.
  const std::vector<EnginePlugSlot> slots = EnginePlugLayout();
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].plug == plug) return static_cast<int>(i);
  return -1;
}

}  // namespace mv
