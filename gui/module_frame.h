// The frame of one module on the panel (Ctl_Wnd) and the module's title
// label. A frame holds a grid: the title in font category "control_label",
// centred over a transparent background ("Show Title On Panel" set to "0"
// leaves three spaces), and below it the module's widgets.
#pragma once

#include <string>

#include "gui/border.h"

namespace mv {

class CUG;

class CUGWndTitle : public CPaintObject {
 public:
  // Shows the module's title (or the fixed text when one is given).
  CUGWndTitle(CUG* module, std::string fixed_text = {}, bool watch = true);
  ~CUGWndTitle() override;
  std::string Text() const;
  Size GetPreferredSize() override;
  void PaintSelf(Canvas& canvas) override;
  void OnNotify(Notifier* notifier, int code, const NotifyArg& arg) override;

 private:
  CUG* module_;
  std::string fixed_text_;
  bool watch_;
};

class Ctl_Wnd : public CBorder {
 public:
  Ctl_Wnd(CUG* module, int view);
  ~Ctl_Wnd() override;
  // Builds the content, then takes the stored position with the preferred
  // size (the stored size when larger, with VF_THICK_FRAME).
  void Open() override;
  void Close() override;
  // The title, " : " and the control's value text for a control module.
  std::string GetHint() const override;
  void OnNotify(Notifier* notifier, int code, const NotifyArg& arg) override;
  CUG* module() const { return module_; }

 private:
  CUG* module_;
};

// The visual object of a module in a view: a frame when the type is shown
// in that view.
CVisualOb* CreateModuleVisual(CDocOb& object, int view);
// Makes it the document's visual factory, and the default widgets the
// parameters' (every panel root does).
void InstallModuleVisuals();

}  // namespace mv
