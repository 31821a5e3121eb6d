/*
 * Sizes, lays out and paints a frame around one child, paints polylines, and routes connection
 * lines. CBorder's SetRect depends on GetPreferredSize so that its rectangle never gets smaller
 * than the child plus the frame. CLineWnd::Route feeds ConnectionRoute's points into MultiLine's
 * point list and its bounding rectangle.
 */
#include "gui/border.h"

#include <algorithm>

#include "document/notifier.h"

namespace mv {

CBorder::~CBorder() { DeleteChildren(); }

Size CBorder::GetPreferredSize() {
  if (!child_) return {10, 10};
  const Size s = child_->GetPreferredSize();
  // The frame width is added once per axis: a 40 x 20 child inside a thick frame (3) asks for 43 x
  // 23.
  return {s.cx + FrameWidth(), s.cy + FrameWidth()};
}

void CBorder::SetRect(const Rect& r) {
  Rect wide = r;
  if (child_) {
    const Size s = GetPreferredSize();
    // This only ever widens: a requested width of 30 with a preferred width of 43 becomes 43,
    // while a wider request is kept.
    wide.right = std::max(wide.right, wide.left + s.cx);
    wide.bottom = std::max(wide.bottom, wide.top + s.cy);
  }
  CPaintObject::SetRect(wide);
  if (child_) child_->SetRect({0, 0, Width(wide) - FrameWidth(), Height(wide) - FrameWidth()});
}

void CBorder::PaintSelf(Canvas& canvas) {
  if (GetViewType() == VIEW_PANEL) return;
  const Rect r = GetClientRect();
  const Colour shadow = RGB_COLOUR(128, 128, 128), light = RGB_COLOUR(180, 180, 180);
  const int f = FrameWidth();
  canvas.FillRect({r.left, r.top, r.right, r.top + f}, light);
  canvas.FillRect({r.left, r.top, r.left + f, r.bottom}, light);
  canvas.FillRect({r.right - f, r.top, r.right, r.bottom}, shadow);
  canvas.FillRect({r.left, r.bottom - f, r.right, r.bottom}, shadow);
}

void MultiLine::PaintSelf(Canvas& canvas) {
  if (points_.size() < 2) return;
  Pen pen{colour_, IsSelected() ? width_ * 2 : width_};
  canvas.Polyline(points_, pen, true);
}

std::vector<Point> ConnectionRoute(Point from, Point to) {
  // From (0,0) to (30,40) the run is straight; to (10,40) it detours through (10,0), (10,20),
  // (0,20) and (0,40).
  if (to.x > from.x + 20) return {from, to};
  const int mid_y = (from.y + to.y) / 2;
  return {from, {from.x + 10, from.y}, {from.x + 10, mid_y}, {to.x - 10, mid_y}, {to.x - 10, to.y}, to};
}

void CLineWnd::Route(Point from, Point to) {
  std::vector<Point> route = ConnectionRoute(from, to);
  Rect box{route[0].x, route[0].y, route[0].x, route[0].y};
  for (const Point& p : route) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x);
    box.bottom = std::max(box.bottom, p.y);
  }
  // Room for the widest pen on every side.
  box = {box.left - 4, box.top - 4, box.right + 5, box.bottom + 5};
  // Shifting by the padded box's top-left puts the points in the line's own coordinates, at least
  // 4 pixels in from each edge.
  for (Point& p : route) p = {p.x - box.left, p.y - box.top};
  SetPoints(std::move(route));
  SetRect(box);
}

}  // namespace mv
