// Panel-control modules (CControl and its family): a module that is also a
// parameter and keeps one value per patch (integers, texts or floating-point
// numbers, by the class's value kind), its panel rectangle and hint. The
// family's classes differ here only in their runtime class and value kind;
// their panel behaviour is added by the panel layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/container.h"
#include "engine/display_unit.h"
#include "document/ug.h"

namespace mv {

// Value kinds of patch memory.
enum ValueKind : int { VK_INT = 0, VK_TEXT = 1, VK_DOUBLE = 3 };

class CControl : public CUG, public generic_parameter, public PatchValues {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  static constexpr int kDefaultPatchCount = 128;

  explicit CControl(Module_Info* type = nullptr);
  ~CControl() override;
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  // Copies a single stored value into every patch.
  void OnLoaded() override;
  Rect GetRect(int view) const override { return view == VIEW_PANEL ? panel_rect : CUG::GetRect(view); }
  void ProgramChange(int patch) override;
  // Adoption: a control whose output gets its first line takes the name,
  // value and patch behaviour of the plug it now feeds.
  void OnLineAdded(CLine2* line) override;
  // The rest of the look the control takes from an adopted plug (its
  // voltage scale and value list); the panel controls supply it.
  virtual void AdoptPlugLook(CPlug2& /*real*/) {}

  // Patch memory.
  // Stores the kind (6 counts as 3) and makes patch_count zero (or empty)
  // values of it.
  void SetValueKind(int kind);
  int GetEffectivePatchCount() const;
  // Floating-point values: "%.3f" below 1, "%.2f" below 100, else "%.1f",
  // judged on the value as the text reads back, so text read from a value's
  // own text gives that text again.
  std::string GetPatchValueText(int patch) const;
  // False when the text is no value this control can hold (a number no
  // float can carry); a patch the control does not keep is ignored.
  bool SetPatchValueText(int patch, const std::string& text);
  void SetPatchInt(int patch, std::int32_t value);
  // A value no float can carry (NaN, infinite, huge) is not taken: false.
  bool SetPatchDouble(int patch, double value);
  std::int32_t GetPatchInt(int patch) const;
  // Button sliders answer the nearer of their two ends.
  virtual double GetPatchDouble(int patch) const;
  // The patch's value as a number, whatever the kind (texts read 0); a
  // patch at or beyond the count reads patch 0.
  double GetPatchNumber(int patch) const;
  void CopyPatch(int source, int first, int last) override;
  // Tells the parameter's listeners 31 (argument 0 when the value goes to
  // the engine, 1 when only the display must follow).
  // The running unit hears it too (to_engine: its voice copies are told to
  // recall the value).
  void PublishValue(bool to_engine);
  // Copies the patch values into the running unit's value store (read on
  // the audio thread); notify_units tells the unit and its voice copies
  // that the current value changed.
  void SyncUnitValues(bool notify_units);

  // Parameter face.
  std::string GetValueText() const override { return GetPatchValueText(-1); }
  void SetValueText(const std::string& text) override { (void)SetPatchValueText(-1, text); }
  std::string GetName() const override { return title; }
  void SetName(const std::string& text) override { SetTitle(text); }
  int GetDataType() const override;
  std::string GetHint() const override { return hint; }
  bool IsPatchDependent() const override { return GetEffectivePatchCount() > 1; }
  // The "MIDI Controller ID" and "MIDI NRPN" plugs (-1 without them); the
  // setters tell the listeners 32 and 33.
  int GetMidiController() const override;
  int GetMidiNrpn() const override;
  void SetMidiController(int n) override;
  void SetMidiNrpn(int n) override;

  // MIDI learn: the next controller (or NRPN / RPN data entry) the
  // container's "MIDI Automator" hears becomes the control's. False, and
  // said, when the container has no automator.
  bool StartMidiLearn();
  // Switches the container's "MIDI Automation" on, so that controllers
  // reach its controls.
  void EnsureMidiAutomation();
  void AddContextMenuItems(ContextMenu* menu) override;
  bool OnCommand(int id) override;
  int GetId() const override { return parameter_id; }

  std::int32_t control_option = 0;
  std::int32_t patch_count = kDefaultPatchCount;
  std::string hint;
  std::int32_t value_kind = VK_DOUBLE;
  std::vector<double> float_values;
  std::vector<std::int32_t> int_values;
  std::vector<std::string> text_values;
  Rect panel_rect{0, 0, 10, 10};
  std::int32_t parameter_id = 0;
  bool single_value_loaded = false;

 protected:
  // The patch a negative index stands for; -1 when there is none.
  int ResolvePatch(int patch) const;

 private:
  bool IsCurrentEffectivePatch(int patch) const;
};

// The members of the family: runtime class, value kind, whether the host
// may automate the control, and whether it only shows a value (an output).
// The class body goes on after MV_CONTROL_CLASS_BEGIN; MV_CONTROL_CLASS is
// the class with these members alone.
#define MV_CONTROL_CLASS_BEGIN(Name, Base, Kind, Automatable, Output)                       \
  class Name : public Base {                                                                \
   public:                                                                                  \
    static const RuntimeClassInfo kRuntimeClass;                                            \
    explicit Name(Module_Info* type = nullptr) : Base(type) { SetValueKind(Kind); }         \
    const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }      \
    bool CanBeAutomated() const override { return Automatable; }                            \
    bool IsOutput() const override { return Output; }

#define MV_CONTROL_CLASS(Name, Base, Kind, Automatable, Output) \
  MV_CONTROL_CLASS_BEGIN(Name, Base, Kind, Automatable, Output) }

MV_CONTROL_CLASS(Ctl_SelfDrawing, CControl, VK_DOUBLE, false, false);
// "Slider": a value between its "Lo Value" and "Hi Value"; the position a
// widget or the host shows is (value - Lo) / (Hi - Lo), kept to 0 ... 1.
MV_CONTROL_CLASS_BEGIN(Ctl_Slider, CControl, VK_DOUBLE, true, false)
  float GetNormalized() const override;
  void SetNormalized(float x) override;
  double GetPatchDouble(int patch) const override;
  float LoValue() const;
  float HiValue() const;
  // "Appearance" read as a decimal integer (0 without the plug).
  int Appearance() const;
};

// "List Entry": its choices are the list of the plug its "Choice" feeds.
MV_CONTROL_CLASS_BEGIN(Ctl_Combo, CControl, VK_INT, true, false)
  // "<none>" without a list.
  std::string GetListText() const override;
  // The list its "Choice" feeds changed (27): a presentation built from
  // the entries (every appearance but the drop-down list) has its frame
  // rebuilt by the container (14); the drop-down list only hears that the
  // list changed (37 to the parameter's watchers).
  void OnUpstreamNotify(CPlug2* plug, CPlug2* source, int code) override;
};

MV_CONTROL_CLASS(Ctl_Text, CControl, VK_TEXT, false, false);

// Displays: on refresh they take their unit's display value (the LED and
// the peak meter x 0.01, shown 0 ... 1; the volt meter 10 x the value, or
// 10 x its square root in "AC RMS" mode) and tell their watchers.
MV_CONTROL_CLASS_BEGIN(Ctl_LED, CControl, VK_DOUBLE, false, true)
  void Refresh() override;
  float GetNormalized() const override;
};
MV_CONTROL_CLASS_BEGIN(Ctl_PeakMeter, CControl, VK_DOUBLE, true, true)
  void Refresh() override;
  float GetNormalized() const override;
};
MV_CONTROL_CLASS_BEGIN(Ctl_VoltMeter, CControl, VK_DOUBLE, true, true)
  void Refresh() override;
};
MV_CONTROL_CLASS(Ctl_PushButton, CControl, VK_DOUBLE, false, false);

// "Scope": a refresh copies its unit's last capture into the traces the
// panel draws and tells the panel (notification 28) to draw them again.
MV_CONTROL_CLASS_BEGIN(Ctl_Scope, Ctl_SelfDrawing, VK_INT, false, false)
  void Refresh() override;
  const ScopeTraces& traces() const { return traces_; }
  ScopeTraces& traces() { return traces_; }

 private:
  ScopeTraces traces_;
};
MV_CONTROL_CLASS(Ctl_Env_Edit, Ctl_SelfDrawing, VK_TEXT, false, false);
MV_CONTROL_CLASS(Ctl_WaveShape, Ctl_SelfDrawing, VK_TEXT, false, false);
MV_CONTROL_CLASS(Ctl_WaveShape2, Ctl_WaveShape, VK_TEXT, false, false);
MV_CONTROL_CLASS(Ctl_FreqAn, Ctl_SelfDrawing, VK_INT, false, false);
MV_CONTROL_CLASS(Ctl_tty, Ctl_SelfDrawing, VK_INT, false, false);
MV_CONTROL_CLASS(Ctl_Soundfont_base, Ctl_SelfDrawing, VK_TEXT, false, false);
MV_CONTROL_CLASS(Ctl_SamplePlay2, Ctl_Soundfont_base, VK_TEXT, false, false);
MV_CONTROL_CLASS(Cosc_sf, Ctl_Soundfont_base, VK_TEXT, false, false);
MV_CONTROL_CLASS(Ctl_Keyboard, Ctl_SelfDrawing, VK_INT, false, false);
MV_CONTROL_CLASS(Ctl_FreqResp, Ctl_SelfDrawing, VK_INT, false, false);
MV_CONTROL_CLASS(Ctl_GenProg, Ctl_SelfDrawing, VK_INT, false, false);
MV_CONTROL_CLASS(ui_param_float_in, CControl, VK_DOUBLE, true, false);
MV_CONTROL_CLASS(ui_param_float_out, CControl, VK_DOUBLE, true, true);

// "MIDI Automator": besides its unit (which makes the "MIDI Automator
// Output" partner), it teaches a control of its container the next
// controller the unit hears (MIDI learn).
class CMidiAutomator : public CUG, public Notifiable {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit CMidiAutomator(Module_Info* type = nullptr) : CUG(type) {}
  ~CMidiAutomator() override;
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
  // The control that learns next (null: none); a running unit is armed.
  void Learn(CControl* control);
  CControl* learner() const { return learner_; }
  ug_base* CreateUnitGenerator() override;
  // The unit learnt a controller: the learning control takes it.
  void Refresh() override;
  void OnNotify(Notifier* notifier, int code, const NotifyArg& arg) override;

 private:
  CControl* learner_ = nullptr;
};

}  // namespace mv
