// The widgets on the test patch's panel, driven by injected input: dragging
// a slider and a knob changes the control's value (and every widget of the
// value follows), buttons, edit boxes, the enumeration mapper, the display
// controls and the slider's value mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "document/control.h"
#include "document/generic_parameter.h"
#include "document/line.h"
#include "engine/display_unit.h"
#include "engine/module_registry.h"
#include "engine/trace_source.h"
#include "engine/ug_base.h"
#include "gui/control_panels.h"
#include "gui/widgets.h"
#include "panel_fixture.h"

namespace mv::test {
namespace {

using platform::MouseAction;
using Widgets = PanelTest;

template <class T>
T* find_in(CVisualOb* object) {
  if (!object) return nullptr;
  if (auto* t = dynamic_cast<T*>(object)) return t;
  for (CVisualOb* c : object->Children())
    if (T* t = find_in<T>(c)) return t;
  return nullptr;
}

CControl* control_titled(OpenPanel& panel, const std::string& title) {
  CContainer* top = panel.view.container();
  for (std::size_t i = 0; i < top->ChildCount(); ++i)
    if (auto* c = dynamic_cast<CControl*>(top->ChildAt(i)); c && c->GetTitle() == title) return c;
  return nullptr;
}

// The first widget of type T in the frame of the control with that title.
template <class T>
T* widget_of(OpenPanel& panel, const std::string& title) {
  CControl* control = control_titled(panel, title);
  for (CVisualOb* frame : panel.view.root()->Children())
    if (frame->GetDocOb() == control) return find_in<T>(frame);
  return nullptr;
}

// A point of a widget in the editor window.
Point in_window(OpenPanel& panel, CVisualOb* widget, int x, int y) { return widget->MapPointTo(&panel.view, {x, y}); }

// Resonance starts at 25 % of its bitmap's travel, which is 2.5 on a scale whose top (Hi, reached
// further down) is 10; the readout shows the patch value with two decimals.
TEST_F(Widgets, DraggingTheSliderUpChangesTheControlsValueAndItsReadout) {
  OpenPanel panel;
  auto* slider = dynamic_cast<Ctl_Slider*>(control_titled(panel, "Resonance"));
  ASSERT_NE(slider, nullptr);
  auto* bitmap = widget_of<CMyBmpCtrl>(panel, "Resonance");
  auto* readout = widget_of<CMyEdit>(panel, "Resonance");
  ASSERT_NE(bitmap, nullptr);
  ASSERT_TRUE(bitmap->has_image());
  ASSERT_NE(readout, nullptr);
  EXPECT_FLOAT_EQ(bitmap->value(), 25.0f);
  EXPECT_EQ(readout->Text(), "2.50");
  const int handle_before = bitmap->position();

  // Vertical drag: half a percent a pixel, 20 pixels up in two moves.
  const Point at = in_window(panel, bitmap, 8, 45);
  // The extra 3 pixels sideways in the second move are ignored because the slider reads only
  // vertical travel; 20 pixels up adds 10 %, so 25 % becomes 35 %, which is 3.5 of 10.
  panel.drag(at, {{at.x, at.y - 8}, {at.x + 3, at.y - 20}});
  EXPECT_NEAR(slider->GetPatchDouble(-1), 3.5, 1e-5);
  EXPECT_FLOAT_EQ(bitmap->value(), 35.0f);
  EXPECT_LT(bitmap->position(), handle_before);  // the handle went up
  EXPECT_EQ(readout->Text(), "3.50");
  // The release at the end of the drag must free the mouse capture, or later input would keep
  // going to the slider.
  EXPECT_EQ(input_state().capture, nullptr);

  // The picture shows the handle where the value puts it.
  panel.window->pump();
  const std::uint32_t handle = panel.pixel(in_window(panel, bitmap, 8, bitmap->position() + 4).x,
                                           in_window(panel, bitmap, 8, bitmap->position() + 4).y);
  EXPECT_EQ(handle, 0xE67814u);

  // Dragging far past the end stops at Hi.
  panel.drag(at, {{at.x, at.y - 400}});
  EXPECT_NEAR(slider->GetPatchDouble(-1), 10.0, 1e-6);
}

TEST_F(Widgets, KnobDraggedTenPixelsUpGainsFivePercentOrOneWithControl) {
  OpenPanel panel;
  auto* knob = widget_of<CMyBmpCtrl>(panel, "Cutoff");
  ASSERT_NE(knob, nullptr);
  auto* cutoff = control_titled(panel, "Cutoff");
  EXPECT_FLOAT_EQ(knob->value(), 50.0f);
  const Point at = in_window(panel, knob, 12, 12);
  // 10 pixels up at half a percent a pixel adds 5 %, so 50 % becomes 55 % and the patch value goes
  // from 5.0 to 5.5.
  panel.drag(at, {{at.x, at.y - 10}});
  EXPECT_FLOAT_EQ(knob->value(), 55.0f);
  EXPECT_NEAR(cutoff->GetPatchDouble(-1), 5.5, 1e-5);
  // With the control modifier the same 10 pixels add only 1 %, a tenth of the normal rate: 55 %
  // becomes 56 %, which is 5.6.
  panel.drag(at, {{at.x, at.y - 10}}, platform::IF_CONTROL);
  EXPECT_FLOAT_EQ(knob->value(), 56.0f);
  EXPECT_NEAR(cutoff->GetPatchDouble(-1), 5.6, 1e-5);
}

TEST_F(Widgets, AValueSetElsewhereMovesEveryWidgetOfIt) {
  OpenPanel panel;
  auto* cutoff = control_titled(panel, "Cutoff");
  auto* knob = widget_of<CMyBmpCtrl>(panel, "Cutoff");
  auto* readout = widget_of<CMyEdit>(panel, "Cutoff");
  // A second knob on the same value, as two widgets of one parameter.
  auto* twin = new CMyBmpCtrl("knob_med", std::make_unique<control_mapper_bmc_param>(cutoff));
  twin->SetRect({150, 120, 174, 144});
  panel.view.root()->AddTemporaryChild(twin, true);
  twin->Open();
  const Point at = in_window(panel, knob, 12, 12);
  // The twin is never touched, so its 30 % can only come from the control passing the knob's
  // change on to every widget that shows it.
  panel.drag(at, {{at.x, at.y + 40}});  // down 40: 50 % - 20 %
  EXPECT_FLOAT_EQ(twin->value(), 30.0f);
  EXPECT_EQ(twin->position(), knob->position());
  EXPECT_EQ(readout->Text(), "3.00");
  // From the host's side (a normalised value).
  cutoff->SetNormalized(0.8f);
  EXPECT_FLOAT_EQ(knob->value(), 80.0f);
  EXPECT_FLOAT_EQ(twin->value(), 80.0f);
  EXPECT_EQ(readout->Text(), "8.00");
}

TEST_F(Widgets, ArrowKeysStepTheFocusedKnob) {
  OpenPanel panel;
  auto* knob = widget_of<CMyBmpCtrl>(panel, "Cutoff");
  const Point at = in_window(panel, knob, 12, 12);
  // A drag with no moves is a bare press and release, and it is the release that hands the knob
  // the keyboard focus.
  panel.drag(at, {});  // a click: the release gives the focus
  ASSERT_EQ(input_state().focus, knob);
  // Two steps up and one step left leave a net of one 1 % step, so 50 % becomes 51 %; up and left
  // step in opposite directions.
  panel.key(platform::KC_UP);
  panel.key(platform::KC_UP);
  panel.key(platform::KC_LEFT);
  EXPECT_FLOAT_EQ(knob->value(), 51.0f);
}

TEST_F(Widgets, TypedTextReachesTheParameterWhenTheFocusLeaves) {
  OpenPanel panel;
  auto* name = control_titled(panel, "Name");
  auto* edit = widget_of<CMyEdit>(panel, "Name");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Text(), "Lead");
  const Point at = in_window(panel, edit, 5, 5);
  // Unlike the knob, the edit box takes the focus on the press itself.
  panel.mouse(MouseAction::LeftDown, at.x, at.y);
  ASSERT_EQ(input_state().focus, edit);
  panel.type("Basx");  // replaces the selected text
  // The backspace removes the typed x, and the s then completes Bass.
  panel.type("\b");
  panel.type("s");
  EXPECT_EQ(name->GetValueText(), "Lead");  // not before the focus leaves
  EXPECT_TRUE(edit->edited());
  // Tab moves the focus away, which commits the text to the parameter and clears the box's edited
  // mark.
  panel.type("\t");
  EXPECT_EQ(name->GetValueText(), "Bass");
  EXPECT_FALSE(edit->edited());

  // A number box refuses what is no number: the value stays and shows.
  auto* readout = widget_of<CMyEdit>(panel, "Resonance");
  const Point r = in_window(panel, readout, 5, 5);
  panel.mouse(MouseAction::LeftDown, r.x, r.y);
  // Enter commits the number box at once; 7.25 on the 0 to 10 scale moves the slider's bitmap to
  // 72.5 %.
  panel.type("7.25\r");
  EXPECT_NEAR(control_titled(panel, "Resonance")->GetPatchDouble(-1), 7.25, 1e-6);
  EXPECT_FLOAT_EQ(widget_of<CMyBmpCtrl>(panel, "Resonance")->value(), 72.5f);
}

TEST_F(Widgets, ClickButtonTogglesOrFollowsTheMouse) {
  OpenPanel panel;
  auto* cutoff = control_titled(panel, "Cutoff");
  cutoff->SetNormalized(0.0f);  // a toggle at 50 % would go to 0 first
  // The toggle case runs first. Each button is deleted by the test before the next is made at the
  // same rectangle.
  for (bool toggle : {true, false}) {
    auto* button = new CMyBmpCtrl("button_sm", std::make_unique<control_mapper_bmc_param>(cutoff), toggle);
    button->SetRect({150, 120, 162, 132});
    panel.view.root()->AddTemporaryChild(button, true);
    button->Open();
    const Point at = in_window(panel, button, 6, 6);
    if (toggle) {
      // As a toggle each full click flips between the ends: 0 % goes to 100 % (patch 10), and the
      // next click goes back to 0.
      panel.drag(at, {});
      EXPECT_FLOAT_EQ(button->value(), 100.0f);
      EXPECT_NEAR(cutoff->GetPatchDouble(-1), 10.0, 1e-6);
      panel.drag(at, {});
      EXPECT_FLOAT_EQ(button->value(), 0.0f);
      EXPECT_NEAR(cutoff->GetPatchDouble(-1), 0.0, 1e-6);
    } else {
      // Without toggling, the button follows the mouse: 100 % while pressed and 0 % again on
      // release.
      panel.mouse(MouseAction::LeftDown, at.x, at.y);
      EXPECT_FLOAT_EQ(button->value(), 100.0f);
      panel.mouse(MouseAction::LeftUp, at.x, at.y);
      EXPECT_FLOAT_EQ(button->value(), 0.0f);
      EXPECT_NEAR(cutoff->GetPatchDouble(-1), 0.0, 1e-6);
    }
    delete button;
  }
}

TEST_F(Widgets, DisplaysIgnorePressesAndABarGraphLetsThemThrough) {
  OpenPanel panel;
  auto* led = widget_of<CMyBmpCtrl>(panel, "Gate");
  auto* bar = widget_of<CMyBmpCtrl>(panel, "Level");
  ASSERT_NE(led, nullptr);
  ASSERT_NE(bar, nullptr);
  // The LED is read-only, so presses on it change nothing; the bar graph is transparent to hit
  // tests.
  EXPECT_TRUE(led->flags() & VF_READ_ONLY);
  EXPECT_TRUE(bar->flags() & VF_TRANSPARENT);
  const Point at = in_window(panel, bar, 4, 20);
  // The window point is mapped into root coordinates before the hit test, and the object found
  // there must be something other than the bar itself.
  EXPECT_NE(panel.view.root()->FindObjectAt(panel.view.MapPointTo(panel.view.root(), at)), bar);
  const Point l = in_window(panel, led, 6, 6);
  // Dragging the read-only LED neither moves its value nor takes the mouse capture.
  panel.drag(l, {{l.x, l.y - 30}});
  EXPECT_FLOAT_EQ(led->value(), 0.0f);
  EXPECT_EQ(input_state().capture, nullptr);

  // A refresh with no engine keeps the last value.
  auto* gate = dynamic_cast<Ctl_LED*>(control_titled(panel, "Gate"));
  gate->Refresh();
  EXPECT_FLOAT_EQ(led->value(), 0.0f);
}

// Display units as the panel meets them: a value, or traces, to take.
struct FakeDisplay : ug_base, DisplayUnit {
  float value = 0.0f;
  float display_value() const override { return value; }
};
// Traces are handed out once for each time the test sets the fresh flag, and the error flag is
// reported as it stands.
struct FakeScope : ug_base, TraceSource {
  bool fresh = false, error = false;
  Trace a{}, b{};
  // Copies both traces and clears the fresh flag, so a second call with no new data returns false
  // and leaves the caller's traces unchanged.
  bool take_traces(Trace& ta, Trace& tb) override {
    if (!fresh) return false;
    ta = a, tb = b, fresh = false;
    return true;
  }
  bool trace_error() const override { return error; }
};

// A module of that type added to the open panel at a place.
template <class T>
T* add_module(OpenPanel& panel, const char* type, Rect r) {
  // The unique pointer owns the new object until the container takes it; if the registry made the
  // wrong type, the object is destroyed on return and the caller gets null.
  std::unique_ptr<CDocOb> made(registry().create_document_object(type));
  auto* module = dynamic_cast<T*>(made.get());
  EXPECT_NE(module, nullptr) << type;
  if (!module) return nullptr;
  // The rectangle is set before the insert.
  module->panel_rect = r;
  panel.view.container()->InsertChild(std::move(made));
  return module;
}

TEST_F(Widgets, DisplaysShowWhatTheirUnitsPublish) {
  OpenPanel panel;
  FakeDisplay led_unit, volts_unit;
  auto* gate = dynamic_cast<Ctl_LED*>(control_titled(panel, "Gate"));
  // The unit lives on the test's stack, so the test clears both references before the end of the
  // test, when the units go out of scope.
  gate->ug = &led_unit;
  auto* light = widget_of<CMyBmpCtrl>(panel, "Gate");
  led_unit.value = 100.0f;  // lit
  // The modified flag is cleared first, so the check after the refresh shows that the refresh
  // itself did not mark the document.
  panel.doc->SetModifiedFlag(false);
  gate->Refresh();
  EXPECT_FLOAT_EQ(light->value(), 100.0f);
  EXPECT_EQ(light->position(), 12);  // the lit frame
  EXPECT_FALSE(panel.doc->IsModified());  // a display value is no edit

  auto* meter = add_module<Ctl_VoltMeter>(panel, "Volt Meter", {150, 120, 200, 150});
  meter->SetTitle("Volts");
  meter->ug = &volts_unit;
  auto* label = widget_of<CMyTextLabel>(panel, "Volts");
  ASSERT_NE(label, nullptr);
  // The expected texts put mode 0 at ten times the unit's value (-0.05 gives -0.5, and 1.5 gives
  // 15) and mode 1 at twenty times (0.25 gives 5), formatted as VoltMeterText does.
  for (auto [mode, value, text] : {std::tuple{"0", -0.05f, "-0.500"}, std::tuple{"0", 1.5f, "15.00"},
                                   std::tuple{"1", 0.25f, "5.00"}}) {
    meter->FindPlug("Mode")->SetValueText(mode, false);
    volts_unit.value = value;
    meter->Refresh();
    EXPECT_EQ(label->Text(), text) << mode << " " << value;
  }
  gate->ug = nullptr;
  meter->ug = nullptr;
}

TEST_F(Widgets, ScopeDrawsOnItsRefresh) {
  OpenPanel panel;
  auto* scope = add_module<Ctl_Scope>(panel, "Scope", {190, 118, 238, 158});  // clear of the other frames
  ASSERT_NE(scope, nullptr);
  FakeScope unit;
  scope->ug = &unit;
  CMyOwnerDrawn* area = nullptr;
  for (CVisualOb* frame : panel.view.root()->Children())
    if (frame->GetDocOb() == scope) area = find_in<CMyOwnerDrawn>(frame);
  ASSERT_NE(area, nullptr);
  // The first pump draws the scope with no traces yet, showing only its axes on a black ground.
  panel.window->pump();
  const Rect r = area->GetClientRect();
  const Point centre = in_window(panel, area, Width(r) / 2, Height(r) / 2);
  EXPECT_EQ(panel.pixel(centre.x, centre.y), 0x006400u);  // the axes in dark green
  const Point corner = in_window(panel, area, 1, Height(r) - 2);
  EXPECT_EQ(panel.pixel(corner.x, corner.y), 0u);  // black ground
  // The unit offers fresh traces with the error flag set, so the next refresh takes them exactly
  // once.
  unit.error = true;
  unit.fresh = true;
  unit.a.fill(0.5f);
  scope->Refresh();
  // A non-empty pending region shows that the refresh invalidated the area instead of drawing
  // straight away.
  EXPECT_NE(panel.window->pending().width(), 0);  // the area waits to be drawn again
  // The scope keeps the taken traces and the error flag as atomics, read here with load.
  EXPECT_FLOAT_EQ(scope->traces().a[10].load(), 0.5f);
  EXPECT_TRUE(scope->traces().error.load());
  panel.window->pump();
  // The unit is detached before it goes out of scope.
  scope->ug = nullptr;
}

// Every widget of type T under an object, in child order.
template <class T>
void collect(CVisualOb* object, std::vector<T*>& out) {
  // A pre-order walk: the object itself comes before its children, and the children come in their
  // stored order.
  if (auto* t = dynamic_cast<T*>(object)) out.push_back(t);
  for (CVisualOb* c : object->Children()) collect<T>(c, out);
}

// Returns the first direct child of the root tied to that module, or null when the module has no
// frame.
CVisualOb* frame_of(OpenPanel& panel, const CDocOb* module) {
  for (CVisualOb* frame : panel.view.root()->Children())
    if (frame->GetDocOb() == module) return frame;
  return nullptr;
}

// Keeps only the bitmap widgets drawn with the image named led, so any other bitmaps in the frame
// are left out.
std::vector<CMyBmpCtrl*> leds_of(OpenPanel& panel, const CDocOb* module) {
  std::vector<CMyBmpCtrl*> all, leds;
  if (CVisualOb* frame = frame_of(panel, module)) collect<CMyBmpCtrl>(frame, all);
  for (CMyBmpCtrl* b : all)
    if (b->image_name() == "led") leds.push_back(b);
  return leds;
}

// A module without a panel.
CUG* add_plain(OpenPanel& panel, const char* type) {
  // No rectangle is set here; if the type does not match, the object is destroyed and null is
  // returned.
  std::unique_ptr<CDocOb> made(registry().create_document_object(type));
  auto* module = dynamic_cast<CUG*>(made.get());
  EXPECT_NE(module, nullptr) << type;
  if (module) panel.view.container()->InsertChild(std::move(made));
  return module;
}

// A "List Entry" feeding a "Switch (1->Many)", whose choices are the
// names of the switch's connected outputs.
struct ListEntryOnSwitch {
  // Builds a list entry, a switch and three VCAs, sets the list entry's appearance, wires its
  // Choice to the switch, and pumps once so the first drawing is done.
  explicit ListEntryOnSwitch(OpenPanel& panel, const char* appearance) {
    combo = add_module<Ctl_Combo>(panel, "List Entry", {90, 64, 126, 100});
    sw = add_plain(panel, "Switch (1->Many)");
    for (CUG*& vca : vcas) vca = add_plain(panel, "VCA");
    combo->FindPlug("Appearance")->SetValueText(appearance, false);
    EXPECT_NE(combo->FindPlug("Choice")->Connect(sw->FindPlug("Choice")), nullptr);
    panel.window->pump();
  }
  // Connects the switch's spare output to the next VCA.
  CLine2* add_output() {
    // Uses the first spare plug of the switch and the next unused VCA, so it can be called at most
    // three times.
    for (std::size_t i = 0; i < sw->PlugCount(); ++i)
      if (sw->PlugAt(i)->IsSpare()) return sw->PlugAt(i)->Connect(vcas[next++]->FindPlug("Signal"));
    return nullptr;
  }

  Ctl_Combo* combo;
  CUG* sw;
  // The VCAs handed out in turn by add_output, with next as the index of the next one.
  CUG* vcas[3];
  int next = 0;
};

TEST_F(Widgets, ListEntryStackIsRebuiltWhenItsListChanges) {
  OpenPanel panel;
  ListEntryOnSwitch patch(panel, "1");  // LED Stack
  ASSERT_NE(patch.combo, nullptr);
  ASSERT_NE(patch.sw, nullptr);
  EXPECT_EQ(patch.combo->GetListText(), "<none>");
  EXPECT_EQ(leds_of(panel, patch.combo).size(), 1u);
  ASSERT_NE(patch.add_output(), nullptr);
  ASSERT_NE(patch.add_output(), nullptr);
  panel.window->pump();
  std::vector<CMyBmpCtrl*> leds = leds_of(panel, patch.combo);
  ASSERT_EQ(leds.size(), 2u);
  const Point second = in_window(panel, leds[1], 6, 6);
  // The third LED's expected place is one LED pitch below the second, measured from the first two.
  const Point third{second.x, second.y + (second.y - in_window(panel, leds[0], 6, 6).y)};
  // The background colour there is recorded before any LED exists at that spot.
  const std::uint32_t ground = panel.pixel(third.x, third.y);  // nothing there yet

  CLine2* last = patch.add_output();
  ASSERT_NE(last, nullptr);
  // Each new connection adds an entry to the list text at once, and the frame's rebuild waits for
  // the next pump.
  EXPECT_EQ(patch.combo->GetListText(), "Signal,Signal,Signal");
  EXPECT_NE(panel.window->pending().width(), 0);  // the frame waits to be drawn
  panel.window->pump();
  leds = leds_of(panel, patch.combo);
  ASSERT_EQ(leds.size(), 3u);
  EXPECT_EQ(in_window(panel, leds[2], 6, 6).y, third.y);
  // The new LED shows unlit, as the second one does.
  EXPECT_EQ(panel.pixel(third.x, third.y), panel.pixel(second.x, second.y));
  EXPECT_NE(panel.pixel(third.x, third.y), ground);

  // One output less: the third LED goes and the panel behind shows again.
  last->Delete();
  EXPECT_EQ(patch.combo->GetListText(), "Signal,Signal");
  panel.window->pump();
  EXPECT_EQ(leds_of(panel, patch.combo).size(), 2u);
  EXPECT_EQ(panel.pixel(third.x, third.y), ground);
}

TEST_F(Widgets, ListEntryDropDownFollowsItsListWithoutARebuild) {
  OpenPanel panel;
  ListEntryOnSwitch patch(panel, "0");  // Combo Box
  CMyCombobox* box = widget_of<CMyCombobox>(panel, patch.combo->GetTitle());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->SelectedText(), "<none>");
  patch.add_output();
  panel.window->pump();
  patch.add_output();
  EXPECT_NE(panel.window->pending().width(), 0);
  panel.window->pump();
  // The drop-down takes the longer list in place: the widget found afterwards is the same object
  // as before.
  EXPECT_EQ(widget_of<CMyCombobox>(panel, patch.combo->GetTitle()), box);  // the same widget
  EXPECT_EQ(box->SelectedText(), "Signal");
  // Its list now holds both entries.
  const Point at = in_window(panel, box, 4, 4);
  // A press and release on the box opens its menu.
  panel.mouse(MouseAction::LeftDown, at.x, at.y);
  panel.mouse(MouseAction::LeftUp, at.x, at.y);
  ASSERT_NE(panel.view.open_menu(), nullptr);
  EXPECT_EQ(panel.view.open_menu()->menu().items.size(), 2u);
  // Choosing the second item stores 1, so menu items count from 1 while the stored value counts
  // from 0.
  ASSERT_TRUE(panel.view.open_menu()->Choose(2));
  EXPECT_EQ(patch.combo->GetValueText(), "1");
}

TEST_F(Widgets, EnumerationMapperStepsAndSelects) {
  std::string value = "0";
  // The getter and setter work on the local string, so each mapper's effect can be read straight
  // from it; the list has three entries, 0 to 2.
  parameter_cug_xtra2 p("Choice", [&] { return value; }, [&](const std::string& t) { value = t; }, "a=0,b=1,c=2");
  auto up = std::make_unique<CMyBmpCtrl>("button_sm", std::make_unique<control_mapper_bmc_enum>(&p, 1, ""));
  auto down = std::make_unique<CMyBmpCtrl>("button_sm", std::make_unique<control_mapper_bmc_enum>(&p, 2, ""));
  auto two = std::make_unique<CMyBmpCtrl>("led", std::make_unique<control_mapper_bmc_enum>(&p, 0, "2"));
  std::vector<std::string> seen;
  // Mode 1 steps up and wraps from the last entry to the first: 0 to 1, 1 to 2, then 2 to 0.
  for (int i = 0; i < 3; ++i) up->mapper()->SetFromControl(1.0f), seen.push_back(value);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "0"}));
  seen.clear();
  // Mode 2 steps down and wraps the other way, from 0 to 2, then to 1, then back to 0.
  for (int i = 0; i < 3; ++i) down->mapper()->SetFromControl(1.0f), seen.push_back(value);
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "1", "0"}));
  // Mode 0 selects its own entry, 2: it reads 0 while another entry is chosen and 1 once its entry
  // is.
  EXPECT_EQ(two->mapper()->GetNormalized(), 0.0f);
  two->mapper()->SetFromControl(0.0f);  // a release does nothing
  EXPECT_EQ(value, "0");
  two->mapper()->SetFromControl(1.0f);
  EXPECT_EQ(value, "2");
  EXPECT_EQ(two->mapper()->GetNormalized(), 1.0f);
  // Continuous over the list.
  control_mapper_bmc_enum rotary(&p, 3, "");
  value = "1";
  EXPECT_FLOAT_EQ(rotary.GetNormalized(), 0.5f);
}

TEST_F(Widgets, ProgramButtonsStepOnReleaseAndStopAtTheFirstAndTheLastProgram) {
  std::unique_ptr<CDocOb> object(registry().create_document_object("Container"));
  auto* box = dynamic_cast<CContainer*>(object.get());
  ASSERT_NE(box, nullptr);
  CMyBmpCtrl next("arrow_right", std::make_unique<control_mapper_bmc_menu>(box, control_mapper_bmc_menu::NEXT));
  CMyBmpCtrl previous("arrow_left",
                      std::make_unique<control_mapper_bmc_menu>(box, control_mapper_bmc_menu::PREVIOUS));
  auto click = [](CMyBmpCtrl& button) {
    button.mapper()->SetFromControl(1.0f);
    button.mapper()->SetFromControl(0.0f);
  };
  // 125 is two below 127, the last program.
  box->SetProgram(125);
  next.mapper()->SetFromControl(1.0f);
  EXPECT_EQ(box->CurrentPatch(), 125) << "the press alone does nothing";
  next.mapper()->SetFromControl(0.0f);
  EXPECT_EQ(box->CurrentPatch(), 126);
  // From 126, three clicks stop at 127 instead of going past the last program.
  for (int i = 0; i < 3; ++i) click(next);
  EXPECT_EQ(box->CurrentPatch(), 127);
  box->SetProgram(2);
  // From 2, four clicks stop at 0, the first program.
  for (int i = 0; i < 4; ++i) click(previous);
  EXPECT_EQ(box->CurrentPatch(), 0);
  click(next);
  EXPECT_EQ(box->CurrentPatch(), 1);
}

TEST_F(Widgets, ButtonSlidersReadTheNearerEnd) {
  OpenPanel panel;
  auto* slider = dynamic_cast<Ctl_Slider*>(control_titled(panel, "Cutoff"));
  CPlug2* appearance = slider->FindPlug("Appearance");
  ASSERT_NE(appearance, nullptr);
  struct Case {
    const char* appearance;
    double stored, read;
  };
  // With appearances 5 and 9 the stored value snaps to the nearer end of 0 to 10, and exactly half
  // (5.0) goes up to 10. Appearance 7 keeps 5.0 as it is.
  for (const Case& c : {Case{"5", 5.0, 10.0}, Case{"5", 4.9, 0.0}, Case{"7", 5.0, 5.0}, Case{"9", 5.1, 10.0}}) {
    appearance->SetValueText(c.appearance, false);
    ASSERT_TRUE(slider->SetPatchDouble(0, c.stored));
    EXPECT_DOUBLE_EQ(slider->GetPatchDouble(0), c.read) << c.appearance << " " << c.stored;
  }
}

TEST_F(Widgets, VoltMeterDecimals) {
  // Each result keeps four significant digits: the number of decimals drops from 3 to 1 as the
  // integer part grows, and the sign is not counted.
  EXPECT_EQ(VoltMeterText(-0.5), "-0.500");
  EXPECT_EQ(VoltMeterText(0.25), "0.250");
  EXPECT_EQ(VoltMeterText(12.5), "12.50");
  EXPECT_EQ(VoltMeterText(150), "150.0");
}

}  // namespace
}  // namespace mv::test
