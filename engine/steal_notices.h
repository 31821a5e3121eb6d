// Voice-steal notices: the note source of a voice keeps the envelopes of that
// voice that asked to hear when the voice is taken for another note, and
// passes each such notice on to them as a UET_NOTE_CUT event, so they release
// at once even while their gate is still high.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

namespace mv {

class steal_notice_source {
 public:
  virtual ~steal_notice_source() = default;

  // Build and open time (the list grows here, never while notices go out).
  void add_steal_listener(ug_base* unit) {
    if (unit && std::find(steal_listeners_.begin(), steal_listeners_.end(), unit) == steal_listeners_.end())
      steal_listeners_.push_back(unit);
  }
  void remove_steal_listener(ug_base* unit) {
    steal_listeners_.erase(std::remove(steal_listeners_.begin(), steal_listeners_.end(), unit),
                           steal_listeners_.end());
  }
  // Audio thread: the voice was stolen at time.
  void notify_stolen(std::uint32_t time) {
    for (ug_base* u : steal_listeners_) u->queue_event(u->new_event(time, UET_NOTE_CUT), true);
  }
  const std::vector<ug_base*>& steal_listeners() const { return steal_listeners_; }

 private:
  std::vector<ug_base*> steal_listeners_;
};

}  // namespace mv
