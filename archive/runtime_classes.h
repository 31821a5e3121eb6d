// The runtime classes the patch archive names: each stored class name maps
// to its schema and a factory for an empty object. Each subsystem adds its
// own classes (document objects, panel objects, controls, skins) with
// register_runtime_class when the program starts.
#pragma once

#include <memory>
#include <string>

#include "archive/object.h"

namespace mv {

using RuntimeFactory = CObject* (*)();

struct RuntimeClassEntry {
  RuntimeClassInfo info;
  RuntimeFactory create;
};

// Adds a class; an existing name stays as it is (answers false).
bool register_runtime_class(const RuntimeClassInfo& info, RuntimeFactory create);
// The entry for a stored class name, or null.
const RuntimeClassEntry* find_runtime_class(const std::string& name);
// An empty object of the named class, or null for an unknown name.
std::unique_ptr<CObject> create_runtime_object(const std::string& name);

template <class T>
CObject* make_runtime_object() {
  return new T();
}

}  // namespace mv
