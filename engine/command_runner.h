// The commands "OS Command" units run. The audio thread only posts a
// command; the user-interface thread starts it later, through the platform
// layer, in the plug-in's base folder, so the audio thread never waits for a
// process and the host's working folder is never changed.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/bounded_queue.h"

namespace mv {

class CommandRunner {
 public:
  explicit CommandRunner(std::size_t slots = 8);
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // User-interface thread, while no engine runs: commands up to length
  // characters are posted without allocating.
  void reserve(std::size_t length);
  // Audio thread, never blocks: copies the command into a free slot. False
  // when every slot still waits to be started (the command is dropped).
  bool post(const std::string& command);
  // User-interface thread: starts every posted command, oldest first, in
  // folder. Each one that cannot start is handed to report with the reason.
  // Answers how many were taken.
  int start_posted(const std::string& folder,
                   const std::function<void(const std::string& command, const std::string& reason)>& report);
  // Commands waiting to be started.
  std::size_t posted() const { return ready_.size(); }

  // Whether a unit's trigger was high when its engine closed, so that the
  // next engine's unit does not take the same level for a new rising edge.
  // Keyed by the unit's document module. User-interface thread (open and
  // close).
  bool trigger_was_high(const void* module) const;
  void remember_trigger(const void* module, bool high);

 private:
  enum SlotState : int { kFree = 0, kWriting = 1, kReady = 2 };
  struct Slot {
    std::atomic<int> state{kFree};
    std::string text;
  };
  std::unique_ptr<Slot[]> slots_;
  std::size_t slot_count_;
  BoundedQueue<int> ready_;
  std::map<const void*, bool> triggers_;
};

}  // namespace mv
