#include "engine/audio_master.h"

#include <cmath>

#include "engine/denormals.h"
#include "engine/ug_base.h"
#include "platform/platform.h"

namespace mv {

namespace {

std::atomic<float> g_default_sample_rate{44100.0f};
std::atomic<int> g_default_subblock_size{96};
thread_local const MvAudioMaster* t_active_master = nullptr;

// Runs the master's slices with its engine-wide values visible to code
// without a unit at hand.
struct ActiveMaster {
  explicit ActiveMaster(const MvAudioMaster* m) : previous(t_active_master) { t_active_master = m; }
  ~ActiveMaster() { t_active_master = previous; }
  const MvAudioMaster* previous;
};

}  // namespace

float engine_sample_rate() {
  return t_active_master ? t_active_master->sample_rate() : g_default_sample_rate.load(std::memory_order_relaxed);
}

int engine_subblock_size() {
  return t_active_master ? t_active_master->subblock_size() : g_default_subblock_size.load(std::memory_order_relaxed);
}

void set_default_sample_rate(float rate) { g_default_sample_rate.store(rate, std::memory_order_relaxed); }

void set_default_subblock_size(int size) {
  g_default_subblock_size.store(size < 1 ? 1 : size, std::memory_order_relaxed);
}

EngineScope::EngineScope(const MvAudioMaster* master) : previous_(t_active_master) { t_active_master = master; }

EngineScope::~EngineScope() { t_active_master = previous_; }

// ---- MvAudioMaster -------------------------------------------------------------

MvAudioMaster::MvAudioMaster(EngineHost* host)
    : EventProcessor(nullptr),
      app(host),
      sample_rate_(g_default_sample_rate.load(std::memory_order_relaxed)),
      subblock_size_(g_default_subblock_size.load(std::memory_order_relaxed)),
      pool_(new EventPool()) {
  overflow_.reserve(64);
}

MvAudioMaster::~MvAudioMaster() {
  running.store(false, std::memory_order_release);
  reset(0);  // units that outlive the master find themselves out of its list
  clear_events();
  // Records still queued at units outlive the master only when units are
  // destroyed after it; the pool then goes with the last of them.
  EventPool::orphan(pool_);
  pool_ = nullptr;
}

int MvAudioMaster::compute_subblock_size(int n) {
  // A host block below 1 would leave run unable to advance.
  if (n < 1) return 1;
  if (n < 96) return n;
  const int k = n / 96;
  int c = 96;
  for (int d = k; d >= 1; --d) {
    if (n % d == 0) {
      c = n / d;  // the smallest exact divisor of n that is at least 96
      break;
    }
  }
  int limit = 192 - c;
  if (limit <= 30) limit = 30;
  const int m = n / limit;
  for (int d = k + 1; d < m; ++d) {
    if (n % d == 0) {
      c = n / d;
      break;
    }
  }
  return c;
}

void MvAudioMaster::reset(std::uint32_t start_clock) {
  clock_.store(start_clock, std::memory_order_relaxed);
  clock = start_clock;
  subblock_start_ = start_clock;
  slice_end_ = start_clock;
  host_block_start_ = start_clock;
  current_ = nullptr;
  next_to_run_ = nullptr;
  // Unlink whatever was in the run list.
  for (EventProcessor* u = run_head_; u;) {
    EventProcessor* n = u->run_next;
    u->run_prev = u->run_next = nullptr;
    u->run_linked = false;
    u = n;
  }
  run_head_ = run_tail_ = nullptr;
  message_pending.store(false);
  stop_requested.store(false);
  ui_messages_pending.store(false);
  stop_request.store(false);
  has_run_.store(false);
  master = this;
}

void MvAudioMaster::reset_and_open(ug_base* top, std::uint32_t start_clock) {
  reset(start_clock);
  if (!top) return;
  top->master = this;
  top->clock = start_clock;
  EngineScope scope(this);
  top->open();
}

// ---- Run list -----------------------------------------------------------------

void MvAudioMaster::insert(EventProcessor* u) {
  if (!u || u->in_run_list()) return;
  // After every unit of the same or a higher sort order: sources first,
  // equal sort orders in insertion order.
  EventProcessor* after = run_tail_;
  if (after && after->sort_order < u->sort_order) {
    after = nullptr;
    for (EventProcessor* p = run_head_; p && p->sort_order >= u->sort_order; p = p->run_next) after = p;
  }
  u->run_prev = after;
  u->run_next = after ? after->run_next : run_head_;
  if (u->run_next) u->run_next->run_prev = u; else run_tail_ = u;
  if (after) after->run_next = u; else run_head_ = u;
  u->run_linked = true;

  // A unit whose place this slice has already passed starts with the next
  // slice.
  if (current_ && current_->sort_order < u->sort_order) {
    u->clock = slice_end_;
  } else {
    u->clock = sample_clock();
    // It runs in this slice: when it sits just before the next unit due,
    // it is that unit.
    if (current_ && u->run_next == next_to_run_) next_to_run_ = u;
  }
}

void MvAudioMaster::remove(EventProcessor* u) {
  if (!u || !u->in_run_list()) return;
  if (u == next_to_run_) next_to_run_ = u->run_next;
  if (u->run_prev) u->run_prev->run_next = u->run_next; else run_head_ = u->run_next;
  if (u->run_next) u->run_next->run_prev = u->run_prev; else run_tail_ = u->run_prev;
  u->run_prev = u->run_next = nullptr;
  u->run_linked = false;
}

// ---- Running ------------------------------------------------------------------

void MvAudioMaster::run(int frames) {
  if (frames < 0) frames = 0;
  const bool messages =
      message_pending.load(std::memory_order_relaxed) && message_pending.exchange(false, std::memory_order_acq_rel);
  std::uint32_t now = sample_clock();
  host_block_start_ = now;
  const std::uint32_t s = static_cast<std::uint32_t>(subblock_size_ < 1 ? 1 : subblock_size_);
  std::uint32_t end_of_subblock = subblock_start_ + s;

  if (!messages && !run_head_ && !events_head) {
    // At rest nothing runs and nothing is due: move the clock and the
    // sub-block grid on in one step.
    const std::uint32_t rest = end_of_subblock - now;
    if (rest == 0 || rest > s) {
      subblock_start_ = now;
      end_of_subblock = now + s;
    }
    const std::uint32_t end = now + static_cast<std::uint32_t>(frames);
    // As the slices would leave it: the start of the sub-block that holds
    // the call's last sample.
    if (clock_after(end, end_of_subblock)) subblock_start_ = end_of_subblock + (end - 1 - end_of_subblock) / s * s;
    slice_end_ = end;
    clock_.store(end, std::memory_order_relaxed);
    clock = end;
    has_run_.store(true, std::memory_order_relaxed);
    return;
  }

  ActiveMaster active(this);
  DenormalsOff denormals_off;
  if (messages) deliver_messages();
  do {
    std::uint32_t d;
    // A sub-block size changed since the grid was laid (or a clock reset)
    // leaves the end off the grid: start a fresh sub-block then.
    std::uint32_t rest = end_of_subblock - now;
    if (rest == 0 || rest > s) {
      subblock_start_ = now;
      end_of_subblock = now + s;
      d = s;
    } else {
      d = rest;
    }
    if (static_cast<std::uint32_t>(frames) < d) d = static_cast<std::uint32_t>(frames);
    slice_end_ = now + d;

    if (events_head) run_own_events();
    for (EventProcessor* u = run_head_; u; u = next_to_run_) {
      current_ = u;
      next_to_run_ = u->run_next;
      u->process(static_cast<int>(d));
    }
    current_ = nullptr;
    next_to_run_ = nullptr;
    now += d;
    clock_.store(now, std::memory_order_relaxed);
    clock = now;
    frames -= static_cast<int>(d);
  } while (frames > 0);
  has_run_.store(true, std::memory_order_relaxed);
}

void MvAudioMaster::run_own_events() {
  const std::uint32_t now = sample_clock();
  while (events_head && !clock_after(events_head->time, now)) {
    ug_event* e = events_head;
    unlink_event(e);
    handle_event(e);
    free_event(e);
  }
}

void MvAudioMaster::handle_event(ug_event* e) {
  if (e->type == UET_IO_FUNC && e->extra && e->function) {
    auto* unit = static_cast<ug_base*>(e->extra);
    unit->clock = sample_clock();
    (unit->*(e->function))();
  }
}

// ---- Messages -----------------------------------------------------------------

void MvAudioMaster::post(ug_base* unit, int code, std::intptr_t parm) {
  if (!unit) return;
  if (!running.load(std::memory_order_acquire)) {
    // Before the first sample the engine is still being built on this
    // thread: deliver at once.
    if (!has_run_.load(std::memory_order_relaxed)) unit->on_ui_notify(code, parm);
    return;
  }
  if (stop_requested.load(std::memory_order_acquire)) return;

  Message m{unit, code, parm, platform::milliseconds()};
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    bool to_overflow = overflow_count_.load(std::memory_order_acquire) > 0;
    if (!to_overflow) {
      const int w = ring_write_.load(std::memory_order_relaxed);
      const int next = (w + 1) % kRingSize;
      // One slot always stays free; a full ring waits for the audio thread.
      for (int tries = 0; next == ring_read_.load(std::memory_order_acquire); ++tries) {
        if (tries == kPostWaitMs) {
          to_overflow = true;
          break;
        }
        platform::sleep_ms(1);
      }
      if (!to_overflow) {
        ring_[next] = m;
        ring_write_.store(next, std::memory_order_release);
      }
    }
    if (to_overflow) {
      std::lock_guard<std::mutex> olock(overflow_mutex_);
      overflow_.push_back(m);
      overflow_count_.store(overflow_.size(), std::memory_order_release);
    }
  }
  ui_messages_pending.store(true, std::memory_order_release);
  message_pending.store(true, std::memory_order_release);
}

void MvAudioMaster::request_stop() {
  stop_requested.store(true, std::memory_order_release);
  message_pending.store(true, std::memory_order_release);
}

void MvAudioMaster::set_parameters_changed() {
  parameters_changed.store(true, std::memory_order_release);
  message_pending.store(true, std::memory_order_release);
}

void MvAudioMaster::deliver(const Message& m) {
  ug_event* e = m.unit->new_event(sample_clock(), UET_UI_NOTIFY, m.code, m.parm);
  m.unit->queue_event(e, true);
}

void MvAudioMaster::deliver_messages() {
  if (ui_messages_pending.exchange(false, std::memory_order_acq_rel)) {
    int r = ring_read_.load(std::memory_order_relaxed);
    const int w = ring_write_.load(std::memory_order_acquire);
    while (r != w) {
      r = (r + 1) % kRingSize;
      Message m = ring_[r];
      ring_read_.store(r, std::memory_order_release);
      deliver(m);
    }
    // The overflow holds only messages newer than the ring's; the audio
    // thread never waits for it.
    if (overflow_count_.load(std::memory_order_acquire) > 0) {
      if (overflow_mutex_.try_lock()) {
        for (const Message& m : overflow_) deliver(m);
        overflow_.clear();  // keeps its capacity: nothing is freed here
        overflow_count_.store(0, std::memory_order_release);
        overflow_mutex_.unlock();
      } else {
        ui_messages_pending.store(true, std::memory_order_release);
        message_pending.store(true, std::memory_order_release);
      }
    }
  }
  if (parameters_changed.exchange(false, std::memory_order_acq_rel) && app) app->flush_host_parameters();
}

// ---- Musical time -------------------------------------------------------------

namespace {
// A sample count from the host's position; a position too far off to
// count (or none at all) is no distance.
std::int32_t clocks_to_samples(double samples) {
  if (!(samples > -2147483648.0 && samples < 2147483648.0)) return 0;
  return static_cast<std::int32_t>(samples);
}
}  // namespace

const TimeInfo* MvAudioMaster::get_time_info(std::int32_t filter) {
  if (!app) return nullptr;
  const TimeInfo* host = app->host_time_info(filter | TIF_PPQ_POS_VALID | TIF_BARS_VALID);
  if (!host) return nullptr;
  time_info_ = *host;
  // Offset of the current sub-block inside the host call; negative when the
  // sub-block began in the previous call.
  const double g = static_cast<double>(clock_diff(subblock_start_, host_block_start_));
  time_info_.samplePos += g;
  if (filter & TIF_PPQ_POS_VALID) {
    // MIDI clocks per sample. Without a usable tempo (0, or a rate of 0)
    // the position stays where the host put it and no clock is due.
    double h = time_info_.tempo * 24.0 / (static_cast<double>(sample_rate_) * 60.0);
    if (!(h > 0.0) || !std::isfinite(h)) h = 0.0;
    const double f = time_info_.ppqPos * 24.0 + g * h;
    if (h > 0.0) time_info_.ppqPos = f * 0.041666666666666664;
    if (filter & TIF_BARS_VALID) time_info_.barStartPos = std::floor(time_info_.ppqPos);
    time_info_.samplesToNextClock = h > 0.0 ? clocks_to_samples((std::floor(f) - f) / h) : 0;
    time_info_.flags |= TIF_PPQ_POS_VALID;
  }
  return &time_info_;
}

}  // namespace mv
