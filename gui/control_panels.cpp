// The panel content of the panel-control modules: what each module puts
// below its title in its frame ("Slider", "List Entry", "Text Entry", the
// meters, "Scope"). The widgets watch the module's own parameter, so a
// change from the panel, the host, MIDI or a program change shows in every
// widget of the value.
#include "gui/control_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "document/control.h"
#include "engine/interface_object.h"
#include "engine/value_lists.h"
#include "gui/border.h"
#include "gui/widgets.h"
#include "skin/skin_manager.h"

namespace mv {

namespace {

// The plug's value text is read as an integer. A missing plug gives `missing`, and text atoi
// cannot read gives 0.
int plug_int(const CUG& module, const char* name, int missing) {
  CPlug2* plug = module.FindPlug(name);
  return plug ? std::atoi(plug->GetValueText().c_str()) : missing;
}

// The mapper ties the image directly to the parameter's value, and the widget receives the
// mapper's ownership. `toggle` is passed through unchanged.
CMyBmpCtrl* param_bitmap(const char* image, generic_parameter* p, bool toggle = false) {
  return new CMyBmpCtrl(image, std::make_unique<control_mapper_bmc_param>(p), toggle);
}

// The enum mapper is given the mode and choice unchanged. Below, mode 0 with a choice's value
// string is used for per-choice entries, modes 1 and -1 with no choice for single buttons and
// arrows, and mode 3 for the rotary switch.
CMyBmpCtrl* enum_bitmap(const char* image, generic_parameter* p, int mode, std::string choice, bool toggle = false) {
  return new CMyBmpCtrl(image, std::make_unique<control_mapper_bmc_enum>(p, mode, std::move(choice)), toggle);
}

// The label watches the parameter, so its text follows every change of the value.
CMyTextLabel* selector_label(generic_parameter* p) {
  auto* label = new CMyTextLabel();
  label->SetFontCategory("selector_text");
  label->Watch(p);
  return label;
}

// ---- "Slider" -------------------------------------------------------------------------

void populate_slider(Ctl_Slider& slider, control_group& content, int row) {
  // The slider module is itself the parameter its widgets bind to.
  generic_parameter* p = &slider;
  CVisualOb* widget = nullptr;
  // Appearance 0 makes a slider control, 6 a button control, and the rest bitmap images; 5 and 9
  // are the toggle variants of 4 and 8. Any other value adds no main widget, and the readout then
  // takes the first row.
  switch (slider.Appearance()) {
    case 0: widget = new CMySliderCtrl(p); break;
    case 1: widget = param_bitmap("vslider_med", p); break;
    case 2: widget = param_bitmap("hslider_med", p); break;
    case 3: widget = param_bitmap("knob_med", p); break;
    case 4: widget = param_bitmap("button", p); break;
    case 5: widget = param_bitmap("button", p, true); break;
    case 6: widget = new CMyButton(p); break;
    case 7: widget = param_bitmap("knob_sm", p); break;
    case 8: widget = param_bitmap("button_sm", p); break;
    case 9: widget = param_bitmap("button_sm", p, true); break;
    default: break;
  }
  if (widget) {
    widget->set_tab_index(1);
    // row++ puts the readout in the row below the widget.
    content.Place(widget, 0, row++);
  }
  CPlug2* readout = slider.FindPlug("Show Readout");
  // The readout shows when the plug is missing or reads 1. For example "0" hides it. It gets tab
  // index 2, after the widget's 1.
  if (!readout || std::atoi(readout->GetValueText().c_str()) == 1) {
    auto* edit = new CMyEdit(p, DT_DOUBLE);
    edit->SetWidthSetting(5);
    edit->set_tab_index(2);
    content.Place(edit, 0, row);
  }
}

// ---- "List Entry" ---------------------------------------------------------------------

// Children at their own rectangles; the size is what they cover.
class GroupLoose : public CPaintObject {
 public:
  // Starts with no parent. It is transparent, temporary and fills the frame's width.
  GroupLoose() : CPaintObject(nullptr) { flags_ |= VF_TRANSPARENT | VF_TEMPORARY | VF_FILL_X; }
  ~GroupLoose() override {
    Close();
    DeleteChildren();
  }
  std::unique_ptr<it_visual_ob> NewChildIterator() override { return std::make_unique<it_visual_ob_list>(children_); }
  // The size reaches from the group origin to the children's furthest right and bottom edges, at
  // least 1 x 1. Anything left of or above the origin is not counted, which is why NormaliseOrigin
  // runs before placing. For example, children at {-30,-10,20,5} and {10,0,60,12} give 60 x 12.
  Size GetPreferredSize() override {
    int w = 1, h = 1;
    for (CVisualOb* c : children_) {
      const Rect r = c->GetRect();
      w = std::max(w, r.right);
      h = std::max(h, r.bottom);
    }
    return {w, h};
  }
  // Moves the children so that their smallest left and top (each at most
  // 999) become 0.
  void NormaliseOrigin() {
    int x = 999, y = 999;
    for (CVisualOb* c : children_) {
      x = std::min(x, c->GetRect().left);
      y = std::min(y, c->GetRect().top);
    }
    // If the smallest left is -40 and the smallest top is -25, every child moves by (+40, +25).
    // With no children nothing moves.
    for (CVisualOb* c : children_) c->SetRect(Offset(c->GetRect(), -x, -y));
  }

 private:
  std::list<CVisualOb*> children_;
};

// The child's rectangle is its preferred size with its top-left corner at the given point.
void place_at(CVisualOb* child, Point top_left) {
  const Size s = child->GetPreferredSize();
  child->SetRect({top_left.x, top_left.y, top_left.x + s.cx, top_left.y + s.cy});
}

void populate_rotary(Ctl_Combo& combo, control_group& content, int row, bool with_text, SkinInfo* skin) {
  generic_parameter* p = &combo;
  // n counts the choices. A list whose maximum is below its minimum still counts as one.
  const int lo = p->GetListMinimum(), hi = p->GetListMaximum();
  const int n = hi >= lo ? hi - lo + 1 : 1;
  // R is the radius of the circle the labels sit on, and L the vertical spacing between labels,
  // starting at the font size. h is half the height of a label column. When one column would be
  // taller than 35, the labels split into two columns of n/2, and the radius grows if the column
  // no longer fits.
  double R = 35;
  const SkinFontInfo& font = GetSkinManager().GetFontInfo(skin, "switch_label");
  double L = font.size;
  int c = n;
  double h = L * (n - 1) / 2;
  const bool split = h > 35;
  if (split) {
    c = n / 2;
    h = (c - 1) * L / 2;
    if (35 - L < h) R = h + L / 2;
  }
  // Labels spread out to fill the circle's height. For n = 4 and font size 12: h = 18, so there is
  // no split, and 70 / 4 = 17.5 exceeds 12, giving L = 17.5 and h = 26.25.
  if (c > 0 && 2 * R / c > L) {
    L = 2 * R / c;
    h = L * (c - 1) / 2;
  }
  double a0 = 0, s = 0;
  if (split) {
    // When split, the spokes step evenly around a half turn. For example, n = 8 and c = 4 give s =
    // pi/4 and a0 = -1.178.
    s = (n == 2 * c) ? std::numbers::pi / c : std::numbers::pi / (c + 1);
    a0 = -s * (c - 1) / 2;
  } else if (c > 1) {
    // Unsplit, the spokes span the arc up to the column's top and bottom. For n = 4: a0 =
    // -asin(0.75) ≈ -0.848 and s ≈ 0.565.
    a0 = -std::asin(std::min(h / R, 1.0));
    s = 2 * std::asin(std::min(h / R, 1.0)) / (c - 1);
  }
  CMyBmpCtrl* knob = enum_bitmap("switch_rotary", p, 3, {});
  knob->SetFlags(VF_TEMPORARY, true);
  knob->set_tab_index(1);
  // The wrap is given as a start angle and a sweep, both in fractions of a turn. For n = 4 this is
  // about -0.135 and 0.27.
  knob->SetWrap(static_cast<float>(a0 / (2 * std::numbers::pi)),
                static_cast<float>(s * (n - 1) / (2 * std::numbers::pi)));
  if (!with_text) {
    content.Place(knob, 0, row);
    return;
  }
  auto* group = new GroupLoose();
  const Size ks = knob->GetPreferredSize();
  group->AddTemporaryChild(knob, false);
  // The knob is centred on the group origin, so label coordinates are measured from its centre. An
  // odd extra pixel goes to the right and bottom.
  knob->SetRect({-ks.cx / 2, -ks.cy / 2, ks.cx - ks.cx / 2, ks.cy - ks.cy / 2});
  // Spokes start at 0.4 of the knob's width from its centre.
  const double r0 = 0.4 * ks.cx;
  int i = 0;
  // Labels beyond n are dropped, even if the list text has more.
  for (it_enum_list it(p->GetListText()); !it.is_done() && i < n; it.next(), ++i) {
    auto* label = new CMyTextLabel(it.text());
    label->SetFontCategory("switch_label");
    group->AddTemporaryChild(label, false);
    const Size ls = label->GetPreferredSize();
    double y;
    // The first c labels run down the right column. Past the middle of a split set, they run back
    // up the left side, where x is negated.
    if (i < c)
      y = L * (i - (c - 1) / 2.0);
    else if (i > n - c - 1.5)
      y = (n - i - 1 - (c - 1) / 2.0) * L;
    else
      y = R;
    double x = y >= R ? 0 : std::sqrt(R * R - y * y);
    if (split && i > (n - 1) / 2.0) x = -x;
    // The line from the knob to the label, bent into it horizontally.
    const double a = a0 + i * s;
    std::vector<Point> pts;
    Point first{static_cast<int>(std::lround(r0 * std::cos(a))), static_cast<int>(std::lround(r0 * std::sin(a)))};
    double sx = R * std::cos(a), sy = R * std::sin(a);
    pts.push_back(first);
    // The spoke bends only when its straight end would pass the label's height. It is then cut
    // where it reaches that height and continues horizontally to the label point. Otherwise it
    // ends straight at radius R.
    const bool bend = (sy < y - 0.8 && first.y > y) || (sy > y + 0.8 && first.y < y);
    if (bend && std::fabs(R * std::sin(a)) > 1e-9) {
      sx *= y / (R * std::sin(a));
      sy = y;
      pts.push_back({static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy))});
      pts.push_back({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))});
    } else {
      pts.push_back({static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy))});
    }
    auto* line = new MultiLine();
    line->SetColour(font.colour);
    int minx = 0, miny = 0, maxx = 0, maxy = 0;
    for (std::size_t k = 0; k < pts.size(); ++k) {
      if (k == 0 || pts[k].x < minx) minx = pts[k].x;
      if (k == 0 || pts[k].y < miny) miny = pts[k].y;
      if (k == 0 || pts[k].x > maxx) maxx = pts[k].x;
      if (k == 0 || pts[k].y > maxy) maxy = pts[k].y;
    }
    // Points are shifted so the smallest becomes (1,1), and the line's rectangle adds one pixel of
    // margin. For example, (10,-5) and (30,-20) become (1,16) and (21,1), inside {9,-21,32,-3}.
    for (Point& q : pts) q = {q.x - minx + 1, q.y - miny + 1};
    line->SetPoints(pts);
    group->AddTemporaryChild(line, false);
    line->SetRect({minx - 1, miny - 1, maxx + 2, maxy + 2});
    Point at;
    // A label at the top or bottom of the circle is centred on the point: above it if y ≤ 0, a
    // little below if y > 0. On the right it starts 4 pixels past the point, and on the left it
    // ends 4 pixels short. Side labels are vertically centred.
    if (x > -1 && x < 1)
      at = {static_cast<int>(std::lround(x - ls.cx / 2.0)),
            static_cast<int>(std::lround(y > 0 ? y + 4 - ls.cy / 2.0 : y - ls.cy))};
    else if (x >= 1)
      at = {static_cast<int>(std::lround(x + 4)), static_cast<int>(std::lround(y - ls.cy / 2.0))};
    else
      at = {static_cast<int>(std::lround(x - 4 - ls.cx)), static_cast<int>(std::lround(y - ls.cy / 2.0))};
    place_at(label, at);
  }
  // Negative coordinates from the centred layout are shifted into view before placing.
  group->NormaliseOrigin();
  content.Place(group, 0, row);
}

void populate_combo(Ctl_Combo& combo, control_group& content, int row, SkinInfo* skin) {
  generic_parameter* p = &combo;
  // A missing Appearance plug means the drop-down, 0.
  const int appearance = plug_int(combo, "Appearance", 0);
  switch (appearance) {
    case 0: {
      auto* box = new CMyCombobox(p);
      box->set_tab_index(1);
      content.Place(box, 0, row);
      return;
    }
    // Appearance 1 is LEDs only, 2 is LEDs with text, and 4 is toggle buttons with text. Each
    // entry is bound to one choice by its value string, with at most 256 entries.
    case 1:
    case 2:
    case 4: {
      auto* stack = new control_group();
      stack->SetFlags(VF_FILL_X, true);
      int i = 0;
      for (it_enum_list it(p->GetListText()); !it.is_done() && i < 256; it.next(), ++i) {
        const bool led = appearance != 4;
        CMyBmpCtrl* entry = enum_bitmap(led ? "led" : "button_sm", p, 0, std::to_string(it.value()), !led);
        entry->set_tab_index(it.value());
        // LEDs only display the choice and cannot be clicked.
        if (led) entry->SetFlags(VF_READ_ONLY, true);
        stack->Place(entry, 0, i);
        if (appearance != 1) {
          auto* text = new CMyTextLabel(it.text());
          text->SetFontCategory("selector_text");
          stack->Place(text, 1, i);
        }
      }
      if (appearance == 4) {
        content.Place(stack, 0, row);
        return;
      }
      // For LEDs a single button in mode 1 stands to the left of the stack.
      auto* outer = new control_group();
      outer->Place(enum_bitmap("button_sm", p, 1, {}), 0, 0);
      outer->Place(stack, 1, 0);
      content.Place(outer, 0, row);
      return;
    }
    case 3: {
      auto* g = new control_group();
      g->Place(enum_bitmap("button_sm", p, 1, {}), 0, 0);
      g->Place(selector_label(p), 1, 0);
      content.Place(g, 0, row);
      return;
    }
    case 5:
    // Appearance 5 is the rotary switch with labels, and 6 is the switch alone.
    case 6: populate_rotary(combo, content, row, appearance == 5, skin); return;
    case 7: {
      auto* g = new control_group();
      // Only the right arrow gets tab index 1.
      g->Place(enum_bitmap("arrow_left", p, -1, {}), 0, 0);
      CMyBmpCtrl* right = enum_bitmap("arrow_right", p, 1, {});
      right->set_tab_index(1);
      g->Place(right, 1, 0);
      g->Place(selector_label(p), 2, 0);
      content.Place(g, 0, row);
      return;
    }
    // Other appearances place nothing, yet PopulateControl still returns true.
    default: return;
  }
}

// ---- Meters and scope -----------------------------------------------------------------

std::string volt_meter_text(const generic_parameter& p) {
  // Value text that does not start with a number reads as 0 and shows "0.000".
  return VoltMeterText(std::strtod(p.GetValueText().c_str(), nullptr));
}

void paint_scope(const Ctl_Scope& scope, Canvas& canvas, const Rect& r, const SkinInfo* skin) {
  // Drawing uses coordinates from the canvas origin; only r's size is used.
  const int W = Width(r), H = Height(r);
  const int cx = W / 2, cy = H / 2;
  const Pen grid{RGB_COLOUR(0, 100, 0), 1};
  canvas.Line(0, cy, W, cy, grid);
  canvas.Line(cx, 0, cx, H, grid);
  // A sample of 1 lands k pixels above the centre, which is where the ±10 ticks and labels sit.
  // With H = 86, k = 40.
  const double k = H * 20.0 / 43.0;  // pixels per unit sample value
  // Below 50 pixels only ticks -10, -6, -2, 2, 6 and 10 are drawn. Ticks at multiples of 5 are 8
  // pixels wide, the rest 4.
  const int step = H < 50 ? 4 : 1;
  for (int v = -10; v <= 10; v += step) {
    const int y = static_cast<int>(H / 2 + v * k * 0.1);
    const int half = v % 5 == 0 ? 4 : 2;
    canvas.Line(cx - half, y, cx + half, y, grid);
  }
  if (H > 30) {
    SkinTextScope text(skin, canvas, "tty", TA_LEFT | TA_TOP);
    canvas.SetTextColor(RGB_COLOUR(0, 100, 0));
    for (int v : {-10, -5, 0, 5, 10}) {
      char label[16];
      std::snprintf(label, sizeof label, "%2.0f", static_cast<double>(v));
      canvas.TextOut(cx + 6, static_cast<int>(H / 2 - v * k * 0.1) - 6, label);
    }
    // The error flag is read with relaxed order; only its current value matters for this paint.
    if (scope.traces().error.load(std::memory_order_relaxed)) {
      canvas.SetTextColor(RGB_COLOUR(0, 255, 0));
      canvas.TextOut(0, 0, "IN STATE ERR!");
    }
  }
  // A trace is drawn only when its input plug has at least one connection.
  auto connected = [&](const char* name) {
    CPlug2* plug = scope.FindPlug(name);
    return plug && !plug->lines.empty();
  };
  auto trace = [&](const std::array<std::atomic<float>, ScopeTraces::kLength>& samples, Colour colour) {
    std::vector<Point> pts;
    // The first 100 samples are spread across the width. Non-finite values become 0, and clamping
    // to ±100 keeps the pixel conversion in range.
    for (int i = 0; i < 100; ++i) {
      float s = samples[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
      if (!std::isfinite(s)) s = 0.0f;
      s = std::clamp(s, -100.0f, 100.0f);
      pts.push_back({static_cast<int>(i * W / 100.0), static_cast<int>(std::lround(H / 2.0 - k * s))});
    }
    canvas.Polyline(pts, Pen{colour, 1}, false);
  };
  if (connected("Signal A")) trace(scope.traces().a, RGB_COLOUR(0, 255, 0));
  if (connected("Signal B")) trace(scope.traces().b, RGB_COLOUR(250, 250, 0));
}

}  // namespace

std::string VoltMeterText(double v) {
  char text[64];
  // For example 0.5 gives "0.500", 42.1 gives "42.10" and 250 gives "250.0". Any negative value
  // uses three decimals.
  std::snprintf(text, sizeof text, v < 1 ? "%.3f" : v < 100 ? "%.2f" : "%.1f", v);
  return text;
}

bool PopulateControl(CUG& module, control_group& content, int row, SkinInfo* skin) {
  // Module types are tried in order and the first match wins. False means the frame shows only its
  // title.
  if (auto* slider = dynamic_cast<Ctl_Slider*>(&module)) {
    populate_slider(*slider, content, row);
    return true;
  }
  if (auto* combo = dynamic_cast<Ctl_Combo*>(&module)) {
    populate_combo(*combo, content, row, skin);
    return true;
  }
  if (auto* text = dynamic_cast<Ctl_Text*>(&module)) {
    auto* edit = new CMyEdit(text, DT_TEXT);
    edit->set_tab_index(1);
    content.Place(edit, 0, row);
    return true;
  }
  if (auto* led = dynamic_cast<Ctl_LED*>(&module)) {
    CMyBmpCtrl* light = param_bitmap("led", led);
    light->SetFlags(VF_READ_ONLY, true);
    content.Place(light, 0, row);
    return true;
  }
  if (auto* meter = dynamic_cast<Ctl_PeakMeter*>(&module)) {
    CMyBmpCtrl* bar = param_bitmap("bar_graph1", meter);
    bar->SetFlags(VF_READ_ONLY, true);
    content.Place(bar, 0, row);
    return true;
  }
  if (auto* volts = dynamic_cast<Ctl_VoltMeter*>(&module)) {
    auto* label = new CMyTextLabel();
    label->SetFormatter(&volt_meter_text);
    label->Watch(volts);
    label->SetCentred(true);
    content.Place(label, 0, row);
    return true;
  }
  if (auto* scope = dynamic_cast<Ctl_Scope*>(&module)) {
    content.Place(new CMyOwnerDrawn(scope, {10, 10},
                                    [scope](Canvas& canvas, const Rect& r, const SkinInfo* skin) {
                                      paint_scope(*scope, canvas, r, skin);
                                    }),
                  0, row);
    return true;
  }
  return false;
}

}  // namespace mv
