// A module of the patch (CUG): its plugs in order, its own parameters, its
// title, disabled flag and structure-view rectangle, and the link to the
// unit generator the engine builder creates for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_ob.h"
#include "document/plug.h"
#include "engine/interface_object.h"

namespace mv {

class ug_base;
class ug_container;
class UnitBuilder;

// One plug of a module's unit, in the unit's plug order.
struct EnginePlugSlot {
  CPlug2* plug = nullptr;  // null: a declared plug the module does not store
  int declaration = -1;    // index of the declaration it stands for
  int direction = 0;
  int data_type = 0;
  std::uint32_t flags = 0;  // declaration flags (a wall plug's own)
};

// A stored plug that gets no engine plug although it is not a spare or a
// user-interface plug: its type does not declare it, it cannot be read, or
// it repeats a declaration that has only one plug.
struct LeftOutPlug {
  CPlug2* plug = nullptr;
  std::string why;
  bool undeclared = false;  // its type does not declare it (old files)
};

// Objects whose displayed values the application redraws on the user
// interface thread (its refresh queue).
class Refreshable {
 public:
  virtual ~Refreshable() = default;
  virtual void Refresh() {}
};

// Menu command identifiers.
enum DocCommand : int {
  CMD_CAPTION = 34916,
  CMD_TOGGLE_DISABLED = 34918,
  CMD_HELP = 34921,
  CMD_SELECT_PATCH_FIRST = 34927,  // selects patch 0 ...
  CMD_SELECT_PATCH_LAST = 35126,   // ... to 199
  CMD_MIDI_LEARN = 35130,          // a control learns the next MIDI controller
  CMD_MIDI_FORGET = 35131,         // a control forgets its controller
};

class CUG : public CDocOb, public Refreshable {
 public:
  static const RuntimeClassInfo kRuntimeClass;

  explicit CUG(Module_Info* type = nullptr);
  ~CUG() override;

  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  // CDocOb operations.
  bool OnCommand(int id) override;
  CVisualOb* CreateVisual(int view) override;
  void OnLoaded() override;
  void Delete() override;
  Rect GetRect(int view) const override;
  void SetRect(int view, const Rect& r) override;
  std::string GetTitle() const override { return title; }
  void SetTitle(const std::string& text) override;
  void Initialise() override;
  std::unique_ptr<GenericIterator<generic_parameter>> CreateParameterIterator() const override;

  // Virtual operations added by modules, in slot order.
  // "{AUTO}" becomes the names of the connected autoduplicating plugs
  // joined by "," ("<none>" when there are none); other text is returned.
  virtual std::string ExpandPlugList(const std::string& text) const;
  // Engine building (see runtime/engine_build.h). create_unit makes and
  // prepares the module's unit (a container also fills it); create_unit_into
  // places the unit into an engine container with its patch owner.
  virtual ug_base* create_unit(UnitBuilder& builder);
  virtual void create_unit_into(UnitBuilder& builder, ug_container* target, ug_container* owner);
  // Clears refresh_pending; null for a disabled module or a type without a
  // unit; otherwise a new unit from the type, stored in ug. The builder
  // links the unit back to the module.
  virtual ug_base* CreateUnitGenerator();
  virtual void RemovePlug(CPlug2* plug);
  virtual void OnPlugsChanged(int hint);
  virtual void SendPlugValue(CPlug2* plug);
  // An output plug tells its module that something upstream changed
  // (code 27: an "{AUTO}" list it feeds changed).
  virtual void OnUpstreamNotify(CPlug2* /*plug*/, CPlug2* /*source*/, int /*code*/) {}
  virtual void OnLineAdded(CLine2* /*line*/) {}
  virtual void DropSparePlug(CPlug2* plug);
  virtual void ProgramChange(int /*patch*/) {}
  virtual void ForgetUnitGenerator() { ug = nullptr; }
  virtual bool IsDisabled() const { return disabled; }
  virtual void UpdateDebugTitle() {}

  // The declarations the module's plugs refer to: its type's, unless the
  // module makes its own (hosted plug-ins).
  virtual const InterfaceObjectArray& GetDeclarations() const;

  // Inserts the plug by plug order (a trailing container-IO plug stays
  // last) and takes ownership.
  CPlug2* AddPlug(std::unique_ptr<CPlug2> plug);
  // Appends a plug read from a file, in stored order.
  CPlug2* AppendLoadedPlug(std::unique_ptr<CPlug2> plug);
  CPlug2* FindPlug(const std::string& name) const;
  // A new plug from a declaration, added with AddPlug; the parent is told 14.
  CPlug2* CreatePlug(int index, const InterfaceObject& descriptor);
  CPlug2* PlugAt(std::size_t index) const { return index < plugs_.size() ? plugs_[index].get() : nullptr; }
  std::size_t PlugCount() const { return plugs_.size(); }
  int IndexOfPlug(const CPlug2* plug) const;
  // "Show Controls" read as a decimal integer is above 0.
  bool ShowControls() const;
  // The plugs of the module's unit, in order: the stored plugs that have
  // one (declared, neither spare nor user-interface plugs, one plug per
  // declaration unless it auto-duplicates) in declaration order, stored
  // order within a declaration, and in its place every declared plug the
  // module does not store, so the unit has all of its plugs. For every
  // patch the editor writes this is the stored order without spares.
  // left_out receives the stored plugs that might carry something but get
  // no engine plug.
  std::vector<EnginePlugSlot> EnginePlugLayout(std::vector<LeftOutPlug>* left_out = nullptr) const;
  // Index of the plug among the engine plugs (EnginePlugLayout); -1 for a
  // plug that has no engine plug.
  int EnginePlugIndex(const CPlug2* plug) const;
  // Takes a plug out of the list without destroying it.
  std::unique_ptr<CPlug2> ReleasePlug(CPlug2* plug);
  // Sends 27 upstream from every enumeration plug whose list is "{AUTO}".
  void RefreshAutoLists();

  std::vector<std::unique_ptr<generic_parameter>>& Parameters() { return parameters_; }
  const std::vector<std::unique_ptr<generic_parameter>>& Parameters() const { return parameters_; }

  bool refresh_pending = false;
  ug_base* ug = nullptr;  // not owned: the engine's container unit owns it
  std::string title;
  bool disabled = false;
  Rect structure_rect{0, 0, 20, 20};

 protected:
  bool destroying_ = false;

 private:
  std::vector<std::unique_ptr<generic_parameter>> parameters_;
  std::vector<std::unique_ptr<CPlug2>> plugs_;
};

// The engine builder's side of create_unit and create_unit_into.
class UnitBuilder {
 public:
  virtual ~UnitBuilder() = default;
  virtual ug_base* create_module_unit(CUG& module) = 0;
  virtual ug_base* create_container_unit(CContainer& container) = 0;
  virtual void place_unit(CUG& module, ug_container* target, ug_container* owner) = 0;
};

}  // namespace mv
