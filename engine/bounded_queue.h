// A bounded first-in first-out queue that any number of threads may add to
// and one thread takes from, without locks and without allocating after it is
// made: the audio thread hands things to the user-interface thread with it.
// Each cell carries a sequence number that says whose turn the cell is.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace mv {

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity = 0) { reset(capacity); }
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Empties the queue and makes room for capacity items. Only while no
  // other thread uses the queue.
  void reset(std::size_t capacity) {
    cells_.reset(capacity ? new Cell[capacity] : nullptr);
    for (std::size_t i = 0; i < capacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
    capacity_ = capacity;
    enqueue_.store(0);
    dequeue_.store(0);
  }
  std::size_t capacity() const { return capacity_; }

  // Any thread. False when the queue is full.
  bool push(const T& item) {
    if (capacity_ == 0) return false;
    std::size_t pos = enqueue_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[pos % capacity_];
      const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(seq - pos);
      if (diff == 0) {
        if (enqueue_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          cell.item = item;
          cell.sequence.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;
      } else {
        pos = enqueue_.load(std::memory_order_relaxed);
      }
    }
  }

  // The one taking thread. False when nothing is ready.
  bool pop(T& item) {
    if (capacity_ == 0) return false;
    const std::size_t pos = dequeue_.load(std::memory_order_relaxed);
    Cell& cell = cells_[pos % capacity_];
    const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
    if (static_cast<std::ptrdiff_t>(seq - (pos + 1)) < 0) return false;
    item = cell.item;
    dequeue_.store(pos + 1, std::memory_order_relaxed);
    cell.sequence.store(pos + capacity_, std::memory_order_release);
    return true;
  }

  // Items added and not yet taken (approximate while others add).
  std::size_t size() const {
    return enqueue_.load(std::memory_order_acquire) - dequeue_.load(std::memory_order_acquire);
  }

 private:
  struct Cell {
    std::atomic<std::size_t> sequence{0};
    T item{};
  };
  std::unique_ptr<Cell[]> cells_;
  std::size_t capacity_ = 0;
  std::atomic<std::size_t> enqueue_{0};
  std::atomic<std::size_t> dequeue_{0};
};

}  // namespace mv
