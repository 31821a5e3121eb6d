// The base the signal utilities share, for other families too: a unit whose
// inputs that nothing feeds read their declared default, whose processing
// function is chosen from its inputs' states, and whose held outputs are
// written for one sub-block before it sleeps until an input changes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

namespace mv {

class ug_utility : public ug_base {
 public:
  // Call last in a derived open: the choice of processing function follows
  // at the first sample, from the inputs as they are then.
  void open() override;

 protected:
  // The sample of a block at the unit's position.
  float now(const float* block) const {
    const int at = block_offset();
    const int size = subblock_size();
    return block[at < 0 ? 0 : (at < size ? at : size - 1)];
  }
  bool streams(int plug_index) const { return plugs[static_cast<std::size_t>(plug_index)]->state == ST_RUN; }
  // From time on the outputs hold these values (one or two): written for a
  // sub-block, announced as one-off changes; then the unit sleeps.
  void hold(std::uint32_t time, int out1, float v1, int out2 = -1, float v2 = 0.0f);
  // The output streams from time on.
  void run_from(std::uint32_t time, int out) { plug(out)->set_state(time, ST_RUN); }

 private:
  struct Held {
    float* block = nullptr;
    float value = 0.0f;
  };
  void process_held(int start, int count);
  void process_first(int start, int count);

  Held held_[2];
  int held_count_ = 0;
  // Blocks for inputs that nothing feeds.
  std::vector<std::vector<float>> fallback_;
};

}  // namespace mv
