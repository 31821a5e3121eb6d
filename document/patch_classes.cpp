/*
 * Maps each class name a patch archive may store to its record layout and schema, and creates an
 * empty object to read such a record into. The reader first looks a name up with
 * find_stored_class, which rejects any name missing from the table. It then calls
 * create_stored_object. The three legacy layouts get fixed successor objects, other classes come
 * from the runtime class registry, and a few module-only names fall back to a CStoredModule built
 * from the second table. Both tables are fixed arrays searched in order by exact name.
 */
#include "document/patch_classes.h"

#include <cstring>

#include "document/line.h"
#include "document/module_records.h"
#include "document/panel_objects.h"
#include "archive/runtime_classes.h"

namespace mv {

// The legacy object reports the stored name "CGraphicObject" with schema 1, the same name and
// schema as its row in the class table.
const RuntimeClassInfo CLegacyGraphic::kRuntimeClass{"CGraphicObject", 1, false};

namespace {

using L = RecordLayout;

// Versionable classes accept any stored schema; every other one has 1.
const StoredClass kClasses[] = {
    {"CDocOb", L::DocOb, 1, false},
    {"CUG", L::Module, 1, false},
    {"CUG_with_patches", L::Module, 1, false},
    {"CControlPlugs", L::Module, 1, false},
    {"CFeedbackDelay", L::Module, 1, false},
    {"CMidiAutomator", L::Module, 1, false},
    {"CSwitch", L::Module, 1, false},
    {"ui_scaler", L::Module, 1, false},
    {"CContainer", L::Container, 95, true},
    {"CLine2", L::Line, 1, false},
    {"CPlug2", L::Plug, 2, true},
    {"CPlugNameable", L::PlugNameable, 1, false},
    {"CPlugIO2", L::PlugIO, 1, false},
    {"CPlugControled", L::PlugControled, 1, false},
    {"CPlugFeature", L::PlugFeature, 1, false},
    {"CPlugFeature2", L::PlugFeature, 1, false},
    {"CPlugFeature3", L::PlugFeature3, 1, false},
    {"CControl", L::Control, 1, false},
    {"Ctl_Combo", L::Control, 1, false},
    {"Ctl_Env_Edit", L::Control, 1, false},
    {"Ctl_FreqAn", L::Control, 1, false},
    {"Ctl_FreqResp", L::Control, 1, false},
    {"Ctl_GenProg", L::Control, 1, false},
    {"Ctl_Keyboard", L::Control, 1, false},
    {"Ctl_LED", L::Control, 1, false},
    {"Ctl_PeakMeter", L::Control, 1, false},
    {"Ctl_PushButton", L::Control, 1, false},
    {"Ctl_Scope", L::Control, 1, false},
    {"Ctl_SelfDrawing", L::Control, 1, false},
    {"Ctl_Slider", L::Control, 1, false},
    {"Ctl_Text", L::Control, 1, false},
    {"Ctl_tty", L::Control, 1, false},
    {"Ctl_VoltMeter", L::Control, 1, false},
    {"Ctl_WaveShape", L::Control, 1, false},
    {"Ctl_WaveShape2", L::Control, 1, false},
    {"Ctl_Soundfont_base", L::Control, 1, false},
    {"Cosc_sf", L::Control, 1, false},
    {"Ctl_SamplePlay2", L::Control, 1, false},
    {"ui_param_float_in", L::Control, 1, false},
    {"ui_param_float_out", L::Control, 1, false},
    {"CLED", L::ModuleRect, 1, false},
    {"Ctl_Keyboard2", L::ModuleRect, 1, false},
    {"Ctl_PatchSel", L::PatchSel, 1, false},
    {"CPlugin", L::ModulePlugin, 1, false},
    {"Ctl_VST_Plugin", L::VstPlugin, 1, false},
    {"CStepSeq", L::StepSeq, 1, false},
    {"CPattSeq", L::PattSeq, 1, false},
    {"CStepSeq2", L::StepSeq2, 1, false},
    {"CDrumSeq", L::DrumSeq, 1, false},
    {"control_ob_base", L::ControlObBase, 1, false},
    {"control_group_ob", L::ControlGroup, 1, false},
    {"control_ob", L::ControlOb, 1, false},
    {"control_ob_bitmap", L::ControlOb, 1, false},
    {"control_ob_bitmap_tinted", L::ControlOb, 1, false},
    {"CPanelBox2", L::PanelBox, 1, false},
    {"CPortal", L::Portal, 1, false},
    {"CTabBox", L::TabBox, 1, false},
    {"CSkinBitmap", L::SkinBitmap, 1, false},
    {"CAnimBitmap", L::AnimBitmap, 1, false},
    {"SkinFontInfo", L::Font, 1, false},
    {"imbedded_file", L::EmbeddedFile, 1, false},
    {"CGraphicObject", L::LegacyGraphic, 1, false},
    {"CLine", L::LegacyLine, 1, false},
    {"CPanelBox", L::LegacyPanelBox, 1, false},
};

// Runtime classes of modules that store only the module record and have no
// class of their own in this build.
const RuntimeClassInfo kStoredModuleInfos[] = {
    {"CUG_with_patches", 1, false}, {"CControlPlugs", 1, false}, {"CFeedbackDelay", 1, false},
    {"CSwitch", 1, false},          {"ui_scaler", 1, false},
};

}  // namespace

// Linear search by exact, case-sensitive name. The first match wins, so a second row with the same
// name would never be returned.
const StoredClass* find_stored_class(const std::string& name) {
  for (const StoredClass& c : kClasses)
    if (name == c.name) return &c;
  return nullptr;
}

// The layout is tested before the registry so that legacy names always become their successors. A
// stored "CLine" yields a CLine2 and "CPanelBox" a CPanelBox2, whatever create_runtime_object
// would make of those names.
std::unique_ptr<CObject> create_stored_object(const StoredClass& cls) {
  switch (cls.layout) {
    case L::LegacyGraphic: return std::make_unique<CLegacyGraphic>();
    case L::LegacyLine: return std::make_unique<CLine2>();
    case L::LegacyPanelBox: return std::make_unique<CPanelBox2>();
    default: break;
  }
  // Only when the runtime registry has no class of this name are the module-only names tried.
  if (std::unique_ptr<CObject> object = create_runtime_object(cls.name)) return object;
  // Only Module-layout rows fall back. "CSwitch" without a runtime class becomes a CStoredModule
  // carrying its {"CSwitch", 1, false} info. An unmatched Control name returns null, and the
  // reader then reports a class that cannot be created.
  if (cls.layout == L::Module) {
    for (const RuntimeClassInfo& info : kStoredModuleInfos)
      if (std::strcmp(info.name, cls.name) == 0) return std::make_unique<CStoredModule>(info);
  }
  return nullptr;
}

}  // namespace mv
