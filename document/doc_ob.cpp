/*
 * Base behaviour of document objects: reaching the document and host through the parent chain,
 * captions, selection, deletion and a one-time announcement of destruction. It also holds the
 * factory that builds an object for a registered type. create_document_object picks the type's own
 * factory or the plain one, then runs Initialise once. The plain factory is also handed to the
 * registry during static initialisation.
 */
#include "document/doc_ob.h"

#include "document/container.h"
#include "document/document.h"
#include "archive/runtime_classes.h"
#include "engine/module_registry.h"

namespace mv {

const RuntimeClassInfo CDocOb::kRuntimeClass{"CDocOb", 1, false};
std::function<CVisualOb*(CDocOb&, int view)> CDocOb::visual_factory;

CDocOb::CDocOb(Module_Info* type_) : type(type_) {}

CDocOb::~CDocOb() { AnnounceGone(); }

void CDocOb::AnnounceGone() {
  // The flag makes the announcement happen only once, however many of Delete and the destructors
  // reach it.
  if (gone_announced_) return;
  gone_announced_ = true;
  AnnounceDestruction();
  if (CMorvatoneDocBase* doc = GetDocument()) doc->UpdateAllViews(NC_DELETED, NotifyArg(this));
}

void CDocOb::PropagateHint(int) {}

// The parent supplies the answer, so an object without a parent has no document and no host.
CMorvatoneDocBase* CDocOb::GetDocument() const { return parent ? parent->GetDocument() : nullptr; }

std::string CDocOb::UpdateCaption() {
  std::string caption = TypeName();
  std::string t = GetTitle();
  // With the default GetTitle the title equals the type name, so type "Filter" gives "Filter",
  // while a title "Bass" gives "Filter 'Bass'".
  if (t != caption) caption += " '" + t + "'";
  return caption;
}

bool CDocOb::OnCommand(int id) {
  switch (id) {
    case 34916:
      UpdateCaption();
      return true;
    case 34921:
      ShowHelp();
      return true;
    default:
      return false;
  }
}

CVisualOb* CDocOb::CreateVisual(int) { return nullptr; }

void CDocOb::Delete() {
  Notify(NC_DELETED, NotifyArg(this));
  CMorvatoneDocBase* doc = GetDocument();
  if (!parent) {
    if (doc) doc->SetModifiedFlag(true);
    return;
  }
  // Listeners and views hear of the end while the object is still in its
  // tree; RemoveChild then cuts it loose.
  AnnounceGone();
  std::unique_ptr<CDocOb> self = parent->RemoveChild(this);
  if (doc) doc->SetModifiedFlag(true);
  // The destructor runs last; its AnnounceGone call finds the flag already set and does nothing.
  self.reset();
}

std::string CDocOb::GetTitle() const { return TypeName(); }

void CDocOb::SetSelected(bool state, bool tell_parent) {
  // Siblings are cleared even when this object's own state does not change; the notification below
  // fires only on a change.
  if (tell_parent && parent) parent->SelectAllChildren(false, this);
  if (selected == state) return;
  selected = state;
  Notify(NC_SELECTION, NotifyArg(state ? 1 : 0));
}

std::uint32_t CDocOb::GetTypeFlags() const { return type ? type->flags : 0; }

bool CDocOb::IsSelectedInTree() const {
  // True when this object or any ancestor is selected.
  for (const CDocOb* o = this; o; o = o->parent)
    if (o->selected) return true;
  return false;
}

std::unique_ptr<GenericIterator<generic_parameter>> CDocOb::CreateParameterIterator() const {
  return std::make_unique<EmptyIterator<generic_parameter>>();
}

std::string CDocOb::TypeName() const { return type ? type->type_name() : std::string(); }

DocumentHost* CDocOb::GetHost() const {
  CMorvatoneDocBase* doc = GetDocument();
  return doc ? doc->GetApp() : nullptr;
}

void CDocOb::SetModified() const {
  if (CMorvatoneDocBase* doc = GetDocument()) doc->SetModifiedFlag(true);
}

namespace {

// The document object of a type without a factory of its own: the runtime
// class the type names, when that class is known and is a document object,
// else a plain module.
CDocOb* plain_document_factory(Module_Info* info) {
  // An unknown class name, or a class that is not a document object, falls through to CUG; the
  // unique_ptr frees the non-matching object.
  if (info && !info->document_class.empty()) {
    std::unique_ptr<CObject> object = create_runtime_object(info->document_class);
    if (auto* doc_ob = dynamic_cast<CDocOb*>(object.get())) {
      // Ownership leaves the unique_ptr only after the cast succeeded.
      object.release();
      doc_ob->type = info;
      return doc_ob;
    }
  }
  return new CUG(info);
}

void initialise_document_object(CDocOb* object) {
  if (object) object->Initialise();
}

// The registry creates document objects through these from the start.
[[maybe_unused]] const bool kHooksInstalled = [] {
  registry().set_document_hooks(&plain_document_factory, &initialise_document_object);
  return true;
}();

}  // namespace

std::unique_ptr<CDocOb> create_document_object(Module_Info* info) {
  // Null info, as from an unregistered name, gives null.
  if (!info) return nullptr;
  std::unique_ptr<CDocOb> object(info->doc_factory ? info->doc_factory(info) : plain_document_factory(info));
  if (!object) return nullptr;
  // A factory that already set the type keeps it; otherwise the record is filled in before
  // Initialise builds from it.
  if (!object->type) object->type = info;
  object->Initialise();
  return object;
}

std::unique_ptr<CDocOb> create_document_object(const std::string& name) {
  return create_document_object(registry().find(name));
}

}  // namespace mv
