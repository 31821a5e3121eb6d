/*
 * The plug-in editor: it sizes a panel view from the stored dimensions and opens it in a window
 * inside the host's parent, made by a factory when one is set. Its idle call runs the effect's
 * idle work and then the window's events. render draws the panel without a window into a buffer
 * the caller gives.
 */
#include "shell/editor.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "shell/mv_vst.h"

namespace mv {

mv_vst_editor::mv_vst_editor(MvVst& effect, CContainer* top, int stored_width, int stored_height)
    : effect_(effect), view_(top, PanelSizeFromStored(stored_width, stored_height)) {
  const Size s = view_.size();
  rect_.top = 0;
  rect_.left = 0;
  // The view's size, narrowed to the 16-bit rectangle the host reads.
  rect_.bottom = static_cast<VstInt16>(s.cy);
  rect_.right = static_cast<VstInt16>(s.cx);
  view_.SetDisplayName(effect_.app().display_name());
}

// The window goes with the editor.
mv_vst_editor::~mv_vst_editor() { view_.Close(); }

bool mv_vst_editor::open(void* parent) {
  // A second open without a close shows the panel once, in the new parent.
  if (view_.IsOpen()) view_.Close();
  parent_ = parent;
  const Size s = view_.size();
  std::unique_ptr<platform::Window> window;
  std::string why;
  if (factory_)
    window = factory_(parent, s.cx, s.cy, &view_);
  else
    window = platform::create_child_window(parent, nullptr, s.cx, s.cy, &view_, &why);
  if (!window) {
    // One message per editor, naming the platform's reason or "no window"; later failures only
    // return false.
    if (!told_failure_)
      platform::message_box("The panel cannot be shown: " + (why.empty() ? std::string("no window") : why) + ".",
                            "Morvatone", platform::MB_OK_ONLY | platform::MB_ICON_WARNING);
    told_failure_ = true;
    return false;
  }
  view_.OpenIn(std::move(window));
  view_.Idle();  // the first picture at once
  return true;
}

void mv_vst_editor::close() {
  view_.Close();
  parent_ = nullptr;
}

void mv_vst_editor::idle() {
  effect_.idle_work();
  pump();
}

void mv_vst_editor::pump() {
  if (view_.IsOpen()) view_.Idle();
}

bool mv_vst_editor::render(std::uint32_t* pixels, std::size_t capacity) {
  const Size s = view_.size();
  // Computed in size_t so a large panel cannot overflow int: 800 by 600 needs 480000 pixels.
  const std::size_t needed = static_cast<std::size_t>(s.cx) * static_cast<std::size_t>(s.cy);
  if (!pixels || capacity < needed) return false;
  const PanelPicture picture = RenderPanel(view_.container(), s);
  // A picture of another size is refused rather than copied in part.
  if (picture.pixels.size() != needed) return false;
  std::memcpy(pixels, picture.pixels.data(), needed * sizeof(std::uint32_t));
  return true;
}

}  // namespace mv
