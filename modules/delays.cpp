// Delay family: "Delay", "Delay2" (modulated circular-buffer delays) and
// "Feedback Delay" (exactly one sub-block, the way to close a loop).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/module_registry.h"
#include "engine/partnered_unit.h"
#include "engine/plug_list.h"
#include "modules/signal_utilities.h"

namespace mv {

// ---- "Delay", "Delay2" --------------------------------------------------------------

// A circular buffer written every sample (input plus feedback times the last
// output) and read at an offset the modulation sets; the buffer is sized at
// open for the longest time the unit can reach, so a new "Delay Time
// (secs)" while running never allocates.
class ug_delay : public ug_utility {
 public:
  enum PlugIndex : int { PN_IN, PN_MODULATION, PN_OUT, PN_DELAY_TIME, PN_INTERPOLATE, PN_FEEDBACK };
  static constexpr double kMaxSeconds = 10.0;
  // Beyond this many samples (a sample rate no host uses) the line is not
  // even tried.
  static constexpr double kMaxSamples = 268435456.0;

  static void declare(InterfaceObjectArray& d) {
    declare_with(d, "5", "5,-5,5,-5", "Varies the delay time dynamically ( -5V to +5V )", "0.25");
  }

  ug_delay() : ug_delay(0.5f, 0.25f) {}
  ug_base* create() override { return new ug_delay(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    bind(p);
  }
  void open() override;
  void on_input_state(std::uint32_t time, UPlug* p, int state) override;

  // Samples in the line now, and the most it can hold (tests).
  int length() const { return length_; }
  int capacity() const { return capacity_; }

 protected:
  ug_delay(float centre, float seconds) : centre_(centre), delay_time_(seconds) {}
  static void declare_with(InterfaceObjectArray& d, const char* modulation_default, const char* modulation_scale,
                           const char* modulation_help, const char* time_default) {
    PlugList p{d};
    p.in(PN_IN, "Signal In", DT_VOLTS).flags(IO_NOT_POLYPHONIC);
    p.in(PN_MODULATION, "Modulation", DT_VOLTS, modulation_default).list(modulation_scale).help(modulation_help);
    p.out(PN_OUT, "Signal Out", DT_VOLTS);
    p.param(PN_DELAY_TIME, "Delay Time (secs)", DT_FLOAT, time_default)
        .help("Max delay time in Seconds. Limited to maximum 10s.");
    p.param(PN_INTERPOLATE, "Interpolate Output", DT_BOOL, "0")
        .help("Provides smoother modulation of delay time, but increases CPU load");
    p.in(PN_FEEDBACK, "Feedback", DT_VOLTS, "0").list("10,0,10,0");
  }
  // p is made before the declarations are added.
  void bind(PlugList& p) {
    p.bind_volts(PN_IN, &in_);
    p.bind_volts(PN_MODULATION, &in_modulation_);
    p.bind_volts(PN_OUT, &out_);
    p.bind_value(PN_DELAY_TIME, &delay_time_);
    p.bind_value(PN_INTERPOLATE, &interpolate_);
    p.bind_volts(PN_FEEDBACK, &in_feedback_);
  }

 private:
  // Samples for a time in seconds: at least 1, at most the capacity; NaN
  // and huge values are clamped before they become an integer.
  int length_for(float seconds) const;
  // Empties the line at the new length (what the delayed sound was is lost).
  void set_length(float seconds);
  // The read offset from a Modulation sample.
  void set_offset(float modulation);
  void detect_tail(int start, int count);
  template <bool Tail>
  static process_func pick(int interpolate, int modulation_runs, int feedback_runs);
  template <bool Interpolate, bool ModulationRuns, bool FeedbackRuns, bool Tail>
  void run(int start, int count);

  const float centre_;
  float* in_ = nullptr;
  float* in_modulation_ = nullptr;
  float* out_ = nullptr;
  float* in_feedback_ = nullptr;
  float delay_time_;
  std::uint8_t interpolate_ = 0;

  std::unique_ptr<float[]> buffer_;
  int capacity_ = 0;
  int length_ = 1;
  int write_ = 0;
  int whole_ = 1;
  float fraction_ = 0.0f;
  float feedback_ = 0.0f;
  float last_ = 0.0f;
  bool failed_ = false;
};

void ug_delay::open() {
  if (!buffer_ && !failed_) {
    const double most = std::floor(kMaxSeconds * static_cast<double>(sample_rate()));
    try {
      if (!(most >= 1.0 && most <= kMaxSamples)) throw std::bad_alloc();
      capacity_ = static_cast<int>(most);
      buffer_.reset(new float[static_cast<std::size_t>(capacity_)]());
    } catch (const std::bad_alloc&) {
      capacity_ = 0;
      failed_ = true;
      report_message("There is not enough memory for a delay line of " + std::to_string(static_cast<int>(kMaxSeconds)) +
                     " seconds; this delay stays silent.");
    }
  }
  if (buffer_) {
    length_ = length_for(delay_time_);
    std::fill(buffer_.get(), buffer_.get() + length_, 0.0f);
    write_ = 0;
  }
  ug_utility::open();
  if (!failed_) plug(PN_OUT)->set_state(clock, ST_RUN);
}

int ug_delay::length_for(float seconds) const {
  // In single precision, so 10 ms at 44.1 kHz is 441 samples.
  const double n = std::trunc(static_cast<double>(sample_rate() * seconds));
  if (!(n >= 1.0)) return 1;
  return n >= static_cast<double>(capacity_) ? capacity_ : static_cast<int>(n);
}

void ug_delay::set_length(float seconds) {
  length_ = length_for(seconds);
  std::fill(buffer_.get(), buffer_.get() + length_, 0.0f);
  write_ = 0;
}

void ug_delay::set_offset(float modulation) {
  double o = (static_cast<double>(centre_) - static_cast<double>(modulation)) * static_cast<double>(length_);
  // Far beyond the line either way reads its end; NaN reads the oldest.
  constexpr double kFar = 1073741824.0;
  o = o > -kFar ? (o < kFar ? o : kFar) : (o == o ? -kFar : 0.0);
  const double whole = std::trunc(o);
  fraction_ = static_cast<float>(o - whole);
  whole_ = whole < 1.0 ? 1 : (whole >= static_cast<double>(length_) ? length_ : static_cast<int>(whole));
}

void ug_delay::on_input_state(std::uint32_t time, UPlug* p, int) {
  if (failed_) {
    hold(time, PN_OUT, 0.0f);
    return;
  }
  // p is null at the first sample: everything is new.
  if (p && p == plug(PN_DELAY_TIME)) {
    set_length(delay_time_);
    set_offset(now(in_modulation_));
  } else if (p && p == plug(PN_FEEDBACK)) {
    feedback_ = now(in_feedback_);
  } else if (p && p == plug(PN_MODULATION)) {
    set_offset(now(in_modulation_));
  } else if (!p) {
    feedback_ = now(in_feedback_);
    set_offset(now(in_modulation_));
  }
  const int i = interpolate_ ? 1 : 0, m = streams(PN_MODULATION) ? 1 : 0, f = streams(PN_FEEDBACK) ? 1 : 0;
  if (!p || p == plug(PN_IN)) {
    sleep_countdown = std::max(length_, subblock_size());
    plug(PN_OUT)->set_state(time, ST_RUN);
  }
  // A static input lets the line ring out through the tail detector.
  set_process_fn(streams(PN_IN) ? pick<false>(i, m, f) : pick<true>(i, m, f));
}

template <bool Tail>
process_func ug_delay::pick(int interpolate, int modulation_runs, int feedback_runs) {
#define MV_DELAY_RUN(I, M, F) static_cast<process_func>(&ug_delay::run<I, M, F, Tail>)
  static constexpr process_func kRun[2][2][2] = {
      {{MV_DELAY_RUN(false, false, false), MV_DELAY_RUN(false, false, true)},
       {MV_DELAY_RUN(false, true, false), MV_DELAY_RUN(false, true, true)}},
      {{MV_DELAY_RUN(true, false, false), MV_DELAY_RUN(true, false, true)},
       {MV_DELAY_RUN(true, true, false), MV_DELAY_RUN(true, true, true)}},
  };
#undef MV_DELAY_RUN
  return kRun[interpolate][modulation_runs][feedback_runs];
}

// With a static input the delay rings out; once its output has been exactly
// 0 for a whole line (and at least a sub-block, so the output block holds
// nothing else) it announces the silence and sleeps.
void ug_delay::detect_tail(int start, int count) {
  const float* out = out_ + start;
  int sounding = 0;
  for (int i = 0; i < count; ++i) sounding |= out[i] != 0.0f;
  if (sounding) {
    sleep_countdown = std::max(length_, subblock_size());
    return;
  }
  sleep_countdown -= count;
  if (sleep_countdown > 0) return;
  plug(PN_OUT)->set_state(clock + static_cast<std::uint32_t>(count), ST_ONE_OFF);
  set_process_fn(&ug_base::suspend_when_idle);
}

// One loop per combination of interpolation, streaming Modulation and
// streaming Feedback. The last output feeds the next sample, so these stay
// scalar.
template <bool Interpolate, bool ModulationRuns, bool FeedbackRuns, bool Tail>
void ug_delay::run(int start, int count) {
  const float* in = in_ + start;
  const float* modulation = in_modulation_ + start;
  const float* feedback = in_feedback_ + start;
  float* out = out_ + start;
  float* buffer = buffer_.get();
  const int n = length_;
  const float g = feedback_;
  int w = write_;
  float last = last_;
  for (int i = 0; i < count; ++i) {
    if constexpr (ModulationRuns) set_offset(modulation[i]);
    buffer[w] = in[i] + (FeedbackRuns ? feedback[i] : g) * last;
    int r = w + whole_;
    r -= r >= n ? n : 0;
    float y = buffer[r];
    if constexpr (Interpolate) {
      int r1 = r + 1;
      r1 -= r1 >= n ? n : 0;
      y = (1.0f - fraction_) * y + fraction_ * buffer[r1];
    }
    // Denormals (and whatever lies below 1e-34) become 0.
    y = static_cast<float>((static_cast<double>(y) + 1e-18) - 1e-18);
    out[i] = y;
    last = y;
    ++w;
    w -= w >= n ? n : 0;
  }
  write_ = w;
  last_ = last;
  if constexpr (Tail) detect_tail(start, count);
}

// Modulation from 0 V (no delay) to 10 V (the whole line), and a second by
// default.
class ug_delay2 : public ug_delay {
 public:
  static void declare(InterfaceObjectArray& d) {
    declare_with(d, "10", "10,0,10,0", "Varies the delay time dynamically ( 0 to 10V )", "1.0");
  }

  ug_delay2() : ug_delay(1.0f, 1.0f) {}
  ug_base* create() override { return new ug_delay2(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    bind(p);
  }
};

namespace {
const RegisterModule reg_delay{ModuleType("Delay", 17, MT_INSERTABLE).unit<ug_delay>()};
const RegisterModule reg_delay2{ModuleType("Delay2", 117, MT_INSERTABLE).unit<ug_delay2>()};
}  // namespace

// ---- "Feedback Delay" ---------------------------------------------------------------

class ug_feedback_delay_out;

// The input half: copies "Audio In" into the output half's ring of one
// sub-block. Its outputs are proxies of the output half's, so every line
// drawn from them starts at the output half, which has no input from the
// loop: the engine's ordering sees no cycle.
class ug_feedback_delay : public ug_base, public PartneredUnit {
 public:
  enum PlugIndex : int { PN_IN, PN_OUT, PN_DELAY_TIME_OUT };
  // The private event that carries a state change to the output half.
  static constexpr int kStateEvent = 19;

  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_IN, "Audio In", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
    p.out(PN_OUT, "Audio Out", DT_VOLTS, "5");
    p.out(PN_DELAY_TIME_OUT, "Delay Time Out", DT_VOLTS, "5")
        .help("The delay in milliseconds that this module adds to the signal (OUTPUT ONLY).");
  }

  ug_base* create() override { return new ug_feedback_delay(); }
  ug_base* clone() override;
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_volts(PN_IN, &in_);
  }
  ug_base* create_partner() override;
  void open() override;
  void on_input_state(std::uint32_t time, UPlug* p, int state) override;
  void mark_polyphonic_downstream() override;
  void propagate_voice_id_down(int id) override;

  ug_feedback_delay_out* partner() const { return partner_; }
  static void link(ug_feedback_delay* in, ug_feedback_delay_out* out);

 private:
  friend class ug_feedback_delay_out;
  void copy(int start, int count);
  void copy_then_sleep(int start, int count);

  float* in_ = nullptr;
  ug_feedback_delay_out* partner_ = nullptr;
};

// The output half: plays the ring one sub-block after the input half wrote
// it, and tells the delay it adds on "Delay Time Out". It has no input (its
// plug 0 has no use) and the input half feeds nothing, so the engine runs it
// before its readers and before the input half: readers always get the
// previous sub-block, whatever order they run in.
class ug_feedback_delay_out : public ug_base {
 public:
  enum PlugIndex : int { PN_UNUSED, PN_OUT, PN_DELAY_TIME_OUT };

  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_UNUSED, "", DT_ENUM, "0");
    p.out(PN_OUT, "Audio Out", DT_VOLTS, "5");
    p.out(PN_DELAY_TIME_OUT, "Delay Time Out", DT_VOLTS, "5");
  }

  ug_base* create() override { return new ug_feedback_delay_out(); }
  ug_base* clone() override;
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_volts(PN_OUT, &out_);
    p.bind_volts(PN_DELAY_TIME_OUT, &out_delay_time_);
  }
  void open() override;
  void handle_event(ug_event* e) override;
  void mark_polyphonic_upstream() override;
  void propagate_voice_id_up(int id) override;

  ug_feedback_delay* partner() const { return partner_; }

 private:
  friend class ug_feedback_delay;
  void run(int start, int count);

  float* out_ = nullptr;
  float* out_delay_time_ = nullptr;
  ug_feedback_delay* partner_ = nullptr;
  // What the input half wrote during the last sub-block, at the positions
  // it wrote them.
  std::vector<float> ring_;
  int delay_time_left_ = 0;
  bool playing_ = false;  // the input streams: play the ring for good
  int play_left_ = 0;     // else samples still to play
};

ug_base* ug_feedback_delay::create_partner() {
  auto* out = new ug_feedback_delay_out();
  out->master = master;
  InterfaceObjectArray d;
  out->list_plugs(d);
  for (std::size_t i = 0; i < d.size(); ++i) out->add_plug(d[i], static_cast<int>(i));
  out->create_buffers();
  link(this, out);
  return out;
}

void ug_feedback_delay::open() {
  ug_base::open();
  set_process_fn(&ug_feedback_delay::copy);
}

void ug_feedback_delay::copy(int start, int count) {
  if (!partner_ || partner_->ring_.empty()) return;
  float* ring = partner_->ring_.data() + start;
  if (in_) {
    std::memcpy(ring, in_ + start, sizeof(float) * static_cast<std::size_t>(count));
  } else {
    std::fill(ring, ring + count, 0.0f);
  }
}

void ug_feedback_delay::copy_then_sleep(int start, int count) {
  copy(start, count);
  sleep_countdown -= count;
  if (sleep_countdown <= 0) set_process_fn(&ug_base::suspend_when_idle);
}

void ug_feedback_delay::on_input_state(std::uint32_t time, UPlug* p, int state) {
  if (p != plug(PN_IN)) return;
  if (partner_) {
    const std::uint32_t at = time + static_cast<std::uint32_t>(subblock_size());
    partner_->queue_event(partner_->new_event(at, kStateEvent, state), true);
  }
  if (state == ST_RUN) {
    set_process_fn(&ug_feedback_delay::copy);
  } else {
    // One more sub-block puts the held value at every position of the ring.
    reset_sleep_countdown();
    set_process_fn(&ug_feedback_delay::copy_then_sleep);
  }
}

// The pair is one module to the voice machinery.
void ug_feedback_delay::mark_polyphonic_downstream() {
  ug_base::mark_polyphonic_downstream();
  if (partner_) partner_->mark_polyphonic_downstream();
}

void ug_feedback_delay::propagate_voice_id_down(int id) {
  ug_base::propagate_voice_id_down(id);
  if (partner_) partner_->propagate_voice_id_down(id);
}

void ug_feedback_delay_out::mark_polyphonic_upstream() {
  ug_base::mark_polyphonic_upstream();
  if (partner_) partner_->mark_polyphonic_upstream();
}

void ug_feedback_delay_out::propagate_voice_id_up(int id) {
  ug_base::propagate_voice_id_up(id);
  if (partner_) partner_->propagate_voice_id_up(id);
}

void ug_feedback_delay::link(ug_feedback_delay* in, ug_feedback_delay_out* out) {
  in->partner_ = out;
  out->partner_ = in;
  // Connections made from the input half's outputs start at the partner's.
  in->plug(PN_OUT)->proxy = out->plug(ug_feedback_delay_out::PN_OUT);
  in->plug(PN_DELAY_TIME_OUT)->proxy = out->plug(ug_feedback_delay_out::PN_DELAY_TIME_OUT);
}

namespace {

// A voice copy of one half joins the newest copy of its partner when that
// one has no partner yet (whichever half is copied first waits for the
// other).
template <class Copy, class Partner>
void link_copy(Copy* copy, Partner* partner) {
  if (!copy || !partner) return;
  auto* partner_copy = dynamic_cast<Partner*>(partner->next_clone);
  if (partner_copy && (partner_copy->flags & UGF_CLONE) && !partner_copy->partner()) {
    if constexpr (std::is_same_v<Copy, ug_feedback_delay>) {
      ug_feedback_delay::link(copy, partner_copy);
    } else {
      ug_feedback_delay::link(partner_copy, copy);
    }
  }
}

}  // namespace

ug_base* ug_feedback_delay::clone() {
  auto* copy = static_cast<ug_feedback_delay*>(ug_base::clone());
  link_copy(copy, partner_);
  return copy;
}

ug_base* ug_feedback_delay_out::clone() {
  auto* copy = static_cast<ug_feedback_delay_out*>(ug_base::clone());
  link_copy(copy, partner_);
  return copy;
}

void ug_feedback_delay_out::open() {
  ug_base::open();
  ring_.assign(static_cast<std::size_t>(std::max(1, subblock_size()) + USampBlock::kSpare), 0.0f);
  playing_ = false;
  play_left_ = 0;
  delay_time_left_ = subblock_size();
  plug(PN_DELAY_TIME_OUT)->set_state(clock, ST_ONE_OFF);
  set_process_fn(&ug_feedback_delay_out::run);
}

void ug_feedback_delay_out::handle_event(ug_event* e) {
  if (e->type != ug_feedback_delay::kStateEvent) {
    ug_base::handle_event(e);
    return;
  }
  plug(PN_OUT)->set_state(e->time, e->parm1);
  playing_ = e->parm1 == ST_RUN;
  // A held value is played for one more sub-block, so it fills the block.
  play_left_ = playing_ ? 0 : subblock_size();
  set_process_fn(&ug_feedback_delay_out::run);
}

void ug_feedback_delay_out::run(int start, int count) {
  if (delay_time_left_ > 0) {
    // 1 V per millisecond of delay.
    const float value = 100.0f * static_cast<float>(subblock_size()) / sample_rate();
    std::fill(out_delay_time_ + start, out_delay_time_ + start + count, value);
    delay_time_left_ -= count;
  }
  if (playing_ || play_left_ > 0) {
    std::memcpy(out_ + start, ring_.data() + start, sizeof(float) * static_cast<std::size_t>(count));
    play_left_ -= count;
  }
  if (!playing_ && play_left_ <= 0 && delay_time_left_ <= 0) set_process_fn(&ug_base::suspend_when_idle);
}

namespace {
const RegisterModule reg_feedback_delay{ModuleType("Feedback Delay", 124, MT_INSERTABLE)
                                            .unit<ug_feedback_delay>()
                                            .document_class("CFeedbackDelay")};
}  // namespace

}  // namespace mv
