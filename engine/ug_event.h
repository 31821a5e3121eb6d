// Time-stamped events and the queue every event receiver keeps: plug state
// changes, MIDI, functions to run on the audio thread, panel messages,
// program changes and controller values reach a unit at their exact sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace mv {

class MvAudioMaster;
class ug_base;
class EventPool;

// The engine's sample clock is an unsigned 32-bit count that wraps after
// about 27 hours at 44.1 kHz. Clock values are only ever compared through
// their signed difference, so timing stays exact across the wrap.
inline std::int32_t clock_diff(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::int32_t>(a - b);
}
inline bool clock_before(std::uint32_t a, std::uint32_t b) { return clock_diff(a, b) < 0; }
inline bool clock_after(std::uint32_t a, std::uint32_t b) { return clock_diff(a, b) > 0; }

enum EventType : int {
  UET_STAT_CHANGE = 0,
  UET_SUSPEND = 1,
  UET_MIDI = 2,
  UET_RUN_FUNCTION = 3,
  UET_IO_FUNC = 4,
  UET_UI_NOTIFY = 5,
  UET_PROG_CHANGE = 6,
  // Voice events, queued at voice-source units.
  UET_NOTE_ON = 7,
  UET_NOTE_OFF = 8,
  UET_NOTE_CUT = 9,
  UET_PITCH_BEND = 10,
  UET_AFTERTOUCH = 11,
  UET_CONTROLLER = 15,
};

// Debug name of an event type ("UnKnowen" for types without one).
const char* event_type_name(int type);

// A function run on the audio thread with its unit (UET_RUN_FUNCTION,
// UET_IO_FUNC).
using ug_func = void (ug_base::*)();

struct ug_event {
  std::uint32_t time = 0;  // absolute sample clock at which it takes effect
  int type = 0;
  int parm1 = 0;
  // Pointer-sized, because a text plug's state change carries the address of
  // the source's string here.
  std::intptr_t parm2 = 0;
  void* extra = nullptr;  // connection (type 0), unit (types 3 and 4), voice (type 1)
  ug_func function = nullptr;  // types 3 and 4

  // Queue links and the pool the record returns to (null: plain heap).
  ug_event* prev = nullptr;
  ug_event* next = nullptr;
  EventPool* pool = nullptr;

  float parm2_float() const {
    std::uint32_t bits = static_cast<std::uint32_t>(parm2);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // Note-on and note-cut events carry the velocity in `extra`.
  int velocity() const { return static_cast<int>(reinterpret_cast<std::intptr_t>(extra)); }
  static void* velocity_word(int velocity) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(velocity)); }
  static std::intptr_t float_bits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return static_cast<std::intptr_t>(bits);
  }
};

// Event records of one engine. Records are handed out from a free list that
// grows in blocks, so a running engine allocates only when more events are
// queued at once than ever before. Used by one thread at a time (the build
// thread, then the audio thread).
class EventPool {
 public:
  explicit EventPool(std::size_t initial_records = 512);
  ~EventPool();
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;

  ug_event* allocate();
  void release(ug_event* e);

  std::size_t capacity() const { return capacity_; }
  // Makes room for n records in all (build time), so bursts of that size
  // never allocate while the engine runs.
  void reserve(std::size_t n) {
    if (n > capacity_) grow(n - capacity_);
  }
  std::size_t outstanding() const { return outstanding_; }

  // Hands ownership to the records still out: the pool deletes itself when
  // the last one comes back (an engine torn down in an unusual order).
  // Deletes the pool at once when nothing is out.
  static void orphan(EventPool* pool);

 private:
  void grow(std::size_t n);

  ug_event* free_ = nullptr;
  std::vector<std::unique_ptr<ug_event[]>> blocks_;
  std::size_t capacity_ = 0;
  std::size_t outstanding_ = 0;
  bool orphaned_ = false;
};

// Unit flags (the EventProcessor flag word of unit generators).
enum UnitFlags : std::uint32_t {
  UGF_IO_MOD = 0x1,               // the container's "IO Mod" unit
  UGF_POLY_CAPABLE = 0x2,         // a display: a voice output feeding it keeps no voice awake
  UGF_VOICE_PATH = 0x4,           // part of the voice path (cloned per voice)
  UGF_POLY_UPSTREAM = 0x8,        // upstream of a polyphonic input
  UGF_POLY_DOWNSTREAM = 0x10,     // downstream of the voice source
  UGF_NO_VOICE_SLEEP = 0x20,      // not put to sleep with its voice
  UGF_NOT_POLYPHONIC = 0x40,      // outside the voice machinery
  UGF_SLEEPING = 0x80,            // taken out of the run list by sleep
  UGF_OPEN = 0x100,
  UGF_NEVER_SLEEP = 0x200,        // sleep has no effect
  UGF_CLONE = 0x800,              // a voice copy
  UGF_TRACE = 0x1000,             // module marked for tracing
  UGF_RUN_FIRST = 0x2000,         // sort-order bonus
};

// Every object that receives events: unit generators and the audio master.
// The queue is ordered by time; only the audio thread touches it while the
// engine runs.
class EventProcessor {
 public:
  explicit EventProcessor(MvAudioMaster* master = nullptr);
  virtual ~EventProcessor();
  EventProcessor(const EventProcessor&) = delete;
  EventProcessor& operator=(const EventProcessor&) = delete;

  // Slot 1: back into the run list after leaving it while idle. A sleeping
  // unit stays out (only wake brings it back).
  virtual void resume_from_suspend();
  // Slot 2: advance by count samples.
  virtual void process(int count);
  // Slot 3.
  virtual void on_ui_notify(int code, std::intptr_t parm);
  // Slot 4.
  virtual void handle_event(ug_event* e);

  // Inserts after every queued event of the same or an earlier time. With
  // wake, a suspended (not sleeping) receiver is put back into the run list.
  void queue_event(ug_event* e, bool wake);
  void clear_events();
  // Events before clock are moved to it; the receiver's clock becomes clock.
  void bring_events_to(std::uint32_t clock);

  bool is_queue_empty() const { return events_head == nullptr; }
  ug_event* first_event() const { return events_head; }
  // Takes an event out of the queue without freeing it.
  void unlink_event(ug_event* e);

  // A new record from the engine's pool (or the heap without a master).
  ug_event* new_event(std::uint32_t time, int type, int parm1 = 0, std::intptr_t parm2 = 0,
                      void* extra = nullptr);
  static void free_event(ug_event* e);

  bool in_run_list() const { return run_linked; }

  // Queue, ordered by time.
  ug_event* events_head = nullptr;
  ug_event* events_tail = nullptr;
  std::uint32_t flags = 0;
  bool suspended = false;
  EventProcessor* run_prev = nullptr;
  EventProcessor* run_next = nullptr;
  bool run_linked = false;  // in the audio master's run list
  int reserved = 0;
  std::uint32_t clock = 0;
  MvAudioMaster* master = nullptr;
  int sort_order = -1;
};

}  // namespace mv
