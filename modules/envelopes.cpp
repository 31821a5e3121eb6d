// Envelope family: "ADSR", "8 Stage Env" and "Multistage Env", which share
// one segment engine.
#include "modules/envelopes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/audio_master.h"
#include "engine/module_registry.h"
#include "engine/steal_notices.h"
#include "engine/ug_control.h"
#include "engine/ug_container.h"
#include "modules/unfed_inputs.h"

namespace mv {

namespace {

// Every envelope starts with its gate.
void gate(PlugList& p, int index) {
  // The gate counts as high only when strictly above 0 V: every test in this file is "> 0.0f", so
  // 0 V, negative values and NaN all read as low.
  p.in(index, "Gate", DT_VOLTS, "1").help("Triggers the Attack phase when greater then 0 V ");
}

// The envelope's output is its level times this input, sampled once per segment start when static,
// or per sample when it streams.
void overall_level(PlugList& p, int index) {
  p.in(index, "Overall Level", DT_VOLTS, "10")
      .help("Controls the overall output level.  Handy for adding Velocity sensitivity");
}

// A level from a patch or a signal: anything not finite counts as 0, so a
// segment always has somewhere to go.
inline float clean(float v) { return std::fabs(v) < 1e30f ? v : 0.0f; }

// Step of a segment that should take no time: any distance in one sample.
constexpr float kInstant = 1e9f;

// A static ramp longer than this (about six hours at 44.1 kHz) is counted in
// pieces.
constexpr double kLongestRamp = 1e9;

}  // namespace

// ---- The segment engine -------------------------------------------------------------

double ug_envelope_base::rate_seconds(double volts) { return std::exp2(volts - 20.0 / 3.0); }

// s is in block units, so 10 * s is volts. Example at 44.1 kHz: s = 0.5 gives v = 5, a step of
// 2^(1.667) / 44100 ≈ 7.2e-5 per sample. That crosses 1.0 (10 V) in about 0.315 s, which matches
// rate_seconds(5).
float ug_envelope_base::rate_step(float s) const {
  float v = 10.0f * s;
  // NaN and very negative rates are the fastest; very positive the slowest
  // still finite (hours).
  if (!(v > -20.0f)) v = -20.0f;
  // At 20 V the step is about 2.2e-9 per sample, so a full 10 V sweep takes roughly 2.9 hours.
  // That is still finite, so a ramp always ends.
  if (v > 20.0f) v = 20.0f;
  return std::exp2(20.0f / 3.0f - v) / sample_rate_;
}

// A non-positive host sample rate falls back to 44.1 kHz, so rate_step and describe never divide
// by zero.
void ug_envelope_base::open_with(std::vector<float**> blocks) {
  sample_rate_ = sample_rate() > 0.0f ? sample_rate() : 44100.0f;
  ug_base::open();
  // The shared gate, overall and output pointers are appended after the type's own inputs, so
  // feed_unfed_inputs sees every block the engine reads.
  blocks.push_back(&in_gate_);
  blocks.push_back(&in_overall_);
  blocks.push_back(&out_);
  feed_unfed_inputs(*this, fallback_, blocks);

  // Steal notices come from the note source of this voice.
  steal_source_ = nullptr;
  // voice_id is range-checked before indexing voices. A voice source that is not a
  // steal_notice_source leaves steal_source_ null, and then only UET_NOTE_CUT events signal a
  // steal.
  if (container && voice_id >= 0 && voice_id < static_cast<int>(container->voices.size())) {
    steal_source_ = dynamic_cast<steal_notice_source*>(container->voices[static_cast<std::size_t>(voice_id)]->voice_source);
    if (steal_source_) steal_source_->add_steal_listener(this);
  }

  // The unit opens idle: on its last segment at level 0 and released, so the first rising gate
  // starts the attack. started_ stays false until start() so that events and input-state changes
  // queued before it are ignored.
  level_ = 0.0;
  read_limits();
  segment_ = last_segment_;
  moving_ = false;
  released_ = true;
  gate_high_ = false;
  stolen_ = false;
  started_ = false;
  set_process_fn(&ug_envelope_base::process_env);
  // After the initial state changes the base has queued, so every input
  // holds its first value.
  run_function_at(clock, &ug_envelope_base::start);
}

void ug_envelope_base::close() {
  // The listener is removed only if open added one. Clearing the pointer keeps a second close from
  // removing it twice.
  if (steal_source_) steal_source_->remove_steal_listener(this);
  steal_source_ = nullptr;
  ug_base::close();
}

// Everything is read fresh at the first sample. The unit sits holding on its last segment, because
// moving_ is false and start_segment picks a hold. A static gate that is already high then fires
// the rising edge that starts the attack.
void ug_envelope_base::start() {
  started_ = true;
  const int at = block_offset();
  gate_run_ = gate_plug_ && gate_plug_->state == ST_RUN;
  overall_run_ = overall_plug_ && overall_plug_->state == ST_RUN;
  overall_ = clean(read(in_overall_, at));
  read_limits();
  segment_ = last_segment_;
  start_segment(at);
  // A streaming gate is scanned from this sample on.
  if (!gate_run_ && read(in_gate_, at) > 0.0f) gate_edge(at, true);
}

std::uint32_t ug_envelope_base::time_of(int at) const {
  // This is the absolute sample time of an offset within the current block. It is used to
  // time-stamp output state changes.
  return clock + static_cast<std::uint32_t>(at - block_offset());
}

float ug_envelope_base::read(const float* block, int at) const {
  // A segment that begins right after the sub-block reads the static value
  // at its last sample (the spare samples past the end are never written).
  const int last = std::max(1, subblock_size()) - 1;
  // A sub-block size of 0 still gives index 0, so the read never goes below the block start.
  return block[std::clamp(at, 0, last)];
}

// ---- Events

void ug_envelope_base::handle_event(ug_event* e) {
  switch (e->type) {
    case UET_NOTE_CUT:
      // A cut before start() is dropped, because no segment has been set up yet.
      if (started_) voice_stolen(block_offset());
      break;
    case UET_PROG_CHANGE: on_program(e->parm1); break;
    default: ug_base::handle_event(e); break;
  }
}

void ug_envelope_base::on_input_state(std::uint32_t, UPlug* plug, int state) {
  // Before start() every input is read anyway, so earlier state changes need no handling.
  if (!started_) return;
  const int at = block_offset();
  if (plug == gate_plug_) {
    // A gate that starts streaming is scanned per sample by process_env. A gate that turns static
    // is compared once at this sample, and a changed side fires the edge here.
    gate_run_ = state == ST_RUN;
    set_process_fn(&ug_envelope_base::process_env);
    if (!gate_run_) {
      const bool high = read(in_gate_, at) > 0.0f;
      if (high != gate_high_) gate_edge(at, high);
    }
    // A streaming gate is scanned from this sample on.
    return;
  }
  if (plug == overall_plug_) {
    overall_run_ = state == ST_RUN;
    overall_ = clean(read(in_overall_, at));
  }
  // The rate, level or overall inputs may have switched between static and streaming.
  // start_segment re-picks the renderer and continues from the current level_.
  restart_segment_now();
}

void ug_envelope_base::restart_segment_now() {
  if (!started_) return;
  read_limits();
  // The limits may have shrunk, for example after a lower End Seg, so the index is pulled back
  // within the new list before it is described.
  if (segment_ > last_segment_) segment_ = last_segment_;
  start_segment(block_offset());
}

void ug_envelope_base::segments_changed() {
  if (!started_) return;
  read_limits();
  if (segment_ > last_segment_) segment_ = last_segment_;
  // A hold (moving_ false) would otherwise jump to the new level. Setting moving_ makes
  // start_segment ramp there at the segment's rate instead.
  if (!moving_) {
    // A hold whose level moved goes there at the segment's rate.
    Segment s;
    describe(std::clamp<int>(segment_, 0, last_segment_), s);
    const float to = s.level ? read(s.level, block_offset()) : s.fixed_level;
    if (clean(to) != static_cast<float>(level_)) moving_ = true;
  }
  start_segment(block_offset());
}

void ug_envelope_base::gate_edge(int at, bool high) {
  gate_high_ = high;
  if (high) {
    // A rising edge while not released leaves the envelope where it is. Otherwise segment_ -1 is
    // advanced to 0 by next_segment, with moving_ set, and the attack climbs from the present
    // level_ rather than from 0.
    if (!released_) return;
    // The attack starts from wherever the level is.
    released_ = false;
    stolen_ = false;
    segment_ = -1;
  } else {
    if (released_) return;
    released_ = true;
    // A release always runs the last segment from the current level; only
    // the hold of the sustain segment goes on to the segment after it.
    if (!(segment_ == sustain_segment_ && sustain_segment_ < last_segment_)) segment_ = last_segment_ - 1;
  }
  next_segment(at);
}

void ug_envelope_base::voice_stolen(int at) {
  released_ = true;
  // An envelope already resting at 0 on its last segment needs no release, so a cut is ignored.
  if (segment_ >= last_segment_ && !moving_ && level_ == 0.0f) return;
  segment_ = last_segment_ - 1;
  // stolen_ lets next_segment pass the sustain segment even if the gate is still high. It is
  // cleared once the last segment is reached.
  stolen_ = true;
  next_segment(at);
}

void ug_envelope_base::next_segment(int at) {
  moving_ = false;
  if (segment_ < last_segment_) {
    // Advancement stops only at the sustain segment while the gate is high and the voice is not
    // stolen. That is the hold. At the last segment the index stays, and moving_ stays false, so
    // the envelope holds the last level.
    if (segment_ != sustain_segment_ || !gate_high_ || stolen_) {
      ++segment_;
      moving_ = true;
    }
  } else {
    stolen_ = false;
  }
  start_segment(at);
}

void ug_envelope_base::start_segment(int at) {
  // This clamp also guards against gate_edge's -1 if next_segment did not advance it.
  segment_ = static_cast<std::int16_t>(std::clamp<int>(segment_, 0, last_segment_));
  describe(segment_, current_);
  target_ = clean(current_.level ? read(current_.level, at) : current_.fixed_level);
  set_process_fn(&ug_envelope_base::process_env);
  if (!moving_) {
    choose_hold(at);
    return;
  }
  step_ = current_.rate ? rate_step(read(current_.rate, at)) : current_.step;
  // Zero, negative or NaN steps become kInstant, so the segment lands on the next sample instead
  // of never arriving.
  if (!(step_ > 0.0f)) step_ = kInstant;
  const bool rate_run = current_.rate && current_.rate_plug && current_.rate_plug->state == ST_RUN;
  const bool level_run = current_.level && current_.level_plug && current_.level_plug->state == ST_RUN;
  // When nothing streams, the ramp's length is known now, and render_ramp_static can write it
  // without testing the target each sample.
  if (!rate_run && !level_run && !overall_run_) {
    const double d = target_ - level_;
    const double samples = std::fabs(d) / static_cast<double>(step_);
    // The samples before the one that reaches the target.
    samples_left_ = std::isfinite(samples) ? static_cast<int>(std::min(kLongestRamp, std::ceil(samples))) - 1 : 0;
    if (samples_left_ < 0) samples_left_ = 0;
    signed_step_ = d < 0.0 ? -step_ : step_;
    ramp_level_ = level_;
    ramp_base_ = static_cast<float>(level_) * overall_;
    ramp_step_ = signed_step_ * overall_;
    ramp_done_ = 0;
    render_ = &ug_envelope_base::render_ramp_static;
    render_kind_ = Render::RampStatic;
  } else {
    // Each flag selects a template instance whose inner loop reads only the streams that run. This
    // branch is only reached with at least one flag set.
    static const render_fn kRamps[2][2][2] = {
        {{&ug_envelope_base::render_ramp<false, false, false>, &ug_envelope_base::render_ramp<false, false, true>},
         {&ug_envelope_base::render_ramp<false, true, false>, &ug_envelope_base::render_ramp<false, true, true>}},
        {{&ug_envelope_base::render_ramp<true, false, false>, &ug_envelope_base::render_ramp<true, false, true>},
         {&ug_envelope_base::render_ramp<true, true, false>, &ug_envelope_base::render_ramp<true, true, true>}}};
    render_ = kRamps[rate_run][level_run][overall_run_];
    render_kind_ = Render::RampFollowing;
  }
  // A ramp changes every sample, so the output is marked as running from this sample.
  out_plug_->set_state(time_of(at), ST_RUN);
}

void ug_envelope_base::choose_hold(int at) {
  // Holds snap level_ to the target, so a later ramp starts exactly from the held value.
  level_ = target_;
  const bool level_run = current_.level && current_.level_plug && current_.level_plug->state == ST_RUN;
  if (level_run || overall_run_) {
    static const render_fn kHolds[2][2] = {
        {&ug_envelope_base::render_hold_following<false, false>, &ug_envelope_base::render_hold_following<false, true>},
        {&ug_envelope_base::render_hold_following<true, false>, &ug_envelope_base::render_hold_following<true, true>}};
    render_ = kHolds[level_run][overall_run_];
    render_kind_ = Render::HoldFollowing;
    out_plug_->set_state(time_of(at), ST_RUN);
    return;
  }
  // With nothing streaming, the output is one value. It is written while the sleep countdown runs,
  // and the output is marked ST_ONE_OFF.
  hold_value_ = target_ * overall_;
  reset_sleep_countdown();
  render_ = &ug_envelope_base::render_hold_constant;
  render_kind_ = Render::HoldConstant;
  out_plug_->set_state(time_of(at), ST_ONE_OFF);
}

// ---- Rendering

void ug_envelope_base::process_env(int start, int count) {
  const int end = start + count;
  // A static gate never changes inside a block. Its edges come through on_input_state.
  if (!gate_run_) {
    render_run(start, count);
    return;
  }
  // Split at every change of the gate's side, handled at its sample.
  const float* g = in_gate_;
  // Example: gate_high_ false and g = 0,0,1,1 over samples 0 to 3. Samples 0 and 1 are rendered,
  // gate_edge(2, true) starts the attack, and the next pass scans the high side and renders
  // samples 2 and 3. NaN counts as low.
  int pos = start;
  while (pos < end) {
    int j = pos;
    if (gate_high_) {
      while (j < end && g[j] > 0.0f) ++j;
    } else {
      while (j < end && !(g[j] > 0.0f)) ++j;
    }
    render_run(pos, j - pos);
    pos = j;
    if (j < end) {
      gate_edge(j, !gate_high_);
      // The edge's own sample is rendered by the segment it starts.
    }
  }
}

void ug_envelope_base::render_run(int at, int count) {
  // A render returns fewer than count when its segment ends, and render_ then points at the next
  // segment's renderer. Every render returns at least 1 for count ≥ 1, so the loop ends.
  while (count > 0) {
    const int n = (this->*render_)(at, count);
    at += n;
    count -= n;
  }
}

int ug_envelope_base::render_hold_constant(int at, int count) {
  if (sleep_countdown > 0) {
    float* out = out_ + at;
    const float v = hold_value_;
    for (int i = 0; i < count; ++i) out[i] = v;
    sleep_countdown -= count;
  }
  // Every sample of the block holds the value now: nothing more to do until
  // an input changes (a streaming gate keeps the unit scanning).
  if (sleep_countdown <= 0 && !gate_run_) set_process_fn(&ug_base::suspend_when_idle);
  return count;
}

template <bool LevelRun, bool OverallRun>
int ug_envelope_base::render_hold_following(int at, int count) {
  float* out = out_ + at;
  const float* lv = LevelRun ? current_.level + at : nullptr;
  const float* ov = in_overall_ + at;
  const float level = target_, overall = overall_;
  for (int i = 0; i < count; ++i) {
    const float l = LevelRun ? clean(lv[i]) : level;
    const float o = OverallRun ? clean(ov[i]) : overall;
    out[i] = l * o;
  }
  // The last sample of a streaming level becomes level_, so a following ramp starts where the
  // output ended.
  if constexpr (LevelRun) level_ = target_ = clean(lv[count - 1]);
  return count;
}

int ug_envelope_base::render_ramp_static(int at, int count) {
  float* out = out_ + at;
  const int m = std::min(count, samples_left_);
  // From where the ramp began, so no rounding piles up over long ramps.
  const float base = ramp_base_, step = ramp_step_;
  // Sample k of the ramp is base + step * k, counted from the ramp's start. Example with base 0
  // and step 0.25: a first call with count 2 writes 0.25 and 0.5. A next call writes 0.75, and
  // finish_segment writes 1.0.
  const int done = ramp_done_ + 1;
  for (int i = 0; i < m; ++i) out[i] = base + step * static_cast<float>(done + i);
  ramp_done_ += m;
  // level_ is rebuilt in double from the ramp's start, so restart_segment_now or a gate edge
  // mid-ramp continues from the true position.
  level_ = ramp_level_ + static_cast<double>(signed_step_) * ramp_done_;
  samples_left_ -= m;
  if (m == count) return m;
  return m + finish_segment(at + m, overall_);
}

template <bool RateRun, bool LevelRun, bool OverallRun>
int ug_envelope_base::render_ramp(int at, int count) {
  float* out = out_ + at;
  const float* rate = RateRun ? current_.rate + at : nullptr;
  const float* lv = LevelRun ? current_.level + at : nullptr;
  const float* ov = in_overall_ + at;
  double level = level_;
  float step = step_, target = target_;
  const float overall = overall_;
  for (int i = 0; i < count; ++i) {
    if constexpr (RateRun) step = rate_step(rate[i]);
    if constexpr (LevelRun) target = clean(lv[i]);
    const float o = OverallRun ? clean(ov[i]) : overall;
    const double d = target - level;
    // Within one step of the target the segment ends. Example: level 0.9, target 1.0 and step 0.25
    // give |d| = 0.1, so the target is written instead of overshooting to 1.15.
    if (std::fabs(d) <= step) {
      // The locals are stored before finish_segment, because it and next_segment read level_,
      // step_ and target_.
      level_ = level;
      step_ = step;
      target_ = target;
      return i + finish_segment(at + i, o);
    }
    level += d > 0.0 ? step : -step;
    out[i] = static_cast<float>(level) * o;
  }
  level_ = level;
  step_ = step;
  target_ = target;
  return count;
}

int ug_envelope_base::finish_segment(int at, float overall) {
  // The sample that reaches the target is the target exactly.
  out_[at] = target_ * overall;
  level_ = target_;
  // The next segment starts reading its inputs one sample later. If that is past the sub-block
  // end, read() clamps to the last sample.
  next_segment(at + 1);
  return 1;
}

// ---- "ADSR" -------------------------------------------------------------------------

void ug_adsr::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  gate(p, PN_GATE);
  // At 0 V the step is 2^(20/3) / sample rate, about 9.8 ms for the full 10 V.
  p.in(PN_ATTACK, "Attack", DT_VOLTS, "0").help("Controls the rate of the attack, 0 V is quickest, 10 V slowest");
  p.in(PN_DECAY, "Decay", DT_VOLTS, "5").help("The Decay rate");
  p.in(PN_SUSTAIN, "Sustain", DT_VOLTS, "7").help("The 'hold' level, while the gate is high (key is down)");
  p.in(PN_RELEASE, "Release", DT_VOLTS, "4").help("The Release rate");
  overall_level(p, PN_LEVEL);
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
}

ug_adsr::ug_adsr() {
  sustain_segment_ = 1;
  last_segment_ = 2;
  // This idles on the release segment until open_with and start set the real state.
  segment_ = 2;
}

void ug_adsr::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_GATE, &in_gate_);
  p.bind_volts(PN_ATTACK, &in_attack_);
  p.bind_volts(PN_DECAY, &in_decay_);
  p.bind_volts(PN_SUSTAIN, &in_sustain_);
  p.bind_volts(PN_RELEASE, &in_release_);
  p.bind_volts(PN_LEVEL, &in_overall_);
  p.bind_volts(PN_OUT, &out_);
}

void ug_adsr::open() {
  // The plug pointers must be set before open_with, because start() and start_segment read their
  // states.
  gate_plug_ = plug_or_null(PN_GATE);
  overall_plug_ = plug_or_null(PN_LEVEL);
  out_plug_ = plug(PN_OUT);
  open_with({&in_attack_, &in_decay_, &in_sustain_, &in_release_});
}

void ug_adsr::read_limits() {
  sustain_segment_ = 1;
  last_segment_ = 2;
}

void ug_adsr::describe(int segment, Segment& s) {
  s = Segment{};
  switch (segment) {
    case 0:
      s.rate = in_attack_;
      s.rate_plug = plug_or_null(PN_ATTACK);
      // The attack goes to 1.0 in block units, which is 10 V before Overall Level.
      s.fixed_level = 1.0f;
      break;
    case 1:
      s.rate = in_decay_;
      s.rate_plug = plug_or_null(PN_DECAY);
      s.level = in_sustain_;
      s.level_plug = plug_or_null(PN_SUSTAIN);
      break;
    default:
      s.rate = in_release_;
      s.rate_plug = plug_or_null(PN_RELEASE);
      s.fixed_level = 0.0f;
      break;
  }
}

namespace {
const RegisterModule reg_adsr{
    ModuleType("ADSR", 2, MT_INSERTABLE).unit<ug_adsr>().name_string(IDS_ADSR).group_string(IDS_WAVEFORM)};
}  // namespace

// ---- "8 Stage Env" ------------------------------------------------------------------

void ug_8_stage::declare(InterfaceObjectArray& d) {
  static const char* const kRates[kStages] = {"2", "5", "6", "3", "6", "6", "6", "6"};
  static const char* const kLevels[kStages] = {"10", "6", "8", "2", "0", "0", "0", "0"};
  PlugList p{d};
  gate(p, PN_GATE);
  for (int i = 0; i < kStages; ++i) {
    // Stage i has its rate at plug 1 + 2i and its level at 2 + 2i. For example, stage 3 uses plugs
    // 7 and 8, so the last stage ends at 16 and Overall Level sits at 17.
    p.in(PN_RATE0 + 2 * i, "Rate " + std::to_string(i), DT_VOLTS, kRates[i])
        .help("Segment rate ( 0 - fastest, 10 - slowest )");
    p.in(PN_LEVEL0 + 2 * i, "Level " + std::to_string(i), DT_VOLTS, kLevels[i]).help("End level    (0 - 10V)");
  }
  overall_level(p, PN_OVERALL_LEVEL);
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  // "None" stores 10, which is kNoSustain.
  p.in(PN_SUSTAIN_SEGMENT, "Sus Seg", DT_ENUM, "2")
      .list("None=10,0=0,1,2,3,4,5,6,7")
      .help("Which segment to 'hold' at until key is released");
  p.in(PN_END_SEGMENT, "End Seg", DT_ENUM, "4")
      .list("range 0,7")
      .help("Which segment to stop at, subsequent segments are ignored.");
}

ug_8_stage::ug_8_stage() {
  sustain_segment_ = 2;
  last_segment_ = 4;
  segment_ = 4;
}

void ug_8_stage::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_GATE, &in_gate_);
  for (int i = 0; i < kStages; ++i) {
    p.bind_volts(PN_RATE0 + 2 * i, &in_rate_[static_cast<std::size_t>(i)]);
    p.bind_volts(PN_LEVEL0 + 2 * i, &in_level_[static_cast<std::size_t>(i)]);
  }
  p.bind_volts(PN_OVERALL_LEVEL, &in_overall_);
  p.bind_volts(PN_OUT, &out_);
  // The two settings are bound as values, not blocks. read_limits reads them each time limits are
  // recomputed.
  p.bind_value(PN_SUSTAIN_SEGMENT, &sus_setting_);
  p.bind_value(PN_END_SEGMENT, &end_setting_);
}

void ug_8_stage::open() {
  gate_plug_ = plug_or_null(PN_GATE);
  overall_plug_ = plug_or_null(PN_OVERALL_LEVEL);
  out_plug_ = plug(PN_OUT);
  std::vector<float**> blocks;
  for (auto& b : in_rate_) blocks.push_back(&b);
  for (auto& b : in_level_) blocks.push_back(&b);
  open_with(std::move(blocks));
}

void ug_8_stage::read_limits() {
  // A stored setting outside the eight segments never indexes them: the end
  // is kept within 0 ... 7, a sustain segment outside them holds nowhere.
  last_segment_ = static_cast<std::int16_t>(std::clamp<int>(end_setting_, 0, kStages - 1));
  // kNoSustain is above any clamped last_segment_, so no segment index equals it, and a release
  // always goes to the last segment.
  sustain_segment_ = (sus_setting_ >= 0 && sus_setting_ < kStages) ? sus_setting_ : kNoSustain;
}

void ug_8_stage::describe(int segment, Segment& s) {
  // The index is clamped, so a stray index never reads past the eight inputs.
  const auto i = static_cast<std::size_t>(std::clamp(segment, 0, kStages - 1));
  s = Segment{};
  s.rate = in_rate_[i];
  s.rate_plug = plug_or_null(PN_RATE0 + 2 * static_cast<int>(i));
  s.level = in_level_[i];
  s.level_plug = plug_or_null(PN_LEVEL0 + 2 * static_cast<int>(i));
}

namespace {
const RegisterModule reg_8_stage{
    ModuleType("8 Stage Env", 50, MT_INSERTABLE).unit<ug_8_stage>().group_string(IDS_WAVEFORM)};
}  // namespace

// ---- "Multistage Env" ---------------------------------------------------------------

const char kDefaultEnvelopeText[] = "(0.1,1.0)S(0.4,0.8)(1.0,0.0)";

EnvelopeTable envelope_table_from_text(std::string_view text) {
  // A patch could hold any number of points; the editor makes a handful.
  constexpr std::size_t kMostPoints = 4096;
  struct Point {
    double time, level;
    bool sustain;
  };
  std::vector<Point> points;
  std::size_t pos = 0;
  // Parsing stops at the point cap or at the first point missing '(', ',' or ')'. strtod reads
  // unparseable text as 0.
  while (points.size() < kMostPoints) {
    const std::size_t open = text.find('(', pos);
    if (open == std::string_view::npos) break;
    const std::size_t comma = text.find(',', open);
    if (comma == std::string_view::npos) break;
    const std::size_t close = text.find(')', comma);
    if (close == std::string_view::npos) break;
    // The sustain mark must directly follow the previous ')' (or start the text). In the default
    // text, 'S' follows the first point, which makes (0.4,0.8) the sustain point.
    const bool sustain = pos < text.size() && text[pos] == 'S';
    const std::string time(text.substr(open + 1, comma - open - 1));
    const std::string level(text.substr(comma + 1, close - comma - 1));
    points.push_back({std::strtod(time.c_str(), nullptr), std::strtod(level.c_str(), nullptr), sustain});
    pos = close + 1;
  }
  EnvelopeTable table;
  table.reserve(points.size() + 1);
  double time = 0.0, level = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    const double l = std::isfinite(p.level) ? p.level : 0.0;
    // A non-finite time keeps the previous time, so that segment's slope is measured over the
    // 0.0001 s floor.
    const double t = std::isfinite(p.time) ? p.time : time;
    EnvelopeSegment s;
    s.level = static_cast<float>(l);
    // This is the slope per second from the previous point. For the default text: 1.0 / 0.1 = 10,
    // then 0.2 / 0.3 ≈ 0.667, then 0.8 / 0.6 ≈ 1.333.
    s.slope = static_cast<float>(std::fabs(l - level) / std::max(std::fabs(t - time), 0.0001));
    // The last parsed point is always an end, even if it was marked S.
    s.kind = i + 1 == points.size() ? ESK_END : p.sustain ? ESK_SUSTAIN : ESK_ORDINARY;
    table.push_back(s);
    time = t;
    level = l;
  }
  // The closing record is appended even for empty text, so the table is never empty.
  table.push_back({0.0f, 10.0f, ESK_END});
  return table;
}

void ug_envelope_ms::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  gate(p, PN_GATE);
  overall_level(p, PN_LEVEL);
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  p.param(PN_IGNORE_PROGRAM_CHANGE, "Ignore Program Change", DT_BOOL, "0").help(kIgnoreProgramChangeHelp);
}

ug_envelope_ms::ug_envelope_ms() {
  sustain_segment_ = 0;
  last_segment_ = 0;
  segment_ = 0;
}

void ug_envelope_ms::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_GATE, &in_gate_);
  p.bind_volts(PN_LEVEL, &in_overall_);
  p.bind_volts(PN_OUT, &out_);
  p.bind_value(PN_IGNORE_PROGRAM_CHANGE, &ignore_program_change_);
}

// This builds one table, with of_program all zero and current 0, so every program maps to it.
// make_programs then leaves it alone.
void ug_envelope_ms::set_segments(EnvelopeTable table) {
  auto p = std::make_shared<Programs>();
  p->tables.push_back(std::move(table));
  programs_ = std::move(p);
}

void ug_envelope_ms::make_programs() {
  // The programs are built once. Clones and open reuse them.
  if (programs_) return;
  // Each distinct text of the module's programs once; the current patch
  // as well, which need not be one of them.
  const ProgramTexts texts = distinct_program_texts(*this, kDefaultEnvelopeText);
  auto p = std::make_shared<Programs>();
  for (const std::string& text : texts.texts) p->tables.push_back(envelope_table_from_text(text));
  p->of_program = texts.of_program;
  p->current = texts.current;
  programs_ = std::move(p);
}

ug_base* ug_envelope_ms::clone() {
  // The copies share the master's lists.
  make_programs();
  auto* c = static_cast<ug_envelope_ms*>(ug_base::clone());
  if (c) c->programs_ = programs_;
  return c;
}

void ug_envelope_ms::open() {
  make_programs();
  // table_ points into the shared, const tables. They are never modified after this, so the
  // pointer stays valid while programs_ is held.
  table_ = &programs_->tables[programs_->current];
  gate_plug_ = plug_or_null(PN_GATE);
  overall_plug_ = plug_or_null(PN_LEVEL);
  out_plug_ = plug(PN_OUT);
  open_with({});
}

void ug_envelope_ms::on_program(int program) {
  // Programs outside 0 to 127 are ignored.
  if (ignore_program_change_ || !programs_ || program < 0 || program >= kPrograms) return;
  const EnvelopeTable* t = &programs_->tables[programs_->of_program[static_cast<std::size_t>(program)]];
  // Programs whose texts are identical share one table, so switching between them keeps the
  // running segment.
  if (t == table_) return;
  table_ = t;
  segments_changed();
}

void ug_envelope_ms::read_limits() {
  const EnvelopeTable& t = *table_;
  const int size = static_cast<int>(t.size());
  // The first end entry closes the list; a list without one ends at its
  // last entry.
  int last = size > 0 ? size - 1 : 0;
  for (int i = 0; i < size; ++i) {
    if (t[static_cast<std::size_t>(i)].kind == ESK_END) {
      last = i;
      break;
    }
  }
  // With no sustain entry, the sustain index is the last one, so no hold happens before the end.
  // The last ESK_SUSTAIN entry wins.
  int sustain = last;
  for (int i = 0; i < size; ++i)
    if (t[static_cast<std::size_t>(i)].kind == ESK_SUSTAIN) sustain = i;
  // The indices are capped to fit the int16 fields.
  last_segment_ = static_cast<std::int16_t>(std::min(last, SHRT_MAX - 1));
  sustain_segment_ = static_cast<std::int16_t>(std::min(sustain, SHRT_MAX - 1));
}

void ug_envelope_ms::describe(int segment, Segment& s) {
  s = Segment{};
  const EnvelopeTable& t = *table_;
  if (t.empty()) {
    s.step = kInstant;
    return;
  }
  const EnvelopeSegment& e = t[static_cast<std::size_t>(std::clamp<int>(segment, 0, static_cast<int>(t.size()) - 1))];
  s.fixed_level = clean(e.level);
  // A slope of 0 (or none that counts) would never arrive: such a segment
  // takes no time.
  const float slope = std::fabs(e.slope);
  // Slopes are per second, so this divides by the sample rate. For example, a slope of 10 at 44.1
  // kHz gives about 2.27e-4 per sample, reaching 1.0 in 4410 samples, or 0.1 s.
  s.step = (slope > 0.0f && slope < 1e30f) ? slope / sample_rate_ : kInstant;
}

namespace {
const RegisterModule reg_multistage{ModuleType("Multistage Env", 96, MT_INSERTABLE | MT_PANEL)
                                        .unit<ug_envelope_ms>()
                                        .document_class("Ctl_Env_Edit")};
}  // namespace

}  // namespace mv
