/*
 * Implements the tree of visual objects behind the panel: rectangle helpers, child iterators over
 * a list or a single slot, and the process-wide InputState for focus, keyboard, capture and menu
 * target. It also holds the CVisualOb, CPaintObject and CWndOb classes. Coordinates are local to
 * each object; LocalToScreen and MapPointTo walk up the parents to the first CWndOb that has a
 * window. Painting starts at a CWndOb's on_paint, which paints children back to front into square
 * tiles of one shared surface; invalidation climbs the other way, offset by each rectangle. Mouse
 * input enters at CWndOb and goes to the object under the point or to the one holding the capture,
 * while a drag timer repeats the last move.
 */
#include "gui/visual_ob.h"

#include <algorithm>
#include <climits>

#include "document/doc_ob.h"
#include "document/document.h"
#include "gui/context_menu.h"
#include "platform/platform.h"
#include "skin/skin_manager.h"

namespace mv {

// ---- Rectangles ----------------------------------------------------------------------

Rect Intersect(const Rect& a, const Rect& b) {
  // Overlap gives the shared part; no overlap gives an empty Rect. Example: {0,0,10,10} and
  // {5,5,20,20} give {5,5,10,10}.
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return IsEmpty(r) ? Rect{} : r;
}

Rect Union(const Rect& a, const Rect& b) {
  // An empty side is ignored, so an empty Rect never stretches the union to the origin.
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// ---- Iterators ------------------------------------------------------------------------

CVisualOb* it_visual_ob_list::RemoveCurrent() {
  if (pos_ == list_.end()) return nullptr;
  CVisualOb* item = *pos_;
  // erase leaves the position on the following item, so a forward walk can continue after a
  // removal.
  pos_ = list_.erase(pos_);
  return item;
}

bool it_visual_ob_list::Find(CVisualOb* item) {
  pos_ = std::find(list_.begin(), list_.end(), item);
  return pos_ != list_.end();
}

void it_visual_ob_list::Last() { pos_ = list_.empty() ? list_.end() : std::prev(list_.end()); }

void it_visual_ob_list::Prev() {
  if (pos_ == list_.end()) return;
  // Stepping back from the head leaves the position at the end, which ends a backward walk such as
  // PaintChildren's.
  pos_ = pos_ == list_.begin() ? list_.end() : std::prev(pos_);
}

CVisualOb* it_visual_ob_single::RemoveCurrent() {
  if (IsDone()) return nullptr;
  CVisualOb* item = slot_;
  slot_ = nullptr;
  done_ = true;
  return item;
}

bool it_visual_ob_single::Find(CVisualOb* item) {
  // Matches only when the slot holds exactly that object; a null item never matches.
  done_ = slot_ == nullptr || slot_ != item;
  return !done_;
}

// ---- Process-wide state ---------------------------------------------------------------

InputState& input_state() {
  static InputState state;
  return state;
}

// A clock set on the state replaces the platform's millisecond counter.
std::uint32_t InputState::now() const { return clock ? clock() : platform::milliseconds(); }

namespace {

struct SharedTile {
  int windows = 0;
  std::unique_ptr<Surface> tile;
};
// windows counts the live CWndOb objects; the shared tile exists only while that count is above
// zero.
SharedTile& shared_tile_state() {
  static SharedTile state;
  return state;
}

}  // namespace

Surface* shared_tile() { return shared_tile_state().tile.get(); }
int window_object_count() { return shared_tile_state().windows; }

// ---- CVisualOb ------------------------------------------------------------------------

CVisualOb::CVisualOb(CDocOb* doc_ob) : doc_ob_(doc_ob) {}

// Clears every InputState pointer that names this object, so none is left pointing at a deleted
// object.
CVisualOb::~CVisualOb() {
  if (parent_ && (flags_ & VF_IN_PARENT)) parent_->RemoveChild(this);
  InputState& s = input_state();
  if (s.focus == this) s.focus = nullptr;
  if (s.keyboard_input == this) s.keyboard_input = nullptr;
  // A deleted object must not keep the capture or the menu either.
  if (s.capture == this) s.capture = nullptr;
  if (s.menu_target == this) s.menu_target = nullptr;
}

void CVisualOb::Listen(bool on) {
  // listening_ keeps AddListener and RemoveListener paired, so repeated Open or Close calls
  // subscribe once.
  if (!doc_ob_ || on == listening_) return;
  listening_ = on;
  if (on)
    doc_ob_->AddListener(this);
  else
    doc_ob_->RemoveListener(this);
}

void CVisualOb::OnNotify(Notifier* notifier, int code, const NotifyArg& arg) {
  if (notifier == doc_ob_ && doc_ob_) {
    // The document object is gone: the pointer is dropped and rectangles fall back to rect_.
    if (code == NC_DESTROYED) {
      listening_ = false;
      doc_ob_ = nullptr;
      return;
    }
    // Only a rectangle change for this object's own view is applied; changes in other views are
    // ignored.
    if (code == NC_RECT && arg.kind == NotifyArg::Kind::Int && arg.value == GetViewType())
      SetRect(doc_ob_->GetRect(GetViewType()));
  }
}

std::string CVisualOb::GetHint() const {
  if ((flags_ & VF_HINT_FROM_PARENT) && parent_) return parent_->GetHint();
  return {};
}

// Grid size, host window, skin and view type come from the nearest ancestor that answers; a root
// answers 1, null, the default skin and VIEW_PANEL.
int CVisualOb::GetGridSize() const { return parent_ ? parent_->GetGridSize() : 1; }

platform::Window* CVisualOb::GetHostWnd() const { return parent_ ? parent_->GetHostWnd() : nullptr; }

SkinInfo* CVisualOb::GetSkin() const { return parent_ ? parent_->GetSkin() : GetSkinManager().FindSkin("default"); }

// Keys go to the keyboard_input object, never back to this object, which keeps the call from
// recursing into itself.
void CVisualOb::OnKeyDown(int key, bool repeat, unsigned flags) {
  CVisualOb* k = input_state().keyboard_input;
  if (k && k != this) k->OnKeyDown(key, repeat, flags);
}

void CVisualOb::OnKeyUp(int key, bool repeat, unsigned flags) {
  CVisualOb* k = input_state().keyboard_input;
  if (k && k != this) k->OnKeyUp(key, repeat, flags);
}

void CVisualOb::KillFocus() {
  if (input_state().focus == this) input_state().focus = nullptr;
}

Point CVisualOb::LocalToScreen(int x, int y) const {
  const Rect r = GetRect();
  const Point scroll = GetScrollOrigin();
  // Each level adds its own origin and subtracts its scroll. Example: a point (5, 5) in an object
  // at (10, 20) with scroll (0, 4) becomes (15, 21) in the parent.
  x += r.left - scroll.x;
  y += r.top - scroll.y;
  return parent_ ? parent_->LocalToScreen(x, y) : Point{x, y};
}

void CVisualOb::SetCapture() {
  // The parent chain runs first, so the host window takes the platform capture and sets capture to
  // itself; the assignment here then names this object.
  if (parent_) parent_->SetCapture();
  input_state().capture = this;
}

int CVisualOb::GetViewType() const { return parent_ ? parent_->GetViewType() : VIEW_PANEL; }

void CVisualOb::OnChildClicked(CVisualOb* child) {
  // The click reports this object further up; focus moves to the clicked child only when it has
  // VF_TAKES_FOCUS.
  if (parent_) parent_->OnChildClicked(this);
  if (child && (child->flags() & VF_TAKES_FOCUS)) child->SetFocus();
}

void CVisualOb::OnChildReleased(CVisualOb*) {
  if (parent_) parent_->OnChildReleased(this);
}

void CVisualOb::OnLButtonDown(unsigned flags, int x, int y) {
  InputState& s = input_state();
  // Two presses within 200 ms give a double click before the click is reported. Example: presses
  // at 1000 and 1150 ms. Unsigned subtraction keeps this correct across counter wraparound.
  const std::uint32_t now = s.now();
  // Double clicks are told by time: the window asks for none.
  if (s.pressed_before && now - s.last_press_time < 200u) OnLButtonDblClk(flags, x, y);
  s.last_press_time = now;
  s.pressed_before = true;
  if (parent_) parent_->OnChildClicked(this);
}

void CVisualOb::OnLButtonUp(unsigned, int, int) {
  // The platform capture is released through the host window when there is one; otherwise only the
  // pointer is cleared.
  if (CWndOb* host = GetHostWindowObject())
    host->ReleaseCapture();
  else
    input_state().capture = nullptr;
  if (parent_) parent_->OnChildReleased(this);
  // A release focuses the object it lands on.
  SetFocus();
}

void CVisualOb::RaiseWindows() {
  for (CVisualOb* c : Children()) c->RaiseWindows();
}

void CVisualOb::SetFocus() {
  InputState& s = input_state();
  if (s.focus == this) return;
  // The old focus is told to KillFocus first, so it can repaint itself as unfocused.
  if (s.focus) s.focus->KillFocus();
  s.focus = this;
}

void CVisualOb::SetSelected(bool selected) {
  // Selection lives in the document object; without one, nothing changes.
  if (selected != IsSelected() && doc_ob_) doc_ob_->SetSelected(selected, false);
}

bool CVisualOb::IsSelected() const { return doc_ob_ && doc_ob_->selected; }

void CVisualOb::FillContextMenu(ContextMenu& menu, int x, int y) {
  // Transparent objects and those with VF_MENU_FROM_PARENT let the parent fill the menu, with the
  // point mapped into the parent's coordinates.
  if ((flags_ & (VF_TRANSPARENT | VF_MENU_FROM_PARENT)) && parent_) {
    const Point p = MapPointTo(parent_, {x, y});
    parent_->FillContextMenu(menu, p.x, p.y);
    return;
  }
  if (doc_ob_) doc_ob_->AddContextMenuItems(&menu);
}

void CVisualOb::OnCommand(int id, int x, int y) {
  // Inserting modules is the business of the container further up.
  const bool for_parent = id >= CMD_INSERT_MODULE_FIRST && id <= CMD_INSERT_MODULE_LAST;
  // Commands go to the parent, with the point mapped, when there is no document object or the
  // command is a module insert; at the root they are dropped.
  if (!doc_ob_ || for_parent) {
    if (parent_) {
      const Point p = MapPointTo(parent_, {x, y});
      parent_->OnCommand(id, p.x, p.y);
    }
    return;
  }
  doc_ob_->OnCommand(id);
}

void CVisualOb::OnMoved(Point delta) {
  for (CVisualOb* c : Children()) c->OnMoved(delta);
}

void CVisualOb::CloseChildren() {
  auto it = NewChildIterator();
  // The children are sorted first and changed afterwards, because deleting a child changes the
  // list the iterator walks.
  std::vector<CVisualOb*> temporary, others;
  for (it->First(); !it->IsDone(); it->Next()) {
    CVisualOb* c = it->CurrentItem();
    (c->flags() & VF_TEMPORARY ? temporary : others).push_back(c);
  }
  // Temporary children are deleted outright; the others are only closed and can be opened again.
  for (CVisualOb* c : temporary) delete c;  // leaves the list itself
  for (CVisualOb* c : others) c->Close();
}

void CVisualOb::OpenChildren() {
  for (CVisualOb* c : Children())
    if (!c->IsOpen()) c->Open();
}

// Children() returns a copy, so each deletion leaves the loop unaffected.
void CVisualOb::DeleteChildren() {
  for (CVisualOb* c : Children()) delete c;
}

// The children are closed before the open flag is cleared and listening stops.
void CVisualOb::Close() {
  if (!IsOpen()) return;
  CloseChildren();
  flags_ &= ~VF_OPEN;
  Listen(false);
}

// The flag is set before the children open, so a child asking its parent sees it open.
void CVisualOb::Open() {
  flags_ |= VF_OPEN;
  Listen(true);
  OpenChildren();
}

void CVisualOb::SetRect(const Rect& r) {
  // With a document object, the rectangle is kept there per view, and GetRect reads it back from
  // there.
  if (doc_ob_)
    doc_ob_->SetRect(GetViewType(), r);
  else
    rect_ = r;
}

Rect CVisualOb::GetRect() const { return doc_ob_ ? doc_ob_->GetRect(GetViewType()) : rect_; }

bool CVisualOb::HitTest(Point p) {
  if (!Contains(GetClientRect(), p)) return false;
  // An opaque object is hit anywhere in its client rectangle. Transparent and children-only
  // objects are hit only where a child is, with the point adjusted by the scroll and the child's
  // origin.
  if (!(flags_ & (VF_TRANSPARENT | VF_HIT_CHILDREN_ONLY))) return true;
  const Point scroll = GetScrollOrigin();
  p.x += scroll.x;
  p.y += scroll.y;
  for (CVisualOb* c : Children()) {
    const Rect r = c->GetRect();
    if (c->HitTest({p.x - r.left, p.y - r.top})) return true;
  }
  return false;
}

void CVisualOb::AddChild(CVisualOb* child, bool at_front) {
  if (!child) return;
  auto it = NewChildIterator();
  // The head is painted last and hit-tested first, so at_front puts the child on top.
  if (at_front)
    it->AddHead(child);
  else
    it->AddTail(child);
  child->parent_ = this;
}

void CVisualOb::RemoveChild(CVisualOb* child) {
  auto it = NewChildIterator();
  // A child not in the list is left as it is.
  if (it->Find(child)) {
    it->RemoveCurrent();
    child->parent_ = nullptr;
  }
}

void CVisualOb::AutoSize(CVisualOb*) {
  // Keeps the top-left corner and takes the preferred size; the parent is asked to resize only
  // when the rectangle changed. Example: {10,10,60,40} with preferred 80×30 becomes {10,10,90,40}.
  if (!(flags_ & VF_AUTO_SIZE)) return;
  const Rect r = GetRect();
  const Size s = GetPreferredSize();
  const Rect wanted{r.left, r.top, r.left + s.cx, r.top + s.cy};
  if (wanted == r) return;
  SetRect(wanted);
  if (parent_) parent_->AutoSize(this);
}

CVisualOb* CVisualOb::FindObjectAt(Point p) {
  const Point scroll = GetScrollOrigin();
  p.x += scroll.x;
  p.y += scroll.y;
  for (CVisualOb* c : Children()) {
    const Rect r = c->GetRect();
    const Point q{p.x - r.left, p.y - r.top};
    // The first child hit in list order, which is the frontmost, is searched further; a point on
    // no child answers this object.
    if (c->HitTest(q)) return c->FindObjectAt(q);
  }
  return this;
}

// The point goes through screen coordinates; a null target leaves it in screen coordinates.
Point CVisualOb::MapPointTo(const CVisualOb* other, Point p) const {
  const Point s = LocalToScreen(p.x, p.y);
  const Point o = other ? other->LocalToScreen(0, 0) : Point{};
  return {s.x - o.x, s.y - o.y};
}

// The nearest CWndOb found walking up from this object itself.
CWndOb* CVisualOb::GetHostWindowObject() const {
  for (const CVisualOb* v = this; v; v = v->parent_)
    if (auto* w = dynamic_cast<const CWndOb*>(v)) return const_cast<CWndOb*>(w);
  return nullptr;
}

// The document of the nearest object, this one included, that has a document object.
CMorvatoneDocBase* CVisualOb::GetDocument() const {
  for (const CVisualOb* v = this; v; v = v->parent_)
    if (v->doc_ob_) return v->doc_ob_->GetDocument();
  return nullptr;
}

void CVisualOb::SetFlags(std::uint32_t bits, bool on) {
  if (on)
    flags_ |= bits;
  else
    flags_ &= ~bits;
}

void CVisualOb::AddTemporaryChild(CVisualOb* child, bool at_front) {
  if (!child) return;
  // The flag makes CloseChildren delete this child instead of only closing it.
  child->SetFlags(VF_TEMPORARY, true);
  AddChild(child, at_front);
}

// A copy of the child list, safe to walk while children are added or deleted.
std::vector<CVisualOb*> CVisualOb::Children() {
  std::vector<CVisualOb*> out;
  auto it = NewChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) out.push_back(it->CurrentItem());
  return out;
}

void CVisualOb::InvalidateAll() { InvalidateRect(GetClientRect()); }

// ---- CPaintObject ---------------------------------------------------------------------

CPaintObject::~CPaintObject() = default;

void CPaintObject::OnNotify(Notifier* notifier, int code, const NotifyArg& arg) {
  switch (code) {
    case NC_SELECTION:
    case NC_LINE_MARKED:
      // Only focusable objects repaint on selection or marking changes.
      if (flags_ & VF_TAKES_FOCUS) InvalidateAll();
      break;
    case NC_PASTED: {
      std::vector<CVisualOb*> pasted;
      for (CVisualOb* c : Children())
        if (c->IsOpen() && arg.kind == NotifyArg::Kind::DocOb && c->GetDocOb() == arg.doc_ob) pasted.push_back(c);
      for (CVisualOb* c : pasted) c->RaiseWindows();
      break;
    }
    default: break;
  }
  // The base class still handles destruction and rectangle notifications for every code.
  CVisualOb::OnNotify(notifier, code, arg);
}

void CPaintObject::KillFocus() {
  if (input_state().focus == this) {
    input_state().focus = nullptr;
    // A focusable object repaints only when it actually held the focus.
    if (flags_ & VF_TAKES_FOCUS) InvalidateAll();
  }
}

void CPaintObject::Paint(Canvas& canvas) {
  PaintSelf(canvas);
  PaintChildren(*this, canvas);
}

void CPaintObject::SetFocus() {
  // The host window takes platform focus first so key events reach this window.
  if (platform::Window* w = GetHostWnd(); w && !w->has_focus()) w->set_focus();
  const bool was = input_state().focus == this;
  CVisualOb::SetFocus();
  // Repainted only when the focus is newly gained.
  if (!was && (flags_ & VF_TAKES_FOCUS)) InvalidateAll();
}

void CPaintObject::SetSelected(bool selected) {
  const bool was = IsSelected();
  CVisualOb::SetSelected(selected);
  // Repainted only when the selection actually changed.
  if (was != IsSelected()) InvalidateAll();
}

void CPaintObject::Close() {
  if (!IsOpen()) return;
  // Invalidated while still open, since InvalidateRect does nothing once closed.
  InvalidateAll();
  CVisualOb::Close();
}

void CPaintObject::Open() {
  CVisualOb::Open();
  // Invalidated after opening, for the same reason.
  InvalidateAll();
}

void CPaintObject::SetRect(const Rect& r) {
  if (r == rect_) return;
  const Rect old = rect_;
  rect_ = r;
  // The document object keeps it too (it notifies 35, which finds the
  // rectangle unchanged).
  if (doc_ob_) doc_ob_->SetRect(GetViewType(), r);
  // Children learn of a move, not of a size change.
  if (old.left != r.left || old.top != r.top) OnMoved({r.left - old.left, r.top - old.top});
  // The parent repaints both the old and the new area. Example: {0,0,50,50} moved to {10,0,60,50}
  // invalidates {0,0,60,50}.
  if (IsOpen() && parent_) parent_->InvalidateRect(Union(old, r));
}

void CPaintObject::InvalidateRect(const Rect& r) {
  if (!IsOpen() || !parent_ || IsEmpty(r)) return;
  // The area is shifted by this object's origin into the parent's coordinates and climbs until a
  // window takes it.
  parent_->InvalidateRect(Offset(r, rect_.left, rect_.top));
}

void CPaintObject::OnKeyDownImpl(int key, bool repeat, unsigned flags) {
  CVisualOb* k = input_state().keyboard_input;
  if (k && k != this) k->OnKeyDown(key, repeat, flags);
}

void CPaintObject::OnKeyUpImpl(int key, bool repeat, unsigned flags) {
  CVisualOb* k = input_state().keyboard_input;
  if (k && k != this) k->OnKeyUp(key, repeat, flags);
}

void CPaintObject::OnKey(int key, bool, unsigned flags) {
  // Tab moves the focus forward and Shift+Tab back; Return moves forward.
  if (key == platform::KC_TAB)
    MoveFocus(this, (flags & platform::IF_SHIFT) != 0);
  else if (key == platform::KC_RETURN)
    MoveFocus(this, false);
}

void CPaintObject::OnLButtonDownImpl(unsigned flags, int x, int y) { CVisualOb::OnLButtonDown(flags, x, y); }

void CPaintObject::OnLButtonUpImpl(unsigned flags, int x, int y) { CVisualOb::OnLButtonUp(flags, x, y); }

// ---- Tab order ------------------------------------------------------------------------

void MoveFocus(CVisualOb* from, bool backwards) {
  if (!from) return;
  CVisualOb* focus = input_state().focus;
  CVisualOb* object = from;
  // Each level looks among the siblings for the nearest tab index past its own, skipping negative
  // indices. Example: indices 1, 3 and 5, moving forward from 3, picks 5.
  while (CVisualOb* parent = object->parent()) {
    const int own = object->tab_index();
    CVisualOb* pick = nullptr;
    CVisualOb* wrap = nullptr;
    for (CVisualOb* c : parent->Children()) {
      const int t = c->tab_index();
      if (t < 0) continue;
      if (c != object) {
        if (!backwards && t > own && (!pick || t < pick->tab_index())) pick = c;
        if (backwards && t < own && (!pick || t > pick->tab_index())) pick = c;
      }
      // wrap is the lowest index among the siblings, or the highest when moving backwards; it is
      // used when nothing lies past the current one.
      if (!wrap || (backwards ? t > wrap->tab_index() : t < wrap->tab_index())) wrap = c;
    }
    if (pick) {
      pick->SetFocus();
      return;
    }
    // A parent that is itself in the tab order moves the search up a level before any wrap.
    if (parent->tab_index() >= 0) {
      object = parent;
      continue;
    }
    // If the wrap target already holds the focus, focusing the host window first moves the focus
    // off it, so its SetFocus does not return early.
    if (wrap) {
      if (wrap == focus)
        if (CWndOb* host = wrap->GetHostWindowObject()) host->SetFocus();
      wrap->SetFocus();
      return;
    }
    break;
  }
  // No sibling at any level can take the focus, so the host window takes it.
  if (CWndOb* host = from->GetHostWindowObject()) host->SetFocus();
}

// ---- Painting -------------------------------------------------------------------------

void PaintChildren(CVisualOb& object, Canvas& canvas) {
  const Rect clip = canvas.ClipBox();
  // An empty clip paints nothing.
  if (IsEmpty(clip)) return;
  auto it = object.NewChildIterator();
  std::vector<CVisualOb*> back_to_front;
  // The list is walked from the tail, so the head is drawn last and appears on top.
  for (it->Last(); !it->IsDone(); it->Prev()) back_to_front.push_back(it->CurrentItem());
  for (CVisualOb* child : back_to_front) {
    const Rect r = child->GetRect();
    if (IsEmpty(Intersect(r, clip))) continue;
    // Each child paints in its own coordinates; the previous origin is restored for the next
    // child.
    const Point saved = canvas.OffsetViewportOrg(r.left, r.top);
    child->Paint(canvas);
    canvas.SetViewportOrg(saved.x, saved.y);
  }
}

void PaintTiles(CVisualOb& owner, const Rect& clip, const TilePresenter& present, std::uint32_t* tile_pixels,
                int tile_stride) {
  if (IsEmpty(clip)) return;
  std::unique_ptr<Surface> own;
  // Without a caller's buffer, the shared tile is used; when no CWndOb exists, a tile is made for
  // this call alone.
  if (!tile_pixels) {
    Surface* shared = shared_tile();
    if (!shared) {
      own = std::make_unique<Surface>(kTileSize, kTileSize);
      shared = own.get();
    }
    tile_pixels = shared->canvas().pixels();
    tile_stride = kTileSize;
  }
  const Point scroll = owner.GetScrollOrigin();
  // 64-bit counters keep the steps from overflowing when the clip reaches near INT_MAX.
  for (std::int64_t y = clip.top; y < clip.bottom; y += kTileSize) {
    for (std::int64_t x = clip.left; x < clip.right; x += kTileSize) {
      const int tx = static_cast<int>(x), ty = static_cast<int>(y);
      // Tiles at the right and bottom edges are cut to the clip.
      const int w = static_cast<int>(std::min<std::int64_t>(kTileSize, clip.right - x));
      const int h = static_cast<int>(std::min<std::int64_t>(kTileSize, clip.bottom - y));
      // A fresh context per tile: nothing selected on one tile reaches the next.
      Canvas canvas(tile_pixels, kTileSize, kTileSize, tile_stride);
      // The viewport maps the tile's top-left corner, shifted by the scroll, to pixel (0, 0) of
      // the buffer.
      canvas.SetViewportOrg(-tx - scroll.x, -ty - scroll.y);
      canvas.PushClip({tx + scroll.x, ty + scroll.y, tx + scroll.x + w, ty + scroll.y + h});
      PaintChildren(owner, canvas);
      // Each tile is handed on as soon as it is painted, because the next tile reuses the same
      // buffer.
      if (present) present(tile_pixels, tile_stride, tx, ty, w, h);
    }
  }
}

// ---- CWndOb ---------------------------------------------------------------------------

CWndOb::CWndOb(CDocOb* doc_ob) : CVisualOb(doc_ob) {
  SharedTile& t = shared_tile_state();
  // The first window object creates the shared tile.
  if (t.windows++ == 0) t.tile = std::make_unique<Surface>(kTileSize, kTileSize);
}

CWndOb::~CWndOb() {
  // DestroyWindow runs before the count drops, so any capture held in this window is cleared
  // first.
  DestroyWindow();
  SharedTile& t = shared_tile_state();
  if (--t.windows == 0) t.tile.reset();
}

void CWndOb::AttachWindow(std::unique_ptr<platform::Window> window) { window_ = std::move(window); }

void CWndOb::DestroyWindow() {
  InputState& s = input_state();
  // A capture held by an object of this window is cleared along with the window.
  if (s.capture && s.capture->GetHostWindowObject() == this) s.capture = nullptr;
  window_.reset();
}

void CWndOb::ReleaseCapture() {
  if (window_ && window_->has_capture()) window_->release_capture();
  input_state().capture = nullptr;
}

void CWndOb::KillFocus() { CVisualOb::KillFocus(); }

Point CWndOb::LocalToScreen(int x, int y) const {
  // Without a window, the position comes from the parent walk like any visual object.
  if (!window_) return CVisualOb::LocalToScreen(x, y);
  int sx = 0, sy = 0;
  window_->screen_origin(sx, sy);
  return {sx + x, sy + y};
}

void CWndOb::SetCapture() {
  if (window_) window_->set_capture();
  input_state().capture = this;
}

// Raises only its own window; children are not visited.
void CWndOb::RaiseWindows() {
  if (window_) window_->raise();
}

void CWndOb::SetFocus() {
  CVisualOb::SetFocus();
  if (window_ && !window_->has_focus()) window_->set_focus();
}

void CWndOb::OnMoved(Point delta) {
  // The window is placed by SetRect; the children follow their parent.
  CVisualOb::OnMoved(delta);
}

void CWndOb::Close() {
  CVisualOb::Close();
  DestroyWindow();
}

void CWndOb::SetRect(const Rect& r) {
  CVisualOb::SetRect(r);
  if (!window_) return;
  window_->move({r.left, r.top, r.right, r.bottom});
  // The window is repainted after a move only when VF_REDRAW_ON_MOVE is set.
  if (flags_ & VF_REDRAW_ON_MOVE) window_->invalidate(window_->client_rect());
}

// The client rectangle is taken from the window's size, or from its own rectangle when there is no
// window; either way the origin is (0, 0).
Rect CWndOb::GetClientRect() const {
  if (window_) {
    const platform::WinRect r = window_->client_rect();
    return {0, 0, r.width(), r.height()};
  }
  const Rect r = GetRect();
  return {0, 0, Width(r), Height(r)};
}

void CWndOb::InvalidateRect(const Rect& r) {
  if (!IsOpen() || !window_ || IsEmpty(r)) return;
  const Point scroll = GetScrollOrigin();
  // The scroll is subtracted to give window coordinates.
  window_->invalidate({r.left - scroll.x, r.top - scroll.y, r.right - scroll.x, r.bottom - scroll.y});
}

void CWndOb::on_paint(const platform::WinRect& clip) {
  if (!window_) return;
  platform::Window* w = window_.get();
  // Each painted tile is presented to the window at its own position.
  PaintTiles(*this, {clip.left, clip.top, clip.right, clip.bottom},
             [w](const std::uint32_t* px, int stride, int x, int y, int tw, int th) { w->present(px, stride, x, y, tw, th); });
}

void CWndOb::on_mouse(const platform::MouseEvent& e) {
  const Point p{e.x, e.y};
  InputState& s = input_state();
  switch (e.action) {
    case platform::MouseAction::LeftDown: {
      // A press goes to the object under the point, in that object's coordinates.
      CVisualOb* target = FindObjectAt(p);
      const Point q = MapPointTo(target, p);
      target->OnLButtonDown(e.flags, q.x, q.y);
      // A press that took the capture starts the drag timer at its point.
      if (window_ && window_->has_capture() && s.capture) {
        last_move_ = e;
        // The repeat is stored as a move with the left button down, so timer repeats look like a
        // drag.
        last_move_.action = platform::MouseAction::Move;
        last_move_.flags |= platform::IF_LBUTTON;
        drag_timer_ = true;
        drag_timer_due_ = s.now() + kDragRepeatMs;
      }
      break;
    }
    case platform::MouseAction::LeftUp:
    case platform::MouseAction::Move: {
      // Only the object holding the capture follows the mouse.
      CVisualOb* target = s.capture;
      // Moves and releases are ignored unless an object of this window holds the capture and the
      // platform capture is still here.
      if (!target || !window_ || !window_->has_capture() || target->GetHostWindowObject() != this) break;
      const Point q = MapPointTo(target, p);
      if (e.action == platform::MouseAction::LeftUp) {
        drag_timer_ = false;
        target->OnLButtonUp(e.flags, q.x, q.y);
      } else {
        last_move_ = e;
        drag_timer_ = true;
        drag_timer_due_ = s.now() + kDragRepeatMs;
        target->OnMouseMove(e.flags, q.x, q.y);
      }
      break;
    }
    default: break;
  }
}

void CWndOb::DragTimerTick() {
  if (!drag_timer_) return;
  InputState& s = input_state();
  if (!s.capture || !window_ || !window_->has_capture() || s.capture->GetHostWindowObject() != this) {
    drag_timer_ = false;
    return;
  }
  const std::uint32_t now = s.now();
  // The signed difference keeps working across counter wraparound: a due time of 0x10 with now at
  // 0xFFFFFFF0 gives -32, so the tick waits.
  if (static_cast<std::int32_t>(now - drag_timer_due_) < 0) return;
  drag_timer_due_ = now + kDragRepeatMs;
  const platform::MouseEvent repeat = last_move_;
  // Replaying the move through on_mouse sets the due time again and calls OnMouseMove at the
  // stored point.
  on_mouse(repeat);
}

void CWndOb::on_key(const platform::KeyEvent& e) {
  if (e.down)
    OnKeyDown(e.key, e.repeat, e.flags);
  else
    OnKeyUp(e.key, e.repeat, e.flags);
}

void CWndOb::on_char(char32_t character, bool repeat, unsigned flags) {
  CVisualOb* focus = input_state().focus;
  // The focus is the process's: only an object of this window takes it.
  if (!focus || focus == this || focus->GetHostWindowObject() != this) return;
  focus->OnChar(static_cast<int>(character), repeat, flags);
}

void CWndOb::on_context_menu(int x, int y) {
  ContextMenu menu;
  OpenContextMenu({x, y}, menu);
}

void CWndOb::on_capture_lost() {
  InputState& s = input_state();
  if (s.capture && s.capture->GetHostWindowObject() == this) s.capture = nullptr;
}

void CWndOb::on_focus_lost() {}

bool CWndOb::OpenContextMenu(Point p, ContextMenu& menu) {
  InputState& s = input_state();
  // Never while something is being dragged.
  if (s.capture) return false;
  s.menu_point = p;
  CVisualOb* target = FindObjectAt(p);
  s.menu_target = target;
  // The click runs first and may delete the target; the destructor clears menu_target, which is
  // what the next check relies on.
  if (CVisualOb* parent = target->parent()) parent->OnChildClicked(target);
  if (s.menu_target != target) return false;  // the click removed it
  const Point q = MapPointTo(target, p);
  target->FillContextMenu(menu, q.x, q.y);
  // An empty menu clears the target, so no command can reach it later.
  if (menu.empty()) {
    s.menu_target = nullptr;
    return false;
  }
  return true;
}

void CWndOb::OnMenuCommand(int id) {
  InputState& s = input_state();
  CVisualOb* target = s.menu_target;
  // The target is used once: it is cleared before any command runs, and commands that are not
  // editor commands are dropped.
  s.menu_target = nullptr;
  if (!target || !IsEditorCommand(id)) return;
  // The saved point is mapped into the target's coordinates as they are when the command runs.
  const Point q = MapPointTo(target, s.menu_point);
  command_manager().Execute(target, id, q);
}

std::string CWndOb::ToolTipText(Point p) {
  InputState& s = input_state();
  if (!Contains(GetClientRect(), p)) return {};
  CVisualOb* object = FindObjectAt(p);
  // Only objects with VF_HAS_TIP give text, and the result is kept in the input state.
  s.tip_text = (object->flags() & VF_HAS_TIP) ? object->GetHint() : std::string();
  return s.tip_text;
}

}  // namespace mv
