/*
 * Picks a widget for a parameter from its data type. MIDI gets nothing. A choice list gets a
 * drop-down as wide as its longest entry, or, when the list text begins with "range", an edit box
 * with a spin button. A flag gets a small toggle button, and the knob type gets a small knob
 * beside a label that follows the value. Any other type gets a label if the value cannot be
 * edited, otherwise an edit box sized to the current text. CreateDefaultWidget then attaches the
 * result to the parent, when one is given.
 */
#include "gui/default_widgets.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "document/generic_parameter.h"
#include "engine/interface_object.h"
#include "engine/value_lists.h"
#include "gui/widgets.h"

namespace mv {

namespace {

// Leading whitespace is skipped and the comparison ignores case, so "  Range 0 127" matches. Text
// that ends before five letters, such as "ran", does not.
bool is_range_list(const std::string& list) {
  std::size_t i = 0;
  while (i < list.size() && std::isspace(static_cast<unsigned char>(list[i]))) ++i;
  static constexpr char kRange[] = "range";
  for (std::size_t k = 0; k < 5; ++k, ++i)
    if (i >= list.size() || std::tolower(static_cast<unsigned char>(list[i])) != kRange[k]) return false;
  return true;
}

// The box is as wide as the longest entry, 2 ... 12 characters.
int combo_width(const std::string& list) {
  std::size_t longest = 0;
  for (it_enum_list it(list); !it.is_done(); it.next()) longest = std::max(longest, it.text().size());
  // A longest entry of "Sawtooth" gives 8, "A" is raised to 2, and any entry past 12 characters is
  // cut to 12.
  return static_cast<int>(std::clamp<std::size_t>(longest, 2, 12));
}

CVisualOb* make_widget(generic_parameter& p) {
  const int type = p.GetDataType();
  switch (type) {
    case DT_MIDI: return nullptr;
    case DT_ENUM: {
      const std::string list = p.GetListText();
      if (!is_range_list(list)) {
        auto* box = new CMyCombobox(&p);
        box->SetWidthSetting(combo_width(list));
        return box;
      }
      auto* group = new control_group();
      // A range list is edited as a number: the edit box and a spin button that steps the same
      // parameter.
      auto* edit = new CMyEdit(&p, DT_ENUM);
      edit->set_tab_index(1);
      group->Place(edit, 0, 0);
      group->Place(new CMySpinButtonCtrl(&p, edit), 1, 0);
      return group;
    }
    case DT_BOOL: return new CMyBmpCtrl("button_sm", std::make_unique<control_mapper_bmc_param>(&p), true);
    case kDataTypeKnob: {
      auto* group = new control_group();
      auto* knob = new CMyBmpCtrl("knob_sm", std::make_unique<control_mapper_bmc_param>(&p));
      knob->set_tab_index(1);
      group->Place(knob, 0, 0);
      // The value as text beside it (the parameter's own property row).
      auto* value = new CMyTextLabel();
      value->Watch(&p);
      group->Place(value, 1, 0);
      return group;
    }
    default: break;
  }
  if (!p.IsEditable()) {
    auto* label = new CMyTextLabel();
    label->Watch(&p);
    return label;
  }
  auto* edit = new CMyEdit(&p, type);
  const int shown = static_cast<int>(p.GetValueText().size());
  // The width follows the current value's length, kept within 6 ... 10 for text and 4 ... 10
  // otherwise. For example "3.5" gives 4, and a 15-character text gives 10.
  edit->SetWidthSetting(std::clamp(shown, type == DT_TEXT ? 6 : 4, 10));
  return edit;
}

}  // namespace

CVisualOb* CreateDefaultWidget(generic_parameter& parameter, CVisualOb* parent) {
  CVisualOb* widget = make_widget(parameter);
  // With no parent the caller receives the widget unattached.
  if (widget && parent) parent->AddTemporaryChild(widget, false);
  return widget;
}

}  // namespace mv
