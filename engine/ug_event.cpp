/*
 * Events are recycled through an EventPool: blocks of records are threaded onto a free list,
 * allocate pops and resets one, and release pushes it back. A pool orphaned while events are still
 * out deletes itself when the last one returns. EventProcessor keeps its pending events in a
 * doubly linked list ordered by time. new_event takes records from the master's pool, or from the
 * heap when there is no master, and free_event gives each record back where it came from.
 */
#include "engine/ug_event.h"

#include "engine/audio_master.h"

namespace mv {

const char* event_type_name(int type) {
  switch (type) {
    case UET_STAT_CHANGE: return "UET_STAT_CHANGE";
    case UET_SUSPEND: return "UET_SUSPEND";
    case UET_MIDI: return "UET_MIDI";
    case UET_RUN_FUNCTION: return "UET_RUN_FUNCTION";
    case UET_IO_FUNC: return "UET_IO_FUNC";
    case UET_UI_NOTIFY: return "UET_UI_NOTIFY";
    case UET_PROG_CHANGE: return "UET_PROG_CHANGE";
    default: return "UnKnowen";
  }
}

// ---- EventPool ---------------------------------------------------------------

EventPool::EventPool(std::size_t initial_records) {
  blocks_.reserve(64);
  grow(initial_records < 10 ? 10 : initial_records);
}

EventPool::~EventPool() = default;

void EventPool::grow(std::size_t n) {
  blocks_.push_back(std::make_unique<ug_event[]>(n));
  ug_event* block = blocks_.back().get();
  for (std::size_t i = 0; i < n; ++i) {
    block[i].next = free_;
    free_ = &block[i];
  }
  capacity_ += n;
}

ug_event* EventPool::allocate() {
  // Grows by the size already held, so a burst settles after a few blocks.
  if (!free_) grow(capacity_);
  ug_event* e = free_;
  free_ = e->next;
  *e = ug_event{};
  e->pool = this;
  ++outstanding_;
  return e;
}

void EventPool::release(ug_event* e) {
  e->next = free_;
  e->prev = nullptr;
  free_ = e;
  // A pool orphaned with events out is deleted by the release of its last event; nothing may touch
  // it afterwards.
  if (--outstanding_ == 0 && orphaned_) delete this;
}

void EventPool::orphan(EventPool* pool) {
  if (!pool) return;
  if (pool->outstanding_ == 0) {
    delete pool;
  } else {
    pool->orphaned_ = true;
  }
}

// ---- EventProcessor -----------------------------------------------------------

EventProcessor::EventProcessor(MvAudioMaster* m) : master(m) {
  if (m) clock = m->sample_clock();
}

EventProcessor::~EventProcessor() { clear_events(); }

void EventProcessor::resume_from_suspend() {
  // Only a suspended unit that is not sleeping is handed back to the master through insert.
  if (!suspended || (flags & UGF_SLEEPING)) return;
  suspended = false;
  if (master) master->insert(this);
}

void EventProcessor::process(int) {}

void EventProcessor::on_ui_notify(int, std::intptr_t) {}

void EventProcessor::handle_event(ug_event*) {}

void EventProcessor::queue_event(ug_event* e, bool wake) {
  // A sleeping unit is not woken by an event.
  if (wake && suspended && !(flags & UGF_SLEEPING)) resume_from_suspend();
  // Most events come in time order: try the tail before walking from the
  // head. Either way the event goes after every event of the same time.
  if (!events_tail || !clock_after(events_tail->time, e->time)) {
    e->prev = events_tail;
    e->next = nullptr;
    if (events_tail) events_tail->next = e; else events_head = e;
    events_tail = e;
    return;
  }
  ug_event* q = events_head;
  while (q && !clock_after(q->time, e->time)) q = q->next;
  // q is the first event strictly later than e (q exists: the tail is).
  e->next = q;
  e->prev = q->prev;
  if (q->prev) q->prev->next = e; else events_head = e;
  q->prev = e;
}

void EventProcessor::unlink_event(ug_event* e) {
  if (e->prev) e->prev->next = e->next; else events_head = e->next;
  if (e->next) e->next->prev = e->prev; else events_tail = e->prev;
  e->prev = e->next = nullptr;
}

void EventProcessor::clear_events() {
  ug_event* e = events_head;
  events_head = events_tail = nullptr;
  while (e) {
    ug_event* n = e->next;
    free_event(e);
    e = n;
  }
}

void EventProcessor::bring_events_to(std::uint32_t c) {
  // Overdue events are moved to c, keeping their order, so none lies before the processor's clock.
  for (ug_event* e = events_head; e && clock_before(e->time, c); e = e->next) e->time = c;
  clock = c;
}

ug_event* EventProcessor::new_event(std::uint32_t time, int type, int parm1, std::intptr_t parm2, void* extra) {
  ug_event* e = master ? master->event_pool().allocate() : new ug_event{};
  e->time = time;
  e->type = type;
  e->parm1 = parm1;
  e->parm2 = parm2;
  e->extra = extra;
  return e;
}

void EventProcessor::free_event(ug_event* e) {
  if (!e) return;
  if (e->pool) {
    e->pool->release(e);
  } else {
    delete e;
  }
}

}  // namespace mv
