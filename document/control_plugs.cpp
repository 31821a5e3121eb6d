/*
 * Copies the values that the running unit reported into the value holders of the module's declared
 * input plugs, and notifies each plug whose value changed. The class also registers itself by name
 * in the archive's runtime-class table during static initialisation.
 */
#include "document/control_plugs.h"

#include "archive/runtime_classes.h"
#include "engine/ug_control_plugs.h"

namespace mv {

const RuntimeClassInfo CControlPlugs::kRuntimeClass{"CControlPlugs", 1, false};

void CControlPlugs::Refresh() {
  // Without a unit of the control-plugs kind, for example when no engine is built, nothing is
  // read.
  auto* unit = dynamic_cast<ug_control_plugs*>(ug);
  if (!unit) return;
  for (std::size_t i = 0; i < PlugCount(); ++i) {
    CPlug2* plug = PlugAt(i);
    if (!plug->IsDeclared() || plug->GetDirection() != DR_IN || !plug->variable) continue;
    const int index = EnginePlugIndex(plug);
    // Plugs that get a negative index are skipped.
    if (index < 0) continue;
    const int type = plug->GetDataType();
    if (type == DT_VOLTS) {
      float volts = 0.0f;
      // A failed read or an unchanged value skips the plug, so only plugs whose value really
      // changed notify their listeners.
      if (!unit->reported_volts(index, volts) || plug->variable->GetValue() == volts) continue;
      plug->variable->SetValue(volts);
      plug->Notify(NC_VALUE, NotifyArg(1));
    } else if (type == DT_TEXT) {
      std::string text;
      if (!unit->take_text(index, text) || plug->variable->GetText() == text) continue;
      plug->variable->SetText(text);
      plug->Notify(NC_VALUE, NotifyArg(1));
    }
  }
}

namespace {
[[maybe_unused]] const bool kRegistered =
    register_runtime_class(CControlPlugs::kRuntimeClass, &make_runtime_object<CControlPlugs>);
}  // namespace

}  // namespace mv
