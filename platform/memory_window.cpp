/*
 * A window whose pixels live in a zero-filled buffer in memory. present copies pixel rows into it
 * and records each presented rectangle. invalidate grows one dirty rectangle, and pump hands that
 * rectangle to the client's on_paint and then clears it. move only resizes: a new size discards
 * the pixels and marks the whole window dirty.
 */
#include <algorithm>
#include <cstring>

#include "platform/window.h"

namespace mv::platform {

namespace {

// An empty side is ignored, so a dirty area that starts empty becomes exactly the first rectangle
// added to it.
WinRect unite(const WinRect& a, const WinRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// When the rectangles do not overlap, the result is a default WinRect rather than one with crossed
// edges.
WinRect intersect(const WinRect& a, const WinRect& b) {
  WinRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return r.empty() ? WinRect{} : r;
}

}  // namespace

MemoryWindow::MemoryWindow(int w, int h, WindowClient* client)
    : client_(client),
      width_(std::max(w, 0)),
      height_(std::max(h, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {
  // The whole window starts dirty, so the first pump paints all of it.
  dirty_ = {0, 0, width_, height_};
}

void MemoryWindow::present(const std::uint32_t* pixels, int stride, int x, int y, int w, int h) {
  if (!pixels) return;
  // Only what lies inside the window is copied.
  const WinRect r = intersect({x, y, x + w, y + h}, {0, 0, width_, height_});
  if (r.empty()) return;
  for (int row = r.top; row < r.bottom; ++row) {
    // The source is read at the clipped rectangle's offset from the requested origin. For example,
    // presenting at x = -3, y = -2 copies window row 0 from source row 2, starting at source
    // column 3.
    const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(row - y) * stride + (r.left - x);
    std::memcpy(&pixels_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(r.left)],
                src, static_cast<std::size_t>(r.width()) * sizeof(std::uint32_t));
  }
  // The rectangle is recorded as requested, not as clipped.
  presented_.push_back({x, y, x + w, y + h});
}

// The rectangle is clipped first, so one lying wholly outside the window adds nothing to the dirty
// area.
void MemoryWindow::invalidate(const WinRect& rect) { dirty_ = unite(dirty_, intersect(rect, {0, 0, width_, height_})); }

void MemoryWindow::screen_origin(int& x, int& y) const {
  x = origin_x_;
  y = origin_y_;
}

void MemoryWindow::move(const WinRect& rect) {
  const int w = std::max(rect.width(), 0), h = std::max(rect.height(), 0);
  if (w != width_ || h != height_) {
    width_ = w;
    height_ = h;
    pixels_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    dirty_ = {0, 0, w, h};
  }
}

void MemoryWindow::lose_capture() {
  // The client hears of the loss only while capture is held, so repeated calls notify it once.
  if (!capture_) return;
  capture_ = false;
  if (client_) client_->on_capture_lost();
}

std::unique_ptr<Window> MemoryWindow::create_popup(int x, int y, int w, int h, WindowClient* client) {
  auto popup = std::make_unique<MemoryWindow>(w, h, client);
  popup->set_screen_origin(x, y);
  return popup;
}

void MemoryWindow::pump() {
  // The dirty area is cleared before painting, so an invalidate made from inside on_paint is kept
  // for the next pump.
  const WinRect clip = dirty_;
  dirty_ = {};
  if (!clip.empty() && client_) client_->on_paint(clip);
}

}  // namespace mv::platform
