/*
 * Keeps one process-wide map from stored class name to class info and factory, built on first use,
 * with a mutex around each registration and lookup. Entries are never removed here, so a pointer
 * from find_runtime_class stays usable while the program runs.
 */
#include "archive/runtime_classes.h"

#include <map>
#include <mutex>

namespace mv {

namespace {

struct RuntimeClassTable {
  std::mutex mutex;
  std::map<std::string, RuntimeClassEntry> entries;
};

RuntimeClassTable& table() {
  static RuntimeClassTable t;
  return t;
}

}  // namespace

bool register_runtime_class(const RuntimeClassInfo& info, RuntimeFactory create) {
  RuntimeClassTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.entries.emplace(info.name, RuntimeClassEntry{info, create}).second;
}

const RuntimeClassEntry* find_runtime_class(const std::string& name) {
  RuntimeClassTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.entries.find(name);
  return it == t.entries.end() ? nullptr : &it->second;
}

std::unique_ptr<CObject> create_runtime_object(const std::string& name) {
  const RuntimeClassEntry* entry = find_runtime_class(name);
  if (!entry || !entry->create) return nullptr;
  return std::unique_ptr<CObject>(entry->create());
}

}  // namespace mv
