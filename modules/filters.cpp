// Filter family: "SV Filter", "Moog Filter" (also "Filter2 obsolete" and
// "Filter obs"), "Parametric EQ", "1 Pole LP", "1 Pole HP", "All Pass".
#include "modules/filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio_master.h"
#include "engine/module_registry.h"
#include "engine/shared_tables.h"
#include "modules/unfed_inputs.h"

namespace mv {

namespace {

const char kPitchOctaveHelp[] = "Controls the Filter's 'Cutoff'. 1 Volt per Octave";
const char kPitchSwitchableHelp[] = "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable";
const char kResonanceHelp[] = "Emphasises the Cutoff frequency";

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Declares the two plugs every filter here starts with. Signal defaults to 0 and carries
// IO_NOT_POLYPHONIC. Pitch defaults to "5", the middle of the 0 ... 10 V curve range, and takes
// the given help text.
void signal_and_pitch(PlugList& p, const char* pitch_help) {
  p.in(ug_filter_base::PN_SIGNAL, "Signal", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
  p.in(ug_filter_base::PN_PITCH, "Pitch", DT_VOLTS, "5").help(pitch_help);
}

// ---- Coefficient curves ---------------------------------------------------------------

// 514 entries over 0 ... 10 V of Pitch (512 steps and two guard points).
constexpr int kCurveSteps = 512;
// table_read reads at most index 512: an x just under 1 interpolates between 511 and 512, and an x
// of 1 or more takes 512. With curve_hz, entry 0 is 13.75 Hz, entry 256 (5 V) is 440 Hz and entry
// 512 (10 V) is 14080 Hz, so each octave spans 51.2 entries.
constexpr int kCurveSize = kCurveSteps + 2;

// Fills a 514-entry table from entry(i) and gets it from the unit's SharedTables by name and key,
// or from the unowned store when the unit has none. The key is a sample-rate key for curves that
// depend on the rate and -1 for those that do not. fill refers to entry by reference, so it is
// only valid during this call.
template <class Entry>
std::shared_ptr<const ULookup> shared_curve(const ug_base& unit, const char* name, int key, Entry entry) {
  auto fill = [&](ULookup& t) {
    t.allocate(kCurveSize);
    for (int i = 0; i < kCurveSize; ++i) t.set(i, static_cast<float>(entry(i)));
  };
  if (SharedTables* owner = shared_tables_of(unit)) return owner->get<ULookup>(name, key, fill);
  return SharedTables::get_unowned<ULookup>(name, key, fill);
}

// Cutoff in Hz of curve entry i.
double curve_hz(int i) { return 440.0 * std::pow(2.0, 10.0 * i / kCurveSteps - 5.0); }

// Interpolated curve value at x >= 0 (block units); 1.0 (10 V) and above
// read the top entry.
inline float table_read(const float* t, float x) {
  // The negated test also sends NaN to the top entry. A negative x would index before the table,
  // so callers check pitch >= 0 first. Example: x = 0.3 gives pos 153.6, so the result is t[153] +
  // 0.6 * (t[154] - t[153]).
  if (!(x < 1.0f)) return t[kCurveSteps];
  const float pos = x * static_cast<float>(kCurveSteps);
  const int i = static_cast<int>(pos);
  return t[i] + (pos - static_cast<float>(i)) * (t[i + 1] - t[i]);
}

// The stage coefficient of the ladder for a normalised frequency f (1 = half
// the sample rate).
inline double moog_k(double f) { return 3.6 * f - 1.6 * f * f - 1.0; }
// k runs from -1 at f = 0 to 1 at f = 1 (3.6 - 1.6 - 1). The scale is exp(1.386249) at k = -1 and
// falls to exp(0) = 1 at k = 1, so the Resonance feedback is strongest at low cutoffs.
inline double moog_scale(double k) { return std::exp((1.0 - (k + 1.0) * 0.5) * 1.386249); }

// Flushes values far below the signal range to zero as the state recurs.
inline float flush(float v) { return (v + 1e-18f) - 1e-18f; }

// Non-finite signal values count as 0.
inline float clean(float v) { return std::fabs(v) < 1e30f ? v : 0.0f; }

}  // namespace

// ---- Shared machinery -----------------------------------------------------------------

float ug_filter_base::cutoff_hz(float x) const {
  // Pitch arrives in block units where 1.0 is 10 V. In octave mode the cutoff is 440 * 2^(10x -
  // 5): 0.5 (5 V) is 440 Hz and each further 0.1 (1 V) doubles it, with x first held to ±10 and
  // NaN sent to -10. Otherwise it is 1 V per kHz: 0.1 gives 1000 Hz, capped at 1e9.
  if (octave_mode()) {
    // NaN and far-off pitches stay where the formula is finite.
    if (!(x > -10.0f)) x = -10.0f;
    if (x > 10.0f) x = 10.0f;
    return 440.0f * std::exp2(10.0f * x - 5.0f);
  }
  const float hz = 10000.0f * x;
  // A negative (or NaN) frequency is no frequency.
  return hz > 0.0f ? std::min(hz, 1e9f) : 0.0f;
}

// Reads one sample at a position clamped into the current subblock. A subblock size of 0 or less
// reads index 0.
float ug_filter_base::read(const float* block, int at) const {
  const int last = std::max(1, subblock_size()) - 1;
  return block[std::clamp(at, 0, last)];
}

// Turns a position in the current block into an absolute sample time, with block_offset() mapping
// to clock. For example, block_offset() + 3 gives clock + 3. The unsigned sum wraps with the
// clock.
std::uint32_t ug_filter_base::time_of(int at) const {
  return clock + static_cast<std::uint32_t>(at - block_offset());
}

// Subclasses build their curve tables before calling this, because update_coefficients reads them.
// sample_rate_ is set first for the same reason, using 44100 when the host reports 0 or less. The
// settings blocks, Signal, Pitch and every output block all go to feed_unfed_inputs with
// fallback_. The outputs are also kept for reset_after_fault. Flags and state are then cleared and
// coefficients taken from the current inputs, before wake_at picks a render function and schedules
// the first check.
void ug_filter_base::open_filter(std::vector<float**> inputs, std::vector<float**> outputs, int freq_scale_plug) {
  sample_rate_ = sample_rate() > 0.0f ? sample_rate() : 44100.0f;
  ug_base::open();
  std::vector<float**> blocks = inputs;
  blocks.push_back(&in_signal_);
  blocks.push_back(&in_pitch_);
  blocks.insert(blocks.end(), outputs.begin(), outputs.end());
  feed_unfed_inputs(*this, fallback_, blocks);
  out_blocks_ = std::move(outputs);
  // These pointers stay null when the module declares fewer plugs, so a null compares unequal to
  // every reporting plug.
  signal_plug_ = PN_SIGNAL < plug_count() ? plug(PN_SIGNAL) : nullptr;
  freq_scale_plug_ = freq_scale_plug < plug_count() ? plug(freq_scale_plug) : nullptr;
  primed_ = false;
  settled_ = false;
  outputs_run_ = false;
  reset_state();
  update_coefficients(block_offset());
  // Runs until the first check finds it settled (a Signal nothing feeds
  // never reports).
  wake_at(block_offset());
}

// The first report from Signal primes the state. A Signal that is not streaming starts the filter
// at rest on its current value, so a fixed input gives no start-up swing. A later ST_RUN at that
// same time sends the state back to 0. Any Signal report wakes the filter. Reports from other
// plugs recompute the coefficients and wake it, unless it is settled and fixed_point_moves() is
// false.
void ug_filter_base::on_input_state(std::uint32_t time, UPlug* plug, int state) {
  const int at = block_offset();
  if (plug == signal_plug_) {
    if (!primed_) {
      primed_ = true;
      primed_at_ = time;
      if (state != ST_RUN) prime(read(in_signal_, at));
    } else if (state == ST_RUN && time == primed_at_) {
      // A source opened after this unit reports its state twice at the
      // start; a Signal that streams from the first sample starts from 0.
      reset_state();
    }
    wake_at(at);
    return;
  }
  update_coefficients(at);
  // A settled state is the input itself whatever the cutoff: the held
  // outputs stay right.
  if (settled_ && !fixed_point_moves()) return;
  wake_at(at);
}

// Clears settled_ and announces ST_RUN on each volts output, once per wake: outputs_run_ stays
// true until process_hold stops them. It then picks the render function for the current plug
// states. Any queued check is removed before the new one a subblock later is scheduled, so
// repeated wakes do not stack checks.
void ug_filter_base::wake_at(int at) {
  settled_ = false;
  if (!outputs_run_) {
    outputs_run_ = true;
    for (UPlug* p : plugs)
      if (p->direction == DR_OUT && p->data_type == DT_VOLTS) p->set_state(time_of(at), ST_RUN);
  }
  choose_render();
  cancel_check();
  schedule_check(time_of(at) + static_cast<std::uint32_t>(std::max(1, subblock_size())));
}

// A streaming Signal keeps the filter awake, as do streaming settings while the rest value moves
// with them. In that case it looks again after sample_rate_ samples (at least 1). Otherwise
// try_settle decides. On success the state is at rest, the sleep countdown restarts and
// process_hold takes over. On failure it looks again after four subblocks, e.g. 128 samples for a
// subblock of 32.
void ug_filter_base::check() {
  const int block = std::max(1, subblock_size());
  if ((signal_plug_ && signal_plug_->state == ST_RUN) || (fixed_point_moves() && settings_stream())) {
    // Nothing settles while the Signal streams, nor while a setting that
    // moves the held value does: asleep, the filter would not follow it.
    schedule_check(clock + static_cast<std::uint32_t>(std::max(1.0f, sample_rate_)));
    return;
  }
  if (try_settle(read(in_signal_, block_offset()))) {
    settled_ = true;
    settled_at_ = clock;
    reset_sleep_countdown();
    set_process_fn(&ug_filter_base::process_hold);
    return;
  }
  schedule_check(clock + static_cast<std::uint32_t>(4 * block));
}

// True when any volts input other than Signal is streaming, such as Pitch or Resonance.
bool ug_filter_base::settings_stream() const {
  for (UPlug* p : plugs)
    if (p != signal_plug_ && p->direction == DR_IN && p->data_type == DT_VOLTS && p->state == ST_RUN) return true;
  return false;
}

void ug_filter_base::schedule_check(std::uint32_t time) { run_function_at(time, &ug_filter_base::check); }

// Frees every queued run-function event that targets check on this unit. next is read before
// free_event, since the freed event's link can no longer be followed.
void ug_filter_base::cancel_check() {
  const ug_func fn = static_cast<ug_func>(&ug_filter_base::check);
  for (ug_event* e = events_head; e;) {
    ug_event* next = e->next;
    if (e->type == UET_RUN_FUNCTION && e->extra == this && e->function == fn) {
      unlink_event(e);
      free_event(e);
    }
    e = next;
  }
}

// Produces output while settled: write_held fills the run and sleep_countdown counts down. Once
// the countdown is used up, each volts output is marked ST_STOP at the sample after this run and
// the unit hands over to suspend_when_idle. outputs_run_ is cleared so the next wake_at announces
// ST_RUN again.
void ug_filter_base::process_hold(int start, int count) {
  write_held(start, count);
  sleep_countdown -= count;
  if (sleep_countdown > 0) return;
  // Every sample of the output blocks holds its value now.
  outputs_run_ = false;
  for (UPlug* p : plugs)
    if (p->direction == DR_OUT && p->data_type == DT_VOLTS) p->set_state(time_of(start + count), ST_STOP);
  set_process_fn(&ug_base::suspend_when_idle);
}

// Render functions call this after writing their run and storing a non-finite state. It counts the
// reset, zeroes the state, and replaces only the non-finite samples of each output in that run
// with 0; finite samples stay as written.
void ug_filter_base::reset_after_fault(int at, int count) {
  ++resets_;
  reset_state();
  for (float** b : out_blocks_) {
    float* o = *b + at;
    for (int i = 0; i < count; ++i) o[i] = std::isfinite(o[i]) ? o[i] : 0.0f;
  }
}

// ---- "SV Filter" --------------------------------------------------------------------

void ug_filter_sv::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  signal_and_pitch(p, kPitchOctaveHelp);
  p.in(PN_RESONANCE, "Resonance", DT_VOLTS, "5").help(kResonanceHelp);
  p.out(PN_LOW_PASS, "Low Pass", DT_VOLTS);
  p.out(PN_HIGH_PASS, "Hi Pass", DT_VOLTS);
  p.out(PN_BAND_PASS, "Band Pass", DT_VOLTS);
  p.out(PN_BAND_REJECT, "Band Reject", DT_VOLTS);
  p.param(PN_FREQ_SCALE, "Freq Scale", DT_ENUM, "0").list(kFreqScaleList).help(kFreqScaleHelp);
}

// Declares the plugs, then binds each one, by the same PN numbers, to its block pointer or value.
void ug_filter_sv::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_SIGNAL, &in_signal_);
  p.bind_volts(PN_PITCH, &in_pitch_);
  p.bind_volts(PN_RESONANCE, &in_resonance_);
  p.bind_volts(PN_LOW_PASS, &out_low_);
  p.bind_volts(PN_HIGH_PASS, &out_high_);
  p.bind_volts(PN_BAND_PASS, &out_band_);
  p.bind_volts(PN_BAND_REJECT, &out_reject_);
  p.bind_value(PN_FREQ_SCALE, &freq_scale_);
}

void ug_filter_sv::open() {
  const float rate = sample_rate() > 0.0f ? sample_rate() : 44100.0f;
  // The cutoff curve is in radians per sample, 2 * pi * hz / rate, with hz capped at half the
  // rate. At 44100 Hz, entry 256 (440 Hz) is about 0.0627.
  cutoff_ = shared_curve(*this, "ug_filter_sv Cutoff", sample_rate_key(rate),
                         [rate](int i) { return std::min(curve_hz(i), rate * 0.5) * kTwoPi / rate; });
  // The highest f allowed for a Resonance r, indexed by r * 512. Entry 0 is 0.78, entry 256 (r =
  // 0.5) is about 1.174 and entry 511 is about 1.893. It does not depend on the sample rate, hence
  // key -1.
  limit_ = shared_curve(*this, "ug_filter_sv Resonance Limit", -1,
                        [](int i) { return 0.1 * (7.8 + 0.009 * i + 0.000025 * i * i); });
  open_filter({&in_resonance_}, {&out_low_, &out_high_, &out_band_, &out_reject_}, PN_FREQ_SCALE);
}

ug_filter_sv::Coefficients ug_filter_sv::coefficients(float pitch, float resonance) const {
  float f;
  // Non-negative Pitch in octave mode reads the table. NaN and negative Pitch fail this test and
  // take the direct formula, which clamps them.
  if (octave_mode() && pitch >= 0.0f) {
    f = table_read(cutoff_->data(), pitch);
  } else {
    f = cutoff_hz(pitch) * static_cast<float>(kTwoPi) / sample_rate_;
  }
  f = std::max(f, 0.00001f);
  // Written so that NaN is no resonance.
  const float r = resonance > 0.0f ? std::min(resonance, 0.9992f) : 0.0f;
  const float fmax = limit_->data()[static_cast<int>(r * static_cast<float>(kCurveSteps))];
  return {std::min(f, fmax), 2.0f - 2.0f * r};
}

void ug_filter_sv::update_coefficients(int at) { c_ = coefficients(read(in_pitch_, at), read(in_resonance_, at)); }

// A streaming Resonance needs render_all, the only variant that reads it per sample. Otherwise a
// lone Low Pass gets render_low, and a lone High Pass with static Pitch gets render_high. Every
// other mix gets render_all. render_low and render_high write only their own output block.
void ug_filter_sv::choose_render() {
  const bool pitch_run = plug(PN_PITCH)->state == ST_RUN;
  const bool res_run = plug(PN_RESONANCE)->state == ST_RUN;
  auto used = [this](int i) { return !plug(i)->connections.empty(); };
  const bool low = used(PN_LOW_PASS), high = used(PN_HIGH_PASS);
  const bool others = used(PN_BAND_PASS) || used(PN_BAND_REJECT);
  if (res_run) {
    if (pitch_run) {
      set_process_fn(&ug_filter_sv::render_all<true, true>);
    } else {
      set_process_fn(&ug_filter_sv::render_all<false, true>);
    }
  } else if (low && !high && !others) {
    if (pitch_run) {
      set_process_fn(&ug_filter_sv::render_low<true>);
    } else {
      set_process_fn(&ug_filter_sv::render_low<false>);
    }
  } else if (high && !low && !others && !pitch_run) {
    set_process_fn(&ug_filter_sv::render_high);
  } else if (pitch_run) {
    set_process_fn(&ug_filter_sv::render_all<true, false>);
  } else {
    set_process_fn(&ug_filter_sv::render_all<false, false>);
  }
}

template <bool PitchRun, bool ResRun>
void ug_filter_sv::render_all(int start, int count) {
  const float* in = in_signal_ + start;
  const float* pitch = in_pitch_ + start;
  const float* res = in_resonance_ + start;
  float* lp = out_low_ + start;
  float* hp = out_high_ + start;
  float* bp = out_band_ + start;
  float* br = out_reject_ + start;
  float low = low_, band = band_;
  Coefficients c = c_;
  // A control that is not streaming is read once, from the run's first sample.
  const float static_pitch = pitch[0], static_res = res[0];
  for (int i = 0; i < count; ++i) {
    if constexpr (PitchRun || ResRun) c = coefficients(PitchRun ? pitch[i] : static_pitch, ResRun ? res[i] : static_res);
    // One step of the state-variable loop: low moves by f times band, high is what remains of the
    // input, and band moves by f times high. flush turns values far below 1e-18 into 0, since in
    // float 1e-30 + 1e-18 rounds to 1e-18.
    low = flush(low + c.f * band);
    const float high = in[i] - c.q * band - low;
    band = flush(band + c.f * high);
    lp[i] = low;
    hp[i] = high;
    bp[i] = band;
    // high + low equals the input minus q times band.
    br[i] = high + low;
  }
  low_ = low;
  band_ = band;
  // The state is stored before the test so that reset_after_fault's reset replaces it.
  if (!(std::isfinite(low) && std::isfinite(band))) reset_after_fault(start, count);
}

template <bool PitchRun>
void ug_filter_sv::render_low(int start, int count) {
  const float* in = in_signal_ + start;
  const float* pitch = in_pitch_ + start;
  float* lp = out_low_ + start;
  float low = low_, band = band_;
  Coefficients c = c_;
  const float res = in_resonance_[start];
  int i = 0;
  if constexpr (!PitchRun) {
    // The sample loop is bound by the latency of its state update, not by
    // arithmetic: two samples per step halve the chain. With a = 1 - fq - f^2
    // one sample is low' = low + f band, band' = -f low + a band + f in; two
    // samples are the square of that matrix plus the inputs' terms, which
    // lie off the chain. Products in double so the square keeps its poles.
    const double f = c.f, a = 1.0 - f * static_cast<double>(c.q) - f * f;
    const float m11 = static_cast<float>(1.0 - f * f), m12 = static_cast<float>(f * (1.0 + a));
    const float m21 = static_cast<float>(-f * (1.0 + a)), m22 = static_cast<float>(a * a - f * f);
    const float g0 = static_cast<float>(f * f), h0 = static_cast<float>(a * f), h1 = c.f;
    // Pairs cover samples 0 and 1, 2 and 3, and so on. With count 5 the pairs end at sample 3 and
    // sample 4 goes through the loop below. The paired path skips flush.
    for (; i + 1 < count; i += 2) {
      const float w_low = g0 * in[i], w_band = h0 * in[i] + h1 * in[i + 1];
      // The first sample of a pair is low after one step, taken from the state before the pair.
      lp[i] = low + c.f * band;
      const float next_low = (m11 * low + m12 * band) + w_low;
      band = (m21 * low + m22 * band) + w_band;
      low = next_low;
      lp[i + 1] = low;
    }
  }
  // With PitchRun every sample comes through here, using that sample's Pitch and the run's first
  // Resonance.
  for (; i < count; ++i) {
    if constexpr (PitchRun) c = coefficients(pitch[i], res);
    low = flush(low + c.f * band);
    const float high = in[i] - c.q * band - low;
    band = flush(band + c.f * high);
    lp[i] = low;
  }
  low_ = low;
  band_ = band;
  if (!(std::isfinite(low) && std::isfinite(band))) reset_after_fault(start, count);
}

// Used only while Pitch and Resonance are both static, so c_ holds for the whole run.
void ug_filter_sv::render_high(int start, int count) {
  const float* in = in_signal_ + start;
  float* hp = out_high_ + start;
  float low = low_, band = band_;
  const float f = c_.f, q = c_.q;
  for (int i = 0; i < count; ++i) {
    low = flush(low + f * band);
    const float high = in[i] - q * band - low;
    band = flush(band + f * high);
    hp[i] = high;
  }
  low_ = low;
  band_ = band;
  if (!(std::isfinite(low) && std::isfinite(band))) reset_after_fault(start, count);
}

// The rest state for a constant input: low equals it and band is 0, so high = input - low is 0 and
// nothing moves.
void ug_filter_sv::prime(float input) {
  low_ = clean(input);
  band_ = 0.0f;
}

bool ug_filter_sv::try_settle(float input) {
  const float x = clean(input);
  const float next_low = low_ + c_.f * band_;
  // Settled when one more step would leave low unchanged in float, or when low's distance from the
  // input plus |band| is under 1e-6. The state is then snapped to the exact rest for x.
  if (!(next_low == low_ || std::fabs(low_ - x) + std::fabs(band_) < 1e-6f)) return false;
  low_ = x;
  band_ = 0.0f;
  held_ = x;
  return true;
}

void ug_filter_sv::write_held(int at, int count) {
  // At rest the band reject passes the input as the low pass does.
  const float v = held_;
  float* lp = out_low_ + at;
  float* hp = out_high_ + at;
  float* bp = out_band_ + at;
  float* br = out_reject_ + at;
  for (int i = 0; i < count; ++i) {
    lp[i] = v;
    hp[i] = 0.0f;
    bp[i] = 0.0f;
    br[i] = v;
  }
}

void ug_filter_sv::reset_state() {
  low_ = 0.0f;
  band_ = 0.0f;
}

namespace {
const RegisterModule reg_sv{ModuleType("SV Filter", 12, MT_INSERTABLE).unit<ug_filter_sv>()};
}  // namespace

// ---- "Moog Filter" (and its older names) ----------------------------------------------

namespace {
// The ladder and the equaliser declare the same plugs; they differ only in
// the flags of the settings the ladder does not use.
void declare_biquad(InterfaceObjectArray& d, std::uint32_t mode_flags, std::uint32_t boost_flags) {
  using B = ug_filter_biquad;
  PlugList p{d};
  signal_and_pitch(p, kPitchSwitchableHelp);
  p.in(B::PN_RESONANCE, "Resonance", DT_VOLTS, "5").help(kResonanceHelp);
  p.out(B::PN_OUT, "Output", DT_VOLTS);
  // Mode offers only "4 Pole LP", and Boost/Cut is read only by the equaliser's coefficients. The
  // flags passed in decide whether each is hidden.
  p.in(B::PN_MODE, "Mode", DT_ENUM, "0").list("4 Pole LP").flags(mode_flags).help("Not used at present");
  p.in(B::PN_BOOST_CUT, "Boost/Cut", DT_VOLTS, "0")
      .list("10,-10,10,-10")
      .flags(boost_flags)
      .help("For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT");
  p.param(B::PN_FREQ_SCALE, "Freq Scale", DT_ENUM, "0").list(kFreqScaleList).help(kFreqScaleHelp);
}
// The equaliser is declared with ug_filter_biquad's plug numbers and passes its own PN_FREQ_SCALE
// to open_filter, so this checks that the two agree there.
static_assert(static_cast<int>(ug_filter_biquad::PN_FREQ_SCALE) ==
              static_cast<int>(ug_filter_eq_parametric::PN_FREQ_SCALE));
}  // namespace

void ug_filter_biquad::declare(InterfaceObjectArray& d) { declare_biquad(d, IO_HIDE, IO_HIDE | IO_POLY_DEFAULT); }

void ug_filter_biquad::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_SIGNAL, &in_signal_);
  p.bind_volts(PN_PITCH, &in_pitch_);
  p.bind_volts(PN_RESONANCE, &in_resonance_);
  p.bind_volts(PN_OUT, &out_);
  p.bind_value(PN_MODE, &mode_);
  p.bind_volts(PN_BOOST_CUT, &in_boost_);
  p.bind_value(PN_FREQ_SCALE, &freq_scale_);
}

void ug_filter_biquad::open() {
  const double rate = sample_rate() > 0.0f ? sample_rate() : 44100.0f;
  // Limited to 0.495 of the sample rate like the direct formula: at half
  // the rate a stage's pole would sit on the unit circle.
  auto f = [rate](int i) { return 2.0 * std::min(curve_hz(i), 0.495 * rate) / rate; };
  kp_ = shared_curve(*this, "Moog LP kp", sample_rate_key(static_cast<float>(rate)),
                     [f](int i) { return moog_k(f(i)); });
  scale_ = shared_curve(*this, "Moog LP Scale", sample_rate_key(static_cast<float>(rate)),
                        [f](int i) { return moog_scale(moog_k(f(i))); });
  // Boost/Cut is passed with the settings, although the ladder's coefficients never read it.
  open_filter({&in_resonance_, &in_boost_}, {&out_}, PN_FREQ_SCALE);
}

ug_filter_biquad::Coefficients ug_filter_biquad::coefficients(float pitch, float resonance) const {
  float k, scale;
  if (octave_mode() && pitch >= 0.0f) {
    const float x = std::min(pitch, 1.0f);
    k = table_read(kp_->data(), x);
    scale = table_read(scale_->data(), x);
  } else {
    // cutoff_hz is never negative, so the stages stay stable in kHz mode.
    const double f = 2.0 * std::min(static_cast<double>(cutoff_hz(pitch)), 0.495 * sample_rate_) / sample_rate_;
    const double kd = moog_k(f);
    k = static_cast<float>(kd);
    scale = static_cast<float>(moog_scale(kd));
  }
  // p goes from 0 to 1 as k goes from -1 to 1. The feedback is Resonance times the scale, with a
  // non-finite Resonance counting as 0, so 5 V (0.5) gives half the scale.
  return {k, (k + 1.0f) * 0.5f, clean(resonance) * scale};
}

void ug_filter_biquad::update_coefficients(int at) {
  c_ = coefficients(read(in_pitch_, at), read(in_resonance_, at));
}

void ug_filter_biquad::choose_render() {
  // The per-sample variant is chosen when any_running reports Pitch or Resonance.
  set_process_fn(any_running({PN_PITCH, PN_RESONANCE}) ? &ug_filter_biquad::render<true> : &ug_filter_biquad::render<false>);
}

template <bool Run>
void ug_filter_biquad::render(int start, int count) {
  const float* in = in_signal_ + start;
  const float* pitch = in_pitch_ + start;
  const float* res = in_resonance_ + start;
  float* out = out_ + start;
  float x0 = x0_, y1 = y1_, y2 = y2_, y3 = y3_, y4 = y4_;
  Coefficients c = c_;
  for (int i = 0; i < count; ++i) {
    if constexpr (Run) c = coefficients(pitch[i], res[i]);
    // Four one-pole stages in series, each computing p * (its input + its previous input) - k *
    // its previous output. The last stage's output, scaled by feedback, is taken off the input.
    const float nx0 = in[i] - c.feedback * y4;
    const float ny1 = c.p * (nx0 + x0) - c.k * y1;
    const float ny2 = c.p * (ny1 + y1) - c.k * y2;
    const float ny3 = c.p * (ny2 + y2) - c.k * y3;
    const float ny4 = c.p * (ny3 + y3) - c.k * y4;
    // Soft clip that never turns the sign over.
    const float clipped = ny4 - ny4 * ny4 * ny4 * (1.0f / 6.0f);
    // y - y^3/6 stays close to y for small values (1 gives about 0.833) but turns over for large
    // ones: 3 gives -1.5, which this test replaces by 0. Only the last stage is clipped and
    // flushed.
    y4 = flush(clipped * ny4 < 0.0f ? 0.0f : clipped);
    x0 = nx0;
    y1 = ny1;
    y2 = ny2;
    y3 = ny3;
    out[i] = y4;
  }
  x0_ = x0;
  y1_ = y1;
  y2_ = y2;
  y3_ = y3;
  y4_ = y4;
  if (!(std::isfinite(x0) && std::isfinite(y1) && std::isfinite(y2) && std::isfinite(y3) && std::isfinite(y4)))
    reset_after_fault(start, count);
}

bool ug_filter_biquad::try_settle(float) {
  // Settled when the whole last block holds one value. Within 1e-6: the
  // rounding in the feedback loop can keep the output stepping between
  // neighbouring floats for ever.
  const int n = std::max(1, subblock_size());
  // The input argument is ignored. Only the output block from index 0 up to the subblock size is
  // examined.
  float lo = out_[0], hi = out_[0];
  for (int i = 1; i < n; ++i) {
    lo = std::min(lo, out_[i]);
    hi = std::max(hi, out_[i]);
  }
  if (!(hi - lo < 1e-6f)) return false;
  // The ladder's state is left as it is, and held_ is the last value written.
  held_ = out_[n - 1];
  return true;
}

void ug_filter_biquad::write_held(int at, int count) {
  float* out = out_ + at;
  const float v = held_;
  for (int i = 0; i < count; ++i) out[i] = v;
}

void ug_filter_biquad::reset_state() { x0_ = y1_ = y2_ = y3_ = y4_ = 0.0f; }

namespace {
// The same unit type is registered under three names; "Filter obs" also carries MT_INTERNAL.
const RegisterModule reg_filter2{ModuleType("Filter2 obsolete", 21, MT_INSERTABLE).unit<ug_filter_biquad>()};
const RegisterModule reg_filter_obs{
    ModuleType("Filter obs", 25, MT_INSERTABLE | MT_INTERNAL).unit<ug_filter_biquad>()};
const RegisterModule reg_moog{ModuleType("Moog Filter", 48, MT_INSERTABLE).unit<ug_filter_biquad>()};
}  // namespace

// ---- "Parametric EQ" ----------------------------------------------------------------

void ug_filter_eq_parametric::declare(InterfaceObjectArray& d) { declare_biquad(d, 0, IO_POLY_DEFAULT); }

void ug_filter_eq_parametric::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_SIGNAL, &in_signal_);
  p.bind_volts(PN_PITCH, &in_pitch_);
  p.bind_volts(PN_RESONANCE, &in_resonance_);
  p.bind_volts(PN_OUT, &out_);
  p.bind_value(PN_MODE, &mode_);
  p.bind_volts(PN_BOOST_CUT, &in_gain_);
  p.bind_value(PN_FREQ_SCALE, &freq_scale_);
}

// No curve tables are built: the equaliser always computes its coefficients directly.
void ug_filter_eq_parametric::open() { open_filter({&in_resonance_, &in_gain_}, {&out_}, PN_FREQ_SCALE); }

double ug_filter_eq_parametric::centre_hz(float pitch) const {
  // 0 Hz would divide 0 by 0 and half the sample rate make the bandwidth
  // term infinite.
  return std::clamp(static_cast<double>(cutoff_hz(pitch)), 1.0, 0.49 * sample_rate_);
}

ug_filter_eq_parametric::Coefficients ug_filter_eq_parametric::coefficients(float pitch, float resonance,
                                                                            float gain) const {
  const double w = kTwoPi * centre_hz(pitch) / sample_rate_;
  const double sw = std::sin(w), cw = std::cos(w);
  // Bandwidth in octaves (1 per volt) and gain (10 dB per volt), each kept
  // where the filter stays finite and stable.
  const double bw = std::clamp(10.0 * static_cast<double>(clean(resonance)), 0.0, 40.0);
  const double g = std::clamp(static_cast<double>(clean(gain)), -2.0, 2.0);
  // a = 10^(2.5 g), so g = 0.1 (1 V) gives 10^0.25. With g = 0, a = 1: b0 becomes 1, b1 = a1 and
  // b2 = a2, so the output equals the input.
  const double a = std::pow(10.0, 2.5 * g);
  // Capping sinh's argument at 20 keeps alpha finite for wide bandwidths near the top of the
  // range.
  const double alpha = sw * std::sinh(std::min(std::numbers::ln2 / 2.0 * bw * w / sw, 20.0));
  // Every term is divided by a0, so the leading denominator coefficient is 1; b1 and a1 come out
  // equal.
  const double a0 = 1.0 + alpha / a;
  Coefficients c;
  c.b0 = (1.0 + alpha * a) / a0;
  c.b1 = -2.0 * cw / a0;
  c.b2 = (1.0 - alpha * a) / a0;
  c.a1 = -2.0 * cw / a0;
  c.a2 = (1.0 - alpha / a) / a0;
  return c;
}

void ug_filter_eq_parametric::update_coefficients(int at) {
  c_ = coefficients(read(in_pitch_, at), read(in_resonance_, at), read(in_gain_, at));
}

void ug_filter_eq_parametric::choose_render() {
  set_process_fn(any_running({PN_PITCH, PN_RESONANCE, PN_BOOST_CUT}) ? &ug_filter_eq_parametric::render<true> : &ug_filter_eq_parametric::render<false>);
}

template <bool Run>
void ug_filter_eq_parametric::render(int start, int count) {
  const float* in = in_signal_ + start;
  const float* pitch = in_pitch_ + start;
  const float* res = in_resonance_ + start;
  const float* gain = in_gain_ + start;
  float* out = out_ + start;
  // The state stays in double across runs, and each sample is rounded to float only when written.
  double x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
  Coefficients c = c_;
  for (int i = 0; i < count; ++i) {
    if constexpr (Run) c = coefficients(pitch[i], res[i], gain[i]);
    const double x = in[i];
    // Direct form, using two past inputs and two past outputs.
    const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    out[i] = static_cast<float>(y);
  }
  x1_ = x1;
  x2_ = x2;
  y1_ = y1;
  y2_ = y2;
  // Besides any non-finite value, an output of magnitude 1e30 or more also triggers the reset.
  if (!(std::isfinite(y1) && std::isfinite(y2) && std::isfinite(x1) && std::isfinite(x2)) ||
      !(std::fabs(y1) < 1e30))
    reset_after_fault(start, count);
}

// At 0 Hz both coefficient sums are (2 - 2 cos w) / a0, so a constant passes with gain 1. A
// history that equals the input throughout therefore reproduces it.
void ug_filter_eq_parametric::prime(float input) { x1_ = x2_ = y1_ = y2_ = clean(input); }

bool ug_filter_eq_parametric::try_settle(float input) {
  const double x = clean(input);
  // Settled when the last two outputs match the last input and both past inputs match the current
  // one, each pair of gaps summing under 1.5e-6. The history is then set exactly to x.
  if (!(std::fabs(y1_ - x1_) + std::fabs(y2_ - y1_) < 1.5e-6 && std::fabs(x1_ - x) + std::fabs(x2_ - x) < 1.5e-6))
    return false;
  x1_ = x2_ = y1_ = y2_ = x;
  held_ = static_cast<float>(x);
  return true;
}

void ug_filter_eq_parametric::write_held(int at, int count) {
  float* out = out_ + at;
  const float v = held_;
  for (int i = 0; i < count; ++i) out[i] = v;
}

void ug_filter_eq_parametric::reset_state() { x1_ = x2_ = y1_ = y2_ = 0.0; }

namespace {
const RegisterModule reg_eq{ModuleType("Parametric EQ", 109, MT_INSERTABLE).unit<ug_filter_eq_parametric>()};
}  // namespace

// ---- "1 Pole LP", "1 Pole HP" -------------------------------------------------------

void ug_filter_1pole::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  signal_and_pitch(p, kPitchSwitchableHelp);
  p.out(PN_OUT, "Output", DT_VOLTS);
  p.param(PN_FREQ_SCALE, "Freq Scale", DT_ENUM, "0")
      .list(kFreqScaleList)
      .flags(IO_POLY_DEFAULT)
      .help(kFreqScaleHelp);
}

void ug_filter_1pole::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_SIGNAL, &in_signal_);
  p.bind_volts(PN_PITCH, &in_pitch_);
  p.bind_volts(PN_OUT, &out_);
  p.bind_value(PN_FREQ_SCALE, &freq_scale_);
}

void ug_filter_1pole::open() {
  const double rate = sample_rate() > 0.0f ? sample_rate() : 44100.0f;
  // Each curve entry holds the pole exp(-2 * pi * hz / rate), with hz capped at 0.495 of the rate.
  // At 44100 Hz, 440 Hz gives about 0.939.
  table_ = shared_curve(*this, "1 pole l", sample_rate_key(static_cast<float>(rate)),
                        [rate](int i) { return std::exp(-kTwoPi * std::min(curve_hz(i), 0.495 * rate) / rate); });
  open_filter({}, {&out_}, PN_FREQ_SCALE);
}

// Near 1 for low cutoffs, falling to about exp(-0.99 * pi) ≈ 0.045 at the cap.
float ug_filter_1pole::pole(float pitch) const {
  if (octave_mode() && pitch >= 0.0f) return table_read(table_->data(), std::min(pitch, 1.0f));
  const double hz = std::min(static_cast<double>(cutoff_hz(pitch)), 0.495 * sample_rate_);
  return static_cast<float>(std::exp(-kTwoPi * hz / sample_rate_));
}

void ug_filter_1pole::update_coefficients(int at) { a_ = pole(read(in_pitch_, at)); }

// high_pass_ selects the output formula, and a streaming Pitch selects per-sample poles.
void ug_filter_1pole::choose_render() {
  const bool pitch_run = plug(PN_PITCH)->state == ST_RUN;
  if (high_pass_) {
    if (pitch_run) {
      set_process_fn(&ug_filter_1pole::render<true, true>);
    } else {
      set_process_fn(&ug_filter_1pole::render<false, true>);
    }
  } else if (pitch_run) {
    set_process_fn(&ug_filter_1pole::render<true, false>);
  } else {
    set_process_fn(&ug_filter_1pole::render<false, false>);
  }
}

template <bool PitchRun, bool HighPass>
void ug_filter_1pole::render(int start, int count) {
  const float* in = in_signal_ + start;
  const float* pitch = in_pitch_ + start;
  float* out = out_ + start;
  float s = s_, a = a_;
  for (int i = 0; i < count; ++i) {
    if constexpr (PitchRun) a = pole(pitch[i]);
    const float x = in[i];
    // Each sample s closes 1 - a of its gap to x, so a = 0.939 closes about 6%. The high pass is
    // the input minus this low pass.
    s = flush(x + a * (s - x));
    out[i] = HighPass ? x - s : s;
  }
  s_ = s;
  if (!std::isfinite(s)) reset_after_fault(start, count);
}

void ug_filter_1pole::prime(float input) { s_ = clean(input); }

// Settled when one more step would not change s in float, or when s is within 1e-6 of the input. s
// is then snapped to x. The held output is x for low pass and 0 for high pass, since x - s is then
// 0.
bool ug_filter_1pole::try_settle(float input) {
  const float x = clean(input);
  const float next = x + a_ * (s_ - x);
  if (!(next == s_ || std::fabs(x - s_) < 1e-6f)) return false;
  s_ = x;
  held_ = high_pass_ ? 0.0f : x;
  return true;
}

void ug_filter_1pole::write_held(int at, int count) {
  float* out = out_ + at;
  const float v = held_;
  for (int i = 0; i < count; ++i) out[i] = v;
}

void ug_filter_1pole::reset_state() { s_ = 0.0f; }

namespace {
const RegisterModule reg_1pole_lp{ModuleType("1 Pole LP", 58, MT_INSERTABLE).unit<ug_filter_1pole>()};
const RegisterModule reg_1pole_hp{ModuleType("1 Pole HP", 101, MT_INSERTABLE).unit<ug_filter_1pole_hp>()};
}  // namespace

// ---- "All Pass" ---------------------------------------------------------------------

void ug_filter_allpass::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  signal_and_pitch(p, kPitchOctaveHelp);
  p.in(PN_RESONANCE, "Resonance", DT_VOLTS, "5").help("Controls the rollover frequency band width");
  p.out(PN_OUT, "Output", DT_VOLTS);
  p.param(PN_FREQ_SCALE, "Freq Scale", DT_ENUM, "0").list(kFreqScaleList).help(kFreqScaleHelp);
}

void ug_filter_allpass::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_SIGNAL, &in_signal_);
  p.bind_volts(PN_PITCH, &in_pitch_);
  p.bind_volts(PN_RESONANCE, &in_resonance_);
  p.bind_volts(PN_OUT, &out_);
  p.bind_value(PN_FREQ_SCALE, &freq_scale_);
}

void ug_filter_allpass::open() {
  // Entry i stands for x = i / 512. A holds exp(-2 * pi * x) and B holds 2 * cos(2 * pi * x), and
  // neither depends on the sample rate.
  a_table_ = shared_curve(*this, "ug_filter_allpass A", -1,
                          [](int i) { return std::exp(-kTwoPi * i / kCurveSteps); });
  b_table_ = shared_curve(*this, "ug_filter_allpass B", -1,
                          [](int i) { return 2.0 * std::cos(kTwoPi * i / kCurveSteps); });
  open_filter({&in_resonance_}, {&out_}, PN_FREQ_SCALE);
}

ug_filter_allpass::Coefficients ug_filter_allpass::coefficients(float pitch, float resonance) const {
  // Written so that NaN is the narrowest width.
  float w = 1.5f * resonance + 0.5f;
  if (!(w > 0.5f)) w = 0.5f;
  // The default Resonance of 0.5 gives a width of 1.25; the range is 0.5 to 4.
  if (w > 4.0f) w = 4.0f;
  // At least 1 Hz: at 0 both poles would sit on 1 and the state grow
  // without end.
  const float h = std::clamp(cutoff_hz(pitch) / sample_rate_, 1.0f / sample_rate_, 0.5f);
  // Capping h * w at 1 keeps the table reads in range, and reading A at c / 2 gives exp(-pi * c).
  // Worked for 440 Hz at 44100 Hz with w = 1.25: h ≈ 0.00998, a2 ≈ exp(-0.0784) ≈ 0.925, and a1 ≈
  // 2 * 0.962 * 0.998 ≈ 1.919.
  if (octave_mode() && pitch >= 0.0f) {
    const float c = std::min(h * w, 1.0f);
    return {table_read(a_table_->data(), c * 0.5f) * table_read(b_table_->data(), h), table_read(a_table_->data(), c)};
  }
  const double hd = h, wd = w;
  return {static_cast<float>(2.0 * std::exp(-std::numbers::pi * hd * wd) * std::cos(kTwoPi * hd)),
          static_cast<float>(std::exp(-kTwoPi * hd * wd))};
}

void ug_filter_allpass::update_coefficients(int at) { c_ = coefficients(read(in_pitch_, at), read(in_resonance_, at)); }

void ug_filter_allpass::choose_render() {
  set_process_fn(any_running({PN_PITCH, PN_RESONANCE}) ? &ug_filter_allpass::render<true> : &ug_filter_allpass::render<false>);
}

template <bool Run>
void ug_filter_allpass::render(int start, int count) {
  const float* in = in_signal_ + start;
  const float* pitch = in_pitch_ + start;
  const float* res = in_resonance_ + start;
  float* out = out_ + start;
  double s1 = s1_, s2 = s2_;
  Coefficients c = c_;
  for (int i = 0; i < count; ++i) {
    if constexpr (Run) c = coefficients(pitch[i], res[i]);
    // d is the new state: the input plus a1 times the last state, minus a2 times the one before.
    // The output uses the same coefficients in reverse order (a2, -a1, 1), which gives gain 1 at
    // every frequency.
    const double d = c.a1 * s1 + in[i] - c.a2 * s2;
    out[i] = static_cast<float>(s2 + c.a2 * d - c.a1 * s1);
    s2 = s1;
    s1 = d;
  }
  s1_ = s1;
  s2_ = s2;
  if (!(std::isfinite(s1) && std::isfinite(s2) && std::fabs(s1) < 1e30)) reset_after_fault(start, count);
}

// With s1 = s2 = d the output is d * (1 - a1 + a2), so this d makes the output equal the input. A
// zero denominator gives a non-finite d, which falls back to 0.
void ug_filter_allpass::prime(float input) {
  // The state a constant input leaves behind.
  const double d = clean(input) / (1.0 - c_.a1 + c_.a2);
  s1_ = s2_ = std::isfinite(d) ? d : 0.0;
}

bool ug_filter_allpass::try_settle(float input) {
  // The next three outputs of the state as it is must be the input.
  const double x = clean(input);
  // The three steps run on copies, so a failed test leaves the state untouched; on success prime
  // sets the exact rest for the input.
  double s1 = s1_, s2 = s2_;
  for (int i = 0; i < 3; ++i) {
    const double d = c_.a1 * s1 + x - c_.a2 * s2;
    if (!(std::fabs(s2 + c_.a2 * d - c_.a1 * s1 - x) < 1e-6)) return false;
    s2 = s1;
    s1 = d;
  }
  prime(input);
  held_ = static_cast<float>(x);
  return true;
}

void ug_filter_allpass::write_held(int at, int count) {
  float* out = out_ + at;
  const float v = held_;
  for (int i = 0; i < count; ++i) out[i] = v;
}

void ug_filter_allpass::reset_state() { s1_ = s2_ = 0.0; }

namespace {
const RegisterModule reg_allpass{ModuleType("All Pass", 67, MT_INSERTABLE).unit<ug_filter_allpass>()};
}  // namespace

}  // namespace mv
