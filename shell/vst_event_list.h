// The block of MIDI events handed to the host after an audio call, laid out
// as the host's event block. Events live in storage the list keeps, so an
// audio call allocates only when it sends more events than any call before.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/vst2.h"

namespace mv {

class vst_event_list {
 public:
  explicit vst_event_list(int capacity = 64) { reserve(capacity); }

  void clear() { count_ = 0; }
  int size() const { return count_; }
  VstMidiEvent& append() {
    if (count_ == capacity_) reserve(capacity_ + capacity_ / 2 + 10);
    VstMidiEvent& e = events_[static_cast<std::size_t>(count_++)];
    e = VstMidiEvent{};
    return e;
  }
  // The host's view of what was appended since the last clear.
  VstEvents* block() {
    VstEvents* b = reinterpret_cast<VstEvents*>(block_.get());
    b->numEvents = count_;
    b->reserved = 0;
    VstEvent** slots = b->events;
    for (int i = 0; i < count_; ++i) slots[i] = reinterpret_cast<VstEvent*>(&events_[static_cast<std::size_t>(i)]);
    return b;
  }
  const VstMidiEvent& at(int i) const { return events_[static_cast<std::size_t>(i)]; }

 private:
  void reserve(int capacity) {
    if (capacity <= capacity_) return;
    std::vector<VstMidiEvent> events(static_cast<std::size_t>(capacity));
    for (int i = 0; i < count_; ++i) events[static_cast<std::size_t>(i)] = events_[static_cast<std::size_t>(i)];
    events_.swap(events);
    // Header of the event block, then one pointer per event.
    const std::size_t bytes = offsetof(VstEvents, events) + sizeof(VstEvent*) * static_cast<std::size_t>(capacity);
    block_.reset(new std::max_align_t[(bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)]);
    capacity_ = capacity;
  }

  std::vector<VstMidiEvent> events_;
  std::unique_ptr<std::max_align_t[]> block_;
  int capacity_ = 0;
  int count_ = 0;
};

}  // namespace mv
