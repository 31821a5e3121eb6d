/*
 * Gives every parameter a shared behaviour built only on its value text, data type and list text,
 * and adapts a container's three settings to that interface. GetNormalized and SetNormalized map
 * that text to and from a 0-to-1 value. An enum is spread linearly over the bounds its list text
 * gives, and a bool is the text "1" or "0". The display methods turn the same value into shown
 * text. parameter_cug_xtra reads and writes its owner container and the skin manager live on each
 * call, so it never holds a copy.
 */
#include "document/generic_parameter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/container.h"
#include "engine/interface_object.h"
#include "engine/value_lists.h"
#include "skin/skin_manager.h"

namespace mv {

// Empty until the panel layer installs a maker, so until then every CreatePanelControl gives null.
std::function<CVisualOb*(generic_parameter&, CVisualOb*)> generic_parameter::panel_control_factory;

CVisualOb* generic_parameter::CreatePanelControl(CVisualOb* parent) {
  return panel_control_factory ? panel_control_factory(*this, parent) : nullptr;
}

namespace {

// Maps x linearly onto lowest..highest and rounds halves up. With 0..4, x = 0.6 gives floor(2.9) =
// 2 and x = 0.7 gives floor(3.3) = 3. The clamp keeps the cast to int in range for extreme bounds
// or x.
int value_at(float x, int lowest, int highest) {
  const double v = std::floor(static_cast<double>(highest - lowest) * x + lowest + 0.5);
  return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Text the strict parse rejects falls back to strtol, which takes any leading number, or 0 when
// there is none.
int int_value(const std::string& text) {
  int v = 0;
  return parse_int_strict(text, v) ? v : static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

generic_parameter::~generic_parameter() { AnnounceDestruction(); }

float generic_parameter::GetNormalized() const {
  switch (GetDataType()) {
    case DT_ENUM: {
      const int lowest = GetListMinimum();
      const int highest = GetListMaximum();
      // An empty or inverted range gives 0 rather than dividing by zero or less.
      if (highest <= lowest) return 0.0f;
      // Offset from the lowest value over the span: with bounds 1..5 and value 3, (3 - 1) / 4 =
      // 0.5.
      return static_cast<float>(static_cast<double>(int_value(GetValueText()) - lowest) / (highest - lowest));
    }
    case DT_DOUBLE: return static_cast<float>(std::strtod(GetValueText().c_str(), nullptr) * 0.1);
    // Only the exact text "1" counts as set.
    case DT_BOOL: return GetValueText() == "1" ? 1.0f : 0.0f;
    default: return 0.0f;
  }
}

void generic_parameter::SetNormalized(float x) {
  switch (GetDataType()) {
    case DT_ENUM: SetValueText(std::to_string(value_at(x, GetListMinimum(), GetListMaximum()))); break;
    case DT_BOOL: SetValueText(x > 0.5f ? "1" : "0"); break;
    default: break;
  }
}

// The text the value at x would show, without setting it.
std::string generic_parameter::GetDisplayText(float x) const {
  switch (GetDataType()) {
    // For enums, this uses the same rounding as SetNormalized, so the label matches the value a
    // set would store.
    case DT_ENUM: return enum_list_text(GetListText(), value_at(x, GetListMinimum(), GetListMaximum()));
    case DT_BOOL: return x >= 0.5f ? "true" : "false";
    default: return GetValueText();
  }
}

std::string generic_parameter::GetDisplayTextCurrent() const {
  switch (GetDataType()) {
    case DT_ENUM: return enum_list_text(GetListText(), int_value(GetValueText()));
    case DT_BOOL: return GetValueText() == "1" ? "true" : "false";
    default: return GetValueText();
  }
}

// Both bounds are parsed again from the list text on every call.
int generic_parameter::GetListMinimum() const { return enum_list_bounds(GetListText()).lowest; }
int generic_parameter::GetListMaximum() const { return enum_list_bounds(GetListText()).highest; }

// A linear walk in iterator order. A parameter with the right name but the other patch dependence
// is passed over.
generic_parameter* HasParameters::FindParameter(const std::string& name, bool patch_dependent) const {
  auto it = CreateParameterIterator();
  for (generic_parameter* p : iterate(it))
    if (p->GetName() == name && p->IsPatchDependent() == patch_dependent) return p;
  return nullptr;
}

// ---- parameter_cug_xtra2 ------------------------------------------------------

parameter_cug_xtra2::parameter_cug_xtra2(std::string name, Getter get, Setter set, std::string list_text,
                                         std::string enum_text)
    : name_(std::move(name)),
      get_(std::move(get)),
      set_(std::move(set)),
      list_text_(std::move(list_text)),
      enum_text_(std::move(enum_text)) {}

void parameter_cug_xtra2::SetValueText(const std::string& text) {
  // Without a setter, the adapter is read-only and writes are dropped.
  if (set_) set_(text);
}

// Giving a list text is what turns the adapter into an enum.
int parameter_cug_xtra2::GetDataType() const { return list_text_.empty() ? DT_TEXT : DT_ENUM; }

// ---- parameter_cug_xtra -------------------------------------------------------

parameter_cug_xtra::parameter_cug_xtra(CContainer* owner, int which) : owner_(owner), which_(which) {}

std::string parameter_cug_xtra::GetName() const {
  switch (which_) {
    case SKIN: return "Skin";
    case PROGRAM: return "Program";
    default: return "Program Name";
  }
}

int parameter_cug_xtra::GetDataType() const { return which_ == SKIN ? DT_ENUM : DT_TEXT; }

std::string parameter_cug_xtra::GetValueText() const {
  switch (which_) {
    case SKIN: {
      const std::vector<std::string> names = GetSkinManager().SkinNames();
      // The skin's position in the manager's list, so the value follows that list's order.
      for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == owner_->skin_name) return std::to_string(i);
      // An owner skin missing from the list reads as the first skin.
      return "0";
    }
    case PROGRAM: return std::to_string(owner_->CurrentPatch());
    default: return owner_->GetProgramName();
  }
}

void parameter_cug_xtra::SetValueText(const std::string& text) {
  switch (which_) {
    case SKIN: {
      const std::vector<std::string> names = GetSkinManager().SkinNames();
      int index = 0;
      // Text that is not a number, or an index outside the current skin list, leaves the skin as
      // it is.
      if (parse_int_strict(text, index) && index >= 0 && static_cast<std::size_t>(index) < names.size())
        owner_->SetSkinName(names[static_cast<std::size_t>(index)]);
      break;
    }
    case PROGRAM: {
      // Only a patch that exists is selected.
      int patch = 0;
      if (parse_int_strict(text, patch)) owner_->SetProgram(patch);
      break;
    }
    default: owner_->SetProgramName(text); break;
  }
}

std::string parameter_cug_xtra::GetListText() const {
  std::string list;
  if (which_ == SKIN) {
    const std::vector<std::string> names = GetSkinManager().SkinNames();
    for (const std::string& n : names) {
      if (!list.empty()) list += ',';
      list += n;
    }
  } else if (which_ == PROGRAM_NAME) {
    // The patch names joined by commas, with "=0" after only the first entry: "A,B,C" becomes
    // "A=0,B,C". The PROGRAM setting gets an empty list.
    const std::vector<std::string>& names = owner_->PatchNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) list += ',';
      list += names[i];
      if (i == 0) list += "=0";
    }
  }
  return list;
}

// With no skins, the maximum is -1, below the minimum of 0. The program settings use the owner's
// program count.
int parameter_cug_xtra::GetListMaximum() const {
  if (which_ == SKIN) {
    const std::vector<std::string> names = GetSkinManager().SkinNames();
    return static_cast<int>(names.size()) - 1;
  }
  return owner_->GetProgramCount() - 1;
}

}  // namespace mv
