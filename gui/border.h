// The simple visual classes panels use throughout: CBorder, a windowless
// frame around one child; MultiLine, a polyline with a colour and a pen
// width; CLineWnd, the polyline that shows a connection line between two
// plugs (structure views only: the plug-in's panel never makes one).
#pragma once

#include <vector>

#include "gui/visual_ob.h"

namespace mv {

class CBorder : public CPaintObject {
 public:
  explicit CBorder(CDocOb* doc_ob = nullptr) : CPaintObject(doc_ob) {}
  ~CBorder() override;

  std::unique_ptr<it_visual_ob> NewChildIterator() override { return std::make_unique<it_visual_ob_single>(child_); }
  int FrameWidth() const { return (flags_ & VF_THICK_FRAME) ? 3 : 1; }
  // The child's preferred size and the frame; 10 x 10 without a child.
  Size GetPreferredSize() override;
  // Widens the rectangle to fit the child and the frame, then gives the
  // child (0, 0, width - frame, height - frame).
  void SetRect(const Rect& r) override;
  // The frame, in views other than the panel view only.
  void PaintSelf(Canvas& canvas) override;
  CVisualOb* child() const { return child_; }

 protected:
  CVisualOb* child_ = nullptr;
};

class MultiLine : public CPaintObject {
 public:
  explicit MultiLine(CDocOb* doc_ob = nullptr) : CPaintObject(doc_ob) {}
  int GetLayer() const override { return 0; }
  // Points in the object's own coordinates.
  void SetPoints(std::vector<Point> points) { points_ = std::move(points); }
  const std::vector<Point>& points() const { return points_; }
  void SetColour(Colour colour) { colour_ = colour; }
  void SetPenWidth(int width) { width_ = width; }
  // The pen width doubles while selected; anti-aliased with round joins.
  void PaintSelf(Canvas& canvas) override;

 protected:
  std::vector<Point> points_;
  Colour colour_ = 0;
  int width_ = 1;
};

// The route of a connection line from a source pin to a destination pin: a
// straight run when the destination lies more than 20 pixels to the right,
// else a detour that leaves the source 10 pixels to the right and enters
// the destination 10 pixels from the left.
std::vector<Point> ConnectionRoute(Point from, Point to);

class CLineWnd : public MultiLine {
 public:
  explicit CLineWnd(CDocOb* line = nullptr) : MultiLine(line) {}
  // Routes between the two pins (parent coordinates) and takes the
  // rectangle around the route.
  void Route(Point from, Point to);
};

}  // namespace mv
