// The panel's widgets: the leaves that show one value and let the user
// change it. Skinned bitmap controls (knobs, sliders, buttons, LEDs, bar
// graphs) are driven through a control mapper; text labels, edit boxes,
// drop-down lists, push buttons and the plain slider watch a parameter
// themselves. The standard controls are drawn by the panel (no system
// control), so they look and behave the same on every target. A grid group
// lays widgets out in rows and columns. User-interface thread only.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "document/host_parameters.h"
#include "gui/visual_ob.h"
#include "skin/skin_data.h"

namespace mv {

class CMyBmpCtrl;
class CMySpinButtonCtrl;
class generic_parameter;

// Between a control's position (0 ... 1) and what it shows.
class control_mapper {
 public:
  virtual ~control_mapper() = default;
  // The control was moved to the normalised position v.
  virtual void SetFromControl(float v) { (void)v; }
  // The position the control should show.
  virtual float GetNormalized() const { return 0.0f; }
  virtual void OnCommand(int view_type, int command) { (void)view_type, (void)command; }
  virtual std::string GetHint() const { return {}; }
};

// A mapper that serves one bitmap control (which owns it).
class control_mapper_bmc : public control_mapper {
 public:
  void Attach(CMyBmpCtrl* control) { control_ = control; }

 protected:
  CMyBmpCtrl* control_ = nullptr;
};

// One parameter, directly: the control's position is the parameter's
// normalised value.
class control_mapper_bmc_param : public control_mapper_bmc, public ParamWatcher {
 public:
  explicit control_mapper_bmc_param(generic_parameter* parameter) { Watch(parameter); }
  ~control_mapper_bmc_param() override { Watch(nullptr); }
  void SetFromControl(float v) override;
  float GetNormalized() const override;
  std::string GetHint() const override;
  void OnValueChanged() override;
};

// One enumeration parameter: mode 3 is continuous over the list; otherwise
// a choice text makes a button (or LED) that selects that choice and is lit
// while it is selected, and an empty one a button that steps to the next
// entry (mode 1) or the previous one (any other mode), wrapping.
class control_mapper_bmc_enum : public control_mapper_bmc, public ParamWatcher {
 public:
  control_mapper_bmc_enum(generic_parameter* parameter, int mode, std::string choice)
      : mode_(mode), choice_(std::move(choice)) {
    Watch(parameter);
  }
  ~control_mapper_bmc_enum() override { Watch(nullptr); }
  void SetFromControl(float v) override;
  float GetNormalized() const override;
  std::string GetHint() const override;
  void OnValueChanged() override;
  void OnNotify37(const NotifyArg&) override { OnValueChanged(); }

 private:
  int mode_;
  std::string choice_;
};

// A program or bank button of a container's patch bar. Releasing the
// button (the control set to 0) acts by kind: 0 help, 1 the list of program
// names, 2 the load and save menu, 3 previous program (not below 0), 4 next
// program (not past the "Program" list's maximum, 127), 7 the patch copy
// dialog; the commands go to the container.
class control_mapper_bmc_menu : public control_mapper_bmc, public ParamWatcher {
 public:
  enum Kind : int { HELP = 0, PROGRAM_LIST = 1, FILE_MENU = 2, PREVIOUS = 3, NEXT = 4, PATCH_COPY = 7 };
  // Commands of the file menu and the patch copy dialog.
  enum Command : int { LOAD_BANK = 34909, SAVE_BANK = 34910, LOAD_INST = 34911, SAVE_INST = 34912,
                       COPY_DIALOG = 32788 };

  control_mapper_bmc_menu(CDocOb* container, int kind);
  ~control_mapper_bmc_menu() override { Watch(nullptr); }
  void SetFromControl(float v) override;
  void OnValueChanged() override {}

 private:
  void Step(int by);
  void ShowMenu(ContextMenu menu, std::function<void(int)> chosen);
  CDocOb* container_;
  int kind_;
};

// A skinned control: a skin image drawn at a position computed from the
// value (percent, 0 ... 100), moved by dragging, turning, clicking or
// stepping as the image's mouse response says.
class CMyBmpCtrl : public CPaintObject {
 public:
  CMyBmpCtrl(std::string image_name, std::unique_ptr<control_mapper_bmc> mapper, bool toggle = false);
  ~CMyBmpCtrl() override;

  void Open() override;
  Size GetPreferredSize() override;
  void PaintSelf(Canvas& canvas) override;
  std::string GetHint() const override;
  void OnCommand(int id, int x, int y) override;
  void SetFocus() override;
  void KillFocus() override;
  void OnLButtonDownImpl(unsigned flags, int x, int y) override;
  void OnLButtonUpImpl(unsigned flags, int x, int y) override;
  void OnMouseMoveImpl(unsigned flags, int x, int y) override;
  void OnKeyDownImpl(int key, bool repeat, unsigned flags) override;
  void OnKeyUpImpl(int key, bool repeat, unsigned flags) override;

  // From the mapper: the value changed elsewhere (x in 0 ... 1).
  void SetNormalizedPosition(float x);
  // The knob frame follows t = value x scale + offset, wrapped (rotary switch).
  void SetWrap(float offset, float scale) { wrap_offset_ = offset, wrap_scale_ = scale; }
  float value() const { return value_; }
  int position() const { return position_; }
  const std::string& image_name() const { return image_name_; }
  bool has_image() const { return bitmap_ != nullptr; }
  control_mapper_bmc* mapper() const { return mapper_.get(); }

 private:
  int MouseResponse() const;
  int ComputePosition() const;
  // The user moved the control to v (0 ... 100).
  void UserChange(float v);
  void Press();

  std::string image_name_;
  std::shared_ptr<CSkinBitmap> bitmap_;
  float value_ = 0.0f;
  int position_ = 0;
  float rotary_vote_ = 0.0f;
  bool toggle_;
  Point last_{};
  float wrap_offset_ = 0.0f;
  float wrap_scale_ = 0.0f;
  std::unique_ptr<control_mapper_bmc> mapper_;
};

// A text in a skin font category: fixed, or the watched parameter's display
// text (through a formatter when one is given).
class CMyTextLabel : public CPaintObject, public ParamWatcher {
 public:
  enum Style : unsigned { TRANSPARENT_BACK = 0x1, CENTRED = 0x8, RIGHT = 0x10 };

  explicit CMyTextLabel(std::string text = {}, bool transparent = true);
  ~CMyTextLabel() override;
  void Open() override;
  Size GetPreferredSize() override;
  void PaintSelf(Canvas& canvas) override;
  void OnValueChanged() override;

  void SetText(const std::string& text);
  const std::string& Text() const { return text_; }
  void SetFontCategory(std::string category) { category_ = std::move(category); }
  void SetCentred(bool on) { style_ = on ? (style_ | CENTRED) : (style_ & ~CENTRED); }
  void SetFormatter(std::function<std::string(const generic_parameter&)> f) { formatter_ = std::move(f); }

 private:
  std::string text_;
  unsigned style_;
  std::string category_ = "control_label";
  Colour back_colour_ = 0xFF0000;
  std::function<std::string(const generic_parameter&)> formatter_;
};

// A one-line edit box (font category "control_edit"): typing marks the text
// edited; losing the focus writes an edited text to the parameter; the text
// follows the parameter otherwise. Read-only while the parameter is not
// editable.
class CMyEdit : public CPaintObject, public ParamWatcher {
 public:
  explicit CMyEdit(generic_parameter* parameter, int data_type = -1);
  ~CMyEdit() override;
  void Open() override;
  Size GetPreferredSize() override;
  void PaintSelf(Canvas& canvas) override;
  std::string GetHint() const override;
  void SetFocus() override;
  void KillFocus() override;
  void OnLButtonDownImpl(unsigned flags, int x, int y) override;
  void OnKey(int key, bool repeat, unsigned flags) override;
  void OnKeyDownImpl(int key, bool repeat, unsigned flags) override;
  void OnValueChanged() override;
  void OnNotify38() override;

  void SetWidthSetting(int n) { width_setting_ = n; }
  const std::string& Text() const { return text_; }
  bool edited() const { return edited_; }
  // Shows a text without writing it to the parameter.
  void SetValueText(const std::string& text);
  // Writes the shown text into the parameter (a text it refuses is
  // replaced by the value it kept).
  void WriteToParameter();
  // The spin button bound to this box: the Up and Down keys step it.
  void SetSpin(CMySpinButtonCtrl* spin) { spin_ = spin; }

 private:
  void Commit();
  CMySpinButtonCtrl* spin_ = nullptr;
  int data_type_;
  int width_setting_ = -1;
  std::string text_;
  std::size_t caret_ = 0;
  bool all_selected_ = false;
  bool edited_ = false;
};

// A drop-down list of the parameter's choices: the box shows the current
// entry; a press opens the list as a pop-up menu and the choice is set as
// the entry's value.
class CMyCombobox : public CPaintObject, public ParamWatcher {
 public:
  explicit CMyCombobox(generic_parameter* parameter);
  ~CMyCombobox() override;
  Size GetPreferredSize() override;
  void PaintSelf(Canvas& canvas) override;
  std::string GetHint() const override;
  void OnLButtonDownImpl(unsigned flags, int x, int y) override;
  void OnValueChanged() override { InvalidateAll(); }
  void OnNotify37(const NotifyArg&) override { InvalidateAll(); }
  void SetWidthSetting(int n) { width_setting_ = n; }
  // The text of the selected entry: the first when none has the value.
  std::string SelectedText() const;
  // Sets the value of the entry (as a choice from the list does).
  void Choose(int value);

 private:
  int width_setting_ = 3;
};

// A push button: 1 on the parameter while pressed (mouse or Space), 0 when
// released.
class CMyButton : public CPaintObject, public ParamWatcher {
 public:
  CMyButton(generic_parameter* parameter, std::string caption = {});
  ~CMyButton() override;
  Size GetPreferredSize() override;
  void PaintSelf(Canvas& canvas) override;
  void OnLButtonDownImpl(unsigned flags, int x, int y) override;
  void OnLButtonUpImpl(unsigned flags, int x, int y) override;
  void OnValueChanged() override {}
  bool pressed() const { return pressed_; }

 private:
  void Set(bool down);
  std::string caption_;
  bool pressed_ = false;
};

// The plain vertical slider (0 ... 100, a tick every 10, the top is the
// maximum): the thumb follows the parameter; dragging it sets the
// parameter's normalised value.
class CMySliderCtrl : public CPaintObject, public ParamWatcher {
 public:
  explicit CMySliderCtrl(generic_parameter* parameter);
  ~CMySliderCtrl() override;
  Size GetPreferredSize() override { return {30, 56}; }
  void PaintSelf(Canvas& canvas) override;
  std::string GetHint() const override;
  void OnLButtonDownImpl(unsigned flags, int x, int y) override;
  void OnMouseMoveImpl(unsigned flags, int x, int y) override;
  void OnValueChanged() override;
  // 0 top ... 100 bottom.
  int position() const { return position_; }

 private:
  void Drag(int y);
  int position_ = 100;
};

// An up-down control bound to an edit box (its buddy): a press on the upper
// half counts up, on the lower half down, within the parameter's list
// minimum and maximum (1 ... 128 without a parameter); the buddy shows the
// new integer and writes it into its parameter. The Up and Down keys in the
// buddy do the same. Disabled while the parameter is not editable.
class CMySpinButtonCtrl : public CPaintObject, public ParamWatcher {
 public:
  CMySpinButtonCtrl(generic_parameter* parameter, CMyEdit* buddy);
  ~CMySpinButtonCtrl() override;
  Size GetPreferredSize() override;
  void PaintSelf(Canvas& canvas) override;
  std::string GetHint() const override;
  void OnLButtonDownImpl(unsigned flags, int x, int y) override;
  void OnLButtonUpImpl(unsigned flags, int x, int y) override;
  void OnValueChanged() override;
  void OnNotify38() override;
  // One step up (+1) or down (-1) from the buddy's number.
  void Step(int direction);
  // The buddy is going away.
  void ForgetBuddy() { buddy_ = nullptr; }
  int position() const { return position_; }
  int lowest() const { return lowest_; }
  int highest() const { return highest_; }

 private:
  void TakeRange();
  CMyEdit* buddy_;
  int position_ = 1;
  int lowest_ = 1;
  int highest_ = 128;
  int pressed_ = 0;  // +1 upper arrow held, -1 lower, 0 none
};

// A module's self-drawn area: paints through a function of the module and
// repaints whole on the module's display refresh (28).
class CMyOwnerDrawn : public CPaintObject {
 public:
  using Painter = std::function<void(Canvas&, const Rect&, const SkinInfo*)>;
  CMyOwnerDrawn(CDocOb* module, Size preferred, Painter painter);
  ~CMyOwnerDrawn() override;
  Size GetPreferredSize() override { return preferred_; }
  void PaintSelf(Canvas& canvas) override;
  void OnNotify(Notifier* notifier, int code, const NotifyArg& arg) override;

 private:
  CDocOb* module_;
  Size preferred_;
  Painter painter_;
};

// A windowless grid: each child sits in a cell (column, row); a column is
// as wide as its widest child, a row as high as its highest. VF_FILL_X
// children take the column's width, VF_CENTRE_X ones are centred in it.
class control_group : public CPaintObject {
 public:
  control_group();
  ~control_group() override;
  std::unique_ptr<it_visual_ob> NewChildIterator() override { return std::make_unique<it_visual_ob_list>(children_); }
  void AddChild(CVisualOb* child, bool at_front) override;
  void RemoveChild(CVisualOb* child) override;
  // Adds a temporary child at its cell.
  void Place(CVisualOb* child, int column, int row);
  Size GetPreferredSize() override;
  void SetRect(const Rect& r) override;
  void AutoSize(CVisualOb* child) override;
  // Gives every child its place inside the group's current size.
  void Layout();

 private:
  struct Cell {
    CVisualOb* child;
    int column;
    int row;
  };
  std::list<CVisualOb*> children_;
  std::vector<Cell> cells_;
};

// The shared look of the drawn standard controls.
namespace widget_look {
constexpr Colour kFace = RGB_COLOUR(212, 208, 200);
constexpr Colour kLight = RGB_COLOUR(255, 255, 255);
constexpr Colour kShadow = RGB_COLOUR(128, 128, 128);
constexpr Colour kDark = RGB_COLOUR(64, 64, 64);
constexpr Colour kField = RGB_COLOUR(255, 255, 255);
constexpr Colour kSelection = RGB_COLOUR(10, 36, 106);
// A raised (or, pressed, sunken) box.
void Bevel(Canvas& canvas, const Rect& r, bool sunken);
}  // namespace widget_look

}  // namespace mv
