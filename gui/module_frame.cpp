/*
 * Builds the frame a module shows in a view. CreateModuleVisual makes a Ctl_Wnd when the module's
 * type flags include that view. On its first Open, the frame builds a content group with a
 * CUGWndTitle in row 0 and, in the panel view only, the module's widgets from row 1. It then sizes
 * itself from its preferred size, or from the stored size where that is larger for resizable
 * types. The title listens to the module for renames and destruction, and InstallModuleVisuals
 * must run before panels are built.
 */
#include "gui/module_frame.h"

#include <algorithm>
#include <cstdint>

#include "document/control.h"
#include "document/ug.h"
#include "gui/control_panels.h"
#include "gui/default_widgets.h"
#include "gui/widgets.h"
#include "skin/skin_manager.h"

namespace mv {

namespace {

// Modules whose panel area the user can resize keep their stored size.
bool keeps_stored_size(const CUG& module) {
  // These types get VF_THICK_FRAME, which makes Open keep their stored size.
  return dynamic_cast<const Ctl_Env_Edit*>(&module) || dynamic_cast<const Ctl_Scope*>(&module) ||
         dynamic_cast<const Ctl_FreqAn*>(&module) || dynamic_cast<const Ctl_WaveShape2*>(&module) ||
         dynamic_cast<const Ctl_Text*>(&module) || dynamic_cast<const Ctl_Combo*>(&module) ||
         module.TypeName() == "KeyBoard";
}

}  // namespace

void InstallModuleVisuals() {
  // Set when a panel is built, not by a static initialiser: the factory is
  // a static of the document whose construction may run after ours.
  if (!CDocOb::visual_factory) CDocOb::visual_factory = &CreateModuleVisual;
  if (!generic_parameter::panel_control_factory) generic_parameter::panel_control_factory = &CreateDefaultWidget;
}

CVisualOb* CreateModuleVisual(CDocOb& object, int view) {
  auto* module = dynamic_cast<CUG*>(&object);
  // The view is tested as bits of the type flags. Objects that are not modules, or not shown in
  // this view, get no visual.
  if (!module || (object.GetTypeFlags() & static_cast<std::uint32_t>(view)) == 0) return nullptr;
  return new Ctl_Wnd(module, view);
}

// ---- Title --------------------------------------------------------------------------

CUGWndTitle::CUGWndTitle(CUG* module, std::string fixed_text, bool watch)
    : CPaintObject(nullptr), module_(module), fixed_text_(std::move(fixed_text)), watch_(watch) {
  // The title listens only when watching. The destructor removes it under the same condition, and
  // a destroyed module has already cleared module_.
  if (module_ && watch_) module_->AddListener(this);
}

CUGWndTitle::~CUGWndTitle() {
  if (module_ && watch_) module_->RemoveListener(this);
}

std::string CUGWndTitle::Text() const {
  // Non-empty fixed text wins. The "   " from Ctl_Wnd keeps the row's height while showing
  // nothing.
  if (!fixed_text_.empty() || !module_) return fixed_text_;
  return module_->GetTitle();
}

Size CUGWndTitle::GetPreferredSize() {
  SkinManager& m = GetSkinManager();
  const SkinFontInfo& info = m.GetFontInfo(GetSkin(), "control_label");
  std::shared_ptr<const platform::Font> font = m.GetFont(info);
  const platform::TextSize t = font->measure(decode_text(Text()));
  // The size is the text measured in the skin's "control_label" font plus 4 by 2, at least 10 x
  // 10.
  return {std::max(t.width + 4, 10), std::max(t.height + 2, 10)};
}

void CUGWndTitle::PaintSelf(Canvas& canvas) {
  const Rect r = GetClientRect();
  SkinTextScope scope(GetSkin(), canvas, "control_label", TA_CENTER | TA_TOP);
  canvas.TextOut(Width(r) / 2, 1, Text());
}

void CUGWndTitle::OnNotify(Notifier* notifier, int code, const NotifyArg& arg) {
  if (notifier == module_ && module_) {
    if (code == NC_DESTROYED) {
      module_ = nullptr;
      return;
    }
    if (code == NC_TITLE) {
      InvalidateAll();
      // A rename repaints the title and asks the parent to resize around the new width.
      if (parent_) parent_->AutoSize(this);
    }
  }
  CPaintObject::OnNotify(notifier, code, arg);
}

// ---- Frame ---------------------------------------------------------------------------

Ctl_Wnd::Ctl_Wnd(CUG* module, int view) : CBorder(module), module_(module) {
  flags_ |= VF_TEMPORARY | 0x200 | VF_TAKES_FOCUS | VF_HAS_TIP | VF_HIT_CHILDREN_ONLY | VF_AUTO_SIZE;
  if (view != VIEW_PANEL) flags_ |= 0x2;
  if (module && keeps_stored_size(*module)) flags_ |= VF_THICK_FRAME;
}

Ctl_Wnd::~Ctl_Wnd() {
  Close();
  DeleteChildren();
}

void Ctl_Wnd::Open() {
  if (IsOpen()) return;
  Listen(true);
  // Content is built once; a later Open reuses the existing child.
  if (!child_ && module_) {
    // "Show Title On Panel" at "0" keeps the title row with nothing in it.
    std::string fixed;
    if (CPlug2* p = module_->FindPlug("Show Title On Panel"); p && p->IsDeclared() && p->GetValueText() == "0")
      fixed = "   ";
    // The content: the title in row 0, the module's widgets below it.
    auto* content = new control_group();
    content->SetFlags(VF_HINT_FROM_PARENT, true);
    auto* title = new CUGWndTitle(module_, fixed);
    title->SetFlags(VF_HINT_FROM_PARENT | VF_HAS_TIP | VF_FILL_X, true);
    content->Place(title, 0, 0);
    // Widgets start at row 1. A module with nothing to add keeps only its title.
    if (GetViewType() == VIEW_PANEL) PopulateControl(*module_, *content, 1, GetSkin());
    AddTemporaryChild(content, false);
  }
  // The view's stored rectangle comes from the document object, or the frame's own rectangle
  // without one.
  const Rect stored = doc_ob_ ? doc_ob_->GetRect(GetViewType()) : rect_;
  const Size pref = GetPreferredSize();
  int w = pref.cx, h = pref.cy;
  // For example, preferred 80 x 40 with stored 120 x 30 gives 120 x 40.
  if (flags_ & VF_THICK_FRAME) {
    w = std::max(w, Width(stored));
    h = std::max(h, Height(stored));
  }
  SetRect({stored.left, stored.top, stored.left + w, stored.top + h});
  CPaintObject::Open();
}

void Ctl_Wnd::Close() { CPaintObject::Close(); }

// Parameter modules show "title : value", for example "Cutoff : 0.5". Others show the title alone.
std::string Ctl_Wnd::GetHint() const {
  if (!module_) return {};
  std::string hint = module_->GetTitle();
  if (auto* p = dynamic_cast<const generic_parameter*>(module_)) {
    if (!hint.empty()) hint += " : ";
    hint += p->GetValueText();
  }
  return hint;
}

void Ctl_Wnd::OnNotify(Notifier* notifier, int code, const NotifyArg& arg) {
  // Renames are left to the title widget. A destroyed module is forgotten before the border
  // handles the notice.
  if (notifier == doc_ob_ && code == NC_TITLE) return;
  if (notifier == doc_ob_ && code == NC_DESTROYED) module_ = nullptr;
  CBorder::OnNotify(notifier, code, arg);
}

}  // namespace mv
