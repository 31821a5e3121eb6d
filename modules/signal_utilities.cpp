// Signal utilities: amplifiers and mixers, arithmetic, logic gates and
// counters, followers, switches, the test tone, denormal helpers, "OS
// Command" and the obsolete types that old patches still name.
#include "modules/signal_utilities.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio_master.h"
#include "engine/command_runner.h"
#include "engine/engine_host.h"
#include "engine/module_registry.h"
#include "engine/plug_list.h"
#include "engine/shared_tables.h"
#include "engine/smart_output.h"

namespace mv {

// ---- Shared by the family ----------------------------------------------------------

namespace {

// The entries are in the order of FadeLaw below (Equal Intensity 0, Equal Power 1, Sqr Root 2), so
// the chosen index is the law; both faders declare "1" as the default, which is Equal Power.
const char kFadeLawList[] = "Equal Intensity (0dB), Equal Power(+3dB), Sqr Root";
// Shared by "Switch (1->Many)" and "Switch (Many->1)".
const char kChoiceHelp[] = "Chooses which output to route the input signal to.  Connect to a 'List Entry' module.";

// Logic inputs: high after rising above 3.33 V, low after falling below
// 1.67 V, unchanged between (and for NaN). Logic outputs are 5 V or 0.
constexpr float kLogicHigh = 0.33333334f;
// Block units: 1.0 is 10 V, so 0.16666667 is the 1.67 V low threshold and 0.5 below is the 5 V
// logic output.
constexpr float kLogicLow = 0.16666667f;
constexpr float kLogicOut = 0.5f;

// The threshold depends on the present level. A high input stays high until it drops below
// kLogicLow; a low one rises only above kLogicHigh. For example 0.25 (2.5 V) keeps either level.
// Both comparisons are false for NaN, so NaN keeps the level.
inline bool logic_level(bool was_high, float v) { return was_high ? !(v < kLogicLow) : v > kLogicHigh; }

// Curves over 0..1 in 512 steps, plus the entry that interpolation at 1
// reads.
constexpr int kCurveSteps = 512;
// 514 entries: entries 0..512 cover u = 0..1, and one more lets curve_at read t[i + 1] when u is
// exactly 1 (i = 512, f = 0).
constexpr int kCurvePoints = kCurveSteps + 2;

// u in 0..1 (the callers clamp it; NaN has become 0 there).
inline float curve_at(const float* t, float u) {
  // Linear interpolation between neighbouring entries. For example u = 0.3 gives pos 153.6, i =
  // 153 and f = 0.6, so the result is t[153] + 0.6 x (t[154] - t[153]). At u = 1 the result is
  // exactly t[512].
  const float pos = u * static_cast<float>(kCurveSteps);
  const int i = static_cast<int>(pos);
  const float f = pos - static_cast<float>(i);
  return t[i] + f * (t[i + 1] - t[i]);
}

// 0..1, NaN to 0.
inline float unit_clamp(float x) {
  // Written as comparisons, not std::clamp, so a NaN fails x > 0 and becomes 0.
  x = x > 0.0f ? x : 0.0f;
  return x < 1.0f ? x : 1.0f;
}

// floor that vectorises: integers round-trip through int, values too large
// to have a fraction (and NaN) pass unchanged.
inline float floor_fast(float x) {
  constexpr float kWhole = 8388608.0f;  // 2^23: no fraction from here on
  // The clamp keeps the int32 conversion defined for any input. The result of the clamped path is
  // discarded for |x| >= 2^23 anyway.
  float c = x > -kWhole ? x : -kWhole;
  c = c < kWhole ? c : kWhole;
  // The conversion truncates toward zero. A negative value with a fraction comes out one too high
  // and is lowered next: -1.5 truncates to -1, which is above -1.5, so the result is -2.
  float t = static_cast<float>(static_cast<std::int32_t>(c));
  t -= t > c ? 1.0f : 0.0f;
  // NaN fails the comparison and is returned unchanged, as are values of 2^23 or more, which are
  // already whole.
  return std::fabs(x) < kWhole ? t : x;
}
// -floor(-x): 1.2 gives -floor(-1.2) = -(-2) = 2, and -1.2 gives -floor(1.2) = -1.
inline float ceil_fast(float x) { return -floor_fast(-x); }

// The raw IEEE-754 bits, for the denormal units, which test the exponent and fraction fields
// directly.
inline std::uint32_t float_bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// VCA gains from a Volume sample v (block units; v <= 0 counts as 0).
double db_gain(double v) {
  // NaN and negative volumes fail v > 0.0 and count as 0.
  if (!(v > 0.0)) v = 0.0;
  // b is the power of ten: v = 1 (10 V) gives b = 0 and a gain of 1; v = 0.2 (2 V) gives b = -4
  // and 1e-4; v = 1.2 gives b = 1 and 10.
  double b = 5.0 * v - 5.0;
  // Below b = -4 (under 2 V) the slope triples, so v = 0 gives b = -5, then 3 x (-1) - 4 = -7, and
  // a gain of 1e-7 rather than 0.
  if (b < -4.0) b = 3.0 * (b + 4.0) - 4.0;
  return std::pow(10.0, b);
}

double exp_gain(double v) {
  if (!(v > 0.0)) v = 0.0;
  // The gain is 1 at v = 1 and 0 at v = 0. At v = 0.5: e^-1.5 = 0.2231 and e^-3 = 0.0498, so the
  // gain is 1 - 0.7769 / 0.9502 = 0.182. Above 1 the same formula keeps rising: v = 1.2 gives
  // about 1.87.
  return 1.0 - (1.0 - std::exp(-3.0 * (1.0 - v))) / (1.0 - std::exp(-3.0));
}

template <class Fill>
std::shared_ptr<const ULookup> curve_table(const ug_base& unit, const char* name, Fill&& fill) {
  // make fills all kCurvePoints entries with fill(i) converted to float. It runs against a ULookup
  // that the shared-table store hands over.
  auto make = [&](ULookup& t) {
    t.allocate(kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i) t.set(i, static_cast<float>(fill(i)));
  };
  // The table is requested under its name from the store of the unit's owner when it has one, and
  // from the unowned store otherwise. Every unit asking for "db Curve" asks under the same key.
  if (SharedTables* owner = shared_tables_of(unit)) return owner->get<ULookup>(name, -1, make);
  return SharedTables::get_unowned<ULookup>(name, -1, make);
}

std::shared_ptr<const ULookup> db_curve(const ug_base& unit) {
  return curve_table(unit, "db Curve", [](int i) {
    // a / 10 equals 5 x (i / 512) - 5, which is b in db_gain, and the break at a = -40 is b = -4.
    // So entry i is db_gain(i / 512): entry 0 is 1e-7, entry 102.4 would be 1e-4, and entry 512 is
    // 1.
    double a = 0.09765625 * i - 50.0;
    if (a < -40.0) a = 3.0 * (a + 40.0) - 40.0;
    return std::pow(10.0, a / 10.0);
  });
}

std::shared_ptr<const ULookup> exp_curve(const ug_base& unit) {
  // Entry i is exp_gain sampled at i / 512, so the table and the formula agree at every step.
  return curve_table(unit, "UVCA Trunc Exp Curve", [](int i) { return exp_gain(i / 512.0); });
}

std::shared_ptr<const ULookup> fade_curve(const ug_base& unit, int law) {
  // 0.0030679617 x 512 is about 1.5708, so entry 512 is sin(pi/2) = 1 and entry 256 is about
  // 0.707. This is the same curve law_gain computes for a held Equal Power share.
  if (law == 1) return curve_table(unit, "Sin Equal Power Curve", [](int i) { return std::sin(0.0030679617 * i); });
  // Any law other than 1 gets the square-root table. The callers use it only for kSqrRoot.
  return curve_table(unit, "Equal Power Curve", [](int i) { return std::sqrt(i / 512.0); });
}

// Streaming Volume, decibel curve: the table up to 10 V, the formula above
// (rare, so done in a second pass that leaves the first one branch-free).
// gain[i] = g(volume[i]) * scale[i]; scale may be null (1).
template <bool Scaled>
void db_gains(const float* table, const float* __restrict volume, const float* __restrict scale, float scale_c,
              float* __restrict gain, int count) {
  // A cheap first pass only records whether any sample is above 1.0 (10 V). It uses no branch, so
  // the loop can be vectorised.
  int over = 0;
  for (int i = 0; i < count; ++i) over |= volume[i] > 1.0f;
  // Volumes are clamped to 0..1 before the lookup, so NaN reads entry 0 (1e-7), and everything
  // above 10 V reads the 10 V entry until the second pass replaces it.
  for (int i = 0; i < count; ++i) {
    const float s = Scaled ? scale[i] : scale_c;
    gain[i] = s * curve_at(table, unit_clamp(volume[i]));
  }
  // The usual case ends here, with every gain taken from the table.
  if (!over) return;
  // Only samples above 10 V are recomputed with the formula. For example, a volume of 1.2 first
  // gets the table's 1.0, then 10.
  for (int i = 0; i < count; ++i)
    if (volume[i] > 1.0f) gain[i] = (Scaled ? scale[i] : scale_c) * static_cast<float>(db_gain(volume[i]));
}

}  // namespace

// ---- ug_utility ----------------------------------------------------------------------

void ug_utility::open() {
  // Gives every unconnected single-input volts plug a constant block, so the units can read any
  // bound input pointer without checking for null.
  ug_base::open();
  InterfaceObjectArray declarations;
  bool listed = false;
  // Plugs are skipped if they are outputs, take several inputs, carry no volts, or have no bound
  // pointer. A plug whose pointer is already set has a source and keeps it.
  for (UPlug* p : plugs) {
    if (p->data_type != DT_VOLTS || p->is_output() || p->multi_input() || !p->variable) continue;
    auto** block = static_cast<float**>(p->variable);
    if (*block) continue;
    // The declarations are built only once, and only when at least one plug needs a default value.
    if (!listed) {
      list_plugs(declarations);
      listed = true;
    }
    float v = 0.0f;
    const int d = p->declaration_index;
    // The default text is in volts and is stored x0.1 in block units: "8" becomes 0.8. If the
    // index is out of range, or from_chars fails and leaves volts at 0, the block holds 0.
    if (d >= 0 && d < static_cast<int>(declarations.size())) {
      const std::string& text = declarations[static_cast<std::size_t>(d)].default_value;
      double volts = 0.0;
      std::from_chars(text.data(), text.data() + text.size(), volts);
      v = static_cast<float>(volts * 0.1);
    }
    // The block is one sub-block long plus the spare samples. The plug keeps a pointer into the
    // inner vector. Moving the inner vectors when fallback_ grows keeps their buffers, so earlier
    // pointers stay valid.
    fallback_.emplace_back(static_cast<std::size_t>(std::max(1, subblock_size()) + USampBlock::kSpare), v);
    *block = fallback_.back().data();
  }
  // The first run decides how the unit processes, once all plugs are in place.
  set_process_fn(&ug_utility::process_first);
}

void ug_utility::process_first(int start, int count) {
  // A pass with no plug and ST_STOP makes the unit choose a process function from the present
  // states of all its inputs. Every on_input_state in this file ignores the plug and state
  // arguments.
  on_input_state(clock, nullptr, ST_STOP);
  // The function just chosen does this run's samples.
  const process_func chosen = process_fn;
  // Without this call, the first block would get no output from the function just chosen.
  if (chosen != static_cast<process_func>(&ug_utility::process_first)) (this->*chosen)(start, count);
}

// Replaces any earlier held set, with up to two outputs. Each held output is marked ST_ONE_OFF at
// time and then filled with its constant for the sleep countdown.
void ug_utility::hold(std::uint32_t time, int out1, float v1, int out2, float v2) {
  held_count_ = 0;
  held_[held_count_++] = {plug(out1)->get_samples(), v1};
  plug(out1)->set_state(time, ST_ONE_OFF);
  if (out2 >= 0) {
    held_[held_count_++] = {plug(out2)->get_samples(), v2};
    plug(out2)->set_state(time, ST_ONE_OFF);
  }
  reset_sleep_countdown();
  set_process_fn(&ug_utility::process_held);
}

void ug_utility::process_held(int start, int count) {
  // Only the first sleep_countdown samples are written. After that the blocks already hold the
  // value. For example, with a countdown of 100 and blocks of 64, the first run writes 64 samples
  // and leaves 36, and the second writes 36, reaches -28 and suspends.
  const int n = std::min(count, sleep_countdown);
  for (int k = 0; k < held_count_; ++k) {
    float* __restrict out = held_[k].block + start;
    const float v = held_[k].value;
    for (int i = 0; i < n; ++i) out[i] = v;
  }
  sleep_countdown -= count;
  if (sleep_countdown <= 0) set_process_fn(&ug_base::suspend_when_idle);
}

// ---- "1 KHz Tone" -------------------------------------------------------------------

class ug_test_tone : public ug_base {
 public:
  enum PlugIndex : int { PN_OUT };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.out(PN_OUT, "Signal Out", DT_VOLTS).help("Output Signal");
  }

  ug_base* create() override { return new ug_test_tone(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_volts(PN_OUT, &out_);
  }
  void open() override {
    ug_base::open();
    phase_ = 0.0f;
    // 2 pi x 1000 radians per second as a per-sample step: about 0.1425 radians at 44.1 kHz.
    increment_ = 6283.1855f / sample_rate();
    // The output streams from the start and never stops, since the tone has no inputs.
    plug(PN_OUT)->set_state(clock, ST_RUN);
    set_process_fn(&ug_test_tone::run);
  }

 private:
  void run(int start, int count) {
    constexpr float kTwoPi = 6.2831855f;
    float* out = out_ + start;
    float phase = phase_;
    for (int i = 0; i < count; ++i) {
      // Amplitude 0.5 in block units is a 5 V peak.
      out[i] = 0.5f * std::sin(phase);
      phase += increment_;
      // Wrapping once per step keeps the phase between 0 and 2 pi plus one step, so sin keeps its
      // single-precision accuracy.
      if (phase > kTwoPi) phase -= kTwoPi;
    }
    phase_ = phase;
  }

  float* out_ = nullptr;
  float phase_ = 0.0f;
  float increment_ = 0.0f;
};

namespace {
const RegisterModule reg_test_tone{ModuleType("1 KHz Tone", 80, MT_INSERTABLE).unit<ug_test_tone>()};
}  // namespace

// ---- "VCA" --------------------------------------------------------------------------

class ug_vca : public ug_utility {
 public:
  enum PlugIndex : int { PN_SIGNAL, PN_VOLUME, PN_OUT, PN_RESPONSE_CURVE };
  enum Curve : int { kDecibel, kExponential, kLinear };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_SIGNAL, "Signal", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
    // Unconnected, Volume reads 0.8 (8 V) from the fallback block.
    p.in(PN_VOLUME, "Volume", DT_VOLTS, "8");
    p.out(PN_OUT, "Output", DT_VOLTS);
    // The default "1" is Exponential, which is also what curve() uses for an out-of-range value.
    p.param(PN_RESPONSE_CURVE, "Response Curve", DT_ENUM, "1")
        .list("Decibel,Exponential,Linear")
        .help("In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)");
  }

  ug_base* create() override { return new ug_vca(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_volts(PN_SIGNAL, &in_signal_);
    p.bind_volts(PN_VOLUME, &in_volume_);
    p.bind_volts(PN_OUT, &out_);
    p.bind_value(PN_RESPONSE_CURVE, &curve_);
  }
  void open() override {
    db_table_ = db_curve(*this);
    exp_table_ = exp_curve(*this);
    ug_utility::open();
  }
  void on_input_state(std::uint32_t time, UPlug* p, int state) override;

 private:
  // Guards against a stored value outside the list. For example, 7 plays as Exponential.
  int curve() const { return curve_ >= kDecibel && curve_ <= kLinear ? int{curve_} : int{kExponential}; }
  // Held Volume: the formulas.
  float gain(float v) const {
    switch (curve()) {
      case kDecibel: return static_cast<float>(db_gain(v));
      case kExponential: return static_cast<float>(exp_gain(v));
      // Linear: negative volumes and NaN give 0.
      default: return v > 0.0f ? v : 0.0f;
    }
  }
  void run_signal(int start, int count);
  template <int C, bool SignalRuns>
  void run_volume(int start, int count);

  float* in_signal_ = nullptr;
  float* in_volume_ = nullptr;
  float* out_ = nullptr;
  std::int16_t curve_ = kExponential;
  std::shared_ptr<const ULookup> db_table_, exp_table_;
  float signal_ = 0.0f;
  float gain_ = 0.0f;
};

void ug_vca::on_input_state(std::uint32_t time, UPlug*, int) {
  // Every change re-derives the whole mode from all inputs, whichever plug changed.
  const bool signal_runs = streams(PN_SIGNAL), volume_runs = streams(PN_VOLUME);
  signal_ = now(in_signal_);
  const float v = now(in_volume_);
  // A held 0 on either input is silence, whatever the other does.
  if ((!signal_runs && signal_ == 0.0f) || (!volume_runs && !(v > 0.0f))) {
    hold(time, PN_OUT, 0.0f);
    return;
  }
  if (!volume_runs) {
    // A held Volume turns into one gain computed by the formula, not the table.
    gain_ = gain(v);
    if (!signal_runs) {
      // Both inputs held: the output holds their product.
      hold(time, PN_OUT, signal_ * gain_);
      return;
    }
    set_process_fn(&ug_vca::run_signal);
  } else {
    // Rows are the curve in Curve order, columns whether Signal streams.
    static constexpr process_func kRun[3][2] = {
        {static_cast<process_func>(&ug_vca::run_volume<kDecibel, false>),
         static_cast<process_func>(&ug_vca::run_volume<kDecibel, true>)},
        {static_cast<process_func>(&ug_vca::run_volume<kExponential, false>),
         static_cast<process_func>(&ug_vca::run_volume<kExponential, true>)},
        {static_cast<process_func>(&ug_vca::run_volume<kLinear, false>),
         static_cast<process_func>(&ug_vca::run_volume<kLinear, true>)},
    };
    set_process_fn(kRun[curve()][signal_runs ? 1 : 0]);
  }
  run_from(time, PN_OUT);
}

// Signal streams while Volume holds: one multiply per sample by the gain from on_input_state.
void ug_vca::run_signal(int start, int count) {
  const float* __restrict in = in_signal_ + start;
  float* __restrict out = out_ + start;
  const float g = gain_;
  for (int i = 0; i < count; ++i) out[i] = in[i] * g;
}

// Streaming Volume: the curve tables up to 10 V (their lookups cannot be
// vectorised without gathers), the formulas above it in a second pass that
// keeps the first one branch-free.
template <int C, bool SignalRuns>
void ug_vca::run_volume(int start, int count) {
  const float* __restrict vol = in_volume_ + start;
  const float* __restrict sig = in_signal_ + start;
  float* __restrict out = out_ + start;
  const float s = signal_;
  if constexpr (C == kLinear) {
    // Linear: the volume itself is the gain, with negatives set to 0.
    for (int i = 0; i < count; ++i) out[i] = (SignalRuns ? sig[i] : s) * (vol[i] > 0.0f ? vol[i] : 0.0f);
  } else if constexpr (C == kDecibel) {
    // The signal stream (or the held signal) is the scale, so db_gains writes the output samples
    // directly.
    db_gains<SignalRuns>(db_table_->data(), vol, sig, s, out, count);
  } else {
    const float* t = exp_table_->data();
    // The same two passes as db_gains, with exp_gain above 10 V. For example, a volume of 1.2
    // gives about 1.87 instead of the table's 1.
    int over = 0;
    for (int i = 0; i < count; ++i) over |= vol[i] > 1.0f;
    for (int i = 0; i < count; ++i) out[i] = (SignalRuns ? sig[i] : s) * curve_at(t, unit_clamp(vol[i]));
    if (over) {
      for (int i = 0; i < count; ++i)
        if (vol[i] > 1.0f) out[i] = (SignalRuns ? sig[i] : s) * static_cast<float>(exp_gain(vol[i]));
    }
  }
}

namespace {
const RegisterModule reg_vca{ModuleType("VCA", 13, MT_INSERTABLE).unit<ug_vca>()};
}  // namespace

// ---- Two inputs, one output: "Level Adj", "Ring Modulator", "Multiply",
// "Divide", "Subtract", "Quantiser", "Comparator" -------------------------------------

// Input 1 and Input 2 (plugs 0 and 1) to Output (plug 2) through Op: a loop
// for both streaming, one for each held as a constant, and a held output
// when neither streams. An Op with a zero short cut holds 0 as soon as
// either input holds 0, whatever the other does.
template <class Self, class Op>
class ug_math_base : public ug_utility {
 public:
  // Self supplies declare, may replace bind_more and op, and must keep these plug positions.
  enum PlugIndex : int { PN_IN1, PN_IN2, PN_OUT };

  // CRTP: create, declare, bind_more and op all resolve to the final class.
  ug_base* create() override { return new Self(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    Self::declare(d);
    p.bind_volts(PN_IN1, &in1_);
    p.bind_volts(PN_IN2, &in2_);
    p.bind_volts(PN_OUT, &out_);
    static_cast<Self*>(this)->bind_more(p);
  }
  void on_input_state(std::uint32_t time, UPlug*, int) override {
    // The operation is rebuilt at each change, so the Comparator's Hi and Lo values are read here
    // and not per sample.
    op_ = static_cast<Self*>(this)->op();
    const bool run1 = streams(PN_IN1), run2 = streams(PN_IN2);
    a_ = now(in1_);
    b_ = now(in2_);
    // Decided at compile time per Op. Only an exact held 0 counts: a streaming input that happens
    // to be 0 does not.
    if constexpr (Op::kZeroShortCut) {
      if ((!run1 && a_ == 0.0f) || (!run2 && b_ == 0.0f)) {
        hold(time, PN_OUT, 0.0f);
        return;
      }
    }
    if (!run1 && !run2) {
      // Neither input streams: the output holds the single result.
      hold(time, PN_OUT, op_(a_, b_));
      return;
    }
    if (run1 && run2) {
      set_process_fn(&ug_math_base::run<true, true>);
    } else if (run1) {
      set_process_fn(&ug_math_base::run<true, false>);
    } else {
      set_process_fn(&ug_math_base::run<false, true>);
    }
    run_from(time, PN_OUT);
  }

 protected:
  void bind_more(PlugList&) {}
  Op op() const { return Op{}; }

 private:
  // Each instance reads only what streams and uses the held a_ or b_ for the other input, so the
  // loop has no branch.
  template <bool Run1, bool Run2>
  void run(int start, int count) {
    const float* __restrict x = in1_ + start;
    const float* __restrict y = in2_ + start;
    float* __restrict out = out_ + start;
    // A local copy of the operation, for the same reason as a and b.
    const Op op = op_;
    const float a = a_, b = b_;
    for (int i = 0; i < count; ++i) out[i] = op(Run1 ? x[i] : a, Run2 ? y[i] : b);
  }

  float* in1_ = nullptr;
  float* in2_ = nullptr;
  float* out_ = nullptr;
  Op op_{};
  float a_ = 0.0f, b_ = 0.0f;
};

namespace {

struct ProductOp {
  static constexpr bool kZeroShortCut = true;
  // In block units a product is normalised: 0.5 x 0.2 = 0.1, so 5 V x 2 V gives 1 V.
  float operator()(float x, float y) const { return x * y; }
};
struct MultiplyOp {
  // Also held at 0 by a held 0 (so no infinity times 0 makes a NaN).
  static constexpr bool kZeroShortCut = true;
  // The x10 turns the block-unit product into volts: 0.5 x 0.2 x 10 = 1.0, so 5 V x 2 V gives 10
  // V.
  float operator()(float x, float y) const { return 10.0f * (x * y); }
};
struct DivideOp {
  static constexpr bool kZeroShortCut = false;
  // 0.1 x 0.5 / 0.2 = 0.25, so 5 V / 2 V gives 2.5 V, the quotient in volts.
  float operator()(float x, float y) const { return 0.1f * x / y; }
};
struct SubtractOp {
  static constexpr bool kZeroShortCut = false;
  float operator()(float x, float y) const { return x - y; }
};
struct QuantiseOp {
  static constexpr bool kZeroShortCut = false;
  float operator()(float x, float step) const {
    // Steps below 1e-9, including 0, negatives and NaN, are raised to 1e-9, so the division stays
    // finite.
    const float s = step > 1e-9f ? step : 1e-9f;
    // Adding half a step before the floor rounds to nearest. For example, x = 0.37 with step 0.1:
    // 4.2 floors to 4, giving 0.4. For -0.35: -3 stays -3, giving -0.3.
    return s * floor_fast((x + 0.5f * s) / s);
  }
};
struct CompareOp {
  static constexpr bool kZeroShortCut = false;
  float hi = 0.5f, lo = -0.5f;
  // Equal inputs, or NaN on either side, give lo.
  float operator()(float a, float b) const { return a > b ? hi : lo; }
};

// Both products take their first input as a signal; "Subtract" does not.
void declare_two_inputs(InterfaceObjectArray& d, std::uint32_t first_input_flags, std::uint32_t second_input_flags) {
  PlugList p{d};
  // Both inputs default to 8 V; only the flags differ between the units.
  p.in(0, "Input 1", DT_VOLTS, "8").flags(first_input_flags);
  p.in(1, "Input 2", DT_VOLTS, "8").flags(second_input_flags);
  p.out(2, "Output", DT_VOLTS);
}

}  // namespace

// "Level Adj", "Ring Modulator": the product, normalised (5 V x 2 V = 1 V).
class ug_multiplier : public ug_math_base<ug_multiplier, ProductOp> {
 public:
  // Neither input of the products is polyphonic.
  static void declare(InterfaceObjectArray& d) { declare_two_inputs(d, IO_NOT_POLYPHONIC, IO_NOT_POLYPHONIC); }
};

// The product of the volts (5 V x 2 V = 10 V).
class ug_math_mult : public ug_math_base<ug_math_mult, MultiplyOp> {
 public:
  static void declare(InterfaceObjectArray& d) { declare_two_inputs(d, IO_NOT_POLYPHONIC, IO_POLY_DEFAULT); }
};

// The quotient of the volts; by 0 as floating point has it (the host never
// sees the infinity: "VST Output" writes 0 for it).
class ug_math_div : public ug_math_base<ug_math_div, DivideOp> {
 public:
  static void declare(InterfaceObjectArray& d) { declare_two_inputs(d, IO_NOT_POLYPHONIC, IO_POLY_DEFAULT); }
};

class ug_math_sub : public ug_math_base<ug_math_sub, SubtractOp> {
 public:
  // Subtract is the only one of these whose inputs are both IO_POLY_DEFAULT.
  static void declare(InterfaceObjectArray& d) { declare_two_inputs(d, IO_POLY_DEFAULT, IO_POLY_DEFAULT); }
};

// Rounds to the nearest multiple of Step Size (halves up).
class ug_quantiser : public ug_math_base<ug_quantiser, QuantiseOp> {
 public:
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_IN1, "Signal In", DT_VOLTS, "0");
    p.in(PN_IN2, "Step Size", DT_VOLTS, "1").help("Quantisation step size in Volts");
    p.out(PN_OUT, "Signal Out", DT_VOLTS);
  }
};

// Hi Out Val when Input A is above Input B, else Lo Out Val.
class ug_comparator : public ug_math_base<ug_comparator, CompareOp> {
 public:
  // PN_HI_OUT is 3 and PN_LO_OUT is 4, after the three shared plugs.
  enum : int { PN_HI_OUT = PN_OUT + 1, PN_LO_OUT };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_IN1, "Input A", DT_VOLTS, "8");
    p.in(PN_IN2, "Input B", DT_VOLTS, "8");
    p.out(PN_OUT, "Output", DT_VOLTS);
    p.param(PN_HI_OUT, "Hi Out Val", DT_DOUBLE, "5");
    p.param(PN_LO_OUT, "Lo Out Val", DT_DOUBLE, "-5");
  }
  void bind_more(PlugList& p) {
    p.bind_value(PN_HI_OUT, &hi_volts_);
    p.bind_value(PN_LO_OUT, &lo_volts_);
  }
  // The volt parameters become block units: the defaults 5 and -5 give 0.5 and -0.5.
  CompareOp op() const { return CompareOp{static_cast<float>(0.1 * hi_volts_), static_cast<float>(0.1 * lo_volts_)}; }

 private:
  double hi_volts_ = 5.0;
  double lo_volts_ = -5.0;
};

namespace {
const RegisterModule reg_level_adj{ModuleType("Level Adj", 11, MT_INSERTABLE).unit<ug_multiplier>()};
const RegisterModule reg_ring{ModuleType("Ring Modulator", 61, MT_INSERTABLE).unit<ug_multiplier>()};
const RegisterModule reg_multiply{ModuleType("Multiply", 106, MT_INSERTABLE).unit<ug_math_mult>()};
const RegisterModule reg_divide{ModuleType("Divide", 107, MT_INSERTABLE).unit<ug_math_div>()};
const RegisterModule reg_subtract{ModuleType("Subtract", 108, MT_INSERTABLE).unit<ug_math_sub>()};
const RegisterModule reg_quantiser{ModuleType("Quantiser", 103, MT_INSERTABLE).unit<ug_quantiser>()};
const RegisterModule reg_comparator{ModuleType("Comparator", 98, MT_INSERTABLE).unit<ug_comparator>()};
}  // namespace

// ---- "Pan" and "X-Mix" ---------------------------------------------------------------

namespace {

enum FadeLaw : int { kEqualIntensity, kEqualPower, kSqrRoot };

// Any stored value outside 0..2 plays as Equal Power, the declared default.
int fade_law_of(std::int16_t law) { return law >= kEqualIntensity && law <= kSqrRoot ? int{law} : int{kEqualPower}; }

// The share u (0..1) of one side through the law: itself, or its table.
template <int Law>
inline float fade(const float* t, float u) {
  // Equal Intensity is the share itself, so its table argument is never read.
  if constexpr (Law == kEqualIntensity) {
    return u;
  } else {
    return curve_at(t, u);
  }
}

}  // namespace

// Left = input x L(a) x volume, Right = input x L(1 - a) x volume, with
// a = 0.5 - Pan (clamped to 0..1) and the decibel gain of Volume.
class ug_pan : public ug_utility {
 public:
  enum PlugIndex : int { PN_IN, PN_PAN, PN_LEFT, PN_RIGHT, PN_VOLUME, PN_FADE_LAW };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_IN, "Input", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC).help("Audio signal input");
    // At -5 V the share a is 1 (all left); at 0 V each side gets L(0.5), which is 0.707 for Equal
    // Power and Sqr Root and 0.5 for Equal Intensity.
    p.in(PN_PAN, "Pan", DT_VOLTS, "0").list("5,-5,5,-5").help("-5V = Left, +5V = Right");
    p.out(PN_LEFT, "Left Out", DT_VOLTS);
    p.out(PN_RIGHT, "Right Out", DT_VOLTS);
    p.in(PN_VOLUME, "Volume", DT_VOLTS, "8")
        .help("Controls the Volume of the input signal. 10 V = original volume, 0 V = silence");
    p.param(PN_FADE_LAW, "Fade Law", DT_ENUM, "1").list(kFadeLawList).help("Chooses different cross fade laws");
  }

  ug_base* create() override { return new ug_pan(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_volts(PN_IN, &in_);
    p.bind_volts(PN_PAN, &in_pan_);
    p.bind_volts(PN_LEFT, &out_left_);
    p.bind_volts(PN_RIGHT, &out_right_);
    p.bind_volts(PN_VOLUME, &in_volume_);
    p.bind_value(PN_FADE_LAW, &law_);
  }
  void open() override {
    // All three tables are fetched before the first run. law_table picks between the last two at
    // run time.
    db_table_ = db_curve(*this);
    sin_table_ = fade_curve(*this, kEqualPower);
    sqrt_table_ = fade_curve(*this, kSqrRoot);
    // Holds the per-sample Volume gains of one run when Volume streams.
    scratch_.assign(static_cast<std::size_t>(std::max(1, subblock_size()) + USampBlock::kSpare), 0.0f);
    ug_utility::open();
  }
  void on_input_state(std::uint32_t time, UPlug* p, int state) override;

 private:
  // Equal Intensity also gets the square-root table here, but fade<kEqualIntensity> ignores it.
  const float* law_table() const { return fade_law_of(law_) == kEqualPower ? sin_table_->data() : sqrt_table_->data(); }
  // Held shares use these formulas. For Equal Power and Sqr Root they are the same curves the
  // tables sample.
  float law_gain(float u) const {
    switch (fade_law_of(law_)) {
      case kEqualIntensity: return u;
      case kEqualPower: return static_cast<float>(std::sin(std::numbers::pi / 2 * u));
      default: return std::sqrt(u);
    }
  }
  void run_fixed_gains(int start, int count);
  template <int Law, bool InRuns, bool PanRuns, bool VolRuns>
  void run(int start, int count);

  float* in_ = nullptr;
  float* in_pan_ = nullptr;
  float* out_left_ = nullptr;
  float* out_right_ = nullptr;
  float* in_volume_ = nullptr;
  std::int16_t law_ = kEqualPower;
  std::shared_ptr<const ULookup> db_table_, sin_table_, sqrt_table_;
  std::vector<float> scratch_;
  float input_ = 0.0f, pan_ = 0.0f, volume_ = 0.0f;
  float gain_left_ = 0.0f, gain_right_ = 0.0f;
};

void ug_pan::on_input_state(std::uint32_t time, UPlug*, int) {
  const bool in_runs = streams(PN_IN), pan_runs = streams(PN_PAN), vol_runs = streams(PN_VOLUME);
  input_ = now(in_);
  pan_ = now(in_pan_);
  const float v = now(in_volume_);
  // As in the VCA, a held input of exactly 0, or a held volume of 0 or below, holds both outputs
  // at 0.
  if ((!in_runs && input_ == 0.0f) || (!vol_runs && !(v > 0.0f))) {
    hold(time, PN_LEFT, 0.0f, PN_RIGHT, 0.0f);
    return;
  }
  // The held volume's decibel gain (formula, not table). Used whenever Volume does not stream.
  volume_ = static_cast<float>(db_gain(v));
  // With Pan and Volume both held, both side gains are fixed once here.
  if (!pan_runs && !vol_runs) {
    const float a = unit_clamp(0.5f - pan_);
    gain_left_ = law_gain(a) * volume_;
    gain_right_ = law_gain(1.0f - a) * volume_;
    if (!in_runs) {
      hold(time, PN_LEFT, input_ * gain_left_, PN_RIGHT, input_ * gain_right_);
      return;
    }
    set_process_fn(&ug_pan::run_fixed_gains);
  } else {
    using fn = void (ug_pan::*)(int, int);
#define MV_PAN(L)                                                                                            \
  {&ug_pan::run<L, false, false, true>, &ug_pan::run<L, false, true, false>, &ug_pan::run<L, false, true, true>, \
   &ug_pan::run<L, true, false, true>, &ug_pan::run<L, true, true, false>, &ug_pan::run<L, true, true, true>}
    static constexpr fn kRun[3][6] = {MV_PAN(kEqualIntensity), MV_PAN(kEqualPower), MV_PAN(kSqrRoot)};
#undef MV_PAN
    // Columns: 0 is Pan held and Volume streaming (reached only then, since one of them streams
    // here), 1 is only Pan streaming, 2 is both; Input streaming adds 3.
    const int which = (in_runs ? 3 : 0) + (pan_runs ? (vol_runs ? 2 : 1) : 0);
    set_process_fn(kRun[fade_law_of(law_)][which]);
  }
  // Both outputs follow the same process function.
  run_from(time, PN_LEFT);
  run_from(time, PN_RIGHT);
}

// Only Input streams: two multiplies per sample with the fixed side gains.
void ug_pan::run_fixed_gains(int start, int count) {
  const float* __restrict in = in_ + start;
  float* __restrict left = out_left_ + start;
  float* __restrict right = out_right_ + start;
  const float gl = gain_left_, gr = gain_right_;
  for (int i = 0; i < count; ++i) {
    left[i] = in[i] * gl;
    right[i] = in[i] * gr;
  }
}

template <int Law, bool InRuns, bool PanRuns, bool VolRuns>
void ug_pan::run(int start, int count) {
  const float* __restrict in = in_ + start;
  const float* __restrict pan = in_pan_ + start;
  float* __restrict left = out_left_ + start;
  float* __restrict right = out_right_ + start;
  float* __restrict vol = scratch_.data();
  // The streaming Volume's decibel gains go into scratch_ first, so the main loop has only table
  // lookups.
  if constexpr (VolRuns) db_gains<false>(db_table_->data(), in_volume_ + start, nullptr, 1.0f, vol, count);
  const float* t = law_table();
  const float x = input_, p0 = pan_, v0 = volume_;
  for (int i = 0; i < count; ++i) {
    // The same share as the held case, per sample when Pan streams.
    const float a = unit_clamp(0.5f - (PanRuns ? pan[i] : p0));
    const float g = (InRuns ? in[i] : x) * (VolRuns ? vol[i] : v0);
    left[i] = g * fade<Law>(t, a);
    right[i] = g * fade<Law>(t, 1.0f - a);
  }
}

// out = A x L(1 - a) + B x L(a), with a = 0.5 - Mix: +5 V gives Input A,
// -5 V Input B.
class ug_cross_fade : public ug_utility {
 public:
  // Unlike the VCA and Pan, a held 0 does not silence the output: both inputs take part in the
  // mix.
  enum PlugIndex : int { PN_IN_A, PN_IN_B, PN_MIX, PN_OUT, PN_FADE_LAW };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_IN_A, "Input A", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
    p.in(PN_IN_B, "Input B", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
    // +5 V gives share 0, so the output is A x L(1) = A; -5 V gives share 1, so the output is B.
    p.in(PN_MIX, "Mix", DT_VOLTS, "0").list("5,-5,5,-5").help("Varies the mix from +5V - Input A, to -5V - Input B");
    p.out(PN_OUT, "Signal Out", DT_VOLTS);
    p.param(PN_FADE_LAW, "Fade Law", DT_ENUM, "1").list(kFadeLawList).help("Chooses different cross fade laws");
  }

  ug_base* create() override { return new ug_cross_fade(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_volts(PN_IN_A, &in_a_);
    p.bind_volts(PN_IN_B, &in_b_);
    p.bind_volts(PN_MIX, &in_mix_);
    p.bind_volts(PN_OUT, &out_);
    p.bind_value(PN_FADE_LAW, &law_);
  }
  void open() override {
    sin_table_ = fade_curve(*this, kEqualPower);
    sqrt_table_ = fade_curve(*this, kSqrRoot);
    ug_utility::open();
  }
  void on_input_state(std::uint32_t time, UPlug* p, int state) override;

 private:
  template <int Law, bool ARuns, bool BRuns, bool MixRuns>
  void run(int start, int count);
  template <int Law>
  static process_func pick(int which);

  float* in_a_ = nullptr;
  float* in_b_ = nullptr;
  float* in_mix_ = nullptr;
  float* out_ = nullptr;
  std::int16_t law_ = kEqualPower;
  std::shared_ptr<const ULookup> sin_table_, sqrt_table_;
  float a_ = 0.0f, b_ = 0.0f, mix_ = 0.0f;
};

// which: bit 2 Input A streams, bit 1 Input B, bit 0 Mix.
template <int Law>
process_func ug_cross_fade::pick(int which) {
  // Index 0 (nothing streams) is never looked up, because on_input_state holds the output instead.
  static constexpr process_func kRun[8] = {
      nullptr,
      static_cast<process_func>(&ug_cross_fade::run<Law, false, false, true>),
      static_cast<process_func>(&ug_cross_fade::run<Law, false, true, false>),
      static_cast<process_func>(&ug_cross_fade::run<Law, false, true, true>),
      static_cast<process_func>(&ug_cross_fade::run<Law, true, false, false>),
      static_cast<process_func>(&ug_cross_fade::run<Law, true, false, true>),
      static_cast<process_func>(&ug_cross_fade::run<Law, true, true, false>),
      static_cast<process_func>(&ug_cross_fade::run<Law, true, true, true>),
  };
  return kRun[which];
}

void ug_cross_fade::on_input_state(std::uint32_t time, UPlug*, int) {
  // For example, A streaming with Mix streaming and B held gives 4 + 1 = 5, which selects run<Law,
  // true, false, true>.
  const int which = (streams(PN_IN_A) ? 4 : 0) + (streams(PN_IN_B) ? 2 : 0) + (streams(PN_MIX) ? 1 : 0);
  a_ = now(in_a_);
  b_ = now(in_b_);
  mix_ = now(in_mix_);
  const int law = fade_law_of(law_);
  if (which == 0) {
    // Everything held: the output holds one mixed value, computed with the same tables the run
    // loops use.
    const float share = unit_clamp(0.5f - mix_);
    const float* t = law == kEqualPower ? sin_table_->data() : sqrt_table_->data();
    // Law 0 uses the shares directly and ignores t.
    const float ga = law == kEqualIntensity ? 1.0f - share : curve_at(t, 1.0f - share);
    const float gb = law == kEqualIntensity ? share : curve_at(t, share);
    hold(time, PN_OUT, a_ * ga + b_ * gb);
    return;
  }
  switch (law) {
    case kEqualIntensity: set_process_fn(pick<kEqualIntensity>(which)); break;
    case kEqualPower: set_process_fn(pick<kEqualPower>(which)); break;
    default: set_process_fn(pick<kSqrRoot>(which)); break;
  }
  run_from(time, PN_OUT);
}

template <int Law, bool ARuns, bool BRuns, bool MixRuns>
void ug_cross_fade::run(int start, int count) {
  const float* __restrict xa = in_a_ + start;
  const float* __restrict xb = in_b_ + start;
  const float* __restrict mix = in_mix_ + start;
  float* __restrict out = out_ + start;
  // Chosen at compile time per Law. Equal Intensity gets a pointer it never reads.
  const float* t = Law == kEqualPower ? sin_table_->data() : sqrt_table_->data();
  const float a0 = a_, b0 = b_, m0 = mix_;
  for (int i = 0; i < count; ++i) {
    const float share = unit_clamp(0.5f - (MixRuns ? mix[i] : m0));
    out[i] = (ARuns ? xa[i] : a0) * fade<Law>(t, 1.0f - share) + (BRuns ? xb[i] : b0) * fade<Law>(t, share);
  }
}

namespace {
const RegisterModule reg_x_mix{ModuleType("X-Mix", 36, MT_INSERTABLE).unit<ug_cross_fade>()};
const RegisterModule reg_pan{ModuleType("Pan", 37, MT_INSERTABLE).unit<ug_pan>()};
}  // namespace

// ---- "Clipper" ----------------------------------------------------------------------

class ug_clipper : public ug_utility {
 public:
  enum PlugIndex : int { PN_IN, PN_HI_LIMIT, PN_LO_LIMIT, PN_OUT };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_IN, "Signal In", DT_VOLTS, "0");
    p.in(PN_HI_LIMIT, "Hi Limit", DT_VOLTS, "5").help("Clips any input signal above this voltage");
    p.in(PN_LO_LIMIT, "Lo Limit", DT_VOLTS, "-2")
        .list("-100, 0, 0, -10")
        .help("Clips any input signal below this voltage");
    p.out(PN_OUT, "Signal Out", DT_VOLTS);
  }

  ug_base* create() override { return new ug_clipper(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_volts(PN_IN, &in_);
    p.bind_volts(PN_HI_LIMIT, &in_hi_);
    p.bind_volts(PN_LO_LIMIT, &in_lo_);
    p.bind_volts(PN_OUT, &out_);
  }
  void on_input_state(std::uint32_t time, UPlug*, int) override {
    // Bits: 4 Signal In streams, 2 Hi Limit streams, 1 Lo Limit streams. The table below follows
    // the same order.
    const int which = (streams(PN_IN) ? 4 : 0) + (streams(PN_HI_LIMIT) ? 2 : 0) + (streams(PN_LO_LIMIT) ? 1 : 0);
    x_ = now(in_);
    hi_ = now(in_hi_);
    lo_ = now(in_lo_);
    if (which == 0) {
      // All three held: the output holds the clipped value.
      hold(time, PN_OUT, clip(x_, hi_, lo_));
      return;
    }
    static constexpr process_func kRun[8] = {
        nullptr,
        static_cast<process_func>(&ug_clipper::run<false, false, true>),
        static_cast<process_func>(&ug_clipper::run<false, true, false>),
        static_cast<process_func>(&ug_clipper::run<false, true, true>),
        static_cast<process_func>(&ug_clipper::run<true, false, false>),
        static_cast<process_func>(&ug_clipper::run<true, false, true>),
        static_cast<process_func>(&ug_clipper::run<true, true, false>),
        static_cast<process_func>(&ug_clipper::run<true, true, true>),
    };
    set_process_fn(kRun[which]);
    run_from(time, PN_OUT);
  }

 private:
  // The high limit wins when the limits cross.
  static float clip(float x, float hi, float lo) { return x > hi ? hi : (x < lo ? lo : x); }
  template <bool XRuns, bool HiRuns, bool LoRuns>
  void run(int start, int count) {
    const float* __restrict x = in_ + start;
    const float* __restrict hi = in_hi_ + start;
    const float* __restrict lo = in_lo_ + start;
    float* __restrict out = out_ + start;
    const float x0 = x_, h0 = hi_, l0 = lo_;
    // Each limit is read per sample only when it streams. For example, hi 0.5 and lo -0.2 turn an
    // input of 0.7 into 0.5 and -0.4 into -0.2.
    for (int i = 0; i < count; ++i) out[i] = clip(XRuns ? x[i] : x0, HiRuns ? hi[i] : h0, LoRuns ? lo[i] : l0);
  }

  float* in_ = nullptr;
  float* in_hi_ = nullptr;
  float* in_lo_ = nullptr;
  float* out_ = nullptr;
  float x_ = 0.0f, hi_ = 0.0f, lo_ = 0.0f;
};

namespace {
const RegisterModule reg_clipper{ModuleType("Clipper", 19, MT_INSERTABLE).unit<ug_clipper>()};
}  // namespace

// ---- One input, one output: "Inverter" (and its obsolete names),
// "Rectifier", "Floor", "Ceil", "Denormal Cleaner", "Denormal Detector" ------------

class ug_generic_1_1 : public ug_utility {
 public:
  // The plug layout shared by all one-input maps and by "NOT Gate".
  enum PlugIndex : int { PN_IN, PN_OUT };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_IN, "Signal in", DT_VOLTS, "0");
    p.out(PN_OUT, "Signal Out", DT_VOLTS);
  }
};

// Each sample on its own through Self::map (inline, so the loop vectorises).
template <class Self>
class ug_map : public ug_generic_1_1 {
 public:
  ug_base* create() override { return new Self(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_volts(PN_IN, &in_);
    p.bind_volts(PN_OUT, &out_);
  }
  void on_input_state(std::uint32_t time, UPlug*, int) override {
    // Only one input: either every sample is mapped, or the output holds the map of the held
    // value.
    if (streams(PN_IN)) {
      set_process_fn(&ug_map::run);
      run_from(time, PN_OUT);
    } else {
      hold(time, PN_OUT, Self::map(now(in_)));
    }
  }

 private:
  void run(int start, int count) {
    const float* __restrict in = in_ + start;
    float* __restrict out = out_ + start;
    for (int i = 0; i < count; ++i) out[i] = Self::map(in[i]);
  }

  float* in_ = nullptr;
  float* out_ = nullptr;
};

class ug_inverter : public ug_map<ug_inverter> {
 public:
  // Negation in block units is negation in volts.
  static float map(float x) { return -x; }
};

class ug_rectifier : public ug_map<ug_rectifier> {
 public:
  static float map(float x) { return std::fabs(x); }
};

// Whole volts below and above.
class ug_math_floor : public ug_map<ug_math_floor> {
 public:
  // In volts: 0.37 (3.7 V) becomes 3 V (0.3) and -0.37 becomes -4 V (-0.4).
  static float map(float x) { return 0.1f * floor_fast(10.0f * x); }
};

class ug_math_ceil : public ug_map<ug_math_ceil> {
 public:
  // 0.37 (3.7 V) becomes 4 V (0.4); -0.37 becomes -3 V.
  static float map(float x) { return 0.1f * ceil_fast(10.0f * x); }
};

// A zero exponent field (a denormal, or zero) becomes 0. The bits decide:
// the processor may be set to treat denormals as 0 in arithmetic.
class ug_denormal_stop : public ug_map<ug_denormal_stop> {
 public:
  // Infinities and NaN have a non-zero exponent field and pass unchanged. -0.0 becomes +0.0.
  static float map(float x) { return (float_bits(x) & 0x7F800000u) ? x : 0.0f; }
};

// 5.0 for a denormal (zero exponent field, fraction not 0), else 0.
class ug_denormal_detect : public ug_map<ug_denormal_detect> {
 public:
  static float map(float x) {
    const std::uint32_t b = float_bits(x);
    // A zero exponent field with a non-zero fraction is a denormal. Plain zero, with its fraction
    // also 0, gives 0.
    return ((b & 0x7F800000u) == 0 && (b & 0x007FFFFFu) != 0) ? 5.0f : 0.0f;
  }
};

namespace {
template <class T>
ModuleType one_in_one_out(const char* name, int index, std::uint32_t flags = MT_INSERTABLE) {
  return ModuleType(name, index, flags).unit<T>();
}
const RegisterModule reg_inverter{one_in_one_out<ug_inverter>("Inverter", 26)};
// Obsolete names of the inverter.
const RegisterModule reg_phaser{one_in_one_out<ug_inverter>("Phaser", 66)};
// All four converter names load as inverters.
const RegisterModule reg_uconverter_sb{one_in_one_out<ug_inverter>("UConverter_SB", 69, MT_INTERNAL)};
const RegisterModule reg_uconverter_bs{one_in_one_out<ug_inverter>("UConverter_BS", 70, MT_INTERNAL)};
const RegisterModule reg_uconverter_sb_midi{one_in_one_out<ug_inverter>("UConverter_SB_Midi", 72, MT_INTERNAL)};
const RegisterModule reg_uconverter_bs_midi{one_in_one_out<ug_inverter>("UConverter_BS_Midi", 73, MT_INTERNAL)};
const RegisterModule reg_tester{one_in_one_out<ug_inverter>("Tester", 75)};
const RegisterModule reg_rectifier{one_in_one_out<ug_rectifier>("Rectifier", 51)};
const RegisterModule reg_denormal_cleaner{one_in_one_out<ug_denormal_stop>("Denormal Cleaner", 104)};
const RegisterModule reg_denormal_detector{one_in_one_out<ug_denormal_detect>("Denormal Detector", 105)};
const RegisterModule reg_floor{one_in_one_out<ug_math_floor>("Floor", 111)};
const RegisterModule reg_ceil{one_in_one_out<ug_math_ceil>("Ceil", 112)};
}  // namespace

// ---- Logic: the base of gates, counters, pulses and triggers ----------------------

// Units whose outputs change at the samples where their inputs cross a
// threshold: the inputs are scanned sample by sample while one of them
// streams, and looked at once at each change otherwise; the outputs are
// smart outputs (steps, or the short ramps of the counters). A timer lets a
// unit change an output a number of samples later.
class ug_logic_base : public ug_utility {
 public:
  void open() override;
  // Clearing here matters because open only appends inputs and outputs; without it, a second open
  // would scan and drive everything twice.
  void close() override {
    ug_utility::close();
    scanned_.clear();
    outputs_.clear();
  }
  void on_input_state(std::uint32_t time, UPlug* p, int state) override;

 protected:
  // Called by open before ug_logic_base::open: the plugs scanned (in this
  // order; logic hysteresis, or above 0 V with zero_threshold) and the
  // outputs driven.
  void add_input(int plug_index, bool zero_threshold = false) {
    // The level starts low and the block is filled in during open. The position k in high and rose
    // is the order of these calls.
    scanned_.push_back({plug_index, nullptr, false, zero_threshold});
  }
  void add_output(int plug_index, float initial, int ramp = 0, int mode = smart_output::SO_STEP);
  // The inputs' levels changed at block position at (the sample at time).
  virtual void evaluate(int at, std::uint32_t time) = 0;
  // The timer set with set_timer runs out (at the sample at time).
  virtual void on_timer(std::uint32_t) {}

  // The level after the latest scan. When evaluate runs, every input has already been updated for
  // that sample.
  bool high(int k) const { return scanned_[static_cast<std::size_t>(k)].high; }
  // Bit k is set only if input k went from low to high in the scan that called evaluate.
  bool rose(int k) const { return (rose_ >> k) & 1u; }
  // Used between ug_logic_base::open and the first scan to start an input at a level other than
  // low.
  void preset_level(int k, bool high) { scanned_[static_cast<std::size_t>(k)].high = high; }
  // Output k takes value at the sample being evaluated (or now, elsewhere).
  void set_output(int k, float value);
  // The value the output is heading to, not the sample being rendered during a ramp.
  float output(int k) const { return outputs_[static_cast<std::size_t>(k)].target(); }
  int output_count() const { return static_cast<int>(outputs_.size()); }
  void set_timer(std::uint32_t time);

 private:
  struct Input {
    int plug_index;
    const float* block;
    bool high;
    bool zero_threshold;
  };
  void process_scan(int start, int count);
  void scan(int at, std::uint32_t time);
  void render_to(int at);
  void fire_timer(int at);
  void timer_event();

  // scanned_ and outputs_ are filled by the subclass's open. silence_ stands in for an unconnected
  // input's block.
  std::vector<Input> scanned_;
  std::vector<smart_output> outputs_;
  std::vector<float> silence_;
  // Rebuilt on every scan.
  std::uint32_t rose_ = 0;
  bool streaming_ = false;
  bool pending_ = false;
  // While process_scan runs: where the run starts and ends, the sample being
  // evaluated, how far the outputs are written.
  bool in_scan_ = false;
  int run_start_ = 0;
  int run_end_ = 0;
  int at_ = 0;
  int rendered_to_ = 0;
  // A timer that runs out inside the current run; later ones are events.
  bool timer_armed_ = false;
  std::uint32_t timer_time_ = 0;
};

void ug_logic_base::add_output(int plug_index, float initial, int ramp, int mode) {
  // The output is bound to its plug with the ramp length and mode, and starts at initial.
  outputs_.emplace_back();
  smart_output& o = outputs_.back();
  o.bind(plug(plug_index), ramp, mode);
  o.reset(initial);
}

void ug_logic_base::open() {
  // Logic inputs are not bound with bind_volts, so ug_utility::open gives them no fallback.
  // silence_ fills that role for inputs whose plug has no samples.
  ug_utility::open();
  silence_.assign(static_cast<std::size_t>(std::max(1, subblock_size()) + USampBlock::kSpare), 0.0f);
  for (Input& in : scanned_) {
    in.block = plug(in.plug_index)->get_samples();
    // An input without a source keeps its level.
    if (!in.block) in.block = silence_.data();
  }
  // pending_ makes the first run scan once even when nothing streams, so inputs already high at
  // the start count as rising.
  pending_ = true;
  set_process_fn(&ug_logic_base::process_scan);
}

void ug_logic_base::on_input_state(std::uint32_t, UPlug*, int) {
  // Sample-by-sample scanning is needed only while a scanned input streams. Otherwise one scan per
  // change is enough.
  streaming_ = false;
  for (const Input& in : scanned_)
    if (plug(in.plug_index)->state == ST_RUN) streaming_ = true;
  // The next run looks at the inputs once at its first sample.
  pending_ = true;
  set_process_fn(&ug_logic_base::process_scan);
}

void ug_logic_base::scan(int at, std::uint32_t time) {
  // Several inputs crossing at the same sample produce a single evaluate, with all their bits set
  // in rose_.
  rose_ = 0;
  bool changed = false;
  for (std::size_t k = 0; k < scanned_.size(); ++k) {
    Input& in = scanned_[k];
    const float v = in.block[at];
    // zero_threshold inputs switch exactly at 0 V, with no hysteresis; the others use the logic
    // thresholds.
    const bool level = in.zero_threshold ? v > 0.0f : logic_level(in.high, v);
    if (level == in.high) continue;
    in.high = level;
    changed = true;
    if (level) rose_ |= 1u << k;
  }
  if (changed) evaluate(at, time);
}

void ug_logic_base::render_to(int at) {
  // The outputs are written lazily, only up to the sample where something changes.
  if (at <= rendered_to_) return;
  // The clock time of rendered_to_. For example, with run_start_ 0, rendered_to_ 10 and at 25, the
  // outputs render 15 samples from clock + 10.
  const std::uint32_t time = clock + static_cast<std::uint32_t>(rendered_to_ - run_start_);
  for (smart_output& o : outputs_) o.render(time, rendered_to_, at - rendered_to_);
  rendered_to_ = at;
}

void ug_logic_base::set_output(int k, float value) {
  smart_output& o = outputs_[static_cast<std::size_t>(k)];
  // Setting the current value again does nothing, so subclasses can set every output on every
  // evaluate.
  if (value == o.target()) return;
  if (in_scan_) {
    // Everything before this sample keeps the old value.
    render_to(at_);
    o.set_value(clock + static_cast<std::uint32_t>(at_ - run_start_), value);
  } else {
    // Outside a run, the change happens at clock, and process_scan is installed so a suspended
    // unit renders it.
    o.set_value(clock, value);
    set_process_fn(&ug_logic_base::process_scan);
  }
}

void ug_logic_base::set_timer(std::uint32_t time) {
  // The clock time just past the current run.
  const std::uint32_t run_end = clock + static_cast<std::uint32_t>(run_end_ - run_start_);
  // A timer inside the current run is fired by process_scan at its sample. Any other timer becomes
  // an engine event. There is only one armed slot, so a second timer set within the run replaces
  // the first.
  if (in_scan_ && clock_before(time, run_end)) {
    timer_armed_ = true;
    timer_time_ = time;
  } else {
    run_function_at(time, &ug_logic_base::timer_event);
  }
}

void ug_logic_base::timer_event() {
  // An event timer fires between runs, at clock. The next process_scan renders whatever on_timer
  // set.
  on_timer(clock);
  set_process_fn(&ug_logic_base::process_scan);
}

void ug_logic_base::fire_timer(int at) {
  timer_armed_ = false;
  // Pointing at_ at the timer's sample makes set_output inside on_timer place its step there.
  at_ = at;
  on_timer(clock + static_cast<std::uint32_t>(at - run_start_));
}

void ug_logic_base::process_scan(int start, int count) {
  in_scan_ = true;
  run_start_ = rendered_to_ = start;
  run_end_ = start + count;
  if (streaming_) {
    // At each sample the timer fires before the scan. A Monostable pulse that ends at the sample
    // of a new rising edge is therefore already low, and the edge can start the next pulse.
    for (int i = start; i < run_end_; ++i) {
      const std::uint32_t t = clock + static_cast<std::uint32_t>(i - start);
      if (timer_armed_ && t == timer_time_) fire_timer(i);
      at_ = i;
      scan(i, t);
    }
    pending_ = false;
  } else {
    // With nothing streaming, one look at the first sample covers the whole run, since held inputs
    // cannot cross a threshold. If count is 0, pending_ stays set for the next run.
    if (pending_ && count > 0) {
      pending_ = false;
      at_ = start;
      scan(start, clock);
    }
    while (timer_armed_) fire_timer(start + clock_diff(timer_time_, clock));
  }
  render_to(run_end_);
  in_scan_ = false;
  // The unit stays awake while inputs stream, a scan is pending, or an output is still on its
  // ramp.
  if (streaming_ || pending_) return;
  for (const smart_output& o : outputs_)
    if (o.busy()) return;
  // Suspends only when nothing is left to do.
  set_process_fn(&ug_base::suspend_when_idle);
}

// ---- "AND Gate", "OR Gate", "XOR Gate", "NAND Gate", "NOR Gate" ---------------------

namespace {
enum GateKind : int { kAnd, kOr, kXor, kNand, kNor };
}  // namespace

// Output at plug 0; the inputs from plug 1 on, one per connection (the
// engine gives the unit only connected ones).
class ug_logic_gate : public ug_logic_base {
 public:
  enum PlugIndex : int { PN_OUT, PN_FIRST_IN };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.out(PN_OUT, "Output", DT_VOLTS);
    p.in(PN_FIRST_IN, "Input", DT_VOLTS, "0").flags(IO_PLUG_GROUP | IO_AUTODUPLICATE);
  }

  explicit ug_logic_gate(GateKind kind) : kind_(kind) {}
  void list_plugs(InterfaceObjectArray& d) override { declare(d); }
  // Counts only the input plugs actually present from plug 1 on.
  void open() override {
    inputs_ = 0;
    for (int i = PN_FIRST_IN; i < plug_count(); ++i) {
      if (!plug(i)->is_input()) continue;
      add_input(i);
      ++inputs_;
    }
    // The output starts at the gate of no high inputs: NAND and NOR start at 5 V. AND with no
    // inputs also starts high, since 0 equals inputs_.
    add_output(PN_OUT, gate(0) ? kLogicOut : 0.0f);
    ug_logic_base::open();
  }

 protected:
  void evaluate(int, std::uint32_t) override {
    // Only the count of high inputs matters. For example, XOR with three high inputs is low.
    int n = 0;
    for (int k = 0; k < inputs_; ++k) n += high(k) ? 1 : 0;
    set_output(0, gate(n) ? kLogicOut : 0.0f);
  }

 private:
  bool gate(int n_high) const {
    switch (kind_) {
      // AND is high only when every input is high.
      case kAnd: return n_high == inputs_;
      case kOr: return n_high > 0;
      case kXor: return n_high == 1;  // exactly one, not parity
      case kNand: return n_high != inputs_;
      default: return n_high == 0;
    }
  }

  GateKind kind_;
  int inputs_ = 0;
};

// Each gate kind is its own class, so its create makes the same kind.
#define MV_GATE(NAME, KIND)                           \
  class NAME : public ug_logic_gate {                 \
   public:                                            \
    NAME() : ug_logic_gate(KIND) {}                   \
    ug_base* create() override { return new NAME(); } \
  };
MV_GATE(ug_logic_AND, kAnd)
MV_GATE(ug_logic_OR, kOr)
MV_GATE(ug_logic_XOR, kXor)
MV_GATE(ug_logic_NAND, kNand)
MV_GATE(ug_logic_NOR, kNor)
#undef MV_GATE

namespace {
const RegisterModule reg_and{ModuleType("AND Gate", 52, MT_INSERTABLE).unit<ug_logic_AND>()};
const RegisterModule reg_or{ModuleType("OR Gate", 53, MT_INSERTABLE).unit<ug_logic_OR>()};
const RegisterModule reg_xor{ModuleType("XOR Gate", 54, MT_INSERTABLE).unit<ug_logic_XOR>()};
const RegisterModule reg_nand{ModuleType("NAND Gate", 55, MT_INSERTABLE).unit<ug_logic_NAND>()};
const RegisterModule reg_nor{ModuleType("NOR Gate", 57, MT_INSERTABLE).unit<ug_logic_NOR>()};
}  // namespace

// ---- "NOT Gate" ---------------------------------------------------------------------

// 5 V while the input is low (from the start), 0 while it is high.
class ug_logic_not : public ug_logic_base {
 public:
  enum PlugIndex : int { PN_IN, PN_OUT };
  static void declare(InterfaceObjectArray& d) { ug_generic_1_1::declare(d); }

  ug_base* create() override { return new ug_logic_not(); }
  void list_plugs(InterfaceObjectArray& d) override { declare(d); }
  void open() override {
    // Starts at 5 V, since the input starts low.
    add_input(PN_IN);
    add_output(PN_OUT, kLogicOut);
    ug_logic_base::open();
  }

 protected:
  // Output 0 is the one added first, Out.
  void evaluate(int, std::uint32_t) override { set_output(0, high(0) ? 0.0f : kLogicOut); }
};

namespace {
const RegisterModule reg_not_gate{ModuleType("NOT Gate", 56, MT_INSERTABLE).unit<ug_logic_not>()};
}  // namespace

// ---- "Step Counter", "Step Counter2", "Decade Counter" --------------------------------

namespace {
// The counters' outputs move along a short ramp.
constexpr int kCounterRamp = 4;
}  // namespace

// Clock, Reset, then one output per step: the output of the current step is
// high. A rising Clock while Reset is low advances the count, wrapping at
// the number of outputs; Reset going high sets it to 0.
class ug_logic_counter : public ug_logic_base {
 public:
  enum PlugIndex : int { PN_CLOCK, PN_RESET, PN_FIRST_OUT };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_CLOCK, "Clock", DT_VOLTS, "0");
    p.in(PN_RESET, "Reset", DT_VOLTS, "0");
    p.out(PN_FIRST_OUT, "Out", DT_VOLTS).flags(IO_AUTODUPLICATE);
  }

  ug_base* create() override { return new ug_logic_counter(); }
  void list_plugs(InterfaceObjectArray& d) override { declare(d); }
  void open() override {
    add_input(PN_CLOCK);
    add_input(PN_RESET);
    steps_ = 0;
    // Each output plug from plug 2 on is one step. The first starts high, because the count starts
    // at 0.
    for (int i = PN_FIRST_OUT; i < plug_count(); ++i) {
      if (!plug(i)->is_output()) continue;
      // Outputs ramp linearly over kCounterRamp samples instead of stepping.
      add_output(i, steps_ == 0 ? kLogicOut : 0.0f, kCounterRamp, smart_output::SO_LINEAR);
      ++steps_;
    }
    count_ = 0;
    // The time of opening, compared in evaluate by the counters that ignore a clock edge at the
    // first sample.
    open_time_ = clock;
    ug_logic_base::open();
  }

 protected:
  void evaluate(int, std::uint32_t time) override {
    const int before = count_;
    // Reset rising sets the count to 0. A Clock rising at the same sample then sees Reset high and
    // does not advance.
    if (rose(1)) count_ = 0;
    // Without outputs there are no steps to go through (and nothing to
    // divide by).
    if (rose(0) && !high(1) && steps_ > 0 && !(ignores_first_edge() && time == open_time_))
      count_ = (count_ + 1) % steps_;
    if (count_ == before) return;
    // The old step goes low and the new one high. They are two separate ramps starting at the same
    // sample.
    set_output(before, 0.0f);
    set_output(count_, kLogicOut);
  }
  virtual bool ignores_first_edge() const { return false; }

 private:
  int steps_ = 0;
  int count_ = 0;
  std::uint32_t open_time_ = 0;
};

// A clock already high at the first sample is no edge.
class ug_logic_counter2 : public ug_logic_counter {
 public:
  ug_base* create() override { return new ug_logic_counter2(); }

 protected:
  // Only an edge at exactly the open time is ignored; later edges count normally.
  bool ignores_first_edge() const override { return true; }
};

// The step counter with ten fixed outputs "B0" ... "B9".
class ug_logic_decade : public ug_logic_counter {
 public:
  enum : int { PN_B0 = PN_FIRST_OUT };
  static constexpr int kOutputs = 10;
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_CLOCK, "Clock", DT_VOLTS, "0");
    p.in(PN_RESET, "Reset", DT_VOLTS, "0");
    // Ten fixed outputs, so the count wraps at 10.
    for (int i = 0; i < kOutputs; ++i) p.out(PN_B0 + i, "B" + std::to_string(i), DT_VOLTS);
  }

  ug_base* create() override { return new ug_logic_decade(); }
  void list_plugs(InterfaceObjectArray& d) override { declare(d); }
};

namespace {
const RegisterModule reg_step_counter{ModuleType("Step Counter", 93, MT_INSERTABLE).unit<ug_logic_counter>()};
const RegisterModule reg_step_counter2{ModuleType("Step Counter2", 125, MT_INSERTABLE).unit<ug_logic_counter2>()};
const RegisterModule reg_decade{ModuleType("Decade Counter", 83, MT_INSERTABLE).unit<ug_logic_decade>()};
}  // namespace

// ---- "Binary Counter" ---------------------------------------------------------------

// Output Bk shows bit k of the count (which goes on past eight bits). A
// clock already high at the first sample is no edge.
class ug_logic_Bin_Count : public ug_logic_base {
 public:
  enum PlugIndex : int { PN_CLOCK, PN_RESET, PN_B0 };
  static constexpr int kBits = 8;
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_CLOCK, "Clock", DT_VOLTS, "0");
    p.in(PN_RESET, "Reset", DT_VOLTS, "0");
    for (int i = 0; i < kBits; ++i) p.out(PN_B0 + i, "B" + std::to_string(i), DT_VOLTS);
  }

  ug_base* create() override { return new ug_logic_Bin_Count(); }
  void list_plugs(InterfaceObjectArray& d) override { declare(d); }
  void open() override {
    add_input(PN_CLOCK);
    add_input(PN_RESET);
    // All bits start at 0, matching count_.
    for (int k = 0; k < kBits; ++k) add_output(PN_B0 + k, 0.0f, kCounterRamp, smart_output::SO_LINEAR);
    count_ = 0;
    open_time_ = clock;
    ug_logic_base::open();
  }

 protected:
  void evaluate(int, std::uint32_t time) override {
    if (rose(1)) count_ = 0;
    // Always ignores a clock edge at the open time. The count is unsigned and wraps only after
    // 2^32 edges.
    if (rose(0) && !high(1) && time != open_time_) ++count_;
    // Each output is set on every evaluate; set_output skips unchanged ones. For example, count 5
    // sets B0 and B2 high.
    for (int k = 0; k < kBits; ++k) set_output(k, (count_ >> k) & 1u ? kLogicOut : 0.0f);
  }

 private:
  std::uint32_t count_ = 0;
  std::uint32_t open_time_ = 0;
};

namespace {
const RegisterModule reg_binary{ModuleType("Binary Counter", 82, MT_INSERTABLE).unit<ug_logic_Bin_Count>()};
}  // namespace

// ---- "Shift Register" ---------------------------------------------------------------

// On each rising Clock the register shifts up and takes Input's level as
// bit 0; Reset going high clears it; Bk shows bit k.
class ug_logic_shift : public ug_logic_base {
 public:
  enum PlugIndex : int { PN_CLOCK, PN_IN, PN_RESET, PN_B0 };
  static constexpr int kBits = 10;
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_CLOCK, "Clock", DT_VOLTS, "0");
    p.in(PN_IN, "Input", DT_VOLTS, "0");
    p.in(PN_RESET, "Reset", DT_VOLTS, "0");
    for (int i = 0; i < kBits; ++i) p.out(PN_B0 + i, "B" + std::to_string(i), DT_VOLTS);
  }

  ug_base* create() override { return new ug_logic_shift(); }
  void list_plugs(InterfaceObjectArray& d) override { declare(d); }
  void open() override {
    add_input(PN_CLOCK);
    add_input(PN_IN);
    add_input(PN_RESET);
    // Ten bits shown; bits shifted above B9 are kept in register_ until they leave its 32 bits.
    for (int k = 0; k < kBits; ++k) add_output(PN_B0 + k, 0.0f, kCounterRamp, smart_output::SO_LINEAR);
    register_ = 0;
    ug_logic_base::open();
  }

 protected:
  void evaluate(int, std::uint32_t) override {
    // Reset rising clears first, so a Clock rising at the same sample shifts Input's level into an
    // empty register.
    if (rose(2)) register_ = 0;
    // high(1) is Input's level at the clock's own sample, since all inputs are updated before
    // evaluate.
    if (rose(0)) register_ = (register_ << 1) | (high(1) ? 1u : 0u);
    for (int k = 0; k < kBits; ++k) set_output(k, (register_ >> k) & 1u ? kLogicOut : 0.0f);
  }

 private:
  std::uint32_t register_ = 0;
};

namespace {
const RegisterModule reg_shift{ModuleType("Shift Register", 85, MT_INSERTABLE).unit<ug_logic_shift>()};
}  // namespace

// ---- "Monostable" -------------------------------------------------------------------

// A rising input while the output is low starts a 5 V pulse of Pulse Length
// (10 V is one second; at least one sample); edges during it are ignored.
class ug_monostable : public ug_logic_base {
 public:
  enum PlugIndex : int { PN_IN, PN_PULSE_LENGTH, PN_OUT };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_IN, "Signal in", DT_VOLTS, "0");
    p.in(PN_PULSE_LENGTH, "Pulse Length", DT_VOLTS, "0.1").help("10 Volt = 1 Second");
    p.out(PN_OUT, "Signal Out", DT_VOLTS);
  }

  ug_base* create() override { return new ug_monostable(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    // Only Pulse Length is bound, so an unconnected one reads its 0.1 V default (0.01) from the
    // fallback block.
    p.bind_volts(PN_PULSE_LENGTH, &in_length_);
  }
  void open() override {
    add_input(PN_IN);
    add_output(PN_OUT, 0.0f);
    ug_logic_base::open();
  }

 protected:
  void evaluate(int at, std::uint32_t time) override {
    // The pulse must be low before an edge can start one. Edges during the pulse are lost, not
    // delayed.
    if (!rose(0) || output(0) != 0.0f) return;
    set_output(0, kLogicOut);
    // In single precision, so 10 ms at 44.1 kHz is 441 samples.
    const float samples = in_length_[at] * sample_rate();
    // For example, 1 V (0.1) at 44.1 kHz is 4410 samples. Values below one sample, negatives and
    // NaN give 1. The cap keeps the conversion within uint32.
    const std::uint32_t n = samples >= 1.0f ? static_cast<std::uint32_t>(std::min(samples, 2.0e9f)) : 1u;
    set_timer(time + n);
  }
  // Ends the pulse at the timer's sample, either inside a run or at an event.
  void on_timer(std::uint32_t) override { set_output(0, 0.0f); }

 private:
  float* in_length_ = nullptr;
};

namespace {
const RegisterModule reg_monostable{ModuleType("Monostable", 89, MT_INSERTABLE).unit<ug_monostable>()};
}  // namespace

// ---- "Sample and Hold" --------------------------------------------------------------

// Takes Audio when Hold passes from 0 V or below to above 0 V (a Hold high
// from the start takes the first sample); holds it in between.
class ug_sample_hold : public ug_logic_base {
 public:
  enum PlugIndex : int { PN_IN, PN_HOLD, PN_OUT };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_IN, "Audio", DT_VOLTS, "8").flags(IO_NOT_POLYPHONIC);
    p.in(PN_HOLD, "Hold", DT_VOLTS, "8").help("Freezes input signal on leading edge");
    p.out(PN_OUT, "Output", DT_VOLTS);
  }

  ug_base* create() override { return new ug_sample_hold(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_volts(PN_IN, &in_audio_);
  }
  void open() override {
    // Hold switches at 0 V, with no hysteresis.
    add_input(PN_HOLD, true);
    add_output(PN_OUT, 0.0f);
    ug_logic_base::open();
  }

 protected:
  void evaluate(int at, std::uint32_t) override {
    // Takes the Audio sample at the same block position as the edge. Unconnected, Audio reads its
    // 8 V default.
    if (rose(0)) set_output(0, in_audio_[at]);
  }

 private:
  float* in_audio_ = nullptr;
};

namespace {
const RegisterModule reg_sample_hold{ModuleType("Sample and Hold", 65, MT_INSERTABLE).unit<ug_sample_hold>()};
}  // namespace

// ---- "OS Command" -------------------------------------------------------------------

// Each rising trigger posts the command; the owner of the engine starts it
// later on the user-interface thread, in the base folder, without a shell
// (see CommandRunner). A trigger still high from the last engine is no edge.
class ug_system_command : public ug_logic_base {
 public:
  enum PlugIndex : int { PN_TRIGGER, PN_COMMAND };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_TRIGGER, "Trigger in", DT_VOLTS, "0")
        .help("Whenever this input exceeds 3.33 Volts, the DOS command is executed.");
    p.in(PN_COMMAND, "Command", DT_TEXT).help("The DOS command to execute.");
  }

  ug_base* create() override { return new ug_system_command(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_value(PN_COMMAND, &command_);
  }
  void open() override {
    // Without a host application or command runner, triggers only report once.
    runner_ = master && master->app ? master->app->command_runner() : nullptr;
    add_input(PN_TRIGGER);
    ug_logic_base::open();
    if (runner_) {
      // The level remembered from the last engine for this module. It is set after
      // ug_logic_base::open and before any scan, so a trigger still high is not seen rising.
      preset_level(0, runner_->trigger_was_high(module));
      runner_->reserve(command_.size() + 256);
    }
  }
  void close() override {
    // Passes the trigger's last level to the next engine.
    if (runner_) runner_->remember_trigger(module, high(0));
    ug_logic_base::close();
  }

 protected:
  void evaluate(int, std::uint32_t) override {
    // Only rising edges post, once per edge.
    if (!rose(0)) return;
    if (!runner_) {
      // told_ keeps the message to one per unit.
      if (!told_) report_message("This host cannot run commands.");
      told_ = true;
    } else if (!runner_->post(command_)) {
      // The post failed, and this trigger is lost.
      report_message("Too many commands are waiting to start; this one is dropped.");
    }
  }

 private:
  std::string command_;
  CommandRunner* runner_ = nullptr;
  bool told_ = false;
};

namespace {
const RegisterModule reg_os_command{ModuleType("OS Command", 110, MT_INSERTABLE).unit<ug_system_command>()};
}  // namespace

// ---- "Switch (1->Many)", "Z-Filter obsolete" ----------------------------------------

namespace {
// A choice beyond the outputs (or inputs) takes the last one.
int clamp_choice(int choice, int n) { return choice < 0 ? 0 : (choice >= n ? n - 1 : choice); }
}  // namespace

// The input goes to the chosen output, the others hold 0.
class ug_switch : public ug_utility {
 public:
  enum PlugIndex : int { PN_CHOICE, PN_IN, PN_FIRST_OUT };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    // The choice counts outputs in plug order from plug 2; clamp_choice limits it to the outputs
    // present.
    p.in(PN_CHOICE, "Choice", DT_ENUM, "0").list("{AUTO}").help(kChoiceHelp);
    p.in(PN_IN, "Input", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
    p.out(PN_FIRST_OUT, "Spare Output", DT_VOLTS).flags(IO_PLUG_GROUP | IO_AUTODUPLICATE | IO_RENAME);
  }

  ug_base* create() override { return new ug_switch(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_value(PN_CHOICE, &choice_);
    p.bind_volts(PN_IN, &in_);
  }
  void open() override {
    outputs_.clear();
    // Keeps only the output plugs, in order, so the choice is an index into them.
    for (int i = PN_FIRST_OUT; i < plug_count(); ++i)
      if (plug(i)->is_output()) outputs_.push_back(plug(i));
    // No output is selected or being cleared when the unit opens.
    selected_ = cleared_ = nullptr;
    ug_utility::open();
  }
  void on_input_state(std::uint32_t time, UPlug* p, int state) override;

 private:
  void run(int start, int count);

  std::int16_t choice_ = 0;
  float* in_ = nullptr;
  std::vector<UPlug*> outputs_;
  UPlug* selected_ = nullptr;
  UPlug* cleared_ = nullptr;
  int clear_left_ = 0;
  bool copying_ = false;
  float value_ = 0.0f;
};

void ug_switch::on_input_state(std::uint32_t time, UPlug*, int) {
  // With no outputs, the unit has nothing to write.
  if (outputs_.empty()) {
    set_process_fn(&ug_base::suspend_when_idle);
    return;
  }
  // For example, with 3 outputs a choice of 5 selects the third and -1 the first.
  UPlug* chosen = outputs_[static_cast<std::size_t>(clamp_choice(choice_, static_cast<int>(outputs_.size())))];
  if (selected_ && chosen != selected_) {
    // The output left behind holds 0 from here.
    cleared_ = selected_;
    // The old output is written with 0 for one sub-block, then holds as ST_ONE_OFF.
    clear_left_ = subblock_size();
    cleared_->set_state(time, ST_ONE_OFF);
  }
  // Selecting the output being cleared stops its clearing, which would otherwise write 0 over the
  // input.
  if (chosen == cleared_) clear_left_ = 0;
  selected_ = chosen;
  copying_ = streams(PN_IN);
  if (copying_) {
    selected_->set_state(time, ST_RUN);
  } else {
    // A held input is written for the sleep countdown, like ug_utility::hold, but to the selected
    // plug.
    value_ = now(in_);
    selected_->set_state(time, ST_ONE_OFF);
    reset_sleep_countdown();
  }
  set_process_fn(&ug_switch::run);
}

void ug_switch::run(int start, int count) {
  float* out = selected_->get_samples() + start;
  if (copying_) {
    // Copies this run's samples of the input straight to the selected output.
    std::memcpy(out, in_ + start, sizeof(float) * static_cast<std::size_t>(count));
  } else if (sleep_countdown > 0) {
    // Writes at most sleep_countdown samples, then the block already holds the value.
    std::fill(out, out + std::min(count, sleep_countdown), value_);
    sleep_countdown -= count;
  }
  if (clear_left_ > 0) {
    float* cleared = cleared_->get_samples() + start;
    // At most clear_left_ samples, spread over runs if a run is shorter than a sub-block.
    std::fill(cleared, cleared + std::min(count, clear_left_), 0.0f);
    clear_left_ -= count;
  }
  // Suspends once nothing is copied, held or cleared.
  if (!copying_ && sleep_countdown <= 0 && clear_left_ <= 0) set_process_fn(&ug_base::suspend_when_idle);
}

namespace {
const RegisterModule reg_z_filter{ModuleType("Z-Filter obsolete", 34, MT_INSERTABLE).unit<ug_switch>()};
const RegisterModule reg_switch{
    ModuleType("Switch (1->Many)", 38, MT_INSERTABLE).unit<ug_switch>().document_class("CSwitch")};
}  // namespace

// ---- "Switch (Many->1)" -------------------------------------------------------------

// The chosen input goes to the output, with its state.
class ug_switch2 : public ug_utility {
 public:
  enum PlugIndex : int { PN_CHOICE, PN_OUT, PN_FIRST_IN };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_CHOICE, "Choice", DT_ENUM, "0").list("{AUTO}").help(kChoiceHelp);
    p.out(PN_OUT, "Output", DT_VOLTS);
    p.in(PN_FIRST_IN, "Spare Input", DT_VOLTS, "0")
        .flags(IO_NOT_POLYPHONIC | IO_PLUG_GROUP | IO_AUTODUPLICATE | IO_RENAME);
  }

  ug_base* create() override { return new ug_switch2(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_value(PN_CHOICE, &choice_);
    p.bind_volts(PN_OUT, &out_);
  }
  void open() override {
    inputs_.clear();
    // Plug indices of the inputs present from plug 2 on. The choice indexes this list.
    for (int i = PN_FIRST_IN; i < plug_count(); ++i)
      if (plug(i)->is_input()) inputs_.push_back(i);
    ug_utility::open();
  }
  void on_input_state(std::uint32_t time, UPlug*, int) override {
    const float* in = nullptr;
    bool runs = false;
    if (!inputs_.empty()) {
      const int chosen = inputs_[static_cast<std::size_t>(clamp_choice(choice_, static_cast<int>(inputs_.size())))];
      in = plug(chosen)->get_samples();
      // Only the chosen input's state matters; the others are ignored.
      runs = streams(chosen);
    }
    if (!in || !runs) {
      // A held chosen input is passed on as held. Without inputs, the output holds 0.
      hold(time, PN_OUT, in ? now(in) : 0.0f);
      return;
    }
    // The chosen input's block is remembered until the next change.
    in_ = in;
    set_process_fn(&ug_switch2::run);
    run_from(time, PN_OUT);
  }

 private:
  void run(int start, int count) {
    std::memcpy(out_ + start, in_ + start, sizeof(float) * static_cast<std::size_t>(count));
  }

  std::int16_t choice_ = 0;
  float* out_ = nullptr;
  const float* in_ = nullptr;
  std::vector<int> inputs_;
};

namespace {
const RegisterModule reg_switch2{
    ModuleType("Switch (Many->1)", 39, MT_INSERTABLE).unit<ug_switch2>().document_class("CSwitch")};
}  // namespace

// ---- "Switch", "Switch2" ------------------------------------------------------------

// Obsolete four-way switches: patches holding them load, the units say they
// are disabled and produce nothing.
class ug_obsolete : public ug_base {
 public:
  void open() override {
    ug_base::open();
    // The message goes out at each open. The unit then suspends and writes nothing.
    report_message(" This patch contains an obsolete module, it will be disabled");
    set_process_fn(&ug_base::suspend_when_idle);
  }
};

class ug_obs_USwitch_v1 : public ug_obsolete {
 public:
  // The declarations keep the old plug layout, so patches naming these types still load and
  // connect.
  enum PlugIndex : int { PN_CHOICE, PN_IN, PN_OUT1 };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_CHOICE, "Choice", DT_ENUM, "0").list("1,2,3,4");
    p.in(PN_IN, "Input", DT_VOLTS, "0");
    for (int i = 0; i < 4; ++i) p.out(PN_OUT1 + i, "Output " + std::to_string(i + 1), DT_VOLTS);
  }

  ug_base* create() override { return new ug_obs_USwitch_v1(); }
  void list_plugs(InterfaceObjectArray& d) override { declare(d); }
};

class ug_obs_USwitch2_v1 : public ug_obsolete {
 public:
  // PN_OUT is 5, after the four inputs.
  enum PlugIndex : int { PN_CHOICE, PN_IN1, PN_OUT = PN_IN1 + 4 };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_CHOICE, "Choice", DT_ENUM, "0").list("1,2,3,4");
    for (int i = 0; i < 4; ++i) p.in(PN_IN1 + i, "Input " + std::to_string(i + 1), DT_VOLTS, "0");
    p.out(PN_OUT, "Output", DT_VOLTS);
  }

  ug_base* create() override { return new ug_obs_USwitch2_v1(); }
  void list_plugs(InterfaceObjectArray& d) override { declare(d); }
};

namespace {
const RegisterModule reg_switch_obsolete{
    ModuleType("Switch", 23, MT_INSERTABLE | MT_INTERNAL).unit<ug_obs_USwitch_v1>()};
const RegisterModule reg_switch2_obsolete{
    ModuleType("Switch2", 24, MT_INSERTABLE | MT_INTERNAL).unit<ug_obs_USwitch2_v1>()};
}  // namespace

// ---- "Peak Follower" ----------------------------------------------------------------

// level follows |input|: towards it with the attack coefficient when above
// the level, the decay coefficient otherwise.
class ug_peak_det : public ug_utility {
 public:
  enum PlugIndex : int { PN_IN, PN_ATTACK, PN_DECAY, PN_OUT };
  static void declare(InterfaceObjectArray& d) {
    PlugList p{d};
    p.in(PN_IN, "Signal in", DT_VOLTS, "0").help("Input signal");
    // Unconnected, Attack reads 0.8 and Decay 0.7 from their fallback blocks.
    p.in(PN_ATTACK, "Attack", DT_VOLTS, "8").help("Rate at which current_level rises to track input level");
    p.in(PN_DECAY, "Decay", DT_VOLTS, "7").help("Rate at which current_level falls to track input level");
    p.out(PN_OUT, "Signal Out", DT_VOLTS).help("current_level Signal");
  }

  ug_base* create() override { return new ug_peak_det(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_volts(PN_IN, &in_);
    p.bind_volts(PN_ATTACK, &in_attack_);
    p.bind_volts(PN_DECAY, &in_decay_);
    p.bind_volts(PN_OUT, &out_);
  }
  void open() override {
    // Every open starts the level at 0.
    level_ = 0.0f;
    ug_utility::open();
    // The output streams from the start, because the level keeps moving even while every input
    // holds.
    plug(PN_OUT)->set_state(clock, ST_RUN);
  }
  void on_input_state(std::uint32_t time, UPlug*, int) override {
    // Held coefficients are computed once here. Streaming ones are recomputed per sample in run.
    attack_ = coefficient(now(in_attack_));
    decay_ = coefficient(now(in_decay_));
    run_from(time, PN_OUT);
    const bool coefficients_run = streams(PN_ATTACK) || streams(PN_DECAY);
    // A held input signal still runs per sample, since the level approaches it gradually.
    set_process_fn(coefficients_run ? &ug_peak_det::run<true> : &ug_peak_det::run<false>);
  }

 private:
  float coefficient(float rate) const {
    // The rate in block units sets the time constant in samples to sample rate x rate / 100. For
    // example, 0.8 at 44.1 kHz is 352.8 samples (8 ms), with a coefficient of about 0.99717. Rates
    // below 0.001 are raised to 0.001.
    return static_cast<float>(std::exp(-100.0 / (sample_rate() * std::max(static_cast<double>(rate), 0.001))));
  }
  template <bool CoefficientsRun>
  void run(int start, int count) {
    const float* in = in_ + start;
    const float* attack = in_attack_ + start;
    const float* decay = in_decay_ + start;
    float* out = out_ + start;
    float level = level_;
    float ca = attack_, cd = decay_;
    for (int i = 0; i < count; ++i) {
      if constexpr (CoefficientsRun) {
        ca = coefficient(attack[i]);
        cd = coefficient(decay[i]);
      }
      const float d = std::fabs(in[i]);
      // Each sample closes the gap to |input| by (1 - coefficient): attack while the input is
      // above the level, decay otherwise.
      level = d + (level - d) * (d > level ? ca : cd);
      // Far below the signal range becomes 0.
      level = (level + 1e-18f) - 1e-18f;
      out[i] = level;
    }
    level_ = level;
    // The coefficients last used are kept, so a later held run continues with them.
    attack_ = ca;
    decay_ = cd;
  }

  float* in_ = nullptr;
  float* in_attack_ = nullptr;
  float* in_decay_ = nullptr;
  float* out_ = nullptr;
  float level_ = 0.0f;
  float attack_ = 0.0f, decay_ = 0.0f;
};

namespace {
const RegisterModule reg_peak_follower{ModuleType("Peak Follower", 41, MT_INSERTABLE).unit<ug_peak_det>()};
}  // namespace

}  // namespace mv
