#include "runtime/refresh_queue.h"

#include <atomic>

#include "document/ug.h"

namespace mv {

namespace {

// The module's queued mark, shared by both threads.
std::atomic_ref<bool> queued_mark(CUG* module) { return std::atomic_ref<bool>(module->refresh_pending); }

}  // namespace

RefreshQueue::RefreshQueue() : queue_(64) {}

void RefreshQueue::reserve(std::size_t modules) {
  if (modules <= queue_.capacity()) return;
  clear();
  queue_.reset(modules);
}

void RefreshQueue::add(CUG* module) {
  if (!module) return;
  if (queued_mark(module).exchange(true, std::memory_order_acq_rel)) return;
  if (!queue_.push(module)) queued_mark(module).store(false, std::memory_order_release);
}

void RefreshQueue::drain() {
  // Only what is queued now: a module that changes again while it refreshes
  // is queued anew for the next call.
  for (std::size_t n = queue_.size(); n > 0; --n) {
    CUG* module = nullptr;
    if (!queue_.pop(module)) break;
    queued_mark(module).store(false, std::memory_order_release);
    module->Refresh();
  }
}

void RefreshQueue::clear() {
  CUG* module = nullptr;
  while (queue_.pop(module)) queued_mark(module).store(false, std::memory_order_release);
}

}  // namespace mv
