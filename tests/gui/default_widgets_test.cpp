// The default widget of a parameter by its data type, and the spin button
// bound to its edit box, driven with injected input on the test panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "document/generic_parameter.h"
#include "engine/interface_object.h"
#include "gui/default_widgets.h"
#include "gui/widgets.h"
#include "panel_fixture.h"

namespace mv::test {
namespace {

using platform::MouseAction;
using DefaultWidgets = PanelTest;

// A parameter of any data type whose value, list and editability the test
// sets; it tells its watchers as a document parameter does.
class TestParameter : public generic_parameter {
 public:
  // The type is one of the data-type codes the widget factory switches on; the value is kept as
  // text, and the list text (empty unless given) feeds choices and "range" lists.
  TestParameter(int type, std::string value, std::string list = {})
      : type_(type), value_(std::move(value)), list_(std::move(list)) {}
  ~TestParameter() override { AnnounceDestruction(); }
  std::string GetValueText() const override { return value_; }
  void SetValueText(const std::string& text) override {
    // Every call is counted, including refused and unchanged ones, so a test can prove that no
    // write was even tried.
    ++writes;
    // A choice holds only whole numbers within its list.
    if (type_ == DT_ENUM) {
      char* end = nullptr;
      const long v = std::strtol(text.c_str(), &end, 10);
      // Text with no digits, with trailing characters, or outside the list's bounds is dropped
      // without notice: for "range 0,5", both "6" and "5x" leave the value at what it was.
      if (end == text.c_str() || *end || v < GetListMinimum() || v > GetListMaximum()) return;
    }
    // Writing the same text again sends no NC_VALUE, so watchers hear only of real changes,
    // although writes still counts the call.
    if (text == value_) return;
    value_ = text;
    Notify(NC_VALUE);
  }
  std::string GetName() const override { return "Test"; }
  int GetDataType() const override { return type_; }
  std::string GetListText() const override { return list_; }
  bool IsEditable() const override { return editable_; }
  // A knob keeps its normalized position as its value text, so "0.5" reads back as 0.5f; every
  // other type uses the base class conversion.
  float GetNormalized() const override {
    return type_ == kDataTypeKnob ? static_cast<float>(std::atof(value_.c_str())) : generic_parameter::GetNormalized();
  }
  void SetNormalized(float x) override {
    // For a knob the position is stored as text by std::to_string, so 0.25f becomes "0.250000". It
    // goes through SetValueText, so counting and notification work as for any other write.
    if (type_ == kDataTypeKnob) {
      SetValueText(std::to_string(x));
      return;
    }
    generic_parameter::SetNormalized(x);
  }
  void SetEditable(bool on) {
    editable_ = on;
    // Watchers are notified after the flag changes; the spin test relies on this to see the button
    // redrawn as disabled.
    Notify(38);
  }
  int writes = 0;

 private:
  int type_;
  std::string value_;
  std::string list_;
  bool editable_ = true;
};

// Depth-first search: the object itself comes first, then each child's subtree in Children()
// order. The first match wins, and a null start gives null.
template <class T>
T* find_in(CVisualOb* object) {
  if (!object) return nullptr;
  if (auto* t = dynamic_cast<T*>(object)) return t;
  for (CVisualOb* c : object->Children())
    if (T* t = find_in<T>(c)) return t;
  return nullptr;
}

// A group on the test panel (clear of its frames) holding the parameter's
// default widget, open.
struct Shown {
  // The group is attached to the panel root before the widget is created into it. It is then sized
  // from its preferred size at (90, 64), opened and pumped, so the widget is drawn before any
  // click.
  Shown(OpenPanel& panel, generic_parameter& p) : panel(panel) {
    group = new control_group();
    panel.view.root()->AddTemporaryChild(group, true);
    widget = p.CreatePanelControl(group);
    const Size s = group->GetPreferredSize();
    group->SetRect({90, 64, 90 + s.cx, 64 + s.cy});
    group->Open();
    panel.window->pump();
  }
  ~Shown() { delete group; }
  // Maps a point in the object's own coordinates to view coordinates, which is what panel.mouse
  // expects.
  Point at(CVisualOb* object, int x, int y) const { return object->MapPointTo(&panel.view, {x, y}); }
  void click(CVisualOb* object, int x, int y) {
    const Point p = at(object, x, y);
    panel.mouse(MouseAction::LeftDown, p.x, p.y);
    panel.mouse(MouseAction::LeftUp, p.x, p.y);
  }

  OpenPanel& panel;
  control_group* group = nullptr;
  CVisualOb* widget = nullptr;
};

TEST_F(DefaultWidgets, EachDataTypeGetsItsWidget) {
  OpenPanel panel;
  TestParameter choice(DT_ENUM, "1", "Sine=0,Square=1,Sawtooth Wave=2");
  TestParameter range(DT_ENUM, "3", "range 0,5");
  TestParameter upper_range(DT_ENUM, "3", "  RANGE 0,5");
  TestParameter midi(DT_MIDI, "");
  TestParameter flag(DT_BOOL, "0");
  TestParameter knob(kDataTypeKnob, "0.5");
  TestParameter text(DT_TEXT, "Lead");
  TestParameter number(DT_DOUBLE, "440.00");
  TestParameter fixed(DT_VOLTS, "2.5");
  // The not-editable volts parameter is expected to get a read-only label, not an edit box.
  fixed.SetEditable(false);

  control_group parent;
  CVisualOb* w = choice.CreatePanelControl(&parent);
  auto* box = dynamic_cast<CMyCombobox*>(w);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(w->parent(), &parent);
  // Widgets made by the factory are flagged as temporary children of the parent they were created
  // into.
  EXPECT_TRUE(w->flags() & VF_TEMPORARY);
  // The value text "1" selects the entry whose value is 1.
  EXPECT_EQ(box->SelectedText(), "Square");
  // As wide as "Sawtooth Wave" allows: 12 characters at most.
  auto* wide = dynamic_cast<CMyCombobox*>(TestParameter(DT_ENUM, "0", "A=0,B=1").CreatePanelControl(nullptr));
  ASSERT_NE(wide, nullptr);
  EXPECT_GT(box->GetPreferredSize().cx, wide->GetPreferredSize().cx);
  // The short list's box matches the long one only once its width setting is 12. So the long
  // list's width is capped at 12 characters and does not grow to the 13 characters of "Sawtooth
  // Wave".
  wide->SetWidthSetting(12);
  EXPECT_EQ(box->GetPreferredSize().cx, wide->GetPreferredSize().cx);
  delete wide;

  // A "range" list gives the edit-and-spin group even with leading spaces and upper case; the edit
  // box takes tab index 1.
  for (TestParameter* p : {&range, &upper_range}) {
    CVisualOb* g = p->CreatePanelControl(&parent);
    ASSERT_NE(dynamic_cast<control_group*>(g), nullptr);
    EXPECT_NE(find_in<CMyEdit>(g), nullptr);
    EXPECT_EQ(find_in<CMyEdit>(g)->tab_index(), 1);
    EXPECT_NE(find_in<CMySpinButtonCtrl>(g), nullptr);
  }
  // MIDI parameters have no default widget: null comes back, and the parent gains no child.
  EXPECT_EQ(midi.CreatePanelControl(&parent), nullptr);

  auto* toggle = dynamic_cast<CMyBmpCtrl*>(flag.CreatePanelControl(&parent));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->image_name(), "button_sm");

  CVisualOb* k = knob.CreatePanelControl(&parent);
  ASSERT_NE(find_in<CMyBmpCtrl>(k), nullptr);
  EXPECT_EQ(find_in<CMyBmpCtrl>(k)->image_name(), "knob_sm");
  EXPECT_EQ(find_in<CMyBmpCtrl>(k)->tab_index(), 1);
  ASSERT_NE(find_in<CMyTextLabel>(k), nullptr);
  EXPECT_EQ(find_in<CMyTextLabel>(k)->Watched(), &knob);

  auto* edit = dynamic_cast<CMyEdit*>(text.CreatePanelControl(&parent));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Text(), "Lead");
  EXPECT_NE(dynamic_cast<CMyEdit*>(number.CreatePanelControl(&parent)), nullptr);
  auto* label = dynamic_cast<CMyTextLabel*>(fixed.CreatePanelControl(&parent));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Watched(), &fixed);
  // The eight children are the combo box, the two range groups, the toggle, the knob group, the
  // two edit boxes and the label. The wide combo had no parent, and the MIDI parameter added
  // nothing.
  EXPECT_EQ(parent.Children().size(), 8u);
}

TEST_F(DefaultWidgets, SpinButtonCountsWithinTheRangeThroughItsEditBox) {
  OpenPanel panel;
  TestParameter p(DT_ENUM, "4", "range 0,5");
  Shown shown(panel, p);
  auto* spin = find_in<CMySpinButtonCtrl>(shown.widget);
  auto* edit = find_in<CMyEdit>(shown.widget);
  ASSERT_NE(spin, nullptr);
  ASSERT_NE(edit, nullptr);
  // The start position comes from the value text "4", and the bounds come from "range 0,5".
  EXPECT_EQ(spin->position(), 4);
  EXPECT_EQ(spin->lowest(), 0);
  EXPECT_EQ(spin->highest(), 5);
  // It sits to the right of its edit box, as high as a character cell
  // and at least 18 x 20.
  EXPECT_GE(spin->GetRect().left, edit->GetRect().right);
  EXPECT_GE(Width(spin->GetRect()), 18);
  EXPECT_GE(Height(spin->GetRect()), 20);

  // The client height is read once: y = 2 hits the upper arrow, and y = h - 2 hits the lower one.
  const int h = Height(spin->GetClientRect());
  shown.click(spin, 5, 2);  // upper arrow
  EXPECT_EQ(p.GetValueText(), "5");
  EXPECT_EQ(edit->Text(), "5");
  shown.click(spin, 5, 2);  // the top of the range holds
  EXPECT_EQ(p.GetValueText(), "5");
  shown.click(spin, 5, h - 2);  // lower arrow
  shown.click(spin, 5, h - 2);
  // From 5, two clicks on the lower arrow give 4 and then 3.
  EXPECT_EQ(p.GetValueText(), "3");
  EXPECT_EQ(spin->position(), 3);
  // Each release gives up the mouse capture the press took.
  EXPECT_EQ(input_state().capture, nullptr);

  // The arrow keys in the focused edit box step it too; counting starts
  // from what was typed.
  shown.click(edit, 3, 3);
  EXPECT_EQ(input_state().focus, edit);
  panel.key(platform::KC_DOWN);
  EXPECT_EQ(p.GetValueText(), "2");
  // The backspace erases "2" and the edit now reads "0", so the up key gives 1. Stepping starts
  // from the typed text, not from the parameter's last value, 2.
  panel.type("\b0");
  panel.key(platform::KC_UP);
  EXPECT_EQ(p.GetValueText(), "1");
  EXPECT_EQ(edit->Text(), "1");

  // A value set elsewhere moves it.
  p.SetValueText("4");
  EXPECT_EQ(spin->position(), 4);
  EXPECT_EQ(edit->Text(), "4");

  // Not editable: disabled, and drawn so.
  panel.window->pump();
  // Samples the middle of the upper arrow, a quarter of the way down, before and after disabling,
  // so the disabled look must change that pixel.
  const Point arrow = shown.at(spin, Width(spin->GetClientRect()) / 2, h / 4);
  const std::uint32_t ink = panel.pixel(arrow.x, arrow.y);
  p.SetEditable(false);
  panel.window->pump();
  EXPECT_NE(panel.pixel(arrow.x, arrow.y), ink);
  const int writes = p.writes;
  shown.click(spin, 5, 2);
  EXPECT_EQ(p.GetValueText(), "4");
  // An unchanged write count shows that the disabled button made no SetValueText call at all, not
  // just a refused one.
  EXPECT_EQ(p.writes, writes);
  p.SetEditable(true);
  shown.click(spin, 5, 2);
  // Once editable again, the same click steps from 4 to 5.
  EXPECT_EQ(p.GetValueText(), "5");
}

TEST_F(DefaultWidgets, SpinButtonWithoutParameterCountsOneTo128) {
  OpenPanel panel;
  auto* group = new control_group();
  panel.view.root()->AddTemporaryChild(group, true);
  // With no parameter, the edit box and spin button hold their own value; the spin button is
  // created with the edit box as its buddy.
  auto* edit = new CMyEdit(nullptr, DT_ENUM);
  auto* spin = new CMySpinButtonCtrl(nullptr, edit);
  group->Place(edit, 0, 0);
  group->Place(spin, 1, 0);
  const Size s = group->GetPreferredSize();
  group->SetRect({90, 64, 90 + s.cx, 64 + s.cy});
  group->Open();
  EXPECT_EQ(spin->position(), 1);
  const int h = Height(spin->GetClientRect());
  auto click = [&](int y) {
    const Point p = spin->MapPointTo(&panel.view, {4, y});
    panel.mouse(MouseAction::LeftDown, p.x, p.y);
    panel.mouse(MouseAction::LeftUp, p.x, p.y);
  };
  // The lower arrow at 1 leaves the position at 1, so the bottom bound holds.
  click(h - 2);
  EXPECT_EQ(spin->position(), 1);
  EXPECT_EQ(edit->Text(), "1");
  click(2);
  click(2);
  EXPECT_EQ(spin->position(), 3);
  EXPECT_EQ(edit->Text(), "3");
  // The edit box going first leaves the spin button without a buddy.
  delete edit;
  click(2);
  // After its edit box is deleted, the spin button still counts, from 3 to 4, and writes to no
  // edit box.
  EXPECT_EQ(spin->position(), 4);
  delete group;
}

TEST_F(DefaultWidgets, FlagToggleAndTextEntry) {
  OpenPanel panel;
  TestParameter flag(DT_BOOL, "0");
  {
    // Each Shown lives in its own scope, so the flag's group is deleted before the text's group is
    // placed at the same spot.
    Shown shown(panel, flag);
    auto* button = dynamic_cast<CMyBmpCtrl*>(shown.widget);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->has_image());
    // The first click turns "0" into "1", and the second turns it back.
    shown.click(button, 4, 4);
    EXPECT_EQ(flag.GetValueText(), "1");
    shown.click(button, 4, 4);
    EXPECT_EQ(flag.GetValueText(), "0");
  }
  TestParameter text(DT_TEXT, "Lead");
  Shown shown(panel, text);
  auto* edit = dynamic_cast<CMyEdit*>(shown.widget);
  ASSERT_NE(edit, nullptr);
  shown.click(edit, 3, 3);
  // Tab ends the typing and stores it, and the value is exactly "Pad", so nothing of "Lead" is
  // left around it.
  panel.type("Pad\t");
  EXPECT_EQ(text.GetValueText(), "Pad");
}

}  // namespace
}  // namespace mv::test
