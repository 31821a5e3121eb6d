// The plug-in's editor (mv_vst_editor): answers the host's editor calls,
// opens the panel of the patch's top container in a child window of the
// window the host hands over, runs the idle work while open, and renders the
// panel without a window for tools (mvhost panel).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/editor_view.h"
#include "platform/vst2.h"
#include "shell/vendor_queries.h"

namespace mv {

class MvVst;

class mv_vst_editor {
 public:
  // Makes the window an open asks for: the system's child window unless a
  // test or tool gives its own.
  using WindowFactory =
      std::function<std::unique_ptr<platform::Window>(void* parent, int w, int h, platform::WindowClient* client)>;

  // Asks for the panel picture through effVendorSpecific (see
  // vendor_queries.h).
  static constexpr VstInt32 kRenderPanelCode = kVendorRenderPanel;

  mv_vst_editor(MvVst& effect, CContainer* top, int stored_width, int stored_height);
  ~mv_vst_editor();
  mv_vst_editor(const mv_vst_editor&) = delete;
  mv_vst_editor& operator=(const mv_vst_editor&) = delete;

  ERect* getRect() { return &rect_; }
  // False when no window could be made inside the parent (said once).
  bool open(void* parent);
  void close();
  // The idle work of the application, then the window's events.
  void idle();
  // Only the window's events (the effect's own idle call while open).
  void pump();
  bool is_open() const { return view_.IsOpen(); }
  // Renders the panel into pixels (capacity at least width x height).
  bool render(std::uint32_t* pixels, std::size_t capacity);

  CMorvatoneViewBase& view() { return view_; }
  void set_window_factory(WindowFactory factory) { factory_ = std::move(factory); }

 private:
  MvVst& effect_;
  ERect rect_{};
  CMorvatoneViewBase view_;
  void* parent_ = nullptr;
  WindowFactory factory_;
  bool told_failure_ = false;
};

}  // namespace mv
