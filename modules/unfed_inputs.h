// Volts inputs that nothing feeds (a unit driven outside the engine builder)
// read their declared default: each gets a block of its own holding it, so
// the render loops never meet a null input.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/samp_block.h"
#include "engine/ug_base.h"

namespace mv {

// Call after ug_base::open (which hands connected inputs their blocks).
// `members` lists every block pointer the unit reads or writes: one whose
// plug the unit was not even given gets a block of zeros.
inline void feed_unfed_inputs(ug_base& unit, std::vector<std::vector<float>>& store,
                              const std::vector<float**>& members) {
  InterfaceObjectArray declarations;
  unit.list_plugs(declarations);
  const auto block = static_cast<std::size_t>(std::max(1, unit.subblock_size()) + USampBlock::kSpare);
  store.clear();
  store.reserve(unit.plugs.size() + members.size());
  for (UPlug* p : unit.plugs) {
    if (p->data_type != DT_VOLTS || p->direction != DR_IN || !p->variable) continue;
    float*& in = *static_cast<float**>(p->variable);
    if (in) continue;
    float value = 0.0f;
    const int d = p->declaration_index;
    if (d >= 0 && d < static_cast<int>(declarations.size()))
      value = 0.1f * std::strtof(declarations[static_cast<std::size_t>(d)].default_value.c_str(), nullptr);
    store.emplace_back(block, value);
    in = store.back().data();
  }
  for (float** m : members) {
    if (*m) continue;
    store.emplace_back(block, 0.0f);
    *m = store.back().data();
  }
}

}  // namespace mv
