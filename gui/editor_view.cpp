/*
 * CMorvatoneViewBase wraps one panel built from the container each time OpenIn runs, and it sits
 * between the host window and that panel. Window input arrives through on_mouse and
 * on_context_menu, which track where the mouse rests and open pop-up menus. Idle pumps the window,
 * drops pop-ups that closed themselves, shows skin notices and raises the tool tip once the mouse
 * has rested long enough. RenderPanel opens the same view in a memory window to take a single
 * picture.
 */
#include "gui/editor_view.h"

#include <algorithm>

#include "document/container.h"
#include "skin/skin_manager.h"

namespace mv {

// The view always paints with the skin named "default" and sits at the origin with the given size.
CMorvatoneViewBase::CMorvatoneViewBase(CContainer* top, Size size)
    : CWndOb(nullptr), container_(top), skin_(GetSkinManager().FindSkin("default")) {
  flags_ |= VF_NO_SCROLLER;
  rect_ = {0, 0, size.cx, size.cy};
}

CMorvatoneViewBase::~CMorvatoneViewBase() {
  Close();
  DeleteChildren();
}

CMyView* CMorvatoneViewBase::root() const { return dynamic_cast<CMyView*>(root_); }

// The root gets the rectangle first, then the view keeps it, then the host window is moved to
// match.
void CMorvatoneViewBase::SetRect(const Rect& r) {
  if (root_) root_->SetRect(r);
  rect_ = r;
  if (window_) window_->move({r.left, r.top, r.right, r.bottom});
}

// Before any panel exists, the view asks for 10 x 10.
Size CMorvatoneViewBase::GetPreferredSize() { return root_ ? root_->GetPreferredSize() : Size{10, 10}; }

void CMorvatoneViewBase::OpenIn(std::unique_ptr<platform::Window> window) {
  // A view that is open, or still holds a window, is closed before the new window attaches.
  if (IsOpen() || window_) Close();
  if (container_) {
    // The container's skin, looked up by its name.
    container_->skin = GetSkinManager().FindSkin(container_->skin_name);
    AddTemporaryChild(BuildPanelView(container_, VIEW_PANEL).release(), true);
  }
  AttachWindow(std::move(window));
  // The root is laid out at the view's rectangle before Open, and the whole window is invalidated
  // so the first paint covers everything.
  if (root_) root_->SetRect(rect_);
  Open();
  if (window_) window_->invalidate(window_->client_rect());
  ShowNotices();
}

// Pop-ups are closed by dropping them. A menu target that belongs to this window is cleared so no
// pointer to the closed view is kept.
void CMorvatoneViewBase::Close() {
  HideTip();
  menu_.reset();
  about_.reset();
  tip_.reset();
  notice_.reset();
  InputState& s = input_state();
  if (s.menu_target && s.menu_target->GetHostWindowObject() == this) s.menu_target = nullptr;
  CWndOb::Close();
}

void CMorvatoneViewBase::Idle() {
  if (window_) window_->pump();
  DragTimerTick();
  // Pop-ups that closed themselves go now, outside their own event calls.
  if (menu_ && menu_->closed()) menu_.reset();
  if (about_ && about_->closed()) about_.reset();
  if (tip_ && tip_->closed()) tip_.reset();
  if (notice_ && notice_->closed()) notice_.reset();
  ShowNotices();
  for (PopupView* p : {static_cast<PopupView*>(menu_.get()), static_cast<PopupView*>(about_.get()),
                       static_cast<PopupView*>(tip_.get()), static_cast<PopupView*>(notice_.get())})
    if (p && p->window()) p->window()->pump();
  // A tool tip for the object the mouse rests on.
  if (window_ && hovering_ && !tip_ && !menu_ && input_state().now() - hover_since_ >= kTipDelayMs) {
    const std::string text = ToolTipText(hover_);
    // hovering_ is cleared even when the text is empty, so a rest with no tip does not ask again
    // until the mouse moves.
    hovering_ = false;  // once per rest
    if (!text.empty()) {
      const Point screen = LocalToScreen(hover_.x, hover_.y);
      auto tip = std::make_unique<ToolTipBubble>(text);
      // The tip is kept only if it actually showed, 20 pixels below the mouse.
      if (tip->Show(*window_, screen.x, screen.y + 20)) tip_ = std::move(tip);
    }
  }
}

void CMorvatoneViewBase::HideTip() {
  if (tip_) tip_->Close();
}

void CMorvatoneViewBase::on_mouse(const platform::MouseEvent& event) {
  // While the About box is open, mouse input is not passed on to the panel at all.
  if (about_ && !about_->closed()) return;  // the About box is modal to the panel
  if (event.action == platform::MouseAction::Move) {
    // A move to the same point keeps the rest timer running. A move to a new point restarts it and
    // hides the tip.
    if (!hovering_ || hover_.x != event.x || hover_.y != event.y) {
      hover_ = {event.x, event.y};
      hover_since_ = input_state().now();
      hovering_ = true;
      HideTip();
    }
  } else if (event.action == platform::MouseAction::Leave) {
    hovering_ = false;
    HideTip();
  } else {
    hovering_ = false;
    HideTip();
  }
  CWndOb::on_mouse(event);
}

void CMorvatoneViewBase::on_context_menu(int x, int y) {
  if (about_ && !about_->closed()) return;
  HideTip();
  hovering_ = false;
  // Any previous menu is closed before a new one is built.
  if (menu_) {
    menu_->Close();
    menu_.reset();
  }
  ContextMenu menu;
  // Nothing is shown when no object offers a menu at the point or there is no window.
  if (!OpenContextMenu({x, y}, menu) || !window_) return;
  const Point screen = LocalToScreen(x, y);
  auto popup = std::make_unique<PopupMenu>(std::move(menu), [this](int id) { OnMenuCommand(id); });
  if (popup->Show(*window_, screen.x, screen.y))
    menu_ = std::move(popup);
  else
    input_state().menu_target = nullptr;
}

void CMorvatoneViewBase::on_capture_lost() { CWndOb::on_capture_lost(); }

void CMorvatoneViewBase::ShowPopupMenu(ContextMenu menu, Point at, std::function<void(int)> chosen) {
  HideTip();
  hovering_ = false;
  if (menu_) menu_->Close();
  menu_.reset();
  // An empty menu only clears the old one.
  if (!window_ || menu.empty()) return;
  const Point screen = LocalToScreen(at.x, at.y);
  auto popup = std::make_unique<PopupMenu>(std::move(menu), std::move(chosen));
  if (popup->Show(*window_, screen.x, screen.y)) menu_ = std::move(popup);
}

void CMorvatoneViewBase::ShowAboutBox(const std::string& text) {
  if (text.empty() || !window_) return;
  if (about_) about_->Close();
  auto box = std::make_unique<AboutBox>(AboutCaption(display_name_), text);
  const Size s = box->size();
  // The box is centred on the view, converted to screen coordinates.
  const Point centre = LocalToScreen(Width(rect_) / 2, Height(rect_) / 2);
  if (box->Show(*window_, centre.x - s.cx / 2, centre.y - s.cy / 2)) about_ = std::move(box);
}

void CMorvatoneViewBase::ShowNotices() {
  if (!window_ || !shows_notices_) return;
  // The skin manager hands over its pending notices. An empty batch leaves any box that is showing
  // untouched.
  const std::vector<SkinManager::Notice> notices = GetSkinManager().TakeNotices();
  if (notices.empty()) return;
  // Added to a box still showing, so the user reads them together.
  std::string text = notice_ && !notice_->closed() ? notice_->text() : std::string();
  for (const SkinManager::Notice& n : notices) text += (text.empty() ? "" : "\n") + n.text;
  // The old box is replaced by one carrying the combined text.
  if (notice_) notice_->Close();
  auto box = AboutBox::Message(display_name_, text);
  const Size s = box->size();
  const Point centre = LocalToScreen(Width(rect_) / 2, Height(rect_) / 2);
  if (box->Show(*window_, centre.x - s.cx / 2, centre.y - s.cy / 2)) notice_ = std::move(box);
}

PanelPicture RenderPanel(CContainer* top, Size size) {
  PanelPicture picture;
  CMorvatoneViewBase view(top, size);
  // Notices stay with the skin manager for the editor to show instead of going into the picture.
  view.SetShowsNotices(false);
  auto window = std::make_unique<platform::MemoryWindow>(size.cx, size.cy, &view);
  platform::MemoryWindow* memory = window.get();
  view.OpenIn(std::move(window));
  // A single pump paints the panel into memory. The size and pixels are read before the view
  // closes.
  memory->pump();
  picture.width = memory->width();
  picture.height = memory->height();
  picture.pixels = memory->pixels();
  view.Close();
  return picture;
}

Size PanelSizeFromStored(int width, int height) {
  // A missing side (0 or less) gives the default. For example (0, 300) becomes 400 x 300, and (10,
  // 5000) becomes 16 x 4096.
  if (width <= 0 || height <= 0) return {400, 300};
  return {std::clamp(width, 16, 4096), std::clamp(height, 16, 4096)};
}

}  // namespace mv
