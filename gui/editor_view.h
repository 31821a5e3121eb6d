// The editor view: the window-owning root of the panel in the host's editor
// window. It holds the panel root of the patch's top container, builds it
// anew on every open (so the panel shows the document as it is), routes the
// window's input, and keeps the pop-ups it opened (context menu, About box,
// tool tip). Its window comes from outside: the host's child window, or a
// window in memory for tests and pictures.
#pragma once

#include <memory>
#include <string>

#include "gui/panel_root.h"
#include "gui/popups.h"
#include "gui/visual_ob.h"

namespace mv {

class CContainer;

class CMorvatoneViewBase : public CWndOb {
 public:
  static constexpr int kViewCode = 256;
  // The tool tip shows after the mouse rests this long over an object.
  static constexpr std::uint32_t kTipDelayMs = 500;

  CMorvatoneViewBase(CContainer* top, Size size);
  ~CMorvatoneViewBase() override;

  platform::Window* GetHostWnd() const override { return window_.get(); }
  SkinInfo* GetSkin() const override { return skin_; }
  std::unique_ptr<it_visual_ob> NewChildIterator() override { return std::make_unique<it_visual_ob_single>(root_); }
  void OnChildClicked(CVisualOb*) override {}
  void OnChildReleased(CVisualOb*) override {}
  // The root gets the rectangle first.
  void SetRect(const Rect& r) override;
  Rect GetRect() const override { return rect_; }
  Size GetPreferredSize() override;
  int GetViewType() const override { return VIEW_PANEL; }
  void Close() override;

  // Builds the panel and opens it in the window (made at the view's size).
  // An open view is closed first.
  void OpenIn(std::unique_ptr<platform::Window> window);
  // The editor's idle work: the window's events, pop-ups that closed, the
  // tool tip.
  void Idle();
  CMyView* root() const;
  CContainer* container() const { return container_; }
  Size size() const { return {Width(rect_), Height(rect_)}; }

  // ---- Window events
  void on_mouse(const platform::MouseEvent& event) override;
  void on_context_menu(int x, int y) override;
  void on_capture_lost() override;

  void ShowAboutBox(const std::string& text);
  // A menu of a widget (a drop-down list) at a point of this window; the
  // chosen command goes to `chosen`.
  void ShowPopupMenu(ContextMenu menu, Point at, std::function<void(int)> chosen);
  PopupMenu* open_menu() const { return menu_ && !menu_->closed() ? menu_.get() : nullptr; }
  AboutBox* about_box() const { return about_ && !about_->closed() ? about_.get() : nullptr; }
  ToolTipBubble* tool_tip() const { return tip_ && !tip_->closed() ? tip_.get() : nullptr; }
  // Messages about skin files (images that cannot be found or read) since
  // the last look, shown in one pop-up that does not wait (called when the
  // panel opens and at idle).
  void ShowNotices();
  // A view drawn only for its picture leaves them for the editor.
  void SetShowsNotices(bool on) { shows_notices_ = on; }
  AboutBox* notice_box() const { return notice_ && !notice_->closed() ? notice_.get() : nullptr; }
  // The name the About box's caption starts with.
  void SetDisplayName(std::string name) { display_name_ = std::move(name); }

 private:
  void HideTip();

  CVisualOb* root_ = nullptr;
  CContainer* container_;
  SkinInfo* skin_;
  std::string display_name_ = "Morvatone";
  std::unique_ptr<PopupMenu> menu_;
  std::unique_ptr<AboutBox> about_;
  std::unique_ptr<ToolTipBubble> tip_;
  std::unique_ptr<AboutBox> notice_;
  bool shows_notices_ = true;
  Point hover_{};
  std::uint32_t hover_since_ = 0;
  bool hovering_ = false;
};

// The panel's picture: a view of the given size opened in a window in
// memory, painted once. Pixels 0x00RRGGBB, rows top to bottom.
struct PanelPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};
PanelPicture RenderPanel(CContainer* top, Size size);

// The stored panel size kept to what a window can be: 16 ... 4096 pixels a
// side; a patch that stores none gets 400 x 300.
Size PanelSizeFromStored(int width, int height);

}  // namespace mv
