// The audio master: drives one engine. It keeps the engine's sample clock,
// cuts each host audio call into slices along a fixed sub-block grid, runs
// the units of its run list once per slice in sort order, delivers messages
// posted from other threads, and answers questions about musical time.
//
// Engine-wide values. The sample rate and the sub-block size belong to the
// audio master, so two plug-in instances in one process can run at different
// rates. Units read them through their master (ug_base::sample_rate(),
// ug_base::subblock_size()). Code without a unit at hand uses
// mv::engine_sample_rate() / mv::engine_subblock_size(): they answer the
// master that is running on this thread (set by run()) or that an
// EngineScope names (the builder uses one on the user-interface thread), else
// the process-wide defaults.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/engine_host.h"
#include "engine/ug_event.h"

namespace mv {

class ug_base;

float engine_sample_rate();
int engine_subblock_size();
// Defaults for code that runs with no master (tests, tools).
void set_default_sample_rate(float rate);
void set_default_subblock_size(int size);

class MvAudioMaster : public EventProcessor {
 public:
  static constexpr int kRingSize = 8;
  static constexpr int kPostWaitMs = 50;

  explicit MvAudioMaster(EngineHost* app = nullptr);
  ~MvAudioMaster() override;

  // ---- Engine-wide values
  void set_sample_rate(float rate) { sample_rate_ = rate; }
  float sample_rate() const { return sample_rate_; }
  // Derives the sub-block size from the host block size (at least 1).
  void set_subblock_size(int host_block_size) { subblock_size_ = compute_subblock_size(host_block_size); }
  int subblock_size() const { return subblock_size_; }
  static int compute_subblock_size(int host_block_size);

  // ---- Life
  // Zeroes the clock and the run state (the clock starts at start_clock;
  // normally 0), makes the master its own master, gives top its master and
  // opens it.
  void reset_and_open(ug_base* top, std::uint32_t start_clock = 0);
  // Zeroes the clock and run state without opening anything.
  void reset(std::uint32_t start_clock = 0);
  // One host audio call.
  void run(int frames);

  // ---- Run list (audio thread, or while not running)
  void insert(EventProcessor* unit);
  void remove(EventProcessor* unit);
  EventProcessor* run_list_head() const { return run_head_; }
  EventProcessor* current() const { return current_; }

  // ---- Messages from other threads
  // Hands a message to a unit's on_ui_notify on the audio thread. Safe from
  // any number of threads; never lost while the engine runs.
  void post(ug_base* unit, int code, std::intptr_t parm);
  void request_stop();
  // Host parameter values are waiting (any thread).
  void set_parameters_changed();

  // ---- Time
  std::uint32_t sample_clock() const { return clock_.load(std::memory_order_relaxed); }
  std::uint32_t subblock_start() const { return subblock_start_; }
  std::uint32_t slice_end() const { return slice_end_; }
  std::uint32_t host_block_start() const { return host_block_start_; }
  // Musical time for the current sub-block, or null when the host gives
  // none. Without a tempo the host's position is kept as it is.
  const TimeInfo* get_time_info(std::int32_t filter);

  void handle_event(ug_event* e) override;

  EventPool& event_pool() { return *pool_; }
  EngineHost* app = nullptr;

  // Hand-over flags between threads.
  std::atomic<bool> message_pending{false};
  std::atomic<bool> stop_requested{false};
  std::atomic<bool> ui_messages_pending{false};
  std::atomic<bool> parameters_changed{false};
  std::atomic<bool> stop_request{false};
  std::atomic<bool> running{false};
  std::atomic<bool> thread_started{false};

 private:
  struct Message {
    ug_base* unit = nullptr;
    int code = 0;
    std::intptr_t parm = 0;
    std::uint32_t post_time = 0;
  };

  void deliver_messages();
  void deliver(const Message& m);
  void run_own_events();

  float sample_rate_;
  int subblock_size_;

  std::atomic<std::uint32_t> clock_{0};
  std::uint32_t subblock_start_ = 0;
  std::uint32_t slice_end_ = 0;
  std::uint32_t host_block_start_ = 0;
  std::atomic<bool> has_run_{false};

  EventProcessor* run_head_ = nullptr;
  EventProcessor* run_tail_ = nullptr;
  EventProcessor* current_ = nullptr;
  EventProcessor* next_to_run_ = nullptr;

  // The ring: posters (serialised by post_mutex_) fill slots, the audio
  // thread is the only reader. What does not fit after the wait goes to the
  // overflow list, which the audio thread drains only when it can take the
  // lock at once; while the overflow holds messages new posts go there too,
  // so the order of posting is kept.
  Message ring_[kRingSize];
  std::atomic<int> ring_read_{0};
  std::atomic<int> ring_write_{0};
  std::mutex post_mutex_;
  std::mutex overflow_mutex_;
  std::vector<Message> overflow_;
  std::atomic<std::size_t> overflow_count_{0};

  TimeInfo time_info_{};
  EventPool* pool_;
};

// Names the master whose engine-wide values mv::engine_sample_rate() and
// mv::engine_subblock_size() answer on this thread, for the scope's life.
class EngineScope {
 public:
  explicit EngineScope(const MvAudioMaster* master);
  ~EngineScope();
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

 private:
  const MvAudioMaster* previous_;
};

}  // namespace mv
