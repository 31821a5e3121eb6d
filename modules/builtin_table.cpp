// The built-in module table, registered in order (index = position from 1).
#include "engine/module_registry.h"

namespace mv {

namespace {
const BuiltinModuleRecord kTable[] = {
    {"***", nullptr, 0, 0, nullptr, nullptr, 0, nullptr},
};
}  // namespace

const BuiltinModuleRecord* builtin_module_table() { return kTable; }

}  // namespace mv
