/*
 * Implements the editor's self-painted controls and the mappers that connect a control's 0..1
 * position to a watched generic_parameter. A control reports user input to its mapper through
 * SetFromControl. The mapper writes the parameter, and its OnValueChanged moves the control back
 * through SetNormalizedPosition. The label, edit, spin, combobox, button and slider skip the
 * mapper: each watches its parameter itself and refreshes in OnValueChanged. control_group places
 * children in a grid of columns and rows, each sized to its largest child. A focused widget
 * becomes the keyboard target in input_state and must hand it back on KillFocus and in its
 * destructor.
 */
#include "gui/widgets.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "document/doc_ob.h"
#include "document/generic_parameter.h"
#include "document/ug.h"
#include "engine/interface_object.h"
#include "engine/value_lists.h"
#include "gui/context_menu.h"
#include "gui/editor_view.h"
#include "skin/skin_image.h"
#include "skin/skin_manager.h"

namespace mv {

namespace {

using platform::IF_CONTROL;
using platform::IF_SHIFT;

// The object's skin and the category name select font info, and the skin manager turns that info
// into a shared font.
std::shared_ptr<const platform::Font> font_of(const CVisualOb& object, const std::string& category) {
  SkinManager& m = GetSkinManager();
  return m.GetFont(m.GetFontInfo(object.GetSkin(), category));
}

// The average character cell of a font category, as a system reports it.
Size average_char(const CVisualOb& object, const std::string& category) {
  const auto font = font_of(object, category);
  const platform::TextSize t = font->measure(U"x");
  // Each side is at least 1, so sizes multiplied from this cell never collapse to zero when a font
  // measures nothing.
  return {std::max(t.width, 1), std::max(t.height, 1)};
}

// Focused widgets hear the keys pressed in the editor window.
void take_keys(CVisualOb* object) { input_state().keyboard_input = object; }
// The target is cleared only if this object still holds it, so a widget losing focus never drops a
// target another widget has since taken.
void give_back_keys(CVisualOb* object) {
  if (input_state().keyboard_input == object) input_state().keyboard_input = nullptr;
}

}  // namespace

// ---- Mappers ------------------------------------------------------------------------

void control_mapper_bmc_param::SetFromControl(float v) {
  // With no watched parameter the control's value goes nowhere; otherwise v is used unchanged as
  // the normalized value.
  if (generic_parameter* p = Watched()) p->SetNormalized(v);
}

float control_mapper_bmc_param::GetNormalized() const {
  const generic_parameter* p = Watched();
  // Reads 0 when nothing is watched.
  return p ? p->GetNormalized() : 0.0f;
}

std::string control_mapper_bmc_param::GetHint() const {
  const generic_parameter* p = Watched();
  return p ? p->GetHint() : std::string();
}

void control_mapper_bmc_param::OnValueChanged() {
  // This closes the round trip: control, SetFromControl, parameter, then back to the control's
  // position.
  if (control_) control_->SetNormalizedPosition(GetNormalized());
}

float control_mapper_bmc_enum::GetNormalized() const {
  const generic_parameter* p = Watched();
  if (!p) return 0.0f;
  // Mode 3 maps the integer value linearly across the list's range. For example, minimum 0,
  // maximum 4 and value text "3" give 0.75.
  if (mode_ == 3) {
    const int lo = p->GetListMinimum(), hi = p->GetListMaximum();
    // A one-value range returns 0 instead of dividing by zero.
    if (hi == lo) return 0.0f;
    return static_cast<float>(static_cast<double>(std::atoi(p->GetValueText().c_str()) - lo) / (hi - lo));
  }
  // Otherwise the mapper acts as one choice of the list: 1 when the value text equals choice_,
  // else 0. It needs both a choice and an attached control.
  if (!choice_.empty() && control_) return p->GetValueText() == choice_ ? 1.0f : 0.0f;
  return 0.0f;
}

void control_mapper_bmc_enum::SetFromControl(float v) {
  generic_parameter* p = Watched();
  if (!p) return;
  // Mode 3 hands the position straight to the parameter.
  if (mode_ == 3) {
    p->SetNormalized(v);
    return;
  }
  // With no choice, the control acts as a stepper. The control is shown at v at once, and only a
  // positive v (a press) steps; a release does nothing more.
  if (choice_.empty() || !control_) {
    if (control_) control_->SetNormalizedPosition(v);
    if (v <= 0.0f) return;
    // Step through the list in list order, wrapping.
    std::vector<int> values;
    for (it_enum_list it(p->GetListText()); !it.is_done(); it.next()) {
      values.push_back(it.value());
      // The list is cut at 65537 entries.
      if (values.size() > 65536) break;  // a range list can name far more than anyone steps through
    }
    if (values.empty()) return;
    const int current = std::atoi(p->GetValueText().c_str());
    const auto at = std::find(values.begin(), values.end(), current);
    // Mode 1 steps forward and every other mode steps back, wrapping at both ends. With values
    // {1,2,5}, current 5 in mode 1 gives 1, and current 1 in another mode gives 5. A current value
    // not in the list gives the first entry in mode 1 and the last otherwise.
    std::size_t i = at == values.end() ? 0 : static_cast<std::size_t>(at - values.begin());
    if (mode_ == 1)
      i = (at == values.end() || i + 1 >= values.size()) ? 0 : i + 1;
    else
      i = (at == values.end() || i == 0) ? values.size() - 1 : i - 1;
    p->SetValueText(std::to_string(values[i]));
    return;
  }
  // With a choice, a positive v selects it and zero leaves the parameter alone, so a release never
  // unselects.
  if (v > 0.0f) p->SetValueText(choice_);
}

std::string control_mapper_bmc_enum::GetHint() const {
  const generic_parameter* p = Watched();
  return p ? p->GetHint() : std::string();
}

void control_mapper_bmc_enum::OnValueChanged() {
  if (control_) control_->SetNormalizedPosition(GetNormalized());
}

// kind_ selects what SetFromControl does. When the container does not implement HasParameters,
// nothing is watched, so Step and the program list do nothing.
control_mapper_bmc_menu::control_mapper_bmc_menu(CDocOb* container, int kind) : container_(container), kind_(kind) {
  // The mapper follows the "Program" parameter; it goes with its container.
  if (auto* has = dynamic_cast<HasParameters*>(container)) Watch(has->FindParameter("Program", false));
}

void control_mapper_bmc_menu::SetFromControl(float v) {
  if (control_) control_->SetNormalizedPosition(v);
  // Commands run only when v is 0. For a momentary bitmap button, press sends 1 and release sends
  // 0, so the action fires on release.
  if (v != 0.0f || !container_) return;
  switch (kind_) {
    case HELP: container_->OnCommand(CMD_HELP); return;
    case PATCH_COPY: container_->OnCommand(COPY_DIALOG); return;
    case PREVIOUS: Step(-1); return;
    case NEXT: Step(1); return;
    case FILE_MENU: {
      ContextMenu menu;
      menu.Append(LOAD_BANK, "Load Bank");
      menu.Append(SAVE_BANK, "Save Bank");
      menu.Append(LOAD_INST, "Load Inst");
      menu.Append(SAVE_INST, "Save Inst");
      // The chosen entry's id, one of the four bank and instrument commands, goes to the container
      // as a command.
      ShowMenu(std::move(menu), [this](int id) { container_->OnCommand(id); });
      return;
    }
    case PROGRAM_LIST: {
      auto* has = dynamic_cast<HasParameters*>(container_);
      // Entry texts come from "Program Name" when the container has it, otherwise from the Program
      // parameter's own list. The check mark and the value written always use the Program
      // parameter.
      generic_parameter* names = has ? has->FindParameter("Program Name", false) : nullptr;
      generic_parameter* list = names ? names : Watched();
      if (!list || !Watched()) return;
      ContextMenu menu;
      std::vector<int> values;
      const int current = std::atoi(Watched()->GetValueText().c_str());
      for (it_enum_list it(list->GetListText()); !it.is_done() && values.size() < 1000; it.next()) {
        // Menu ids are positions starting at 1, and values keeps the entry values in the same
        // order. At most 1000 entries are offered.
        menu.Append(static_cast<int>(values.size()) + 1, it.text(), it.value() == current);
        values.push_back(it.value());
      }
      if (values.empty()) return;
      ShowMenu(std::move(menu), [this, values](int id) {
        // Ids outside 1..n are ignored, and the watched parameter is tested again before writing.
        if (id >= 1 && static_cast<std::size_t>(id) <= values.size() && Watched())
          Watched()->SetValueText(std::to_string(values[static_cast<std::size_t>(id) - 1]));
      });
      return;
    }
    default: return;
  }
}

void control_mapper_bmc_menu::Step(int by) {
  generic_parameter* program = Watched();
  if (!program) return;
  // Text that is not a number parses as 0.
  const long n = std::strtol(program->GetValueText().c_str(), nullptr, 10);
  const long highest = program->GetListMaximum();
  // The result stays within 0..max(highest, 0). With value "5" and highest 7, Step(1) gives 6. At
  // 7 the value stays 7 and nothing is written. A negative highest pins every step to 0.
  const long next = std::clamp(n + by, 0L, std::max(highest, 0L));
  if (next != n) program->SetValueText(std::to_string(next));
}

void control_mapper_bmc_menu::ShowMenu(ContextMenu menu, std::function<void(int)> chosen) {
  // The menu is shown only when the control's host window is an editor view.
  auto* view = control_ ? dynamic_cast<CMorvatoneViewBase*>(control_->GetHostWindowObject()) : nullptr;
  if (!view) return;
  // The menu opens at the control's bottom-left corner, mapped into the view's coordinates.
  const Point below = control_->MapPointTo(view, {0, Height(control_->GetClientRect())});
  view->ShowPopupMenu(std::move(menu), below, std::move(chosen));
}

// ---- Bitmap control -------------------------------------------------------------------

CMyBmpCtrl::CMyBmpCtrl(std::string image_name, std::unique_ptr<control_mapper_bmc> mapper, bool toggle)
    : CPaintObject(nullptr), image_name_(std::move(image_name)), toggle_(toggle), mapper_(std::move(mapper)) {
  flags_ |= VF_CENTRE_X | VF_HAS_TIP | VF_MENU_FROM_PARENT | VF_HINT_FROM_PARENT;
  // The mapper gets this control so that it can move it back when the parameter changes.
  if (mapper_) mapper_->Attach(this);
}

// The keyboard target is released first, then the control closes, then the mapper is destroyed
// before the base-class destructor runs.
CMyBmpCtrl::~CMyBmpCtrl() {
  give_back_keys(this);
  Close();
  mapper_.reset();
}

void CMyBmpCtrl::Open() {
  if (IsOpen()) return;
  bitmap_ = GetBitmap(GetSkin(), image_name_);
  // The mapper's 0..1 value is scaled to the control's 0..100 range.
  if (mapper_) value_ = 100.0f * mapper_->GetNormalized();
  if (bitmap_ && AnimOf(*bitmap_).type == AT_BARGRAPH) flags_ |= VF_TRANSPARENT;
  CPaintObject::Open();
  // The frame is computed after the base Open, from the value just taken.
  position_ = ComputePosition();
}

Size CMyBmpCtrl::GetPreferredSize() {
  // The bitmap is cached here, so sizing works before Open.
  if (!bitmap_) bitmap_ = GetBitmap(GetSkin(), image_name_);
  // An image that cannot be loaded still gets a 20 by 20 box; otherwise the size is one animation
  // frame.
  if (!bitmap_) return {20, 20};
  const AnimInfo a = AnimOf(*bitmap_);
  return {a.frame_size.x, a.frame_size.y};
}

int CMyBmpCtrl::ComputePosition() const {
  if (!bitmap_) return 0;
  // With a wrap scale set, the value goes in as a 0..1 fraction together with scale and offset;
  // otherwise value_ (0..100) picks the frame directly.
  if (wrap_scale_ != 0.0f) return WrapFramePosition(*bitmap_, value_ * 0.01, wrap_scale_, wrap_offset_);
  return AnimPosition(*bitmap_, value_);
}

void CMyBmpCtrl::PaintSelf(Canvas& canvas) {
  // Button-type animations are not painted.
  if (!bitmap_ || AnimOf(*bitmap_).type == AT_BUTTON) return;
  DrawAnimBitmap(canvas, *bitmap_, position_);
}

std::string CMyBmpCtrl::GetHint() const {
  const std::string own = mapper_ ? mapper_->GetHint() : std::string();
  // The mapper's hint wins, and the base hint is used only when it is empty.
  return own.empty() ? CPaintObject::GetHint() : own;
}

void CMyBmpCtrl::OnCommand(int id, int x, int y) {
  // The mapper sees the command with the view type before the base handles it.
  if (mapper_) mapper_->OnCommand(GetViewType(), id);
  CPaintObject::OnCommand(id, x, y);
}

void CMyBmpCtrl::SetFocus() {
  CPaintObject::SetFocus();
  take_keys(this);
}

void CMyBmpCtrl::KillFocus() {
  give_back_keys(this);
  CPaintObject::KillFocus();
}

// Called from the mapper. It never calls the mapper back, so a parameter change does not echo into
// SetFromControl. The value is stored even while closed, but only an open control recomputes its
// frame, and it repaints only when the frame changes.
void CMyBmpCtrl::SetNormalizedPosition(float x) {
  value_ = 100.0f * x;
  if (!IsOpen()) return;
  const int p = ComputePosition();
  if (p == position_) return;
  position_ = p;
  InvalidateAll();
}

// This is the path for user input. An unchanged value returns early. With a mapper, the frame is
// not recomputed here: the display changes only when SetNormalizedPosition is called, for example
// by the mapper's OnValueChanged or directly by the enum stepper.
void CMyBmpCtrl::UserChange(float v) {
  if (v == value_) return;
  value_ = v;
  if (!IsOpen()) return;
  if (mapper_) {
    mapper_->SetFromControl(v * 0.01f);
    return;
  }
  const int p = ComputePosition();
  if (p != position_) {
    position_ = p;
    InvalidateAll();
  }
}

// The animation's mode chooses the interaction, as the switches below show: 0 vertical drag, 1
// horizontal drag, 2 button, 3 rotary, 4 click to advance. Without a bitmap it reads 0.
int CMyBmpCtrl::MouseResponse() const { return bitmap_ ? AnimOf(*bitmap_).mode : 0; }

void CMyBmpCtrl::Press() {
  switch (MouseResponse()) {
    // A toggle flips between 0 and 100, and a momentary button always goes to 100.
    case 2: UserChange(toggle_ && value_ != 0.0f ? 0.0f : 100.0f); break;
    case 4: {
      const int last = std::max(AnimOf(*bitmap_).last_frame, 1);
      const int before = std::clamp(static_cast<int>(value_), 0, 100);
      const int shown = position_;
      // The loop advances one frame at a time. It stops when the shown frame changes or the value
      // comes back to where it started, and it runs at most last+1 times. With last 4 and value
      // 25: u is 25, next is (100+50)/100+1 = 2, giving 50. At value 100, next is 5, which exceeds
      // 4 and wraps to 0.
      for (int n = 0; n <= last; ++n) {
        const int u = std::clamp(static_cast<int>(value_), 0, 100);
        int next = (last * u + 50) / 100 + 1;
        if (next > last) next = 0;
        UserChange(static_cast<float>(next * 100 / last));
        if (static_cast<int>(value_) == before || position_ != shown) break;
      }
      break;
    }
    // Resets the vote, so a new rotary drag starts with no bias between turning and vertical
    // dragging.
    default: rotary_vote_ = 0.0f; break;
  }
}

void CMyBmpCtrl::OnLButtonDownImpl(unsigned flags, int x, int y) {
  if (!bitmap_ || (flags_ & VF_READ_ONLY)) return;
  // Capture keeps mouse moves coming outside the control, and last_ is the start point for the
  // drag deltas.
  SetCapture();
  last_ = {x, y};
  Press();
  CPaintObject::OnLButtonDownImpl(flags, x, y);
}

void CMyBmpCtrl::OnLButtonUpImpl(unsigned flags, int x, int y) {
  CPaintObject::OnLButtonUpImpl(flags, x, y);  // releases the capture
  // A momentary button returns to 0 on release; a toggle keeps its state.
  if (bitmap_ && MouseResponse() == 2 && !toggle_) UserChange(0.0f);
}

void CMyBmpCtrl::OnMouseMoveImpl(unsigned flags, int x, int y) {
  if (!bitmap_) return;
  const bool fine = (flags & IF_CONTROL) != 0;
  const float dx = static_cast<float>(x - last_.x), dy = static_cast<float>(y - last_.y);
  float v = value_;
  switch (MouseResponse()) {
    // Moving up raises the value: 0.5 per pixel, or 0.1 with Control held. A 20-pixel move upward
    // adds 10.
    case 0: v = value_ - (fine ? 0.1f : 0.5f) * dy; break;
    case 1: v = value_ + (fine ? 0.1f : 0.5f) * dx; break;
    case 3: {
      const Rect r = GetClientRect();
      const double cx = Width(r) / 2.0, cy = Height(r) / 2.0;
      // The change in angle around the centre is brought into -pi..pi, so crossing the left edge
      // of atan2's range does not jump by a whole turn.
      double a = std::atan2(y - cy, x - cx) - std::atan2(last_.y - cy, last_.x - cx);
      while (a > std::numbers::pi) a -= 2 * std::numbers::pi;
      while (a < -std::numbers::pi) a += 2 * std::numbers::pi;
      const double t = std::fabs(x - cx) + std::fabs(y - cy);
      // The weight grows with Manhattan distance from the centre relative to half of width plus
      // height, capped at 1. At full weight a quarter turn (a = pi/2) gives about 31.4 units.
      const double w = std::min(2 * t / std::max(Width(r) + Height(r), 1), 1.0);
      const double turn = a * w * 20;
      // e weights vertical drag. It is 1 at the centre and falls to 0 at 10 pixels away, so near
      // the centre dragging wins more easily.
      const double e = std::max(1 - std::min(t, 10.0) * 0.1, 0.0);
      const double drag = dy;
      // The vote is a running average kept within -1..1. Each move pushes it by 0.25 toward
      // turning or toward dragging, depending on which is larger. A positive vote applies the
      // turn; otherwise vertical drag at 1 per pixel (0.1 with Control).
      rotary_vote_ = std::fabs(turn) > std::fabs(e * drag) ? 0.75f * rotary_vote_ + 0.25f : 0.75f * rotary_vote_ - 0.25f;
      v = rotary_vote_ > 0 ? static_cast<float>(value_ + turn) : value_ - (fine ? 0.1f : 1.0f) * static_cast<float>(drag);
      break;
    }
    // Other modes only track the pointer.
    default: last_ = {x, y}; return;
  }
  last_ = {x, y};
  UserChange(std::clamp(v, 0.0f, 100.0f));
}

void CMyBmpCtrl::OnKeyDownImpl(int key, bool repeat, unsigned flags) {
  const int response = MouseResponse();
  // For drag and rotary modes, arrows move the value by 1 of 100. Every key in these modes, space
  // included, is consumed and never reaches the base.
  if (bitmap_ && !(flags_ & VF_READ_ONLY) && (response == 0 || response == 1 || response == 3)) {
    float v = value_;
    if (key == platform::KC_UP || key == platform::KC_RIGHT) v += 1.0f;
    if (key == platform::KC_DOWN || key == platform::KC_LEFT) v -= 1.0f;
    UserChange(std::clamp(v, 0.0f, 100.0f));
    return;
  }
  // Space presses a button once; auto-repeat is ignored.
  if (bitmap_ && !(flags_ & VF_READ_ONLY) && response == 2 && key == platform::KC_SPACE && !repeat) Press();
  CPaintObject::OnKeyDownImpl(key, repeat, flags);
}

void CMyBmpCtrl::OnKeyUpImpl(int key, bool repeat, unsigned flags) {
  // Releasing space releases a momentary button, in the same way as mouse up.
  if (bitmap_ && !(flags_ & VF_READ_ONLY) && MouseResponse() == 2 && !toggle_ && key == platform::KC_SPACE)
    UserChange(0.0f);
  CPaintObject::OnKeyUpImpl(key, repeat, flags);
}

// ---- Text label -----------------------------------------------------------------------

CMyTextLabel::CMyTextLabel(std::string text, bool transparent)
    : CPaintObject(nullptr), text_(std::move(text)), style_(transparent ? TRANSPARENT_BACK : 0u) {
  // VF_TRANSPARENT is always set; TRANSPARENT_BACK in style_ is what decides whether PaintSelf
  // fills the background.
  flags_ |= VF_TRANSPARENT | VF_FILL_X;
}

CMyTextLabel::~CMyTextLabel() {
  Close();
  Watch(nullptr);
}

void CMyTextLabel::Open() {
  if (IsOpen()) return;
  // Text is taken from the watched parameter before the base Open.
  if (Watched()) OnValueChanged();
  CPaintObject::Open();
}

Size CMyTextLabel::GetPreferredSize() {
  // A watched value is measured as it will show.
  if (const generic_parameter* p = Watched()) text_ = formatter_ ? formatter_(*p) : p->GetDisplayTextCurrent();
  const auto font = font_of(*this, category_);
  // Empty text is measured as one space, so an empty label still has a line's height.
  const platform::TextSize t = font->measure(decode_text(text_.empty() ? std::string(" ") : text_));
  return {t.width, t.height};
}

void CMyTextLabel::PaintSelf(Canvas& canvas) {
  const Rect r = GetClientRect();
  // The background is filled unless TRANSPARENT_BACK was requested.
  if (!(style_ & TRANSPARENT_BACK)) canvas.FillRect(r, back_colour_);
  const unsigned align = (style_ & CENTRED) ? TA_CENTER : (style_ & RIGHT) ? TA_RIGHT : TA_LEFT;
  SkinTextScope scope(GetSkin(), canvas, category_, align | TA_TOP);
  // CENTRED takes precedence over RIGHT. The x anchor, the centre or the right edge, matches the
  // alignment chosen just above.
  const int x = (style_ & CENTRED) ? Width(r) / 2 : (style_ & RIGHT) ? Width(r) : 0;
  canvas.TextOut(x, 0, text_);
}

void CMyTextLabel::SetText(const std::string& text) {
  // A repaint is requested only when the text actually changes.
  if (text == text_) return;
  text_ = text;
  InvalidateAll();
}

void CMyTextLabel::OnValueChanged() {
  const generic_parameter* p = Watched();
  if (!p) return;
  // A formatter, when set, replaces the parameter's own display text.
  SetText(formatter_ ? formatter_(*p) : p->GetDisplayTextCurrent());
}

// ---- Edit box -----------------------------------------------------------------------

CMyEdit::CMyEdit(generic_parameter* parameter, int data_type) : CPaintObject(nullptr) {
  flags_ |= VF_TAKES_FOCUS | VF_HAS_TIP;
  Watch(parameter);
  // A negative data_type means the parameter's type is used, or DT_TEXT without a parameter. Text
  // fields fill the width, and other types are centred.
  data_type_ = data_type >= 0 ? data_type : (parameter ? parameter->GetDataType() : DT_TEXT);
  flags_ |= data_type_ == DT_TEXT ? VF_FILL_X : VF_CENTRE_X;
  if (parameter) text_ = parameter->GetValueText();
  caret_ = text_.size();
  // Read-only state follows the parameter's editability from the start.
  OnNotify38();
}

CMyEdit::~CMyEdit() {
  // The spin button is told to drop this buddy before the edit goes away.
  if (spin_) spin_->ForgetBuddy();
  give_back_keys(this);
  Close();
  Watch(nullptr);
}

void CMyEdit::Open() {
  if (IsOpen()) return;
  // Text not yet edited is refreshed from the parameter, while typed but uncommitted text
  // survives.
  if (Watched() && !edited_) text_ = Watched()->GetValueText();
  caret_ = std::min(caret_, text_.size());
  CPaintObject::Open();
}

Size CMyEdit::GetPreferredSize() {
  const Size c = average_char(*this, "control_edit");
  const int n = width_setting_ >= 0 ? width_setting_ : (data_type_ == DT_TEXT ? 6 : 4);
  // The width is n average characters plus 6, where width_setting_ overrides the default of 6
  // (text) or 4 (other) characters. With a 7 by 14 cell, a text field is 48 by 18.
  return {n * c.cx + 2 + 4, c.cy + 4};
}

void CMyEdit::PaintSelf(Canvas& canvas) {
  const Rect r = GetClientRect();
  const bool focused = input_state().focus == this;
  widget_look::Bevel(canvas, r, true);
  const Rect field{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  canvas.FillRect(field, (flags_ & VF_READ_ONLY) ? widget_look::kFace : widget_look::kField);
  canvas.PushClip(field);
  SkinTextScope scope(GetSkin(), canvas, "control_edit", TA_LEFT | TA_TOP);
  // Keep the caret in view: the text scrolls left when it runs past the box.
  const int caret_x = canvas.GetTextExtent(text_.substr(0, caret_)).width;
  // With a 40-pixel field and the caret at pixel 50, the scroll is 13, so the caret is drawn at
  // field.left+38, just inside the right edge.
  const int scroll = std::max(0, caret_x - (Width(field) - 3));
  // When everything is selected, the whole text is drawn in light ink on the selection colour.
  if (focused && all_selected_ && !text_.empty()) {
    const int w = canvas.GetTextExtent(text_).width;
    canvas.FillRect({field.left + 1 - scroll, field.top, field.left + 1 - scroll + w, field.bottom}, widget_look::kSelection);
    const Colour old = canvas.SetTextColor(widget_look::kLight);
    canvas.TextOut(field.left + 1 - scroll, field.top, text_);
    canvas.SetTextColor(old);
  } else {
    canvas.TextOut(field.left + 1 - scroll, field.top, text_);
  }
  // The caret is one pixel wide, drawn in colour 0, and shown only on a focused, editable field.
  if (focused && !(flags_ & VF_READ_ONLY)) {
    const int x = field.left + 1 + caret_x - scroll;
    canvas.FillRect({x, field.top + 1, x + 1, field.bottom - 1}, 0);
  }
  canvas.PopClip();
}

std::string CMyEdit::GetHint() const {
  const generic_parameter* p = Watched();
  const std::string own = p ? p->GetHint() : std::string();
  return own.empty() ? CPaintObject::GetHint() : own;
}

void CMyEdit::SetFocus() {
  // This is tested before the base call, so setting focus again on an already focused edit (every
  // click does so) keeps the caret and selection.
  const bool had = input_state().focus == this;
  CPaintObject::SetFocus();
  if (had) return;
  take_keys(this);
  // First focus selects everything, so the next typed character replaces the text.
  all_selected_ = true;
  caret_ = text_.size();
  InvalidateAll();
}

void CMyEdit::KillFocus() {
  give_back_keys(this);
  const bool had = input_state().focus == this;
  CPaintObject::KillFocus();
  // Commit happens only when focus is really lost. Tab and Return reach it through the base, which
  // moves the focus.
  if (!had) return;
  all_selected_ = false;
  Commit();
  InvalidateAll();
}

void CMyEdit::Commit() {
  // Nothing is written unless text was typed. Without a watched parameter, the flag is just
  // cleared and the typed text stays.
  if (!edited_) return;
  edited_ = false;
  if (generic_parameter* p = Watched()) {
    p->SetValueText(text_.substr(0, 255));
    // A text the parameter did not take shows the value it kept.
    text_ = p->GetValueText();
    caret_ = std::min(caret_, text_.size());
  }
}

// Sets the shown text without marking it edited, so on its own it writes nothing. The spin button
// follows it with WriteToParameter.
void CMyEdit::SetValueText(const std::string& text) {
  text_ = text.substr(0, 255);
  caret_ = text_.size();
  all_selected_ = false;
  InvalidateAll();
}

void CMyEdit::WriteToParameter() {
  // Forces a commit of the current text even when nothing was typed.
  edited_ = true;
  Commit();
  InvalidateAll();
}

void CMyEdit::OnLButtonDownImpl(unsigned flags, int x, int y) {
  CPaintObject::OnLButtonDownImpl(flags, x, y);
  // A click focuses the edit; the caret is not placed at the click point.
  SetFocus();
}

void CMyEdit::OnKey(int key, bool repeat, unsigned flags) {
  if (key == platform::KC_TAB || key == platform::KC_RETURN) {
    CPaintObject::OnKey(key, repeat, flags);  // moves the focus, which commits
    return;
  }
  if (flags_ & VF_READ_ONLY) return;
  if (key == platform::KC_BACK) {
    // Backspace clears a selected text; otherwise it removes the whole UTF-8 character before the
    // caret. With "é" (bytes C3 A9) and the caret at 2, byte 1 is a continuation byte, so both
    // bytes go.
    if (all_selected_) {
      text_.clear();
      caret_ = 0;
    } else if (caret_ > 0) {
      // One whole UTF-8 character.
      std::size_t start = caret_ - 1;
      while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
      text_.erase(start, caret_ - start);
      caret_ = start;
    }
  } else if (key >= 32 && key != 127) {
    std::string bytes;
    const auto c = static_cast<char32_t>(key);
    if (c < 0x80) {
      bytes = static_cast<char>(c);
    } else if (c < 0x800) {
      bytes = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      bytes = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      return;
    }
    if (all_selected_) {
      text_.clear();
      caret_ = 0;
    }
    // A character that would take the text past 255 bytes is dropped, which keeps the text within
    // the 255 that Commit writes.
    if (text_.size() + bytes.size() > 255) return;
    text_.insert(caret_, bytes);
    caret_ += bytes.size();
  } else {
    // Other control codes change nothing, and the selection stays.
    return;
  }
  // Every edit ends the selection and marks the text edited. The parameter is written only later,
  // on commit.
  all_selected_ = false;
  edited_ = true;
  InvalidateAll();
}

void CMyEdit::OnKeyDownImpl(int key, bool, unsigned) {
  // The caret moves on a copy that is stored at the end, and only for the keys handled here.
  std::size_t c = caret_;
  auto step_left = [&] {
    if (c == 0) return;
    --c;
    while (c > 0 && (static_cast<unsigned char>(text_[c]) & 0xC0) == 0x80) --c;
  };
  auto step_right = [&] {
    if (c >= text_.size()) return;
    ++c;
    while (c < text_.size() && (static_cast<unsigned char>(text_[c]) & 0xC0) == 0x80) ++c;
  };
  switch (key) {
    case platform::KC_UP:
    case platform::KC_DOWN:
      // Up and down go to the spin button and leave the caret and selection as they are.
      if (spin_) spin_->Step(key == platform::KC_UP ? 1 : -1);
      return;
    // Left and right skip UTF-8 continuation bytes, so the caret never stops inside a character.
    // Navigation also works on read-only fields.
    case platform::KC_LEFT: step_left(); break;
    case platform::KC_RIGHT: step_right(); break;
    case platform::KC_HOME: c = 0; break;
    case platform::KC_END: c = text_.size(); break;
    case platform::KC_DELETE:
      // Only Delete is blocked on a read-only field.
      if (flags_ & VF_READ_ONLY) return;
      if (all_selected_) {
        text_.clear();
        c = 0;
      } else {
        std::size_t end = c;
        if (end < text_.size()) {
          ++end;
          while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
        }
        text_.erase(c, end - c);
      }
      edited_ = true;
      break;
    default: return;
  }
  caret_ = c;
  all_selected_ = false;
  InvalidateAll();
}

void CMyEdit::OnValueChanged() {
  // An outside change overrides any uncommitted typing, and the caret goes to the end.
  edited_ = false;
  if (const generic_parameter* p = Watched()) text_ = p->GetValueText();
  caret_ = text_.size();
  InvalidateAll();
}

void CMyEdit::OnNotify38() {
  const generic_parameter* p = Watched();
  // A field with no parameter stays editable.
  SetFlags(VF_READ_ONLY, p && !p->IsEditable());
  InvalidateAll();
}

// ---- Spin button ----------------------------------------------------------------------

CMySpinButtonCtrl::CMySpinButtonCtrl(generic_parameter* parameter, CMyEdit* buddy)
    : CPaintObject(nullptr), buddy_(buddy) {
  flags_ |= VF_HAS_TIP;
  // The buddy and the spin know each other; the destructor undoes this link.
  if (buddy_) buddy_->SetSpin(this);
  Watch(parameter);
  OnNotify38();
}

CMySpinButtonCtrl::~CMySpinButtonCtrl() {
  if (buddy_) buddy_->SetSpin(nullptr);
  Close();
  Watch(nullptr);
}

Size CMySpinButtonCtrl::GetPreferredSize() {
  const Size c = average_char(*this, "control_edit");
  // The box is at least 18 by 20.
  return {std::max(c.cx, 18), std::max(c.cy, 20)};
}

std::string CMySpinButtonCtrl::GetHint() const {
  const generic_parameter* p = Watched();
  const std::string own = p ? p->GetHint() : std::string();
  return own.empty() ? CPaintObject::GetHint() : own;
}

void CMySpinButtonCtrl::TakeRange() {
  const generic_parameter* p = Watched();
  if (!p) {
    // Without a parameter the range is 1..128.
    lowest_ = 1, highest_ = 128;
    return;
  }
  lowest_ = p->GetListMinimum(), highest_ = p->GetListMaximum();
  // A list without values gives nothing to count through.
  if (lowest_ > highest_) lowest_ = highest_ = position_;
}

void CMySpinButtonCtrl::OnValueChanged() {
  TakeRange();
  // The range is refreshed first, then the position is read from the value text.
  if (const generic_parameter* p = Watched()) position_ = std::atoi(p->GetValueText().c_str());
}

void CMySpinButtonCtrl::OnNotify38() {
  const generic_parameter* p = Watched();
  SetFlags(VF_READ_ONLY, p && !p->IsEditable());
  InvalidateAll();
}

void CMySpinButtonCtrl::Step(int direction) {
  if (flags_ & VF_READ_ONLY) return;
  TakeRange();
  // The buddy's number is where counting starts, as typed or as shown.
  int from = position_;
  // Text that does not start with digits leaves from at position_. A long value is brought into
  // the 32-bit int range before narrowing.
  if (buddy_) {
    const std::string& text = buddy_->Text();
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str()) from = static_cast<int>(std::clamp<long>(n, INT32_MIN, INT32_MAX));
  }
  // The sum is computed in long long, so stepping past INT_MAX cannot overflow. TakeRange keeps
  // lowest_ at or below highest_, as std::clamp needs. With range 0..127 and buddy text "127",
  // Step(1) stays at 127.
  const long long next = std::clamp<long long>(static_cast<long long>(from) + direction, lowest_, highest_);
  position_ = static_cast<int>(next);
  // Without a buddy only position_ moves and the parameter is not written.
  if (!buddy_) return;
  buddy_->SetValueText(std::to_string(position_));
  buddy_->WriteToParameter();
}

void CMySpinButtonCtrl::OnLButtonDownImpl(unsigned flags, int x, int y) {
  if (!(flags_ & VF_READ_ONLY)) {
    SetCapture();
    // The upper half steps up and the lower half steps down, one step per click; pressed_ marks
    // the half drawn sunken.
    pressed_ = y < Height(GetClientRect()) / 2 ? 1 : -1;
    InvalidateAll();
    Step(pressed_);
  }
  CPaintObject::OnLButtonDownImpl(flags, x, y);
}

void CMySpinButtonCtrl::OnLButtonUpImpl(unsigned flags, int x, int y) {
  CPaintObject::OnLButtonUpImpl(flags, x, y);  // releases the capture
  // The pressed half is drawn raised again.
  if (pressed_) {
    pressed_ = 0;
    InvalidateAll();
  }
}

void CMySpinButtonCtrl::PaintSelf(Canvas& canvas) {
  const Rect r = GetClientRect();
  const int half = Height(r) / 2;
  const bool enabled = !(flags_ & VF_READ_ONLY);
  for (int part = 0; part < 2; ++part) {
    const Rect box = part == 0 ? Rect{0, 0, Width(r), half} : Rect{0, half, Width(r), Height(r)};
    canvas.FillRect(box, widget_look::kFace);
    widget_look::Bevel(canvas, box, pressed_ == (part == 0 ? 1 : -1));
    // A small triangle pointing up (upper half) or down (lower half).
    const int cx = Width(r) / 2, cy = (box.top + box.bottom) / 2;
    const Colour ink = enabled ? widget_look::kDark : widget_look::kShadow;
    for (int row = 0; row < 3; ++row) {
      // Rows grow from 1 to 5 pixels wide. The upper arrow grows downward and so points up; the
      // lower one points down.
      const int y = part == 0 ? cy - 1 + row : cy + 1 - row;
      canvas.FillRect({cx - row, y, cx + row + 1, y + 1}, ink);
    }
  }
}

// ---- Drop-down list -------------------------------------------------------------------

CMyCombobox::CMyCombobox(generic_parameter* parameter) : CPaintObject(nullptr) {
  flags_ |= VF_FILL_X | VF_TAKES_FOCUS | VF_HAS_TIP;
  Watch(parameter);
}

CMyCombobox::~CMyCombobox() {
  Close();
  Watch(nullptr);
}

Size CMyCombobox::GetPreferredSize() {
  const Size c = average_char(*this, "control_edit");
  // The width is width_setting_ characters (at least 1) plus 20 for the arrow; the height is the
  // character height plus 8.
  return {std::max(width_setting_, 1) * c.cx + 20, c.cy + 4 * 2};
}

std::string CMyCombobox::SelectedText() const {
  const generic_parameter* p = Watched();
  if (!p) return {};
  // The text of the entry matching the value is returned. An unmatched value falls back to the
  // first entry, and an empty list or no parameter gives an empty string.
  const int value = std::atoi(p->GetValueText().c_str());
  std::string first;
  bool have_first = false;
  for (it_enum_list it(p->GetListText()); !it.is_done(); it.next()) {
    if (it.value() == value) return it.text();
    if (!have_first) first = it.text(), have_first = true;
  }
  return first;
}

void CMyCombobox::Choose(int value) {
  if (generic_parameter* p = Watched()) p->SetValueText(std::to_string(value));
}

void CMyCombobox::PaintSelf(Canvas& canvas) {
  const Rect r = GetClientRect();
  widget_look::Bevel(canvas, r, true);
  canvas.FillRect({r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, widget_look::kField);
  // The arrow button at the right.
  const int bw = std::min(16, Width(r) - 4);
  const Rect button{r.right - 2 - bw, r.top + 2, r.right - 2, r.bottom - 2};
  widget_look::Bevel(canvas, button, false);
  const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
  // Rows narrow from 7 pixels to 1, drawing a downward arrow.
  for (int i = 0; i < 4; ++i) canvas.FillRect({cx - 3 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i}, 0);
  // The text is clipped to stop at the arrow button.
  canvas.PushClip({r.left + 2, r.top + 2, button.left, r.bottom - 2});
  SkinTextScope scope(GetSkin(), canvas, "control_edit", TA_LEFT | TA_TOP);
  canvas.TextOut(r.left + 4, r.top + 3, SelectedText());
  canvas.PopClip();
}

std::string CMyCombobox::GetHint() const {
  const generic_parameter* p = Watched();
  const std::string own = p ? p->GetHint() : std::string();
  return own.empty() ? CPaintObject::GetHint() : own;
}

void CMyCombobox::OnLButtonDownImpl(unsigned flags, int x, int y) {
  // The base handles the click first; a read-only box, an empty list or a host that is not an
  // editor view opens no menu.
  CPaintObject::OnLButtonDownImpl(flags, x, y);
  const generic_parameter* p = Watched();
  auto* view = dynamic_cast<CMorvatoneViewBase*>(GetHostWindowObject());
  if (!p || !view || (flags_ & VF_READ_ONLY)) return;
  // Menu commands are the entries' positions; the values may be anything.
  ContextMenu menu;
  std::vector<int> values;
  const int current = std::atoi(p->GetValueText().c_str());
  for (it_enum_list it(p->GetListText()); !it.is_done() && values.size() < 1000; it.next()) {
    // Ids are positions 1..n, the current value is checked, and at most 1000 entries are listed.
    menu.Append(static_cast<int>(values.size()) + 1, it.text(), it.value() == current);
    values.push_back(it.value());
  }
  if (values.empty()) return;
  const Point below = MapPointTo(view, {0, Height(GetClientRect())});
  view->ShowPopupMenu(std::move(menu), below, [this, values](int id) {
    // The position maps back to its value; ids outside 1..n are ignored.
    if (id >= 1 && static_cast<std::size_t>(id) <= values.size()) Choose(values[static_cast<std::size_t>(id) - 1]);
  });
}

// ---- Push button ----------------------------------------------------------------------

CMyButton::CMyButton(generic_parameter* parameter, std::string caption)
    : CPaintObject(nullptr), caption_(std::move(caption)) {
  flags_ |= VF_TAKES_FOCUS | VF_CENTRE_X | VF_HAS_TIP | VF_HINT_FROM_PARENT;
  Watch(parameter);
}

CMyButton::~CMyButton() {
  Close();
  Watch(nullptr);
}

Size CMyButton::GetPreferredSize() {
  // Without a caption the button is 20 by 15; otherwise it is the caption's size plus 8 by 4.
  if (caption_.empty()) return {20, 15};
  const auto font = font_of(*this, "control_edit");
  const platform::TextSize t = font->measure(decode_text(caption_));
  return {t.width + 8, t.height + 4};
}

void CMyButton::PaintSelf(Canvas& canvas) {
  const Rect r = GetClientRect();
  canvas.FillRect(r, widget_look::kFace);
  widget_look::Bevel(canvas, r, pressed_);
  if (caption_.empty()) return;
  SkinTextScope scope(GetSkin(), canvas, "control_edit", TA_CENTER | TA_TOP);
  // The caption shifts one pixel right and down while pressed.
  canvas.TextOut(Width(r) / 2 + (pressed_ ? 1 : 0), 2 + (pressed_ ? 1 : 0), caption_);
}

void CMyButton::Set(bool down) {
  // Repeated calls with the same state do nothing. A press writes 1 and a release writes 0 as the
  // normalized value.
  if (down == pressed_) return;
  pressed_ = down;
  InvalidateAll();
  if (generic_parameter* p = Watched()) p->SetNormalized(down ? 1.0f : 0.0f);
}

void CMyButton::OnLButtonDownImpl(unsigned flags, int x, int y) {
  // A read-only button ignores the press; the later release then finds no change in Set.
  if (flags_ & VF_READ_ONLY) return;
  SetCapture();
  CPaintObject::OnLButtonDownImpl(flags, x, y);
  Set(true);
}

void CMyButton::OnLButtonUpImpl(unsigned flags, int x, int y) {
  CPaintObject::OnLButtonUpImpl(flags, x, y);
  Set(false);
}

// ---- Plain slider ---------------------------------------------------------------------

namespace {
// The track is laid out for a 56-pixel height and scaled to the real one.
constexpr int kSliderTrackTop = 8, kSliderTrackBottom = 48;  // thumb centre travel in a 56-pixel slider
}

CMySliderCtrl::CMySliderCtrl(generic_parameter* parameter) : CPaintObject(nullptr) {
  flags_ |= VF_CENTRE_X | VF_TAKES_FOCUS | VF_HAS_TIP | VF_HINT_FROM_PARENT;
  Watch(parameter);
  // Takes the initial position from the parameter.
  OnValueChanged();
}

CMySliderCtrl::~CMySliderCtrl() {
  Close();
  Watch(nullptr);
}

std::string CMySliderCtrl::GetHint() const {
  const generic_parameter* p = Watched();
  const std::string own = p ? p->GetHint() : std::string();
  return own.empty() ? CPaintObject::GetHint() : own;
}

void CMySliderCtrl::PaintSelf(Canvas& canvas) {
  const Rect r = GetClientRect();
  const int h = Height(r);
  // With a height of 112 the track runs from 16 to 96.
  const int top = kSliderTrackTop * h / 56, bottom = kSliderTrackBottom * h / 56;
  const int cx = 10;
  widget_look::Bevel(canvas, {cx - 2, top - 2, cx + 2, bottom + 2}, true);
  // Eleven ticks, one every 10 percent.
  for (int t = 0; t <= 100; t += 10) {
    const int y = top + (bottom - top) * t / 100;
    canvas.FillRect({cx + 10, y, cx + 14, y + 1}, 0);
  }
  // Position 0 draws the thumb at the top.
  const int y = top + (bottom - top) * position_ / 100;
  const Rect thumb{cx - 8, y - 4, cx + 8, y + 4};
  canvas.FillRect(thumb, widget_look::kFace);
  widget_look::Bevel(canvas, thumb, false);
}

void CMySliderCtrl::Drag(int y) {
  const int h = Height(GetClientRect());
  const int top = kSliderTrackTop * h / 56, bottom = kSliderTrackBottom * h / 56;
  // Very short sliders, where both ends round to the same pixel, ignore input.
  if (bottom <= top) return;
  const int pos = std::clamp(static_cast<int>(std::lround(100.0 * (y - top) / (bottom - top))), 0, 100);
  if (pos == position_) return;
  position_ = pos;
  InvalidateAll();
  // The top means maximum. With height 56 the track is 8..48; y = 18 gives position 25 and writes
  // 0.75.
  if (generic_parameter* p = Watched()) p->SetNormalized(static_cast<float>(100 - pos) * 0.01f);
}

void CMySliderCtrl::OnLButtonDownImpl(unsigned flags, int x, int y) {
  if (flags_ & VF_READ_ONLY) return;
  SetCapture();
  CPaintObject::OnLButtonDownImpl(flags, x, y);
  Drag(y);
}

void CMySliderCtrl::OnMouseMoveImpl(unsigned, int, int y) { Drag(y); }

void CMySliderCtrl::OnValueChanged() {
  const generic_parameter* p = Watched();
  // This is the inverse of Drag: normalized 0.75 gives position 25. Without a parameter the thumb
  // sits at the bottom.
  const int pos = p ? 100 - static_cast<int>(std::lround(100.0 * p->GetNormalized())) : 100;
  if (pos == position_) return;
  position_ = pos;
  InvalidateAll();
}

// ---- Self-drawn area -------------------------------------------------------------------

CMyOwnerDrawn::CMyOwnerDrawn(CDocOb* module, Size preferred, Painter painter)
    : CPaintObject(nullptr), module_(module), preferred_(preferred), painter_(std::move(painter)) {
  flags_ |= VF_FILL_X | VF_FILL_Y | VF_MENU_FROM_PARENT | VF_HINT_FROM_PARENT;
  // The area listens to its module for refresh and destruction.
  if (module_) module_->AddListener(this);
}

CMyOwnerDrawn::~CMyOwnerDrawn() {
  Close();
  // The listener is removed only while the module is still known.
  if (module_) module_->RemoveListener(this);
}

void CMyOwnerDrawn::PaintSelf(Canvas& canvas) {
  const Rect r = GetClientRect();
  canvas.FillRect(r, 0);
  canvas.PushClip(r);
  // The painter draws inside the area's clip, with the area and the skin, over a fill of colour 0.
  if (painter_) painter_(canvas, r, GetSkin());
  canvas.PopClip();
}

void CMyOwnerDrawn::OnNotify(Notifier* notifier, int code, const NotifyArg& arg) {
  if (module_ && notifier == static_cast<Notifier*>(module_)) {
    // On destruction the module and its painter are dropped, so nothing calls into them later and
    // the destructor skips RemoveListener.
    if (code == NC_DESTROYED) {
      module_ = nullptr;
      painter_ = nullptr;
      return;
    }
    if (code == NC_PATCH_CHANGED) {  // the display refresh
      InvalidateAll();
      return;
    }
  }
  // Other notifiers and codes go to the base.
  CPaintObject::OnNotify(notifier, code, arg);
}

// ---- Grid group -----------------------------------------------------------------------

control_group::control_group() : CPaintObject(nullptr) {
  // The group is transparent and passes hits only to its children.
  flags_ |= VF_TRANSPARENT | VF_TEMPORARY | VF_HIT_CHILDREN_ONLY;
}

control_group::~control_group() {
  Close();
  // The group deletes its children when it goes.
  DeleteChildren();
}

void control_group::AddChild(CVisualOb* child, bool at_front) {
  if (!child) return;
  CVisualOb::AddChild(child, at_front);
  const auto found = std::find_if(cells_.begin(), cells_.end(), [&](const Cell& c) { return c.child == child; });
  // A child with no cell yet goes in column 0, on a new row below all the others; with cells on
  // rows 0 and 2 it lands on row 3. A child placed through Place already has its cell and is not
  // added twice.
  if (found == cells_.end()) {
    int row = 0;
    for (const Cell& c : cells_) row = std::max(row, c.row + 1);
    cells_.push_back({child, 0, row});
  }
}

void control_group::RemoveChild(CVisualOb* child) {
  // The child's grid cells go first, then the base detaches it.
  std::erase_if(cells_, [&](const Cell& c) { return c.child == child; });
  CVisualOb::RemoveChild(child);
}

void control_group::Place(CVisualOb* child, int column, int row) {
  if (!child) return;
  // The cell is recorded before attaching, so AddChild finds it and adds no second one.
  cells_.push_back({child, column, row});
  AddTemporaryChild(child, false);
}

namespace {
struct GridSizes {
  std::vector<int> widths, heights;
};
}  // namespace

// A column's width is its widest child and a row's height its tallest; negative indices count as
// 0. Gaps stay at zero size: (0,0) at 30 by 10 and (2,0) at 20 by 15 give widths {30,0,20} and
// heights {15}.
static GridSizes measure_grid(const std::vector<std::pair<Size, std::pair<int, int>>>& items) {
  GridSizes g;
  for (const auto& [size, cell] : items) {
    const auto col = static_cast<std::size_t>(std::max(cell.first, 0));
    const auto row = static_cast<std::size_t>(std::max(cell.second, 0));
    if (g.widths.size() <= col) g.widths.resize(col + 1, 0);
    if (g.heights.size() <= row) g.heights.resize(row + 1, 0);
    g.widths[col] = std::max(g.widths[col], size.cx);
    g.heights[row] = std::max(g.heights[row], size.cy);
  }
  return g;
}

Size control_group::GetPreferredSize() {
  std::vector<std::pair<Size, std::pair<int, int>>> items;
  for (const Cell& c : cells_) items.push_back({c.child->GetPreferredSize(), {c.column, c.row}});
  const GridSizes g = measure_grid(items);
  int w = 0, h = 0;
  for (int x : g.widths) w += x;
  for (int y : g.heights) h += y;
  // The group is never smaller than 1 by 1.
  return {std::max(w, 1), std::max(h, 1)};
}

void control_group::SetRect(const Rect& r) {
  CPaintObject::SetRect(r);
  // Any new rect lays the children out again.
  Layout();
}

void control_group::AutoSize(CVisualOb* child) {
  // The group lays itself out again, then asks its parent to resize it.
  Layout();
  if (parent_) parent_->AutoSize(this);
  (void)child;
}

void control_group::Layout() {
  std::vector<std::pair<Size, std::pair<int, int>>> items;
  for (const Cell& c : cells_) items.push_back({c.child->GetPreferredSize(), {c.column, c.row}});
  GridSizes g = measure_grid(items);
  // Spare width goes to the last column.
  int total = 0;
  for (int x : g.widths) total += x;
  // Spare width goes to the last column: widths {30,20} in an 80-pixel rect become {30,50}. A
  // smaller rect shrinks nothing.
  if (!g.widths.empty() && Width(rect_) > total) g.widths.back() += Width(rect_) - total;
  // Spare height to the last row (a self-drawn area takes the stored size).
  int high = 0;
  for (int y : g.heights) high += y;
  if (!g.heights.empty() && Height(rect_) > high) g.heights.back() += Height(rect_) - high;
  std::vector<int> left(g.widths.size() + 1, 0), top(g.heights.size() + 1, 0);
  for (std::size_t i = 0; i < g.widths.size(); ++i) left[i + 1] = left[i] + g.widths[i];
  for (std::size_t i = 0; i < g.heights.size(); ++i) top[i + 1] = top[i] + g.heights[i];
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const Cell& c = cells_[i];
    const auto col = static_cast<std::size_t>(std::max(c.column, 0));
    const auto row = static_cast<std::size_t>(std::max(c.row, 0));
    // items was built in the same order as cells_, so the index matches.
    const Size s = items[i].first;
    const int cw = g.widths[col], ch = g.heights[row];
    int x = left[col], w = s.cx;
    // VF_FILL_X takes the column width and VF_CENTRE_X centres the natural width; otherwise the
    // child is left-aligned at its natural width. Every child is top-aligned, and VF_FILL_Y takes
    // the row height.
    if (c.child->flags() & VF_FILL_X)
      w = cw;
    else if (c.child->flags() & VF_CENTRE_X)
      x += (cw - s.cx) / 2;
    const int h = (c.child->flags() & VF_FILL_Y) ? ch : s.cy;
    c.child->SetRect({x, top[row], x + w, top[row] + h});
  }
}

// ---- Look -------------------------------------------------------------------------------

void widget_look::Bevel(Canvas& canvas, const Rect& r, bool sunken) {
  // The edges are one-pixel lines, and a rect under 2 by 2 gets none.
  if (Width(r) < 2 || Height(r) < 2) return;
  // Sunken boxes have shadow on the top and left and light on the bottom and right; raised boxes
  // have light on the top and left and dark on the bottom and right.
  const Colour tl = sunken ? kShadow : kLight, br = sunken ? kLight : kDark;
  canvas.FillRect({r.left, r.top, r.right, r.top + 1}, tl);
  canvas.FillRect({r.left, r.top, r.left + 1, r.bottom}, tl);
  canvas.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, br);
  canvas.FillRect({r.right - 1, r.top, r.right, r.bottom}, br);
}

}  // namespace mv
