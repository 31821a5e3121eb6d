/*
 * Each input plug gets a slot: create_buffers counts the volts and text inputs and binds a
 * VoltsInput or TextInput to each, in plug order. On the audio thread, sub_process folds every
 * block of a volts input into its running average. The poll, scheduled every tenth of a second,
 * publishes averages that moved and retries held text hand-overs. When no volts input is running,
 * it polls once more and then hands processing to suspend_when_idle until an input changes state.
 * The user-interface thread reads the published values through reported_volts and take_text.
 */
#include "engine/ug_control_plugs.h"

#include <cmath>

#include "engine/module_registry.h"

namespace mv {

// The user adds plugs of their own direction and type (volts or text); they
// all come from this one auto-duplicating declaration, hidden while spare.
void ug_control_plugs::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_SPARE, "Spare", DT_VOLTS, "0").flags(IO_HIDE | IO_PLUG_GROUP | IO_AUTODUPLICATE | IO_RENAME);
}

ug_control_plugs::ug_control_plugs() { set_process_fn(&ug_control_plugs::sub_process); }

ug_control_plugs::~ug_control_plugs() = default;

void ug_control_plugs::list_plugs(InterfaceObjectArray& d) { declare(d); }

void ug_control_plugs::create_buffers() {
  ug_base::create_buffers();
  volts_count_ = text_count_ = 0;
  for (UPlug* p : plugs) {
    if (p->direction != DR_IN) continue;
    if (p->data_type == DT_VOLTS) ++volts_count_;
    if (p->data_type == DT_TEXT) ++text_count_;
  }
  volts_ = std::make_unique<VoltsInput[]>(static_cast<std::size_t>(volts_count_));
  texts_ = std::make_unique<TextInput[]>(static_cast<std::size_t>(text_count_));
  int v = 0;
  int t = 0;
  for (UPlug* p : plugs) {
    if (p->direction != DR_IN) continue;
    if (p->data_type == DT_VOLTS) volts_[static_cast<std::size_t>(v++)].plug = p;
    if (p->data_type == DT_TEXT) texts_[static_cast<std::size_t>(t++)].plug = p;
  }
}

void ug_control_plugs::open() {
  ug_base::open();
  // E.g. 44100 Hz gives a poll every 4410 samples; the floor of 1 keeps a very low rate from
  // scheduling each poll at the same clock.
  poll_interval_ = static_cast<int>(sample_rate()) / 10;
  if (poll_interval_ < 1) poll_interval_ = 1;
  last_poll_ = false;
  polling_ = true;
  set_process_fn(&ug_control_plugs::sub_process);
  run_function_at(clock, &ug_control_plugs::poll);
}

float ug_control_plugs::update_average(float average, const float* samples, int count) {
  // One run of n samples moves the average as
  //   average = (sum + (kAverageLength - n) * average) / kAverageLength;
  // longer runs are taken in pieces, so the weight of the old average never
  // goes negative.
  while (count > 0) {
    const int n = count < kAverageLength ? count : kAverageLength;
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      s0 += samples[i];
      s1 += samples[i + 1];
      s2 += samples[i + 2];
      s3 += samples[i + 3];
    }
    for (; i < n; ++i) s0 += samples[i];
    const float sum = (s0 + s1) + (s2 + s3);
    // 0.001f is 1 / kAverageLength. Worked: average 0 and 500 samples of 1.0 give (500 + 500*0) /
    // 1000 = 0.5; another 500 give (500 + 500*0.5) / 1000 = 0.75.
    average = (sum + static_cast<float>(kAverageLength - n) * average) * 0.001f;
    samples += n;
    count -= n;
  }
  return average;
}

void ug_control_plugs::sub_process(int start, int count) {
  for (int i = 0; i < volts_count_; ++i) {
    VoltsInput& in = volts_[static_cast<std::size_t>(i)];
    const float* s = in.plug->get_samples();
    // A plug without a sample buffer keeps its average unchanged.
    if (!s) continue;
    in.average = update_average(in.average, s + start, count);
  }
}

void ug_control_plugs::poll() {
  bool changed = false;
  bool running = false;
  for (int i = 0; i < volts_count_; ++i) {
    VoltsInput& in = volts_[static_cast<std::size_t>(i)];
    if (std::fabs(in.average - in.last_reported) >= kReportThreshold) {
      in.last_reported = in.average;
      // Scaled by 10 into volts. has_report is stored with release after the value, so a reader
      // that acquires it sees this value or a newer one.
      in.reported.store(in.average * 10.0f, std::memory_order_relaxed);
      in.has_report.store(true, std::memory_order_release);
      changed = true;
    }
    if (in.plug->state == ST_RUN) running = true;
  }
  for (int i = 0; i < text_count_; ++i) {
    TextInput& t = texts_[static_cast<std::size_t>(i)];
    if (t.retry) pass_text(t);
  }
  if (changed) queue_module_refresh();
  // Polling ends one poll after the poll that found no running volts input, so the final average
  // of a plug that went static is still reported.
  if (last_poll_) {
    polling_ = false;
    set_process_fn(&ug_base::suspend_when_idle);
    return;
  }
  if (!running) last_poll_ = true;
  run_function_at(clock + static_cast<std::uint32_t>(poll_interval_), &ug_control_plugs::poll);
}

void ug_control_plugs::ensure_polling(std::uint32_t time) {
  last_poll_ = false;
  set_process_fn(&ug_control_plugs::sub_process);
  // A poll is already scheduled: clearing last_poll_ is enough to keep the chain going.
  if (polling_) return;
  polling_ = true;
  run_function_at(time + static_cast<std::uint32_t>(poll_interval_), &ug_control_plugs::poll);
}

void ug_control_plugs::on_input_state(std::uint32_t time, UPlug* plug, int) {
  if (!plug || plug->direction != DR_IN) return;
  if (plug->data_type == DT_VOLTS) {
    ensure_polling(time);
  } else if (TextInput* t = text_input(plug->index())) {
    pass_text(*t);
    // A text that the user-interface thread held is passed again by the polls, which must
    // therefore keep running.
    if (t->retry) ensure_polling(time);
  }
}

void ug_control_plugs::pass_text(TextInput& t) {
  // The audio thread never waits for the user-interface thread: when that
  // one holds the text, the next poll tries again.
  std::unique_lock<std::mutex> lock(t.mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    t.retry = true;
    return;
  }
  t.retry = false;
  // A plug with no value keeps the previous text but still marks it pending.
  if (const auto* s = static_cast<const std::string*>(t.plug->value())) t.text = *s;
  t.pending = true;
  lock.unlock();
  queue_module_refresh();
}

ug_control_plugs::VoltsInput* ug_control_plugs::volts_input(int plug_index) const {
  for (int i = 0; i < volts_count_; ++i)
    if (volts_[static_cast<std::size_t>(i)].plug->index() == plug_index) return &volts_[static_cast<std::size_t>(i)];
  return nullptr;
}

ug_control_plugs::TextInput* ug_control_plugs::text_input(int plug_index) const {
  for (int i = 0; i < text_count_; ++i)
    if (texts_[static_cast<std::size_t>(i)].plug->index() == plug_index) return &texts_[static_cast<std::size_t>(i)];
  return nullptr;
}

float ug_control_plugs::average(int plug_index) const {
  const VoltsInput* in = volts_input(plug_index);
  return in ? in->average : 0.0f;
}

bool ug_control_plugs::reported_volts(int plug_index, float& volts) const {
  const VoltsInput* in = volts_input(plug_index);
  if (!in || !in->has_report.load(std::memory_order_acquire)) return false;
  volts = in->reported.load(std::memory_order_relaxed);
  return true;
}

bool ug_control_plugs::take_text(int plug_index, std::string& text) {
  TextInput* t = text_input(plug_index);
  if (!t) return false;
  // This side waits for the lock; the audio side only tries it, in pass_text.
  std::lock_guard<std::mutex> lock(t->mutex);
  if (!t->pending) return false;
  t->pending = false;
  text = t->text;
  return true;
}

namespace {
const RegisterModule reg_control_plugs{
    ModuleType("Control Plugs", 121, MT_INSERTABLE).unit<ug_control_plugs>().document_class("CControlPlugs")};
}  // namespace

}  // namespace mv
