// Module plug-in libraries ("mvp"): the "Plugin" type that stands for a
// library that is not loaded.
#include "engine/module_registry.h"

namespace mv {

namespace {

// ---- "Plugin" -----------------------------------------------------------------------

namespace plugin {
// Without a library the unit still offers 20 plugs, so the lines of a patch
// find plugs to attach to.
constexpr int kPlaceholders = 20;

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  for (int i = 0; i < kPlaceholders; ++i)
    p.container_io(i, "", DT_VOLTS, "0").flags(IO_PLUG_GROUP | IO_RENAME);
}

const RegisterModule reg{ModuleType("Plugin", 113, MT_INSERTABLE).declare(&declare).document_class("CPlugin")};
}  // namespace plugin

}  // namespace

}  // namespace mv
