// A small engine for tests: an audio master and a top container.
#pragma once

#include <memory>

#include "engine_test_units.h"

namespace mv::test {

struct TestEngine {
  explicit TestEngine(int host_block_size = 512) {
    master.set_subblock_size(host_block_size);
    top = std::make_unique<ug_container>();
    top->master = &master;
  }
  template <class T>
  T* add(int sort_order) {
    return make_unit_in<T>(*top, sort_order);
  }
  // Opens every unit and marks the engine running, the clock starting at
  // start_clock.
  void start(std::uint32_t start_clock = 0) {
    master.reset_and_open(top.get(), start_clock);
    master.running = true;
  }
  bool in_run_list(const EventProcessor* u) const {
    for (const EventProcessor* p = master.run_list_head(); p; p = p->run_next)
      if (p == u) return true;
    return false;
  }

  MvAudioMaster master;
  std::unique_ptr<ug_container> top;  // destroyed before the master
};

}  // namespace mv::test
