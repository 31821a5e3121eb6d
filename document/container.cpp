/*
 * Implements the container document object. It owns its child objects, keeps a fixed set of named
 * patches with a current one, and stores rectangles and scroll positions for the panel and
 * structure views. Patch changes flow from SetProgram, copying or chunk loading into the children
 * that hold per-patch values, and out to views through Notify. Host chunks are built by WriteChunk
 * into last_chunk and read back through CheckChunk, then ApplyChunk. Children are added with
 * notification through InsertChild, or appended silently in stored order while loading through
 * AppendLoadedChild.
 */
#include "document/container.h"

#include <algorithm>

#include "document/chunk.h"
#include "document/document.h"
#include "document/line.h"
#include "engine/module_registry.h"
#include "platform/platform.h"

namespace mv {

const RuntimeClassInfo CUG_with_patches::kRuntimeClass{"CUG_with_patches", 1, false};
// Versionable, so any stored schema of CContainer is accepted; the patch-holding base is not.
const RuntimeClassInfo CContainer::kRuntimeClass{"CContainer", 95, true};

// Patch indexes start at 0 but names count from 1, so patch 0 is "Patch 1".
std::string default_patch_name(int patch) { return "Patch " + std::to_string(patch + 1); }

CContainer::CContainer(Module_Info* type_) : CUG_with_patches(type_) {
  patch_names.reserve(kPatchCount);
  // Names are filled for every patch, so GetPatchName answers for all kPatchCount indexes before
  // anything is loaded.
  for (int i = 0; i < kPatchCount; ++i) patch_names.push_back(default_patch_name(i));
  for (int which : {parameter_cug_xtra::SKIN, parameter_cug_xtra::PROGRAM, parameter_cug_xtra::PROGRAM_NAME})
    Parameters().push_back(std::make_unique<parameter_cug_xtra>(this, which));
}

CContainer::~CContainer() {
  AnnounceGone();
  // No spare plug of this container is dropped while its inside goes.
  destroying_ = true;
  // Each child is taken out of children_ before it is destroyed, so a walk of the list during that
  // destruction never reaches the dying child.
  while (!children_.empty()) {
    std::unique_ptr<CDocOb> child = std::move(children_.front());
    children_.erase(children_.begin());
    // The child keeps its parent while it goes, so the views hear of it.
    child.reset();
  }
}

void CContainer::PropagateHint(int hint) {
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->PropagateHint(hint);
}

CMorvatoneDocBase* CContainer::GetDocument() const {
  // A container without its own document asks up the parent chain; the top one without a document
  // answers null.
  if (document) return document;
  return parent ? parent->GetDocument() : nullptr;
}

void CContainer::OnLoaded() {
  CUG::OnLoaded();
  ApplyHideSpare();
  // The list is walked backwards and the bound is rechecked each step, so a list that shrinks
  // during a child's OnLoaded is never indexed past its end.
  for (std::size_t i = children_.size(); i-- > 0;) {
    if (i < children_.size()) children_[i]->OnLoaded();
  }
}

Rect CContainer::GetWindowRect(int view) const {
  if (view == VIEW_PANEL) return panel_window_rect;
  if (view == VIEW_STRUCTURE) return structure_window_rect;
  return {};
}

void CContainer::SetWindowRect(int view, const Rect& r) {
  if (view == VIEW_PANEL)
    panel_window_rect = r;
  else if (view == VIEW_STRUCTURE)
    structure_window_rect = r;
}

// Any view other than the panel reads the structure rectangle.
Rect CContainer::GetRect(int view) const { return view == VIEW_PANEL ? panel_rect : structure_rect; }

void CContainer::SetRect(int view, const Rect& r) {
  if (view != VIEW_PANEL) {
    CUG::SetRect(view, r);
    return;
  }
  // An unchanged panel rectangle sends no NC_RECT.
  if (panel_rect == r) return;
  panel_rect = r;
  Notify(NC_RECT, NotifyArg(view));
}

void CContainer::SelectAllChildren(bool state, CDocOb* except) {
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() != except) children_[i]->SetSelected(state, false);
}

Point CContainer::GetScrollPosition(int view) const {
  if (view == VIEW_PANEL) return panel_scroll;
  if (view == VIEW_STRUCTURE) return structure_scroll;
  return {};
}

void CContainer::SetScrollPosition(int view, Point p) {
  if (view == VIEW_PANEL)
    panel_scroll = p;
  else if (view == VIEW_STRUCTURE)
    structure_scroll = p;
}

void CContainer::Initialise() {
  CUG::Initialise();
  ApplyHideSpare();
}

std::unique_ptr<GenericIterator<generic_parameter>> CContainer::CreateParameterIterator() const {
  // The base class's parameters come first, then the container's own.
  return std::make_unique<DualIterator<generic_parameter>>(CUG::CreateParameterIterator(),
                                                            std::make_unique<it_parameter_container>(this));
}

ug_base* CContainer::create_unit(UnitBuilder& builder) { return builder.create_container_unit(*this); }

void CContainer::ProgramChange(int patch) {
  // A program change moves the patch only while ShowControls is true.
  if (ShowControls()) SetProgram(patch);
}

void CContainer::ForgetUnitGenerator() {
  // This clears the container's unit and, recursively, those of its module children.
  ug = nullptr;
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (auto* module = dynamic_cast<CUG*>(children_[i].get())) module->ForgetUnitGenerator();
}

// ---- Patch memory ------------------------------------------------------------

bool CContainer::CopyPatches(int first, int last) {
  // Example: with the current patch named Bass and the range 3..5, patches 3, 4 and 5 become
  // "(Copy 1) Bass", "(Copy 2) Bass" and "(Copy 3) Bass".
  if (!IsValidPatch(first) || !IsValidPatch(last) || first > last) return false;
  const std::string current_name = GetPatchName(current_patch);
  int counter = 1;
  for (int p = first; p <= last; ++p, ++counter)
    patch_names[static_cast<std::size_t>(p)] = "(Copy " + std::to_string(counter) + ") " + current_name;
  // Each child holding per-patch values copies the current patch's values into first..last.
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (auto* values = dynamic_cast<PatchValues*>(children_[i].get())) values->CopyPatch(current_patch, first, last);
  SetModified();
  Notify(NC_PATCH_CHANGED);
  return true;
}

// Copies the current patch over a range while leaving the current patch untouched. Example: with
// current 5, the range 8..2 swaps to 2..8, and because 5 lies inside it, this becomes copies into
// 2..4 and 6..8. A range of 5..5 shrinks to 6..4 and is refused.
bool CContainer::CopyPatchesAround(int first, int last) {
  if (!IsValidPatch(first) || !IsValidPatch(last)) return false;
  if (first > last) std::swap(first, last);
  if (first == current_patch) ++first;
  if (last == current_patch) --last;
  if (first > last) return false;
  if (current_patch > first && current_patch < last) {
    const bool below = CopyPatches(first, current_patch - 1);
    const bool above = CopyPatches(current_patch + 1, last);
    // Either half succeeding counts as success.
    return below || above;
  }
  return CopyPatches(first, last);
}

std::uint32_t CContainer::GetUniqueId() const {
  const CMorvatoneDocBase* doc = GetDocument();
  const std::string text = (doc ? doc->unique_id_text : std::string()) + "    ";
  std::uint32_t id = 0;
  // The first four characters are packed big-endian and shorter text is padded with spaces.
  // Example: "abcdef" gives 0x61626364.
  for (int i = 0; i < 4; ++i) id = (id << 8) | static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
  return id;
}

void CContainer::SetProgramName(const std::string& text) { SetPatchName(current_patch, text); }

std::string CContainer::GetProgramName() const { return GetPatchName(current_patch); }

std::size_t CContainer::GetChunk(const std::uint8_t** data, bool is_program) {
  // The chunk is kept as a member, so the pointer handed out stays valid until the next GetChunk
  // replaces it.
  last_chunk = WriteChunk(*this, is_program);
  // data may be null when only the size is wanted.
  if (data) *data = last_chunk.data();
  return last_chunk.size();
}

bool CContainer::SetChunk(const std::uint8_t* data, std::size_t size, bool /*is_program*/) {
  // Whether the chunk holds a program or a bank is read from its stored
  // patch count, so a chunk handed over as the other kind is never misread.
  const ChunkCheck check = CheckChunk(data, size);
  // An unknown first number is refused silently, and the container is left as it was.
  if (check.status == ChunkCheck::unknown_magic) return false;
  if (check.status == ChunkCheck::damaged) {
    platform::message_box("The settings could not be loaded: the data is damaged (" + check.problem + ").");
    return false;
  }
  // Keys that found no parameter, or were refused, only warn; the chunk still counts as loaded.
  if (ApplyChunk(*this, data, size) > 0) platform::message_box("Some parameters could not be loaded");
  return true;
}

bool CContainer::SetProgram(int patch) {
  if (!IsValidPatch(patch)) return false;
  // Selecting the current patch again notifies no one.
  if (patch == current_patch) return true;
  // current_patch is set before anyone is told, so listeners and modules read the new patch.
  current_patch = patch;
  NotifyProgramParameters();
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (auto* module = dynamic_cast<CUG*>(children_[i].get())) module->ProgramChange(patch);
  Notify(NC_PATCH_CHANGED);
  return true;
}

bool CContainer::SetPatchName(int index, const std::string& text) {
  // Both the patch range and the actual size of the names list are checked.
  if (!IsValidPatch(index) || static_cast<std::size_t>(index) >= patch_names.size()) return false;
  patch_names[static_cast<std::size_t>(index)] = text;
  // Only a change to the current patch's name re-announces the program parameters.
  if (index == current_patch) NotifyProgramParameters();
  Notify(NC_PATCH_CHANGED);
  return true;
}

std::string CContainer::GetPatchName(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= patch_names.size()) return {};
  return patch_names[static_cast<std::size_t>(index)];
}

void CContainer::LoadPatchNames(std::vector<std::string> names) {
  const std::size_t stored = names.size();
  // Example: with 3 stored names, indexes 3 onward get "Patch 4" and up; names beyond kPatchCount
  // are cut off.
  names.resize(static_cast<std::size_t>(kPatchCount));
  for (std::size_t i = stored; i < names.size(); ++i) names[i] = default_patch_name(static_cast<int>(i));
  patch_names = std::move(names);
}

// This sends no notification, and an out-of-range patch falls back to 0.
void CContainer::LoadCurrentPatch(int patch) { current_patch = IsValidPatch(patch) ? patch : 0; }

void CContainer::NotifyProgramParameters() {
  for (const auto& parameter : Parameters()) {
    auto* xtra = dynamic_cast<parameter_cug_xtra*>(parameter.get());
    // Only the program and program-name parameters are told; the skin parameter is not.
    if (xtra && (xtra->which() == parameter_cug_xtra::PROGRAM || xtra->which() == parameter_cug_xtra::PROGRAM_NAME))
      xtra->Notify(NC_VALUE, NotifyArg(0));
  }
}

// ---- Children -----------------------------------------------------------------

CDocOb* CContainer::AddChild(std::unique_ptr<CDocOb> object) {
  if (!object) return nullptr;
  CDocOb* raw = object.get();
  raw->SetParent(this);
  // Lines are appended, and every other object goes to the front of the list.
  if (dynamic_cast<CLine2*>(raw))
    children_.push_back(std::move(object));
  else
    children_.insert(children_.begin(), std::move(object));
  return raw;
}

// Keeps stored order for loading, with no notification and no patch-select update.
CDocOb* CContainer::AppendLoadedChild(std::unique_ptr<CDocOb> object) {
  if (!object) return nullptr;
  CDocOb* raw = object.get();
  raw->SetParent(this);
  children_.push_back(std::move(object));
  return raw;
}

CDocOb* CContainer::InsertChild(std::unique_ptr<CDocOb> object) {
  CDocOb* raw = AddChild(std::move(object));
  if (!raw) return nullptr;
  Notify(NC_CHILD_ADDED, NotifyArg(raw));
  // Adding a patch select object also updates the views and tells the parent.
  if (raw->TypeName() == "Patch Select") PatchSelectChanged(raw);
  return raw;
}

std::unique_ptr<CDocOb> CContainer::RemoveChild(CDocOb* object) {
  auto it = std::find_if(children_.begin(), children_.end(), [object](const auto& c) { return c.get() == object; });
  if (it == children_.end()) return nullptr;
  // Listeners hear of the removal while the child is still in the list.
  Notify(NC_CHILD_REMOVED, NotifyArg(object));
  // The list may have changed while the listeners were told.
  it = std::find_if(children_.begin(), children_.end(), [object](const auto& c) { return c.get() == object; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<CDocOb> out = std::move(*it);
  children_.erase(it);
  if (out->TypeName() == "Patch Select") PatchSelectChanged(out.get());
  // The caller now owns the child, which no longer points at this container.
  out->parent = nullptr;
  return out;
}

bool CContainer::HasChild(const CDocOb* object) const {
  return std::any_of(children_.begin(), children_.end(), [object](const auto& c) { return c.get() == object; });
}

void CContainer::PatchSelectChanged(CDocOb*) {
  // Views get the hint with this container as its argument, and the parent hears that a child
  // changed.
  if (CMorvatoneDocBase* doc = GetDocument()) doc->UpdateAllViews(NC_PATCH_SELECT, NotifyArg(static_cast<CDocOb*>(this)));
  if (parent) parent->Notify(NC_CHILD_CHANGED, NotifyArg(static_cast<CDocOb*>(this)));
}

CUG* CContainer::FindFirstModule() const {
  for (const auto& child : children_) {
    auto* module = dynamic_cast<CUG*>(child.get());
    // Returns the first child, in list order, whose type flags include 0x020.
    if (module && (module->GetTypeFlags() & 0x020)) return module;
  }
  return nullptr;
}

CUG* CContainer::CreateModule(const std::string& type_name) {
  // "*P=" names carry a dropped file (a patch or a plug-in library): an
  // editor path the plug-in never takes.
  if (type_name.rfind("*P=", 0) == 0) return nullptr;
  Module_Info* info = registry().find(type_name);
  if (!info) return nullptr;
  // A container with no parent refuses types whose flags include 0x004.
  if (!parent && (info->flags & 0x004)) {
    platform::message_box("IO Modules only go inside a Container", "Morvatone", platform::MB_OK_ONLY);
    return nullptr;
  }
  std::unique_ptr<CDocOb> object = create_document_object(info);
  auto* module = dynamic_cast<CUG*>(object.get());
  if (!module) return nullptr;
  // Once inserted, the module is owned by children_, so the raw pointer stays valid for the steps
  // below.
  InsertChild(std::move(object));
  module->SetSelected(true, true);
  Notify(NC_PASTED, NotifyArg(static_cast<CDocOb*>(module)));
  SetModified();
  return module;
}

CUG* CContainer::GetIoModule() {
  for (const auto& child : children_) {
    auto* module = dynamic_cast<CUG*>(child.get());
    // An existing child with flag 0x004 is returned; otherwise a new "IO Mod" is created.
    if (module && (module->GetTypeFlags() & 0x004)) return module;
  }
  std::unique_ptr<CDocOb> object = create_document_object("IO Mod");
  auto* module = dynamic_cast<CUG*>(object.get());
  if (!module) return nullptr;
  Rect r = module->GetRect(VIEW_STRUCTURE);
  // The new module is shifted 20 units right and down in the structure view, keeping its size.
  r.left += 20;
  r.right += 20;
  r.top += 20;
  r.bottom += 20;
  module->SetRect(VIEW_STRUCTURE, r);
  InsertChild(std::move(object));
  SetModified();
  return module;
}

void CContainer::SetHideSpare(bool hide) {
  hide_spare = hide;
  ApplyHideSpare();
  Notify(NC_HIDE_SPARE, NotifyArg(hide ? 1 : 0));
}

void CContainer::ApplyHideSpare() {
  // This does nothing when no plug named Spare exists; OnLoaded and Initialise call it again.
  if (CPlug2* spare = FindPlug("Spare")) spare->hidden = hide_spare;
}

void CContainer::SetSkinName(const std::string& name) {
  // Setting the same name again is a no-op; otherwise the held skin is dropped and NC_SKIN is
  // sent.
  if (name == skin_name) return;
  skin_name = name;
  skin = nullptr;
  Notify(NC_SKIN);
}

}  // namespace mv
