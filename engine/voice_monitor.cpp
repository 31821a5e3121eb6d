/*
 * Watches the inputs that carry a voice's sound out of the voice path, and queues UET_SUSPEND for
 * that voice to its voice source. This happens once none of those inputs has been running for more
 * than a sub-block and the note was released over kReleaseGrace samples ago. count_down, the
 * process function, lowers countdown_ by each slice's sample count. open, wake and every input
 * state change restart it at the sub-block size.
 */
#include "engine/voice_monitor.h"

#include <atomic>

#include "engine/audio_master.h"
#include "engine/module_registry.h"
#include "engine/plug_list.h"
#include "engine/ug_container.h"
#include "engine/voice_source.h"

namespace mv {

namespace {

// On unless set_voice_suspension turns it off; relaxed order suffices because the flag orders no
// other data.
std::atomic<bool> g_voice_suspension{true};

// Samples a released voice keeps sounding before it may be suspended.
constexpr int kReleaseGrace = 30;

}  // namespace

void set_voice_suspension(bool enabled) { g_voice_suspension.store(enabled, std::memory_order_relaxed); }
bool voice_suspension_enabled() { return g_voice_suspension.load(std::memory_order_relaxed); }

void ug_voice_monitor::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_OUT, "Out", DT_VOLTS);
  p.in(PN_IN, "In", DT_VOLTS).flags(IO_MULTI_INPUT | IO_NOT_POLYPHONIC);
}

ug_voice_monitor::ug_voice_monitor() { set_process_fn(&ug_voice_monitor::count_down); }

void ug_voice_monitor::list_plugs(InterfaceObjectArray& d) { declare(d); }

void ug_voice_monitor::open() {
  ug_base::open();
  voice_ = container ? container->voice_of(this) : nullptr;
  start_watching();
  set_process_fn(&ug_voice_monitor::count_down);
}

void ug_voice_monitor::wake() {
  ug_base::wake();
  start_watching();
}

void ug_voice_monitor::start_watching() {
  countdown_ = subblock_size();
  // INT_MIN, so any release time counts as not yet asked for.
  asked_for_ = INT_MIN;
}

void ug_voice_monitor::on_input_state(std::uint32_t, UPlug*, int) {
  countdown_ = subblock_size();
  running_ = false;
  // running_ holds when any connected input is in ST_RUN; while it holds, nothing is asked.
  if (const InputArray_Float* a = plug(PN_IN)->float_inputs())
    for (const adder_input_info& e : a->entries) running_ |= e.state == ST_RUN;
}

void ug_voice_monitor::count_down(int, int count) { countdown_ -= count; }

void ug_voice_monitor::process(int count) {
  ug_base::process(count);
  if (running_ || countdown_ >= 0 || !voice_ || !voice_->voice_source || !voice_suspension_enabled()) return;
  const int released = voice_->release_time;
  // Nothing while the note is held, after this release was already asked for, or while the voice
  // sleeps.
  if (released == Voice::kHeld || released == asked_for_ || voice_->suspended) return;
  // 0: never played, or suspended before.
  if (released != 0 && clock_diff(clock, static_cast<std::uint32_t>(released)) <= kReleaseGrace) return;
  // Remembered so later slices of the same release queue no second event.
  asked_for_ = released;
  voice_->voice_source->queue_event(new_event(clock, UET_SUSPEND, 0, 0, voice_), true);
}

namespace {
const RegisterModule reg_voice_monitor{
    ModuleType("VoiceMonitor", 32, MT_INSERTABLE | MT_INTERNAL).unit<ug_voice_monitor>()};
}  // namespace

}  // namespace mv
