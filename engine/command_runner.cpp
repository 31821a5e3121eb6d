/*
 * Commands pass from the audio thread to the user-interface thread through a fixed array of slots
 * and a queue of their indices. A slot's atomic state moves from free to writing to ready, and
 * back to free once its text is copied out. The trigger map is separate and used only on the
 * user-interface thread.
 */
#include "engine/command_runner.h"

#include "platform/platform.h"

namespace mv {

CommandRunner::CommandRunner(std::size_t slots)
    : slots_(new Slot[slots ? slots : 1]), slot_count_(slots ? slots : 1), ready_(slots ? slots : 1) {
  reserve(256);
}

void CommandRunner::reserve(std::size_t length) {
  for (std::size_t i = 0; i < slot_count_; ++i)
    if (slots_[i].state.load(std::memory_order_acquire) == kFree) slots_[i].text.reserve(length);
}

bool CommandRunner::post(const std::string& command) {
  for (std::size_t i = 0; i < slot_count_; ++i) {
    Slot& s = slots_[i];
    int expected = kFree;
    // Only the thread whose exchange succeeds owns the slot; slots that are being written or are
    // waiting are skipped.
    if (!s.state.compare_exchange_strong(expected, kWriting, std::memory_order_acq_rel)) continue;
    // Within the reserved length this copies without allocating.
    s.text.assign(command);
    s.state.store(kReady, std::memory_order_release);
    if (ready_.push(static_cast<int>(i))) return true;
    // When the queue is full, the slot is freed again and the command is dropped.
    s.state.store(kFree, std::memory_order_release);
    return false;
  }
  return false;
}

int CommandRunner::start_posted(const std::string& folder,
                                const std::function<void(const std::string&, const std::string&)>& report) {
  int taken = 0;
  int index = 0;
  while (ready_.pop(index)) {
    Slot& s = slots_[static_cast<std::size_t>(index)];
    if (s.state.load(std::memory_order_acquire) != kReady) continue;
    const std::string command = s.text;
    // The text is copied before the slot is freed, because afterwards a post may overwrite it.
    s.state.store(kFree, std::memory_order_release);
    ++taken;
    std::string reason;
    if (!platform::start_process(command, folder, &reason) && report) report(command, reason);
  }
  return taken;
}

bool CommandRunner::trigger_was_high(const void* module) const {
  auto it = triggers_.find(module);
  return it != triggers_.end() && it->second;
}

void CommandRunner::remember_trigger(const void* module, bool high) {
  if (!module) return;
  if (high) {
    triggers_[module] = true;
  } else {
    // Only high triggers are stored; a missing entry reads as low.
    triggers_.erase(module);
  }
}

}  // namespace mv
