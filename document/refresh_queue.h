// The refresh queue: modules whose units have new values for the panel. The
// audio thread adds a module (once until it is refreshed); the idle work on
// the user-interface thread takes them in order and calls their Refresh,
// which reads the unit and tells the module's listeners.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace mv {

class CUG;

class RefreshQueue {
 public:
  RefreshQueue();
  // Room for this many modules, so adding never allocates on the audio
  // thread (a build reserves one place per module).
  void reserve(std::size_t modules);
  // Any thread: queues the module unless it is queued already.
  void add(CUG* module);
  // User-interface thread: refreshes every queued module, oldest first.
  // Modules queued meanwhile wait for the next call.
  void drain();
  // Drops everything queued (engine teardown).
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<CUG*> queue_;
  std::vector<CUG*> taking_;
};

}  // namespace mv
