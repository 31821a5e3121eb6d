#include "document/refresh_queue.h"

#include "document/ug.h"

namespace mv {

RefreshQueue::RefreshQueue() { queue_.reserve(64); }

void RefreshQueue::reserve(std::size_t modules) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.reserve(modules);
  taking_.reserve(modules);
}

void RefreshQueue::add(CUG* module) {
  if (!module) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (module->refresh_pending) return;
  module->refresh_pending = true;
  queue_.push_back(module);
}

void RefreshQueue::drain() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taking_.swap(queue_);
    // A module leaves the queue before its refresh, so a value that changes
    // while it refreshes queues it again.
    for (CUG* m : taking_) m->refresh_pending = false;
  }
  for (CUG* m : taking_) m->Refresh();
  taking_.clear();
}

void RefreshQueue::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (CUG* m : queue_) m->refresh_pending = false;
  queue_.clear();
}

std::size_t RefreshQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

}  // namespace mv
