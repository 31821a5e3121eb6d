/*
 * Keeps a panel root (CMyView) in step with one container. It holds one visual object per document
 * object and paints the skin's background beneath them. The constructor installs the module visual
 * factory and subscribes to the container, and the destructor undoes this after closing and
 * deleting the children. BuildPanelView fills a new, unopened root from the container's current
 * children. Later additions, removals, changes and skin switches arrive through OnNotify. Commands
 * the root does not handle itself go to the container, except the module-insert range, which goes
 * to the base class.
 */
#include "gui/panel_root.h"

#include <algorithm>

#include "document/container.h"
#include "document/document.h"
#include "gui/context_menu.h"
#include "gui/editor_view.h"
#include "gui/module_frame.h"
#include "platform/platform.h"
#include "skin/skin_image.h"
#include "skin/skin_manager.h"

namespace mv {

CMyView::CMyView(CContainer* container, int view_type)
    : CPaintObject(nullptr), container_(container), view_type_(view_type) {
  // Installed before any child is made here, so CreateVisual answers with the module frames that
  // InstallModuleVisuals registers.
  InstallModuleVisuals();
  WatchContainer(true);
}

CMyView::~CMyView() {
  // Closing first lets each child invalidate its area while still parented; only then are the
  // children deleted and the container released.
  Close();
  DeleteChildren();
  WatchContainer(false);
}

// watching_ keeps AddListener and RemoveListener paired. A repeated call with the same state, or a
// call without a container, changes nothing.
void CMyView::WatchContainer(bool on) {
  if (!container_ || on == watching_) return;
  watching_ = on;
  if (on)
    container_->AddListener(this);
  else
    container_->RemoveListener(this);
}

SkinInfo* CMyView::GetSkin() const {
  if (!container_) return GetSkinManager().FindSkin("default");
  // The container's "Skin" setting names it; the manager never answers none.
  if (!container_->skin) container_->skin = GetSkinManager().FindSkin(container_->skin_name);
  return container_->skin;
}

// The image counts as present if the skin's loaded bitmaps include one named "background", or if a
// background.png or background.bmp exists in the skin's folder or the default skin's folder;
// otherwise background_ becomes null.
void CMyView::LoadBackground() {
  // A skin without a background is normal: the panel reports nothing and
  // shows the window colour, so the image is asked for only where it can be.
  SkinInfo* skin = GetSkin();
  SkinManager& manager = GetSkinManager();
  bool present = false;
  {
    // The manager's lock is held only while the skin's bitmap list is scanned, not during the file
    // checks.
    auto lock = manager.Lock();
    for (const auto& b : skin->bitmaps) present = present || (b && b->name == "background");
  }
  for (const std::string& folder : {manager.SkinFolder(skin->name), manager.SkinFolder("default")})
    present = present || platform::file_exists(folder + "background.png") || platform::file_exists(folder + "background.bmp");
  background_ = present ? GetBitmap(skin, "background") : nullptr;
}

void CMyView::Open() {
  if (IsOpen()) return;
  LoadBackground();
  CPaintObject::Open();
}

void CMyView::Close() {
  if (!IsOpen()) return;
  CPaintObject::Close();
}

// Nothing is painted while closed; an open root paints the image, or kWindowColour where no image
// covers.
void CMyView::PaintSelf(Canvas& canvas) {
  if (!IsOpen()) return;
  // The canvas clip is this tile's part of the paint request, so the
  // background never reaches outside the tile whatever the request's size.
  PaintBackground(canvas, background_.get(), kWindowColour);
}

// A linear search of children_ by document object; a null object, or one without a visual here,
// gives null.
CVisualOb* CMyView::VisualOf(const CDocOb* object) {
  if (!object) return nullptr;
  for (CVisualOb* c : children_)
    if (c->GetDocOb() == object) return c;
  return nullptr;
}

void CMyView::OnNotify(Notifier* notifier, int code, const NotifyArg& arg) {
  // Only the watched container's notifications are handled here; everything else, including the
  // default cases below, reaches CPaintObject::OnNotify.
  if (notifier == container_ && container_) {
    CDocOb* data = arg.kind == NotifyArg::Kind::DocOb ? arg.doc_ob : nullptr;
    switch (code) {
      case NC_DESTROYED:
        // The container is gone, so clearing watching_ makes the later WatchContainer(false) skip
        // RemoveListener on a dead object.
        watching_ = false;
        container_ = nullptr;
        return;
      case 4:
      case 13:
        InvalidateAll();
        return;
      case NC_CHILD_CHANGED:
        // Only an open visual is reopened, which rebuilds it from the changed object; RaiseWindows
        // then brings any native windows in it back on top.
        if (CVisualOb* v = VisualOf(data); v && v->IsOpen()) {
          v->Close();
          v->Open();
          v->RaiseWindows();
        }
        return;
      case NC_CHILD_REMOVED:
        if (CVisualOb* v = VisualOf(data)) {
          // Invalidated before deletion so the area it covered is repainted by its parent.
          v->InvalidateAll();
          delete v;  // leaves the list itself
        }
        return;
      case NC_CHILD_ADDED: {
        // A null object or one that already has a visual is ignored, so a repeated notification
        // makes no duplicate.
        if (!data || VisualOf(data)) return;
        CVisualOb* v = data->CreateVisual(view_type_);
        if (!v) return;
        // Added at the tail, which PaintChildren draws first, so a newly added module sits behind
        // the existing ones.
        AddChild(v, false);
        v->Open();
        // Keep at least 20 pixels of it inside the root.
        const Rect r = v->GetRect();
        const Rect mine = GetClientRect();
        // The upper bound is raised to the lower one when the root is narrow, keeping std::clamp's
        // bounds ordered. Example: root right 500, child width 100 gives x in [-80, 480], so a
        // left of 600 becomes 480.
        int x = std::clamp(r.left, 20 - Width(r), std::max(mine.right - 20, 20 - Width(r)));
        // Vertically the top stays between 0 and 20 above the root's bottom; a short root pins it
        // to 0.
        int y = std::clamp(r.top, 0, std::max(mine.bottom - 20, 0));
        // SetRect is called only when the clamp moved the visual.
        if (x != r.left || y != r.top) v->SetRect({x, y, x + Width(r), y + Height(r)});
        return;
      }
      case NC_SKIN:
        // A skin switch reloads the background and reopens every open child so each picks up the
        // new skin's images and fonts.
        LoadBackground();
        for (CVisualOb* c : Children())
          if (c->IsOpen()) {
            c->Close();
            c->Open();
          }
        InvalidateAll();
        return;
      default: break;
    }
  }
  CPaintObject::OnNotify(notifier, code, arg);
}

std::string CMyView::AboutText() const {
  // Empty when there is no container or the container has no document.
  CMorvatoneDocBase* doc = container_ ? container_->GetDocument() : nullptr;
  return doc ? doc->about_text : std::string();
}

void CMyView::FillContextMenu(ContextMenu& menu, int, int) {
  if (container_) container_->AddContextMenuItems(&menu);
  // "About..." is offered only when there is About text to show.
  if (!AboutText().empty()) menu.Append(CMD_ABOUT, "About...");
}

void CMyView::OnCommand(int id, int x, int y) {
  if (id == CMD_ABOUT) {
    if (AboutText().empty()) return;
    // The box opens only when the host window object is a CMorvatoneViewBase; otherwise the
    // command does nothing.
    if (auto* view = dynamic_cast<CMorvatoneViewBase*>(GetHostWindowObject())) view->ShowAboutBox(AboutText());
    return;
  }
  if (id == 34915 || id == 34917 || id == 34919) {
    if (container_) container_->OnCommand(id);
    return;
  }
  // Module-insert commands bypass the container and go to the base class, which passes them on to
  // the parent.
  if (container_ && !(id >= CMD_INSERT_MODULE_FIRST && id <= CMD_INSERT_MODULE_LAST)) {
    container_->OnCommand(id);
    return;
  }
  CPaintObject::OnCommand(id, x, y);
}

// The bottom-right extent of the children, never below 10×10. Example: children ending at (300,
// 120) and (80, 400) give {300, 400}.
Size CMyView::GetPreferredSize() {
  int w = 10, h = 10;
  for (CVisualOb* c : children_) {
    const Rect r = c->GetRect();
    w = std::max(w, r.right);
    h = std::max(h, r.bottom);
  }
  return {w, h};
}

std::unique_ptr<CMyView> BuildPanelView(CContainer* container, int view_type) {
  auto root = std::make_unique<CMyView>(container, view_type);
  // A root without a container stays empty.
  if (!container) return root;
  // The container's list holds the newest first; the root shows them in
  // the same order, front to back.
  for (std::size_t i = 0; i < container->ChildCount(); ++i)
    if (CVisualOb* v = container->ChildAt(i)->CreateVisual(view_type)) root->AddChild(v, false);
  // The root is returned unopened; opening it opens every child.
  return root;
}

}  // namespace mv
