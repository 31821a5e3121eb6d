#include "engine/shared_tables.h"

#include <map>
#include <tuple>

#include "engine/audio_master.h"
#include "engine/ug_base.h"

namespace mv {

namespace {

struct Store {
  ~Store() { destroyed = true; }
  std::recursive_mutex mutex;
  std::map<std::tuple<std::type_index, std::string, int>, std::weak_ptr<const void>> tables;
  // Set once the store is gone (library unload, process exit): tables asked
  // for later are made without being shared. Letting go of a table never
  // touches the store, so units torn down late are safe either way.
  static inline bool destroyed = false;
};

// Destroyed with the library, so a host that loads and unloads the plug-in
// gets its memory back.
Store& store() {
  static Store s;
  return s;
}

}  // namespace

namespace detail {

std::shared_ptr<const void> shared_table(std::type_index type, const std::string& name, int key,
                                         const std::function<std::shared_ptr<const void>()>& make) {
  if (Store::destroyed) return make();
  Store& s = store();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  auto id = std::make_tuple(type, name, key);
  auto it = s.tables.find(id);
  if (it != s.tables.end()) {
    if (auto live = it->second.lock()) return live;
  }
  // Tables nobody holds any more are forgotten as new ones are made.
  for (auto i = s.tables.begin(); i != s.tables.end();) {
    if (i->second.expired()) {
      i = s.tables.erase(i);
    } else {
      ++i;
    }
  }
  std::shared_ptr<const void> made = make();
  s.tables[id] = made;
  return made;
}

std::size_t live_shared_tables() {
  if (Store::destroyed) return 0;
  Store& s = store();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  std::size_t n = 0;
  for (const auto& [id, t] : s.tables)
    if (!t.expired()) ++n;
  return n;
}

}  // namespace detail

SharedTables* shared_tables_of(const ug_base& unit) {
  if (unit.master && unit.master->app) return unit.master->app->shared_tables();
  return nullptr;
}

void SharedTables::hold(std::type_index type, const std::string& name, int key,
                        const std::shared_ptr<const void>& table) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Entry& e : held_)
    if (e.table == table) return;
  held_.push_back(Entry{type, name, key, table});
}

std::size_t SharedTables::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_.size();
}

void SharedTables::clear() {
  std::vector<Entry> gone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    gone.swap(held_);
  }
}

}  // namespace mv
