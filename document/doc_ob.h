// Document objects: the base class of every node of the patch tree
// (containers, modules, lines, panel objects), with the archive's runtime
// class, selection, rectangles per view, titles and deletion; and the
// factory that creates a module by its type name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/object.h"
#include "document/generic_parameter.h"
#include "document/notifier.h"

namespace mv {

class Module_Info;
class CContainer;
class CMorvatoneDocBase;
class DocumentHost;
class CVisualOb;
class generic_feature;
class generic_control;
struct ContextMenu;

// What a feature-bearing object reports for one of its features.
struct FeatureDescription {
  std::string name;
  int data_type = 0;
  std::string list_text;
  generic_feature* link_end = nullptr;
  generic_control* second = nullptr;
  int direction = 0;  // 1: the value flows into the object
};

// Objects that offer named features (value holders, link ends) to plugs.
class has_features {
 public:
  virtual ~has_features() = default;
  virtual int GetFeatureCount() const { return 0; }
  virtual bool GetFeature(int /*n*/, FeatureDescription& /*out*/) const { return false; }
};

class CDocOb : public CObject, public Notifier2, public HasParameters, public has_features {
 public:
  static const RuntimeClassInfo kRuntimeClass;

  explicit CDocOb(Module_Info* type = nullptr);
  ~CDocOb() override;

  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  // Virtual operations in slot order.
  virtual void PropagateHint(int hint);
  virtual CMorvatoneDocBase* GetDocument() const;
  virtual void OnLoaded() {}
  virtual void ShowHelp() {}
  // The window caption: the type name, then " '" + title + "'" when the
  // title differs from it.
  virtual std::string UpdateCaption();
  // Menu commands; answers whether the command was handled.
  virtual bool OnCommand(int id);
  virtual Rect GetWindowRect(int /*view*/) const { return {}; }
  virtual void SetWindowRect(int /*view*/, const Rect&) {}
  virtual void BuildPanelContent(CVisualOb* /*group*/) {}
  virtual void ClearOpenFlags(std::uint32_t /*mask*/) {}
  virtual void OnHook(int) {}
  virtual CVisualOb* CreateVisual(int view);
  virtual void BuildPanelGroup(CVisualOb* /*group*/) {}
  virtual void PopulateVisual(CVisualOb* /*border*/) {}
  virtual void AddContextMenuItems(ContextMenu* /*menu*/) {}
  // Tells its listeners 18, leaves its parent, marks the document modified
  // and destroys itself. An object without a parent belongs to whoever
  // holds it and is not destroyed here.
  virtual void Delete();
  virtual void UpdateWindowTitles() {}
  virtual void SetParent(CContainer* container) { parent = container; }
  virtual Rect GetRect(int /*view*/) const { return {}; }
  virtual void SetRect(int /*view*/, const Rect&) {}
  virtual std::string GetTitle() const;
  virtual void SetTitle(const std::string&) {}
  virtual bool OnIdle() { return false; }
  virtual void UpgradeFromVersion(int /*version*/) {}
  virtual void SelectAllChildren(bool /*state*/, CDocOb* /*except*/) {}
  virtual void SetSelected(bool state, bool tell_parent);
  virtual std::uint32_t GetTypeFlags() const;
  virtual Point GetScrollPosition(int /*view*/) const { return {}; }
  virtual bool IsSelectedInTree() const;

  // First initialisation step of an object created with a type (plugs from
  // the declarations, title): create_document_object calls it once.
  virtual void Initialise() {}

  std::unique_ptr<GenericIterator<generic_parameter>> CreateParameterIterator() const override;

  std::string TypeName() const;
  CContainer* GetParent() const { return parent; }
  DocumentHost* GetHost() const;
  // Marks the document this object belongs to as modified (if any).
  void SetModified() const;

  // The views of the panel layer create visual objects through this.
  static std::function<CVisualOb*(CDocOb&, int view)> visual_factory;

  bool selected = false;
  bool shown_selected = false;
  Module_Info* type = nullptr;
  CContainer* parent = nullptr;
  // The stored type name of an object read from a patch whose type the
  // registry does not know (written back as it was read).
  std::string unresolved_type_name;

 protected:
  // Tells the listeners 8 and the document's views 18, once. Each class's
  // destructor calls it first so that both are told while the object is
  // whole.
  void AnnounceGone();

 private:
  bool gone_announced_ = false;
};

// Creates a module (or other document object) of a registered type: its
// record's doc_factory, or a plain CUG, then the first initialisation step.
// Null when the name is not registered.
std::unique_ptr<CDocOb> create_document_object(const std::string& name);
std::unique_ptr<CDocOb> create_document_object(Module_Info* info);

// For doc_factory entries: doc_factory = &make_doc_ob<CContainer>.
template <class T>
CDocOb* make_doc_ob(Module_Info* info) {
  return new T(info);
}

}  // namespace mv
