// The panel's visual objects: every object shows one document object in one
// view, keeps a rectangle in its parent's coordinates, paints itself and its
// children and takes the input that falls on it. CVisualOb is the base,
// CPaintObject the windowless object, CWndOb the object that owns a window
// (the editor view); children are reached through iterators. The input
// state (focus, capture, keyboard-input object, menu target, last press
// time) is one per process and lives on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "archive/object.h"
#include "document/iterators.h"
#include "document/notifier.h"
#include "platform/window.h"
#include "skin/canvas.h"

namespace mv {

class CDocOb;
class CMorvatoneDocBase;
class CWndOb;
class SkinInfo;
struct ContextMenu;

enum VisualFlags : std::uint32_t {
  VF_CENTRE_X = 0x4,
  VF_OPEN = 0x8,
  VF_FILL_X = 0x10,
  VF_THICK_FRAME = 0x20,
  VF_READ_ONLY = 0x40,
  VF_TRANSPARENT = 0x80,
  VF_TEMPORARY = 0x100,
  VF_TAKES_FOCUS = 0x400,
  VF_FILL_Y = 0x800,
  VF_IN_PARENT = 0x1000,
  VF_MENU_FROM_PARENT = 0x2000,
  VF_HAS_TIP = 0x4000,
  VF_HIT_CHILDREN_ONLY = 0x20000,
  VF_REDRAW_ON_MOVE = 0x40000,
  VF_HINT_FROM_PARENT = 0x80000,
  VF_NO_SCROLLER = 0x100000,
  VF_AUTO_SIZE = 0x200000,
};

// Menu commands the panel itself knows.
enum PanelCommand : int {
  CMD_INSERT_PREFAB = 32784,
  CMD_INSERT_MODULE_FIRST = 32908,  // inserting a module of the module list ...
  CMD_INSERT_MODULE_LAST = 34908,   // ... one command per type
  CMD_ABOUT = 34923,
};

struct Size {
  int cx = 0;
  int cy = 0;
  bool operator==(const Size&) const = default;
};

// Rectangle helpers (left/top inclusive, right/bottom exclusive).
inline int Width(const Rect& r) { return r.right - r.left; }
inline int Height(const Rect& r) { return r.bottom - r.top; }
inline bool IsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }
inline bool Contains(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
inline Rect Offset(Rect r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
Rect Intersect(const Rect& a, const Rect& b);  // empty (all 0) when they do not meet
Rect Union(const Rect& a, const Rect& b);      // an empty side is ignored

class CVisualOb;

// Children of a visual object, front (head) to back (tail). The caller owns
// the iterator; items are not owned by it.
class it_visual_ob : public GenericIterator<CVisualOb> {
 public:
  virtual CVisualOb* RemoveCurrent() = 0;
  virtual bool Find(CVisualOb* item) = 0;
  virtual void AddHead(CVisualOb* item) = 0;
  virtual void AddTail(CVisualOb* item) = 0;
  virtual void InsertBefore(CVisualOb* item) = 0;
  virtual void Last() = 0;
  virtual void Prev() = 0;
};

// Over a list the object keeps.
class it_visual_ob_list : public it_visual_ob {
 public:
  explicit it_visual_ob_list(std::list<CVisualOb*>& list) : list_(list), pos_(list.begin()) {}
  void First() override { pos_ = list_.begin(); }
  void Next() override {
    if (pos_ != list_.end()) ++pos_;
  }
  bool IsDone() const override { return pos_ == list_.end(); }
  CVisualOb* CurrentItem() const override { return pos_ == list_.end() ? nullptr : *pos_; }
  CVisualOb* RemoveCurrent() override;
  bool Find(CVisualOb* item) override;
  void AddHead(CVisualOb* item) override { list_.push_front(item); }
  void AddTail(CVisualOb* item) override { list_.push_back(item); }
  void InsertBefore(CVisualOb* item) override { list_.insert(pos_ == list_.end() ? list_.begin() : pos_, item); }
  void Last() override;
  void Prev() override;

 private:
  std::list<CVisualOb*>& list_;
  std::list<CVisualOb*>::iterator pos_;
};

// Over one child slot.
class it_visual_ob_single : public it_visual_ob {
 public:
  explicit it_visual_ob_single(CVisualOb*& slot) : slot_(slot) {}
  void First() override { done_ = slot_ == nullptr; }
  void Next() override { done_ = true; }
  bool IsDone() const override { return done_ || slot_ == nullptr; }
  CVisualOb* CurrentItem() const override { return IsDone() ? nullptr : slot_; }
  CVisualOb* RemoveCurrent() override;
  bool Find(CVisualOb* item) override;
  void AddHead(CVisualOb* item) override { slot_ = item; }
  void AddTail(CVisualOb* item) override { slot_ = item; }
  void InsertBefore(CVisualOb* item) override { slot_ = item; }
  void Last() override { First(); }
  void Prev() override { done_ = true; }

 private:
  CVisualOb*& slot_;
  bool done_ = false;
};

// No children.
class it_visual_ob_list_empty : public it_visual_ob {
 public:
  void First() override {}
  void Next() override {}
  bool IsDone() const override { return true; }
  CVisualOb* CurrentItem() const override { return nullptr; }
  CVisualOb* RemoveCurrent() override { return nullptr; }
  bool Find(CVisualOb*) override { return false; }
  void AddHead(CVisualOb*) override {}
  void AddTail(CVisualOb*) override {}
  void InsertBefore(CVisualOb*) override {}
  void Last() override {}
  void Prev() override {}
};

// The input state of the process (user-interface thread only).
struct InputState {
  CVisualOb* focus = nullptr;
  CVisualOb* capture = nullptr;
  CVisualOb* keyboard_input = nullptr;
  CVisualOb* menu_target = nullptr;
  Point menu_point{};  // the right click, in the editor window's coordinates
  std::uint32_t last_press_time = 0;
  bool pressed_before = false;
  // The millisecond clock presses are timed with (tests inject one).
  std::function<std::uint32_t()> clock;
  // The text of the tool tip shown last (outlives the request).
  std::string tip_text;
  std::uint32_t now() const;
};
InputState& input_state();

// Shared by every window of the process: one 128 x 128 tile, created with
// the first CWndOb and freed with the last.
constexpr int kTileSize = 128;
Surface* shared_tile();
int window_object_count();

class CVisualOb : public Notifiable {
 public:
  explicit CVisualOb(CDocOb* doc_ob = nullptr);
  // Leaves the parent; clears the input state's pointers to this object.
  ~CVisualOb() override;

  void OnNotify(Notifier* notifier, int code, const NotifyArg& arg) override;
  virtual Point GetScrollOrigin() const { return {}; }
  virtual std::string GetHint() const;
  virtual int GetGridSize() const;
  virtual platform::Window* GetHostWnd() const;
  virtual SkinInfo* GetSkin() const;
  virtual std::unique_ptr<it_visual_ob> NewChildIterator() { return std::make_unique<it_visual_ob_list_empty>(); }
  virtual void OnKeyDown(int key, bool repeat, unsigned flags);
  virtual void OnKeyUp(int key, bool repeat, unsigned flags);
  virtual void OnChar(int key, bool repeat, unsigned flags) { (void)key, (void)repeat, (void)flags; }
  virtual void KillFocus();
  virtual Point LocalToScreen(int x, int y) const;
  virtual void SetCapture();
  virtual int GetViewType() const;
  virtual void OnChildClicked(CVisualOb* child);
  virtual void OnChildReleased(CVisualOb* child);
  virtual void OnLButtonDown(unsigned flags, int x, int y);
  virtual void OnLButtonUp(unsigned flags, int x, int y);
  virtual void OnMouseMove(unsigned flags, int x, int y) { (void)flags, (void)x, (void)y; }
  virtual void OnLButtonDblClk(unsigned flags, int x, int y) { (void)flags, (void)x, (void)y; }
  virtual void Paint(Canvas& canvas) = 0;
  virtual void RaiseWindows();
  virtual void SetFocus();
  virtual CDocOb* GetDocOb() const { return doc_ob_; }
  virtual void SetDocOb(CDocOb* doc_ob) { doc_ob_ = doc_ob; }
  virtual void SetSelected(bool selected);
  virtual bool IsSelected() const;
  virtual void FillContextMenu(ContextMenu& menu, int x, int y);
  virtual void OnCommand(int id, int x, int y);
  virtual void OnMoved(Point delta);
  virtual void Close();
  virtual void Open();
  virtual void SetRect(const Rect& r);
  virtual Rect GetRect() const;
  virtual Rect GetClientRect() const = 0;
  virtual int GetLayer() const { return 100; }
  virtual bool HitTest(Point p);
  virtual void InvalidateRect(const Rect& r) { (void)r; }
  virtual Size GetPreferredSize() { return {10, 10}; }
  virtual void AddChild(CVisualOb* child, bool at_front);
  virtual void RemoveChild(CVisualOb* child);
  virtual void AutoSize(CVisualOb* child);

  // The deepest object under a point of this object's coordinates.
  CVisualOb* FindObjectAt(Point p);
  // A point of this object's coordinates in `other`'s.
  Point MapPointTo(const CVisualOb* other, Point p) const;
  // The nearest ancestor (or this) that owns a window.
  CWndOb* GetHostWindowObject() const;
  CMorvatoneDocBase* GetDocument() const;
  void SetFlags(std::uint32_t bits, bool on);
  std::uint32_t flags() const { return flags_; }
  bool IsOpen() const { return (flags_ & VF_OPEN) != 0; }
  void AddTemporaryChild(CVisualOb* child, bool at_front);
  CVisualOb* parent() const { return parent_; }
  void set_parent(CVisualOb* parent) { parent_ = parent; }
  int tab_index() const { return tab_index_; }
  void set_tab_index(int index) { tab_index_ = index; }
  // Children front to back (a copy: callers may change the list).
  std::vector<CVisualOb*> Children();
  // Invalidates the whole object in its parent.
  void InvalidateAll();

 protected:
  // Deletes the temporary children, closes the others.
  void CloseChildren();
  void OpenChildren();
  // Deletes every child still held (destructors of objects with children).
  void DeleteChildren();
  // Starts or stops listening to the document object.
  void Listen(bool on);

  Rect rect_{};
  CDocOb* doc_ob_ = nullptr;
  std::uint32_t flags_ = VF_IN_PARENT;
  CVisualOb* parent_ = nullptr;
  int tab_index_ = -1;
  bool listening_ = false;
};

// A windowless object: painted, hit-tested and fed by the nearest ancestor
// that owns a window.
class CPaintObject : public CVisualOb {
 public:
  explicit CPaintObject(CDocOb* doc_ob = nullptr) : CVisualOb(doc_ob) {}
  ~CPaintObject() override;

  void OnNotify(Notifier* notifier, int code, const NotifyArg& arg) override;
  void OnKeyDown(int key, bool repeat, unsigned flags) final { OnKeyDownImpl(key, repeat, flags); }
  void OnKeyUp(int key, bool repeat, unsigned flags) final { OnKeyUpImpl(key, repeat, flags); }
  void OnChar(int key, bool repeat, unsigned flags) final { OnKey(key, repeat, flags); }
  void KillFocus() override;
  void OnLButtonDown(unsigned flags, int x, int y) final { OnLButtonDownImpl(flags, x, y); }
  void OnLButtonUp(unsigned flags, int x, int y) final { OnLButtonUpImpl(flags, x, y); }
  void OnMouseMove(unsigned flags, int x, int y) final { OnMouseMoveImpl(flags, x, y); }
  void OnLButtonDblClk(unsigned flags, int x, int y) final { OnLButtonDblClkImpl(flags, x, y); }
  void Paint(Canvas& canvas) override;
  void SetFocus() override;
  void SetSelected(bool selected) override;
  void Close() override;
  void Open() override;
  void SetRect(const Rect& r) override;
  Rect GetRect() const override { return rect_; }
  Rect GetClientRect() const override { return {0, 0, Width(rect_), Height(rect_)}; }
  void InvalidateRect(const Rect& r) override;

  virtual void OnKeyDownImpl(int key, bool repeat, unsigned flags);
  virtual void OnKeyUpImpl(int key, bool repeat, unsigned flags);
  virtual void OnKey(int key, bool repeat, unsigned flags);
  virtual void PaintSelf(Canvas& canvas) { (void)canvas; }
  virtual void OnLButtonDownImpl(unsigned flags, int x, int y);
  virtual void OnLButtonUpImpl(unsigned flags, int x, int y);
  virtual void OnMouseMoveImpl(unsigned flags, int x, int y) { (void)flags, (void)x, (void)y; }
  virtual void OnLButtonDblClkImpl(unsigned flags, int x, int y) { (void)flags, (void)x, (void)y; }
};

// An object bound to a window: the editor view. It paints its windowless
// descendants through the shared tile and routes the window's input.
class CWndOb : public CVisualOb, public platform::WindowClient {
 public:
  explicit CWndOb(CDocOb* doc_ob = nullptr);
  ~CWndOb() override;

  Point GetScrollOrigin() const override { return {}; }
  void KillFocus() override;
  Point LocalToScreen(int x, int y) const override;
  void SetCapture() override;
  void Paint(Canvas&) override {}
  void RaiseWindows() override;
  void SetFocus() override;
  void OnMoved(Point delta) override;
  void Close() override;
  void SetRect(const Rect& r) override;
  Rect GetClientRect() const override;
  void InvalidateRect(const Rect& r) override;
  virtual Point AutoScroll(Point) { return {}; }

  platform::Window* window() const { return window_.get(); }
  // Takes the window (made by the derived class's Open).
  void AttachWindow(std::unique_ptr<platform::Window> window);
  void DestroyWindow();
  // Releases the capture of this window and clears the capture object.
  void ReleaseCapture();

  // ---- The window's events (platform::WindowClient)
  void on_paint(const platform::WinRect& clip) override;
  void on_mouse(const platform::MouseEvent& event) override;
  void on_key(const platform::KeyEvent& event) override;
  void on_char(char32_t character, bool repeat, unsigned flags) override;
  void on_context_menu(int x, int y) override;
  void on_capture_lost() override;
  void on_focus_lost() override;

  // The context menu of the object at a point of this window: the menu as
  // filled (empty when none opens). The menu target is set while it is open.
  virtual bool OpenContextMenu(Point p, ContextMenu& menu);
  // A command chosen from the open context menu.
  virtual void OnMenuCommand(int id);
  // The tool tip text at a point of this window ("" for none).
  std::string ToolTipText(Point p);
  // While an object holds the capture, the last mouse move is repeated
  // every 50 ms (checked at idle), so a drag held near an edge keeps
  // scrolling; the release stops it.
  static constexpr std::uint32_t kDragRepeatMs = 50;
  void DragTimerTick();

 protected:
  std::unique_ptr<platform::Window> window_;
  platform::MouseEvent last_move_{};
  bool drag_timer_ = false;
  std::uint32_t drag_timer_due_ = 0;
};

// Paints `owner`'s children over `clip` (its client coordinates) tile by
// tile: 128 x 128 tiles from the clip's top-left, each painted through a
// fresh canvas over the tile pixels (the shared tile unless given) clipped
// to the tile's part of the clip, then handed to `present` with its
// position and size.
using TilePresenter = std::function<void(const std::uint32_t* pixels, int stride, int x, int y, int w, int h)>;
void PaintTiles(CVisualOb& owner, const Rect& clip, const TilePresenter& present, std::uint32_t* tile_pixels = nullptr,
                int tile_stride = kTileSize);
// Paints the children of an object, last to first, skipping those outside
// the clip.
void PaintChildren(CVisualOb& object, Canvas& canvas);

// Moves the focus along the tab order from `from` (backwards when asked).
void MoveFocus(CVisualOb* from, bool backwards);

}  // namespace mv
