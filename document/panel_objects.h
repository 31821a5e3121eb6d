// Panel-layout document objects: control objects (a module that shows one
// visual object on the panel, its target and rectangle), control groups,
// panel groups, sub panels and tabbed boxes. They hold what the patch file
// stores; the panel layer gives them their visuals.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/doc_ob.h"
#include "document/ug.h"

namespace mv {

class control_ob_base : public CUG {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit control_ob_base(Module_Info* type = nullptr) : CUG(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
  Rect GetRect(int view) const override { return view == VIEW_PANEL ? panel_rect : CUG::GetRect(view); }

  CDocOb* target = nullptr;  // not owned
  Rect panel_rect;
};

class control_group_ob : public control_ob_base {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit control_group_ob(Module_Info* type = nullptr) : control_ob_base(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
  std::vector<CDocOb*> members;  // not owned
};

class control_ob : public control_ob_base {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit control_ob(Module_Info* type = nullptr) : control_ob_base(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
};

class control_ob_bitmap : public control_ob {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit control_ob_bitmap(Module_Info* type = nullptr) : control_ob(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
};

class control_ob_bitmap_tinted : public control_ob_bitmap {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit control_ob_bitmap_tinted(Module_Info* type = nullptr) : control_ob_bitmap(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
};

// A panel group ("Panel Group"): a titled frame.
class CPanelBox2 : public CDocOb {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit CPanelBox2(Module_Info* type = nullptr) : CDocOb(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
  Rect GetRect(int view) const override { return view == VIEW_PANEL ? panel_rect : Rect{}; }
  std::string GetTitle() const override { return caption; }

  std::string caption = "Group";
  Rect panel_rect{0, 0, 200, 150};
};

// A sub panel ("Sub Panel"): another module's panel shown in this one.
class CPortal : public CDocOb {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit CPortal(Module_Info* type = nullptr) : CDocOb(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
  Rect GetRect(int view) const override { return view == VIEW_PANEL ? panel_rect : Rect{}; }

  std::string target_name;
  Rect panel_rect{0, 0, 200, 150};
  std::int32_t scroll_mode = 3;
};

// A tabbed box ("Tabbed Box"): panel objects distributed over tabs.
class CTabBox : public CDocOb {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit CTabBox(Module_Info* type = nullptr) : CDocOb(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
  Rect GetRect(int view) const override { return view == VIEW_PANEL ? panel_rect : Rect{}; }

  std::string tab_list = "TAB1,TAB2";
  Rect panel_rect{0, 0, 200, 150};
  std::vector<std::pair<CDocOb*, std::int32_t>> assignments;  // objects not owned
};

}  // namespace mv
