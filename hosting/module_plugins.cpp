// Module plug-in libraries ("mvp"): the "Plugin" type that stands for a
// library that is not loaded.
#include <memory>

#include "engine/module_registry.h"
#include "modules/declarations.h"

namespace mv {

// Without a library the unit still offers 20 plugs, so the lines of a patch
// find plugs to attach to.
void declare_plugin(InterfaceObjectArray& d) {
  for (int i = 0; i < 20; ++i) d.emplace_back(nullptr, "", DR_CONTAINER_IO, DT_VOLTS, "0", "", 0x44);
}

namespace {
const RegisterModule reg_plugin{[] {
  auto info = std::make_unique<Module_Info>("Plugin", 113, MT_INSERTABLE, nullptr);
  info->declare = &declare_plugin;
  info->document_class = "CPlugin";
  return info;
}()};
}  // namespace

}  // namespace mv
