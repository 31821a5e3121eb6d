// Named lookup tables shared by the units of every engine in the process.
//
// A table is known by its type, its name and a key (the sample rate as an
// integer for curves that depend on it, -1 otherwise). The first request
// makes and fills it; it is never changed afterwards, so two plug-in
// instances at different sample rates each get their own table and neither
// can refill or free the other's. Tables are reference counted: each owner
// (the application object of a plug-in instance) keeps the tables its
// engines asked for alive across engine rebuilds, and a unit holds the
// tables it reads for as long as it lives.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/lookup_table.h"

namespace mv {

namespace detail {
// The process-wide store: answers the live table for (type, name, key), or
// makes one with make() and remembers it while anyone holds it. make() runs
// under the store's lock, so a table is made once even when two instances
// open at the same time.
std::shared_ptr<const void> shared_table(std::type_index type, const std::string& name, int key,
                                         const std::function<std::shared_ptr<const void>()>& make);
// Number of live tables in the process (tests).
std::size_t live_shared_tables();
}  // namespace detail

class SharedTables {
 public:
  SharedTables() = default;
  SharedTables(const SharedTables&) = delete;
  SharedTables& operator=(const SharedTables&) = delete;

  // The filled table of type T for (name, key). fill(T&) runs only when the
  // process has no such table yet; lookup tables are marked initialised
  // after it.
  template <class T, class Fill>
  std::shared_ptr<const T> get(const std::string& name, int key, Fill&& fill) {
    auto made = detail::shared_table(std::type_index(typeid(T)), name, key, [&]() -> std::shared_ptr<const void> {
      auto t = std::make_shared<T>();
      fill(*t);
      if constexpr (std::is_base_of_v<LookupTable, T>) t->set_initialised(true);
      return t;
    });
    auto table = std::static_pointer_cast<const T>(made);
    hold(std::type_index(typeid(T)), name, key, made);
    return table;
  }

  // Same without an owner: the caller's pointer alone keeps the table.
  template <class T, class Fill>
  static std::shared_ptr<const T> get_unowned(const std::string& name, int key, Fill&& fill) {
    auto made = detail::shared_table(std::type_index(typeid(T)), name, key, [&]() -> std::shared_ptr<const void> {
      auto t = std::make_shared<T>();
      fill(*t);
      if constexpr (std::is_base_of_v<LookupTable, T>) t->set_initialised(true);
      return t;
    });
    return std::static_pointer_cast<const T>(made);
  }

  // Tables this owner holds.
  std::size_t size() const;
  // Lets go of every table (freed when no unit holds it either).
  void clear();

 private:
  struct Entry {
    std::type_index type;
    std::string name;
    int key;
    std::shared_ptr<const void> table;
  };
  void hold(std::type_index type, const std::string& name, int key, const std::shared_ptr<const void>& table);

  mutable std::mutex mutex_;
  std::vector<Entry> held_;
};

class ug_base;
// The shared tables of the application object that owns the unit's engine,
// or null when the engine has no owner (the unit's own pointers then keep
// what it asks for).
SharedTables* shared_tables_of(const ug_base& unit);

// Key of a table that depends on the sample rate.
inline int sample_rate_key(float sample_rate) {
  if (!(sample_rate > 0.0f)) return 0;
  if (sample_rate > 2.0e9f) return 2000000000;
  return static_cast<int>(sample_rate);
}

}  // namespace mv
