// The refresh queue: modules whose units have new values for the panel. The
// audio thread adds a module (once until it is refreshed); the idle work on
// the user-interface thread takes them in order and calls their Refresh,
// which reads the unit and tells the module's listeners. Adding never blocks
// and never allocates: the audio thread must not wait for the user interface.
#pragma once

#include <cstddef>

#include "engine/bounded_queue.h"

namespace mv {

class CUG;

class RefreshQueue {
 public:
  RefreshQueue();

  // Room for this many modules (one place per module of an engine). Only
  // while nothing is added (between engines).
  void reserve(std::size_t modules);
  // Any thread, lock-free: queues the module unless it is queued already.
  // When the queue is full the module stays unmarked, so its next change
  // queues it again.
  void add(CUG* module);
  // User-interface thread: refreshes every queued module, oldest first.
  // Modules queued meanwhile wait for the next call.
  void drain();
  // Drops everything queued (engine teardown).
  void clear();
  std::size_t size() const { return queue_.size(); }

 private:
  BoundedQueue<CUG*> queue_;
};

}  // namespace mv
