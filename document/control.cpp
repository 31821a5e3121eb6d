/*
 * Implements the control family's runtime classes and their per-patch value store. Each control
 * keeps its values in one of three vectors, chosen by value_kind and sized to patch_count by
 * SetValueKind, so SetValueKind must run before any value is stored. Reads and writes take a patch
 * index, and a negative index resolves to the container's current patch. A change is pushed to the
 * running unit's float store through SyncUnitValues and to listeners through PublishValue.
 * CMidiAutomator drives MIDI learn by polling its unit on refresh, and the display controls copy
 * their unit's display value into patch 0.
 */
#include "document/control.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "archive/runtime_classes.h"
#include "document/line.h"
#include "document/menu_items.h"
#include "engine/midi_learner.h"
#include "platform/platform.h"
#include "engine/trace_source.h"
#include "engine/ug_base.h"
#include "engine/ug_control.h"

namespace mv {

const RuntimeClassInfo CControl::kRuntimeClass{"CControl", 1, false};

// Gives each family member a runtime class with the same two settings as CControl; the stringized
// class name is the name it is registered under.
#define MV_CONTROL_INFO(Name) const RuntimeClassInfo Name::kRuntimeClass{#Name, 1, false}
MV_CONTROL_INFO(Ctl_SelfDrawing);
MV_CONTROL_INFO(Ctl_Slider);
MV_CONTROL_INFO(Ctl_Combo);
MV_CONTROL_INFO(Ctl_Text);
MV_CONTROL_INFO(Ctl_LED);
MV_CONTROL_INFO(Ctl_PeakMeter);
MV_CONTROL_INFO(Ctl_VoltMeter);
MV_CONTROL_INFO(Ctl_PushButton);
MV_CONTROL_INFO(Ctl_Scope);
MV_CONTROL_INFO(Ctl_Env_Edit);
MV_CONTROL_INFO(Ctl_WaveShape);
MV_CONTROL_INFO(Ctl_WaveShape2);
MV_CONTROL_INFO(Ctl_FreqAn);
MV_CONTROL_INFO(Ctl_tty);
MV_CONTROL_INFO(Ctl_Soundfont_base);
MV_CONTROL_INFO(Ctl_SamplePlay2);
MV_CONTROL_INFO(Cosc_sf);
MV_CONTROL_INFO(Ctl_Keyboard);
MV_CONTROL_INFO(Ctl_FreqResp);
MV_CONTROL_INFO(Ctl_GenProg);
MV_CONTROL_INFO(ui_param_float_in);
MV_CONTROL_INFO(ui_param_float_out);
#undef MV_CONTROL_INFO

namespace {

template <class T>
void add_class() {
  register_runtime_class(T::kRuntimeClass, &make_runtime_object<T>);
}

// Runs during static initialisation, so every class listed here can be made from its runtime class
// before any document is read.
[[maybe_unused]] const bool kRegistered = [] {
  add_class<CControl>();
  add_class<Ctl_SelfDrawing>();
  add_class<Ctl_Slider>();
  add_class<Ctl_Combo>();
  add_class<Ctl_Text>();
  add_class<Ctl_LED>();
  add_class<Ctl_PeakMeter>();
  add_class<Ctl_VoltMeter>();
  add_class<Ctl_PushButton>();
  add_class<Ctl_Scope>();
  add_class<Ctl_Env_Edit>();
  add_class<Ctl_WaveShape>();
  add_class<Ctl_WaveShape2>();
  add_class<Ctl_FreqAn>();
  add_class<Ctl_tty>();
  add_class<Ctl_Soundfont_base>();
  add_class<Ctl_SamplePlay2>();
  add_class<Cosc_sf>();
  add_class<Ctl_Keyboard>();
  add_class<Ctl_FreqResp>();
  add_class<Ctl_GenProg>();
  add_class<ui_param_float_in>();
  add_class<ui_param_float_out>();
  add_class<CMidiAutomator>();
  return true;
}();

// The value as a float; beyond the float range it is infinite (a plain cast
// would be undefined there).
double as_float(double v) {
  // NaN passes through unchanged, since its fabs is not greater than FLT_MAX. For example, 1e40
  // gives +infinity and -1e40 gives -infinity instead of an undefined cast.
  if (std::fabs(v) > FLT_MAX) return v > 0 ? HUGE_VAL : -HUGE_VAL;
  return static_cast<float>(v);
}

std::string format_value(double v) {
  const double f = as_float(v);
  char buf[64];
  // 0.9996 is written "1.00", not "1.000", which would read back as 1 and
  // then be written "1.00": a value and its text always agree.
  std::snprintf(buf, sizeof buf, "%.3f", f);
  // For example, 0.9996 prints "1.000" and reads back as 1.0, which is not below 1, so it falls
  // through to "1.00". Likewise 99.996 prints "100.00" at the next step and ends as "100.0".
  if (std::strtod(buf, nullptr) < 1.0) return buf;
  std::snprintf(buf, sizeof buf, "%.2f", f);
  if (std::strtod(buf, nullptr) < 100.0) return buf;
  std::snprintf(buf, sizeof buf, "%.1f", f);
  return buf;
}

// Text with no leading digits reads 0; out-of-range numbers are clamped, so "3000000000" gives
// 2147483647.
std::int32_t parse_int(const std::string& text) {
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// The "Hint" parameter reads and writes the hint field through lambdas that capture this.
// SetValueKind then sizes the double store to the default 128 patches.
CControl::CControl(Module_Info* type_) : CUG(type_) {
  Parameters().push_back(std::make_unique<parameter_cug_xtra2>(
      "Hint", [this] { return hint; }, [this](const std::string& t) { hint = t; }));
  SetValueKind(VK_DOUBLE);
}

CControl::~CControl() = default;

// Every call discards all stored values. Only the vector of the chosen kind gets patch_count zero
// entries; a patch_count of zero or less leaves all three vectors empty. An unknown kind also
// empties all three, and texts then read "UnSupported Datatype".
void CControl::SetValueKind(int kind) {
  value_kind = kind == 6 ? VK_DOUBLE : kind;
  const std::size_t n = patch_count > 0 ? static_cast<std::size_t>(patch_count) : 0;
  float_values.assign(value_kind == VK_DOUBLE ? n : 0, 0.0);
  int_values.assign(value_kind == VK_INT ? n : 0, 0);
  text_values.assign(value_kind == VK_TEXT ? n : 0, std::string());
}

// A control without the "Ignore Program Change" plug, or whose plug reads "1", counts as having a
// single patch. A patch_count of zero or less is returned as it is.
int CControl::GetEffectivePatchCount() const {
  if (patch_count <= 0) return patch_count;
  CPlug2* ignore = FindPlug("Ignore Program Change");
  if (!ignore || ignore->GetValueText() == "1") return 1;
  return patch_count;
}

// A non-negative index is returned without a range check. A negative one maps to 0 for a
// single-patch control or for a parent that is not a container, and to the container's current
// patch otherwise.
int CControl::ResolvePatch(int patch) const {
  if (patch >= 0) return patch;
  if (GetEffectivePatchCount() <= 1) return 0;
  auto* container = dynamic_cast<const CContainer*>(parent);
  return container ? container->CurrentPatch() : 0;
}

bool CControl::IsCurrentEffectivePatch(int patch) const { return ResolvePatch(-1) == patch; }

std::string CControl::GetPatchValueText(int patch) const {
  patch = ResolvePatch(patch);
  if (patch < 0) return {};
  // An index at or beyond the count reads patch 0; with no patches at all the text is empty.
  if (patch >= patch_count) {
    if (patch_count <= 0) return {};
    patch = 0;
  }
  const auto i = static_cast<std::size_t>(patch);
  switch (value_kind) {
    case VK_INT: return std::to_string(i < int_values.size() ? int_values[i] : 0);
    case VK_TEXT: return i < text_values.size() ? text_values[i] : std::string();
    case VK_DOUBLE: return format_value(i < float_values.size() ? float_values[i] : 0.0);
    default: return "UnSupported Datatype";
  }
}

// An ignored patch still answers true, so only a double value that cannot be a float makes this
// false. For a text, an unchanged value neither publishes nor marks the document modified.
bool CControl::SetPatchValueText(int patch, const std::string& text) {
  patch = ResolvePatch(patch);
  if (patch < 0 || patch >= patch_count) return true;
  switch (value_kind) {
    case VK_INT: SetPatchInt(patch, parse_int(text)); return true;
    case VK_DOUBLE: return SetPatchDouble(patch, std::strtod(text.c_str(), nullptr));
    case VK_TEXT: {
      const auto i = static_cast<std::size_t>(patch);
      if (i >= text_values.size()) text_values.resize(i + 1);
      if (text_values[i] == text) return true;
      text_values[i] = text;
      if (IsCurrentEffectivePatch(patch)) PublishValue(true);
      SetModified();
      return true;
    }
    default: return true;
  }
}

// The current patch goes to the engine through PublishValue; any other patch only refreshes the
// unit's per-program store.
void CControl::SetPatchInt(int patch, std::int32_t value) {
  if (patch < 0 || patch >= patch_count) return;
  const auto i = static_cast<std::size_t>(patch);
  if (i >= int_values.size()) int_values.resize(i + 1, 0);
  if (int_values[i] == value) return;
  int_values[i] = value;
  if (IsCurrentEffectivePatch(patch)) PublishValue(true); else SyncUnitValues(false);
  SetModified();
}

// Finiteness is checked before the range, so a huge value is refused even for a patch that would
// be ignored. The double is stored as given, not rounded to float.
bool CControl::SetPatchDouble(int patch, double value) {
  // The engine and the host see the value as a float: it must be one.
  if (!std::isfinite(as_float(value))) return false;
  if (patch < 0 || patch >= patch_count) return true;
  const auto i = static_cast<std::size_t>(patch);
  if (i >= float_values.size()) float_values.resize(i + 1, 0.0);
  if (float_values[i] == value) return true;
  float_values[i] = value;
  if (IsCurrentEffectivePatch(patch)) PublishValue(true); else SyncUnitValues(false);
  SetModified();
  return true;
}

// Unlike GetPatchValueText, an index past the stored values reads 0 here rather than patch 0.
std::int32_t CControl::GetPatchInt(int patch) const {
  patch = ResolvePatch(patch);
  if (patch < 0 || static_cast<std::size_t>(patch) >= int_values.size()) return 0;
  return int_values[static_cast<std::size_t>(patch)];
}

double CControl::GetPatchDouble(int patch) const {
  patch = ResolvePatch(patch);
  if (patch < 0 || static_cast<std::size_t>(patch) >= float_values.size()) return 0.0;
  return float_values[static_cast<std::size_t>(patch)];
}

// The range is clipped to the patches kept; for example, with 128 patches, CopyPatch(5, 0, 200)
// copies into 0..127. A last below 0 copies nothing. Ints and doubles copy only between existing
// entries, while texts grow the vector. Nothing is marked modified here.
void CControl::CopyPatch(int source, int first, int last) {
  if (source < 0 || source >= patch_count) return;
  first = std::min(first, patch_count - 1);
  last = std::min(last, patch_count - 1);
  if (first < 0) first = 0;
  const std::string value = GetPatchValueText(source);
  const auto s = static_cast<std::size_t>(source);
  for (int p = first; p <= last; ++p) {
    const auto i = static_cast<std::size_t>(p);
    switch (value_kind) {
      case VK_INT:
        if (s < int_values.size() && i < int_values.size()) int_values[i] = int_values[s];
        break;
      case VK_DOUBLE:
        if (s < float_values.size() && i < float_values.size()) float_values[i] = float_values[s];
        break;
      case VK_TEXT:
        if (i >= text_values.size()) text_values.resize(i + 1);
        text_values[i] = value;
        break;
      default: break;
    }
  }
  // The engine hears of the copy only when the current patch was overwritten; otherwise just the
  // unit's program store is refreshed.
  const int current = ResolvePatch(-1);
  if (current >= first && current <= last) PublishValue(true); else SyncUnitValues(false);
}

// Adoption runs only for the first line leaving one of this control's own plugs, when both ends
// are declared, the line carries no MIDI, and the target resolves to a real plug other than the
// source.
void CControl::OnLineAdded(CLine2* line) {
  CPlug2* from = line ? line->from_plug : nullptr;
  CPlug2* to = line ? line->to_plug : nullptr;
  if (!from || !to || from->owner != this || from->lines.size() != 1) return;
  if (!from->IsDeclared() || !to->IsDeclared() || from->GetDataType() == DT_MIDI) return;
  CPlug2* real = to->GetRealPlug();
  if (!real || real == from) return;
  SetTitle(to->GetName());
  hint.clear();
  AdoptPlugLook(*real);
  const std::string value = to->GetValueText();
  // The adopted plug's value fills patch 0 and is then copied into every patch; an empty value
  // leaves the patches as they were.
  if (!value.empty() && patch_count > 0) {
    (void)SetPatchValueText(0, value);
    CopyPatch(0, 0, patch_count - 1);
  }
  // A plug that should not follow programs makes its control ignore them.
  if (real->IsDeclared() && (real->GetFlags() & IO_IGNORE_PATCH_CHANGE))
    if (CPlug2* ignore = FindPlug("Ignore Program Change")) ignore->SetValueText("1", false);
}

double CControl::GetPatchNumber(int patch) const {
  patch = ResolvePatch(patch);
  if (patch < 0 || patch_count <= 0) return 0.0;
  if (patch >= patch_count) patch = 0;
  // A text control reads 0 here, because its float_values vector is empty.
  return value_kind == VK_INT ? static_cast<double>(GetPatchInt(patch)) : GetPatchDouble(patch);
}

void CControl::SyncUnitValues(bool notify_units) {
  auto* unit = dynamic_cast<ug_control*>(ug);
  if (!unit) return;
  if (ControlValues* values = unit->values_or_null(); values && value_kind != VK_TEXT) {
    values->set_current(static_cast<float>(GetPatchNumber(-1)));
    // The loop covers ControlValues::kPrograms rather than patch_count; GetPatchNumber maps
    // programs beyond the count to patch 0.
    for (int p = 0; p < ControlValues::kPrograms; ++p) values->set_program(p, static_cast<float>(GetPatchNumber(p)));
  }
  if (!notify_units) return;
  // Text cannot go into the float store, so the current text is staged on every voice copy
  // instead, before they are notified.
  if (value_kind == VK_TEXT) {
    const std::string text = GetPatchValueText(-1);
    for (it_ug_clones it(ug); !it.IsDone(); it.Next())
      if (auto* control = dynamic_cast<ug_control*>(it.CurrentItem())) control->stage_text(text);
  }
  for (it_ug_clones it(ug); !it.IsDone(); it.Next()) it.CurrentItem()->post_ui_notify(1, 0);
}

void CControl::PublishValue(bool to_engine) {
  // A control that keeps no patches publishes nothing.
  if (GetEffectivePatchCount() <= 0) return;
  SyncUnitValues(to_engine);
  generic_parameter::Notify(NC_VALUE, NotifyArg(to_engine ? 0 : 1));
}

void CControl::ProgramChange(int) {
  // A single-patch control keeps one value for every program, so there is nothing to switch.
  if (GetEffectivePatchCount() <= 1) return;
  PublishValue(false);
  // A running unit keeps the texts its programs had when it was built; one
  // changed since (an edit, a loaded bank) reaches it now, as the current
  // patch's text.
  if (value_kind == VK_TEXT) SyncUnitValues(true);
}

namespace {

// Returns the fallback for a missing plug or text without leading digits; for example, "12abc"
// gives 12.
int plug_int(const CUG& module, const char* name, int fallback) {
  CPlug2* plug = module.FindPlug(name);
  if (!plug) return fallback;
  const std::string text = plug->GetValueText();
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() ? fallback : static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

}  // namespace

int CControl::GetMidiController() const { return plug_int(*this, "MIDI Controller ID", -1); }
int CControl::GetMidiNrpn() const { return plug_int(*this, "MIDI NRPN", -1); }

// An unchanged number or a missing plug sends no notification.
void CControl::SetMidiController(int n) {
  CPlug2* plug = FindPlug("MIDI Controller ID");
  if (!plug || GetMidiController() == n) return;
  plug->SetValueText(std::to_string(n), false);
  generic_parameter::Notify(NC_MIDI_CONTROLLER, NotifyArg(n));
}

void CControl::SetMidiNrpn(int n) {
  CPlug2* plug = FindPlug("MIDI NRPN");
  if (!plug || GetMidiNrpn() == n) return;
  plug->SetValueText(std::to_string(n), false);
  generic_parameter::Notify(NC_MIDI_NRPN, NotifyArg(n));
}

bool CControl::StartMidiLearn() {
  auto* container = dynamic_cast<CContainer*>(parent);
  CMidiAutomator* automator = nullptr;
  // Only the container's direct children are searched, and the first automator found is used.
  for (std::size_t i = 0; container && i < container->ChildCount() && !automator; ++i)
    automator = dynamic_cast<CMidiAutomator*>(container->ChildAt(i));
  if (!automator || !FindPlug("MIDI Controller ID")) {
    platform::message_box("\"" + title + "\" can learn a MIDI controller only with a \"MIDI Automator\" module beside it.",
                          "Morvatone", platform::MB_OK_ONLY | platform::MB_ICON_WARNING);
    return false;
  }
  // What is learnt should work.
  EnsureMidiAutomation();
  automator->Learn(this);
  return true;
}

void CControl::EnsureMidiAutomation() {
  auto* container = dynamic_cast<CContainer*>(parent);
  CPlug2* automation = container ? container->FindPlug("MIDI Automation") : nullptr;
  if (automation && automation->GetValueText() != "1") automation->SetValueText("1", true);
}

void CControl::AddContextMenuItems(ContextMenu* menu) {
  if (!menu || !FindPlug("MIDI Controller ID")) return;
  menu->Append(CMD_MIDI_LEARN, "MIDI Learn");
  if (GetMidiController() >= 0) menu->Append(CMD_MIDI_FORGET, "Forget MIDI Controller");
}

// Learn answers true even when it was refused, since StartMidiLearn has already shown the message.
bool CControl::OnCommand(int id) {
  if (id == CMD_MIDI_LEARN) {
    StartMidiLearn();
    return true;
  }
  if (id == CMD_MIDI_FORGET) {
    SetMidiController(-1);
    return true;
  }
  return CUG::OnCommand(id);
}

// ---- CMidiAutomator ---------------------------------------------------------------------

const RuntimeClassInfo CMidiAutomator::kRuntimeClass{"CMidiAutomator", 1, false};

// Detaching here removes this automator from the control's listeners, so the control never calls
// back into a destroyed object.
CMidiAutomator::~CMidiAutomator() { Learn(nullptr); }

// The old learner's listener is removed before the pointer is replaced, so that learner never
// keeps a stale listener. Only a unit that is running gets armed or disarmed.
void CMidiAutomator::Learn(CControl* control) {
  // The control's parameter face tells when it goes.
  if (learner_) static_cast<generic_parameter*>(learner_)->RemoveListener(this);
  learner_ = control;
  if (learner_) static_cast<generic_parameter*>(learner_)->AddListener(this);
  if (auto* unit = dynamic_cast<midi_learner*>(ug)) unit->arm_learn(learner_ != nullptr);
}

ug_base* CMidiAutomator::CreateUnitGenerator() {
  ug_base* unit = CUG::CreateUnitGenerator();
  // A unit built while a learn is pending starts armed, so rebuilding the engine does not drop the
  // learn.
  if (auto* learning = dynamic_cast<midi_learner*>(unit); learning && learner_) learning->arm_learn(true);
  return unit;
}

void CMidiAutomator::Refresh() {
  auto* unit = dynamic_cast<midi_learner*>(ug);
  int controller = -1, number = 0;
  if (!unit || !unit->take_learned(controller, number)) return;
  CControl* control = learner_;
  // The learner is cleared before the result is applied, so a later result cannot reach the same
  // control.
  Learn(nullptr);
  if (!control) return;
  // For controller 99 or 101, the number is stored as the NRPN before the controller itself is
  // set.
  if (controller == 99 || controller == 101) control->SetMidiNrpn(number);
  control->SetMidiController(controller);
}

void CMidiAutomator::OnNotify(Notifier* notifier, int code, const NotifyArg&) {
  // The pointer is compared through the generic_parameter base, because the control registered as
  // a listener through that face.
  if (code == NC_DESTROYED && learner_ && notifier == static_cast<Notifier*>(static_cast<generic_parameter*>(learner_))) {
    static_cast<generic_parameter*>(learner_)->RemoveListener(this);
    learner_ = nullptr;
  }
}

int CControl::GetDataType() const {
  switch (value_kind) {
    case VK_INT: return DT_ENUM;
    case VK_TEXT: return DT_TEXT;
    default: return DT_DOUBLE;
  }
}

// Runs only once per load, because the flag is cleared. For example, with 128 patches and
// int_values {7}, the vector becomes 128 sevens; a non-positive count keeps the single entry.
void CControl::OnLoaded() {
  CUG::OnLoaded();
  if (!single_value_loaded) return;
  single_value_loaded = false;
  const std::size_t n = patch_count > 0 ? static_cast<std::size_t>(patch_count) : 0;
  switch (value_kind) {
    case VK_INT:
      int_values.resize(std::max<std::size_t>(n, 1), 0);
      std::fill(int_values.begin() + 1, int_values.end(), int_values[0]);
      break;
    case VK_DOUBLE:
      float_values.resize(std::max<std::size_t>(n, 1), 0.0);
      std::fill(float_values.begin() + 1, float_values.end(), float_values[0]);
      break;
    case VK_TEXT:
      text_values.resize(std::max<std::size_t>(n, 1));
      std::fill(text_values.begin() + 1, text_values.end(), text_values[0]);
      break;
    default: break;
  }
}

}  // namespace mv

// ---- The family's own behaviour --------------------------------------------------------

namespace mv {

namespace {

float plug_float(const CUG& module, const char* name, float fallback) {
  CPlug2* plug = module.FindPlug(name);
  if (!plug) return fallback;
  const std::string text = plug->GetValueText();
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // Text with no number, or a non-finite one, gives the fallback.
  return end != text.c_str() && std::isfinite(v) ? v : fallback;
}

// Patch 0 of a display takes the unit's value: no modified mark, the
// watchers follow (the host too, for an output the host sees).
void show_display_value(CControl& control, double value) {
  if (control.float_values.empty()) control.float_values.resize(1, 0.0);
  // An unchanged value sends nothing, so a refresh with a steady display value stays silent.
  if (control.float_values[0] == value) return;
  control.float_values[0] = value;
  control.PublishValue(true);
}

float display_of(const CUG& module, bool& present) {
  auto* unit = dynamic_cast<const DisplayUnit*>(module.ug);
  present = unit != nullptr;
  return unit ? unit->display_value() : 0.0f;
}

}  // namespace

// Without a readable plug, the range is 0 to 10.
float Ctl_Slider::LoValue() const { return plug_float(*this, "Lo Value", 0.0f); }
float Ctl_Slider::HiValue() const { return plug_float(*this, "Hi Value", 10.0f); }

int Ctl_Slider::Appearance() const {
  CPlug2* plug = FindPlug("Appearance");
  return plug ? std::atoi(plug->GetValueText().c_str()) : 0;
}

double Ctl_Slider::GetPatchDouble(int patch) const {
  const double v = CControl::GetPatchDouble(patch);
  const int a = Appearance();
  // For example, with Lo 0 and Hi 10, a value of 4 reads 0, while 5, being equally near, reads 10.
  if (a != 4 && a != 5 && a != 6 && a != 8 && a != 9) return v;
  // Buttons are either end: the nearer one, Hi when both are as near.
  const double lo = LoValue(), hi = HiValue();
  return std::fabs(v - lo) < std::fabs(v - hi) ? lo : hi;
}

float Ctl_Slider::GetNormalized() const {
  const double lo = LoValue(), hi = HiValue();
  // An empty range reads 0. An inverted range (Hi below Lo) still maps Lo to 0 and Hi to 1.
  if (hi == lo) return 0.0f;
  const double x = (GetPatchDouble(-1) - lo) / (hi - lo);
  return static_cast<float>(std::clamp(x, 0.0, 1.0));
}

void Ctl_Slider::SetNormalized(float x) {
  const double lo = LoValue(), hi = HiValue();
  // The result is rounded to float, so the stored double is one the engine can hold exactly. For
  // example, x = 0.25 with range 0..10 stores 2.5.
  const double v = static_cast<float>(lo + (hi - lo) * static_cast<double>(std::clamp(x, 0.0f, 1.0f)));
  (void)SetPatchDouble(ResolvePatch(-1), v);
}

std::string Ctl_Combo::GetListText() const {
  CPlug2* choice = FindPlug("Choice");
  std::string list = choice ? choice->GetListText() : std::string();
  return list.empty() ? std::string("<none>") : list;
}

// The base handling runs first; only a list change on the "Choice" plug goes further.
void Ctl_Combo::OnUpstreamNotify(CPlug2* plug, CPlug2* source, int code) {
  CControl::OnUpstreamNotify(plug, source, code);
  if (code != NC_LIST_CHANGED || !plug || plug != FindPlug("Choice")) return;
  CPlug2* appearance = FindPlug("Appearance");
  const int look = appearance ? std::atoi(appearance->GetValueText().c_str()) : 0;
  if (look != 0 && parent)
    parent->Notify(NC_CHILD_CHANGED, NotifyArg(static_cast<CDocOb*>(this)));
  else
    generic_parameter::Notify(37);
}

void Ctl_LED::Refresh() {
  bool present = false;
  const float v = display_of(*this, present);
  // For example, a display value of 50 becomes 0.5.
  if (present) show_display_value(*this, static_cast<float>(v * 0.01f));
}

float Ctl_LED::GetNormalized() const { return static_cast<float>(std::clamp(GetPatchDouble(0), 0.0, 1.0)); }

void Ctl_PeakMeter::Refresh() {
  bool present = false;
  const float v = display_of(*this, present);
  if (present) show_display_value(*this, static_cast<float>(v * 0.01f));
}

float Ctl_PeakMeter::GetNormalized() const { return static_cast<float>(std::clamp(GetPatchDouble(0), 0.0, 1.0)); }

void Ctl_VoltMeter::Refresh() {
  bool present = false;
  const float v = display_of(*this, present);
  if (!present) return;
  CPlug2* mode = FindPlug("Mode");
  const bool rms = mode && std::atoi(mode->GetValueText().c_str()) == 1;
  // In mode 1, 0.25 shows 10 x 0.5 = 5; otherwise it shows 2.5. A negative value counts as 0 under
  // the root. A non-finite result is not shown.
  const float shown = rms ? 10.0f * std::sqrt(std::max(v, 0.0f)) : 10.0f * v;
  if (std::isfinite(shown)) show_display_value(*this, shown);
}

void Ctl_Scope::Refresh() {
  if (auto* source = dynamic_cast<TraceSource*>(ug)) {
    TraceSource::Trace a{}, b{};
    if (source->take_traces(a, b)) {
      // Only as many points as both the capture and the stored traces hold are copied; each is an
      // atomic store.
      for (std::size_t i = 0; i < a.size() && i < traces_.a.size(); ++i) {
        traces_.a[i].store(a[i], std::memory_order_relaxed);
        traces_.b[i].store(b[i], std::memory_order_relaxed);
      }
    }
    // The error state is updated on every refresh, even when no new capture came.
    traces_.error.store(source->trace_error(), std::memory_order_relaxed);
  }
  CDocOb::Notify(NC_PATCH_CHANGED);  // the display refresh: the panel draws the traces again
}

}  // namespace mv
