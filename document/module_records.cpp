/*
 * Defines the runtime class record of each stored-module class and registers a factory for each at
 * static initialisation, so the archive can create them by class name. It also gives the pattern
 * sequencers their starting patterns, and lets Ctl_PatchSel forward its unit's current program to
 * its container.
 */
#include "document/module_records.h"

#include "document/panel_objects.h"
#include "archive/runtime_classes.h"
#include "engine/program_source.h"
#include "engine/ug_base.h"

namespace mv {

const RuntimeClassInfo CLED::kRuntimeClass{"CLED", 1, false};
const RuntimeClassInfo Ctl_Keyboard2::kRuntimeClass{"Ctl_Keyboard2", 1, false};
const RuntimeClassInfo Ctl_PatchSel::kRuntimeClass{"Ctl_PatchSel", 1, false};
void Ctl_PatchSel::Refresh() {
  // Does nothing unless the unit is a program_source and the parent is a CContainer.
  auto* source = dynamic_cast<program_source*>(ug);
  auto* container = dynamic_cast<CContainer*>(parent);
  if (source && container) container->SetProgram(source->current_program());
}

const RuntimeClassInfo CPlugin::kRuntimeClass{"CPlugin", 1, false};
const RuntimeClassInfo Ctl_VST_Plugin::kRuntimeClass{"Ctl_VST_Plugin", 1, false};
const RuntimeClassInfo CStepSeq::kRuntimeClass{"CStepSeq", 1, false};
const RuntimeClassInfo CPattSeq::kRuntimeClass{"CPattSeq", 1, false};
const RuntimeClassInfo CStepSeq2::kRuntimeClass{"CStepSeq2", 1, false};
const RuntimeClassInfo CDrumSeq::kRuntimeClass{"CDrumSeq", 1, false};

const RuntimeClassInfo control_ob_base::kRuntimeClass{"control_ob_base", 1, false};
const RuntimeClassInfo control_group_ob::kRuntimeClass{"control_group_ob", 1, false};
const RuntimeClassInfo control_ob::kRuntimeClass{"control_ob", 1, false};
const RuntimeClassInfo control_ob_bitmap::kRuntimeClass{"control_ob_bitmap", 1, false};
const RuntimeClassInfo control_ob_bitmap_tinted::kRuntimeClass{"control_ob_bitmap_tinted", 1, false};
const RuntimeClassInfo CPanelBox2::kRuntimeClass{"CPanelBox2", 1, false};
const RuntimeClassInfo CPortal::kRuntimeClass{"CPortal", 1, false};
const RuntimeClassInfo CTabBox::kRuntimeClass{"CTabBox", 1, false};

namespace {

template <class T>
void add_class() {
  // Pairs T's class record with a factory that constructs a T, so a stored class name can be
  // turned into an object.
  register_runtime_class(T::kRuntimeClass, &make_runtime_object<T>);
}

// Runs once when this file's statics are initialised; the flag exists only to trigger the calls.
[[maybe_unused]] const bool kRegistered = [] {
  add_class<CLED>();
  add_class<Ctl_Keyboard2>();
  add_class<Ctl_PatchSel>();
  add_class<CPlugin>();
  add_class<Ctl_VST_Plugin>();
  add_class<CStepSeq>();
  add_class<CPattSeq>();
  add_class<CStepSeq2>();
  add_class<CDrumSeq>();
  add_class<control_ob_base>();
  add_class<control_group_ob>();
  add_class<control_ob>();
  add_class<control_ob_bitmap>();
  add_class<control_ob_bitmap_tinted>();
  add_class<CPanelBox2>();
  add_class<CPortal>();
  add_class<CTabBox>();
  return true;
}();

constexpr int kDefaultSteps = 16;

}  // namespace

CPattSeq::CPattSeq(Module_Info* type_) : CControl(type_), chain(100, -1) { chain[0] = 1; }

// Each of the 32 patterns starts with 16 Steps holding the Step defaults.
CStepSeq2::CStepSeq2(Module_Info* type_) : CPattSeq(type_), patterns(kPatterns, std::vector<Step>(kDefaultSteps)) {}

CDrumSeq::CDrumSeq(Module_Info* type_) : CPattSeq(type_), patterns(kPatterns, std::vector<std::int32_t>(kDefaultSteps, 0)) {
  // Kick on the beats, the snare on two and four, open hi-hat between.
  for (auto& steps : patterns) {
    // Step 4 gets bits 1 and 2, giving 2 | 4 = 6; step 2 gets 1 << 12 = 4096; every pattern starts
    // out the same.
    for (int s : {0, 4, 8, 12}) steps[static_cast<std::size_t>(s)] |= 1 << 1;
    for (int s : {4, 12}) steps[static_cast<std::size_t>(s)] |= 1 << 2;
    for (int s : {2, 6, 10, 14}) steps[static_cast<std::size_t>(s)] |= 1 << 12;
  }
}

}  // namespace mv
