// Oscillator family: "Oscillator" (band-limited wavetable oscillator) and
// "Phase Dist Osc" (phase-distortion oscillator).
#include "modules/oscillators.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <bit>
#include <memory>

#include "engine/audio_master.h"
#include "engine/module_registry.h"
#include "engine/shared_tables.h"

namespace mv {

// ---- "Oscillator" ---------------------------------------------------------------------

void ug_oscillator2::declare(InterfaceObjectArray& d) {
  // The Freq Scale param is read by increment_for: value 1 selects the kHz mapping, and any other
  // value selects the octave pitch table.
  PlugList p{d};
  p.in(PN_PITCH, "Pitch", DT_VOLTS, "5").list("100, 0, 10, 0").help(kPitchHelp);
  p.in(PN_PULSE_WIDTH, "Pulse Width", DT_VOLTS, "5").help("Width of rectangular pulse. -10 to 10 Volts = 0 to 100%");
  p.in(PN_WAVEFORM, "Waveform", DT_ENUM, "1")
      .list("Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise")
      .flags(IO_POLY_DEFAULT)
      .help("Selects different wave shapes");
  p.out(PN_OUT, "Audio Out", DT_VOLTS, "0");
  p.in(PN_SYNC, "Sync", DT_VOLTS, "0")
      .list("100, 0, 5, -5")
      .help("Syncs this Oscillator to an external signal, usually another oscillator to produce a gnarly sound.");
  p.in(PN_PHASE_MOD, "Phase Mod", DT_VOLTS, "0")
      .list("100, 0, 10, 0")
      .help("Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't work on Pulse "
            "waveform.");
  p.param(PN_FREQ_SCALE, "Freq Scale", DT_ENUM, "0").list(kFreqScaleList).help(kFreqScaleHelp);
  p.in(PN_PM_DEPTH, "PM Depth", DT_VOLTS, "5")
      .list("100, 0, 10, 0")
      .help("Varies the phase modulation depth (0 to 10 Volts)");
  // Smooth Peaks only chooses between the smooth and plain saw sets. It therefore changes Saw,
  // Ramp and Pulse, but not Sine or Triangle.
  p.param(PN_SMOOTH_PEAKS, "Smooth Peaks (Gibbs Effect)", DT_BOOL, "1")
      .help("Improves the Wave Appearance by rolling off upper harmonics, reduces wave 'brightness' though.");
  // When this is off, sync_fade_ is never set, so a sync reset lands on the very next sample with
  // no blend.
  p.param(PN_SYNC_XFADE, "Sync X-Fade (Anti Alias)", DT_BOOL, "1")
      .help("Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide precise note-on phase "
            "sync (usefull for phase modulation patches)");
}

namespace {

// One generator for the white noise of every oscillator in the process; each
// call takes the state, runs and puts it back.
std::atomic<std::uint32_t> g_noise_state{0};

// Advances the state by one step and places its low 23 bits in the mantissa of a float before
// subtracting an offset. Each call reads and writes the caller's copy of the state, so the caller
// decides when the shared generator sees the update.
inline float white_sample(std::uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return std::bit_cast<float>(0x3F800000u | (s & 0x7FFFFFu)) - 1.5f;
}

// Maps a pulse width to the phase distance between the two saw reads. Width 0 gives 2147483648
// (half a cycle), and width 0.5 gives 1073741824 (a quarter cycle).
inline std::uint32_t pulse_offset_of(float width) {
  // Written so that NaN takes the middle.
  float w = width;
  // NaN fails both comparisons and becomes 0. Minus infinity becomes -0.99, and plus infinity is
  // caught by the next line and becomes 0.99.
  if (!(w > -0.99f)) w = (w == w) ? -0.99f : 0.0f;
  if (w > 0.99f) w = 0.99f;
  return static_cast<std::uint32_t>((1.0f - w) * 2147483648.0f);
}

// Blend weights start at kTableFade/(kTableFade+1) for the old signal and fall by this step per
// sample, so they never reach 1 or 0 exactly.
constexpr float kTableFadeStep = 1.0f / (ug_oscillator2::kTableFade + 1);
constexpr float kSyncFadeStep = 1.0f / (ug_oscillator2::kSyncFade + 1);

}  // namespace

void ug_oscillator2::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  // The plugs are declared first; the bindings below then attach member pointers to them by index.
  declare(d);
  p.bind_volts(PN_PITCH, &in_pitch_);
  p.bind_volts(PN_PULSE_WIDTH, &in_pulse_width_);
  p.bind_value(PN_WAVEFORM, &waveform_);
  p.bind_volts(PN_OUT, &out_);
  p.bind_volts(PN_SYNC, &in_sync_);
  p.bind_volts(PN_PHASE_MOD, &in_phase_mod_);
  p.bind_value(PN_FREQ_SCALE, &freq_scale_);
  p.bind_volts(PN_PM_DEPTH, &in_pm_depth_);
  p.bind_value(PN_SMOOTH_PEAKS, &smooth_peaks_);
  p.bind_value(PN_SYNC_XFADE, &sync_xfade_);
}

// Fetches the shared pitch and wavetable data for this sample rate, sizes the scratch buffers,
// gives unconnected volts inputs constant buffers, then picks a level and a renderer. Every later
// render depends on these steps having run.
void ug_oscillator2::open() {
  sample_rate_ = sample_rate();
  SharedTables* owner = shared_tables_of(*this);
  pitch_table_ = shared_pitch_lookup(owner, sample_rate_);
  pitch_ = reinterpret_cast<const std::uint32_t*>(pitch_table_->data());
  sine_set_ = shared_wavetable_set(owner, WaveShape::Sine, true);
  saw_smooth_set_ = shared_wavetable_set(owner, WaveShape::Saw, true);
  saw_plain_set_ = shared_wavetable_set(owner, WaveShape::Saw, false);
  triangle_set_ = shared_wavetable_set(owner, WaveShape::Triangle, false);
  silent_ = shared_silent_wavetable(owner);

  // Every render call must fit within this many samples, because the sync and table crossfades
  // write into these scratch buffers.
  const int block = std::max(1, subblock_size()) + USampBlock::kSpare;
  scratch_sync_.assign(static_cast<std::size_t>(block), 0.0f);
  scratch_table_.assign(static_cast<std::size_t>(block), 0.0f);

  ug_base::open();

  // Inputs that nothing feeds read their declared default.
  static const float kDefaults[] = {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f};
  // There is one slot per declared plug, matched to kDefaults by position. Null slots belong to
  // plugs that are not volts streams.
  float** volts_inputs[] = {&in_pitch_, &in_pulse_width_, nullptr, nullptr, &in_sync_, &in_phase_mod_, nullptr,
                            &in_pm_depth_};
  fallback_.clear();
  for (int i = 0; i < 8; ++i) {
    // Only pointers still null here get a fallback buffer, filled with the default for that slot.
    if (volts_inputs[i] && !*volts_inputs[i]) {
      fallback_.emplace_back(static_cast<std::size_t>(block), kDefaults[i]);
      *volts_inputs[i] = fallback_.back().data();
    }
  }

  // Picks the wavetable set and level before the renderer is chosen; choose_render returns early
  // while set_ is null.
  set_waveform();
  plug(PN_OUT)->set_state(clock, ST_RUN);
  // The initial phase is set at the clock position, using the phase-mod and sync values at that
  // sample.
  run_function_at(clock, &ug_oscillator2::start_phase);
  choose_render();
}

float ug_oscillator2::now_value(const float* block) const {
  // A negative block offset reads sample 0.
  const int at = block_offset();
  return block[at >= 0 ? at : 0];
}

std::uint32_t ug_oscillator2::increment_for(float pitch) const {
  if (freq_scale_ == 1) return pitch_to_increment_khz(pitch, sample_rate_);
  return pitch_to_increment_octave(pitch_, pitch);
}

void ug_oscillator2::start_phase() {
  // The stored phase holds the base phase minus the current modulation offset. With base 0 and an
  // offset of 1000, phase becomes 2^32 - 1000.
  r_.pm_offset = phase_offset(now_value(in_phase_mod_) * now_value(in_pm_depth_));
  r_.phase = 0u - static_cast<std::uint32_t>(r_.pm_offset);
  last_sync_ = now_value(in_sync_);
  sync_low_ = !(last_sync_ > 0.0f);
}

// ---- Levels

void ug_oscillator2::pick_level(std::uint32_t x, const Uwavetable*& level, std::uint32_t& low,
                                std::uint32_t& high) const {
  const WavetableSet& s = *set_;
  // Increments above the last level's limit play silence. The window then runs from silent_low_ to
  // the maximum, so the pitch must drop below silent_low_ before a real level is picked again.
  if (x > s.back().upper_limit) {
    level = silent_.get();
    low = silent_low_;
    high = 0xFFFFFFFFu;
    return;
  }
  // Walks down from the last level while the increment is below that level's richer_limit. Lower
  // increments therefore stop at lower indices.
  std::size_t i = s.size() - 1;
  while (i > 0 && x < s[i].richer_limit) --i;
  level = &s[i];
  low = level->lower_limit;
  high = level->upper_limit;
}

// Returns null when no set has been chosen.
const Uwavetable* ug_oscillator2::level_for(std::uint32_t increment) const {
  if (!set_) return nullptr;
  const Uwavetable* level;
  std::uint32_t low, high;
  pick_level(increment, level, low, high);
  return level;
}

void ug_oscillator2::select_level(std::uint32_t x) {
  // During a table fade no new level is picked; render_levels calls this again once the fade ends.
  if (r_.table_fade > 0) return;
  // The window gives hysteresis: an increment inside the current level's limits never triggers a
  // re-pick.
  if (x >= r_.window_low && x <= r_.window_high) return;
  const Uwavetable* level;
  std::uint32_t low, high;
  pick_level(x, level, low, high);
  r_.window_low = low;
  r_.window_high = high;
  if (level == r_.current) return;
  r_.target = level;
  // Only a real change of level starts a crossfade; a new window alone does not.
  r_.table_fade = kTableFade;
}

void ug_oscillator2::set_waveform() {
  // Out-of-range waveform values are clamped. The noise shapes fall to the sine set, so set_ is
  // never left null.
  switch (std::clamp<int>(waveform_, WS_SINE, WS_PINK_NOISE)) {
    case WS_SINE: set_ = sine_set_.get(); break;
    case WS_TRIANGLE: set_ = triangle_set_.get(); break;
    case WS_SAW:
    case WS_RAMP:
    case WS_PULSE: set_ = (smooth_peaks_ ? saw_smooth_set_ : saw_plain_set_).get(); break;
    default: set_ = sine_set_.get(); break;
  }
  // The silent window's lower edge sits a fixed fraction below the last level's upper limit.
  silent_low_ = static_cast<std::uint32_t>(set_->back().upper_limit * 0.94387431268169353);
  r_.table_fade = 0;
  if (is_noise()) {
    r_.increment = 0;
    r_.current = r_.target = &set_->front();
    // An empty window (low above high) means any later select_level call re-picks.
    r_.window_low = 1;
    r_.window_high = 0;
    return;
  }
  // Straight to the level the pitch needs: fading in from the richest level
  // would alias at high pitches.
  r_.increment = increment_for(now_value(in_pitch_));
  const Uwavetable* level;
  pick_level(r_.increment, level, r_.window_low, r_.window_high);
  r_.current = r_.target = level;
}

// ---- Inputs

void ug_oscillator2::on_input_state(std::uint32_t, UPlug* p, int state) {
  // Uses declaration_index when it is non-negative and falls back to index() otherwise.
  const int index = p->declaration_index >= 0 ? p->declaration_index : p->index();
  // Streaming inputs are read per sample in the render loops. Only a static value needs to be
  // folded into the cached state here.
  if (state != ST_RUN) {
    switch (index) {
      case PN_PHASE_MOD: {
        const std::int32_t m = phase_offset(now_value(in_phase_mod_) * now_value(in_pm_depth_));
        // Swaps the old static offset for the new one, so the base phase carries on without a
        // jump.
        r_.phase += static_cast<std::uint32_t>(r_.pm_offset) - static_cast<std::uint32_t>(m);
        r_.pm_offset = m;
        break;
      }
      case PN_SYNC: {
        const float v = now_value(in_sync_);
        const bool low = !(v > 0.0f);
        if (low != sync_low_) {
          sync_low_ = low;
          // A static sync value acts only on a rising change from low (at or below 0) to high. The
          // phase resets, and the jump is kept in sync_phase_delta_ for the crossfade.
          if (!low) {
            const std::int32_t m = phase_offset(now_value(in_phase_mod_) * now_value(in_pm_depth_));
            const std::uint32_t old = r_.phase;
            r_.pm_offset = m;
            r_.phase = 0u - static_cast<std::uint32_t>(m);
            sync_phase_delta_ = old - r_.phase;
            if (sync_xfade_) sync_fade_ = kSyncFade;
          }
        }
        last_sync_ = v;
        break;
      }
      case PN_PITCH:
      case PN_FREQ_SCALE:
        // The increment only matters for tone shapes; noise ignores pitch.
        if (!is_noise() && set_) {
          r_.increment = increment_for(now_value(in_pitch_));
          select_level(r_.increment);
        }
        break;
      case PN_WAVEFORM:
      case PN_SMOOTH_PEAKS:
        if (set_) set_waveform();
        break;
      default: break;
    }
  }
  // Runs for every state change, including changes to ST_RUN, because the render variant depends
  // on which inputs are streaming.
  choose_render();
}

void ug_oscillator2::choose_render() {
  if (!set_) return;
  if (is_noise()) {
    if (waveform_ == WS_WHITE_NOISE) {
      set_process_fn(&ug_oscillator2::process_white);
    } else {
      set_process_fn(&ug_oscillator2::process_pink);
    }
    return;
  }
  // These flags are cached for process_tone and the sync path.
  pitch_run_ = plug(PN_PITCH)->state == ST_RUN;
  sync_run_ = plug(PN_SYNC)->state == ST_RUN;
  const bool pw_run = plug(PN_PULSE_WIDTH)->state == ST_RUN;
  const bool pm_run = plug(PN_PHASE_MOD)->state == ST_RUN;
  // Shape 0 reads the table directly (Sine, Saw, Triangle), 1 negates it (Ramp), and 2 takes the
  // difference of two reads (Pulse).
  const int shape = waveform_ == WS_RAMP ? 1 : waveform_ == WS_PULSE ? 2 : 0;
  // A static pulse width is converted once here, while a streaming one is converted per sample in
  // render_tone.
  if (!pw_run) r_.pulse_offset = pulse_offset_of(now_value(in_pulse_width_));
  tone_fn_ = tone_function(shape, pitch_run_, pw_run, pm_run);
  set_process_fn(&ug_oscillator2::process_tone);
}

// ---- Rendering

template <int Shape, bool PitchRun, bool PwRun, bool PmRun>
void ug_oscillator2::render_tone(float* dst, int start, int count) {
  // Works on local copies of the render state and writes them back at the end. Callers can
  // therefore save and restore r_ around a call to render the same span twice.
  const float* t = r_.current->data();
  std::uint32_t phase = r_.phase;
  std::uint32_t inc = r_.increment;
  std::uint32_t pmo = static_cast<std::uint32_t>(r_.pm_offset);
  std::uint32_t po = r_.pulse_offset;
  const float* pitch = in_pitch_ + start;
  const float* pw = in_pulse_width_ + start;
  const float* pm = in_phase_mod_ + start;
  const float* depth = in_pm_depth_ + start;
  for (int i = 0; i < count; ++i) {
    if constexpr (PitchRun) inc = increment_for(pitch[i]);
    if constexpr (PwRun) po = pulse_offset_of(pw[i]);
    float v;
    // Pulse is the difference of two copies of the saw table, shifted by po in phase.
    if constexpr (Shape == 2) {
      v = wave_lookup(t, phase - po) - wave_lookup(t, phase);
    } else if constexpr (Shape == 1) {
      v = -wave_lookup(t, phase);
    } else {
      v = wave_lookup(t, phase);
    }
    dst[i] = v;
    if constexpr (PmRun) {
      const std::uint32_t m = static_cast<std::uint32_t>(phase_offset(pm[i] * depth[i]));
      // Adds the increment, then swaps the previous modulation offset for the new one. This keeps
      // phase equal to the base phase minus the current offset.
      phase += inc + pmo - m;
      pmo = m;
    } else {
      phase += inc;
    }
  }
  r_.phase = phase;
  r_.increment = inc;
  r_.pm_offset = static_cast<std::int32_t>(pmo);
  r_.pulse_offset = po;
}

ug_oscillator2::tone_func ug_oscillator2::tone_function(int shape, bool pitch_run, bool pw_run, bool pm_run) {
#define MV_TONE(S, A, B, C) &ug_oscillator2::render_tone<S, A, B, C>
  // For shapes 0 and 1 the PwRun slot holds the false variant, so a streaming pulse width adds a
  // per-sample conversion only for Pulse.
  static const tone_func table[3][2][2][2] = {
      {{{MV_TONE(0, false, false, false), MV_TONE(0, false, false, true)},
        {MV_TONE(0, false, false, false), MV_TONE(0, false, false, true)}},
       {{MV_TONE(0, true, false, false), MV_TONE(0, true, false, true)},
        {MV_TONE(0, true, false, false), MV_TONE(0, true, false, true)}}},
      {{{MV_TONE(1, false, false, false), MV_TONE(1, false, false, true)},
        {MV_TONE(1, false, false, false), MV_TONE(1, false, false, true)}},
       {{MV_TONE(1, true, false, false), MV_TONE(1, true, false, true)},
        {MV_TONE(1, true, false, false), MV_TONE(1, true, false, true)}}},
      {{{MV_TONE(2, false, false, false), MV_TONE(2, false, false, true)},
        {MV_TONE(2, false, true, false), MV_TONE(2, false, true, true)}},
       {{MV_TONE(2, true, false, false), MV_TONE(2, true, false, true)},
        {MV_TONE(2, true, true, false), MV_TONE(2, true, true, true)}}},
  };
#undef MV_TONE
  return table[shape][pitch_run ? 1 : 0][pw_run ? 1 : 0][pm_run ? 1 : 0];
}

void ug_oscillator2::process_tone(int start, int count) {
  // The level is picked once per block, from the first pitch sample.
  if (pitch_run_) select_level(increment_for(in_pitch_[start]));
  // The fast path needs no table fade, no sync fade, and a sync input that is not streaming.
  if (r_.table_fade > 0 || sync_fade_ > 0 || sync_run_) {
    process_general(start, count);
    return;
  }
  (this->*tone_fn_)(out_ + start, start, count);
}

void ug_oscillator2::process_general(int start, int count) {
  // With a static sync input, only the fades need handling.
  if (!sync_run_) {
    render_sync_faded(out_ + start, start, count);
    return;
  }
  const int end = start + count;
  int pos = start;
  float before = last_sync_;
  for (int i = start; i < end; ++i) {
    const float now = in_sync_[i];
    if (sync_low_) {
      // A rising edge is a sample above 0 after a sample at or below 0. The edge sample itself is
      // rendered with the new phase.
      if (now > 0.0f) {
        render_sync_faded(out_ + pos, pos, i - pos);
        pos = i;
        sync_edge(i, before, now);
        sync_low_ = false;
      }
    } else if (!(now > 0.0f)) {
      sync_low_ = true;
    }
    before = now;
  }
  // Renders the part of the block after the last edge (or the whole block if there was none) and
  // keeps the final sync sample for the next block's edge test.
  render_sync_faded(out_ + pos, pos, end - pos);
  last_sync_ = before;
}

void ug_oscillator2::sync_edge(int i, float before, float now) {
  const std::int32_t m = phase_offset(in_phase_mod_[i] * in_pm_depth_[i]);
  r_.pm_offset = m;
  const std::uint32_t d = pitch_run_ ? increment_for(in_pitch_[i]) : r_.increment;
  // How far past the crossing this sample lies, as a fraction of a sample.
  double part = static_cast<double>(now) / (static_cast<double>(now) - static_cast<double>(before));
  // Negative or NaN values count as a full sample past the crossing.
  if (!(part >= 0.0)) part = 1.0;
  if (part > 1.0) part = 1.0;
  const std::uint32_t fresh =
      static_cast<std::uint32_t>(part * static_cast<double>(d)) - static_cast<std::uint32_t>(m);
  // The difference between the old and new phase lets render_sync_faded keep playing the waveform
  // as if no reset had happened.
  sync_phase_delta_ = r_.phase - fresh;
  r_.phase = fresh;
  if (sync_xfade_) sync_fade_ = kSyncFade;
}

void ug_oscillator2::render_sync_faded(float* dst, int start, int count) {
  while (count > 0 && sync_fade_ > 0) {
    const int n = std::min(count, sync_fade_);
    // The waveform as it would have gone on without the reset...
    const RenderState saved = r_;
    r_.phase += sync_phase_delta_;
    render_levels(scratch_sync_.data(), start, n);
    r_ = saved;
    // ...fades into the reset one.
    render_levels(dst, start, n);
    const float* old = scratch_sync_.data();
    for (int k = 0; k < n; ++k) {
      // The first sample weights the old waveform by sync_fade_/(kSyncFade+1) when the fade has
      // just started. The weight falls each sample, and the fade may run across several blocks.
      const float x = static_cast<float>(sync_fade_ - k) * kSyncFadeStep;
      dst[k] = (1.0f - x) * dst[k] + x * old[k];
    }
    sync_fade_ -= n;
    dst += n;
    start += n;
    count -= n;
  }
  if (count > 0) render_levels(dst, start, count);
}

void ug_oscillator2::render_levels(float* dst, int start, int count) {
  // Empty or negative spans render nothing.
  if (count <= 0) return;
  if (r_.table_fade <= 0) {
    (this->*tone_fn_)(dst, start, count);
    return;
  }
  const int n = std::min(count, r_.table_fade);
  // Renders up to table_fade samples twice, on the old level and then on the target, and blends
  // from old to new.
  const RenderState saved = r_;
  (this->*tone_fn_)(scratch_table_.data(), start, n);
  // Only the running fields are restored. current, target and table_fade stay as they are, so the
  // second pass covers the same samples.
  r_.phase = saved.phase;
  r_.pm_offset = saved.pm_offset;
  r_.increment = saved.increment;
  r_.pulse_offset = saved.pulse_offset;
  const Uwavetable* old_level = r_.current;
  r_.current = r_.target;
  (this->*tone_fn_)(dst, start, n);
  const float* old = scratch_table_.data();
  for (int k = 0; k < n; ++k) {
    const float x = static_cast<float>(r_.table_fade - k) * kTableFadeStep;
    dst[k] = (1.0f - x) * dst[k] + x * old[k];
  }
  r_.table_fade -= n;
  // Unfinished: the old level stays current until the fade ends.
  if (r_.table_fade > 0) {
    // Unfinished: the old level stays current until the fade ends.
    r_.current = old_level;
    return;
  }
  // Once the fade has ended, the rest of the span plays on the new level alone.
  if (count > n) (this->*tone_fn_)(dst + n, start + n, count - n);
  // Checks whether the increment has already left the new level's window, which can start another
  // fade.
  select_level(r_.increment);
}

void ug_oscillator2::process_white(int start, int count) {
  // The white-noise state is shared across instances, while each instance keeps its own pink
  // filter state in pink_.
  std::uint32_t s = g_noise_state.load(std::memory_order_relaxed);
  float* out = out_ + start;
  for (int i = 0; i < count; ++i) out[i] = white_sample(s);
  g_noise_state.store(s, std::memory_order_relaxed);
}

void ug_oscillator2::process_pink(int start, int count) {
  std::uint32_t s = g_noise_state.load(std::memory_order_relaxed);
  float* out = out_ + start;
  float b0 = pink_[0], b1 = pink_[1], b2 = pink_[2], b3 = pink_[3], b4 = pink_[4], b5 = pink_[5];
  for (int i = 0; i < count; ++i) {
    const float x = white_sample(s);
    // Pink noise is the sum of six one-pole filters, each fed the same white sample.
    b0 = 0.997f * b0 + 0.029591f * x;
    b1 = 0.985f * b1 + 0.032534f * x;
    b2 = 0.95f * b2 + 0.048056f * x;
    b3 = 0.85f * b3 + 0.090579f * x;
    b4 = 0.62f * b4 + 0.10899f * x;
    b5 = 0.25f * b5 + 0.255784f * x;
    out[i] = b0 + b1 + b2 + b3 + b4 + b5;
  }
  pink_[0] = b0;
  pink_[1] = b1;
  pink_[2] = b2;
  pink_[3] = b3;
  pink_[4] = b4;
  pink_[5] = b5;
  g_noise_state.store(s, std::memory_order_relaxed);
}

namespace {
const RegisterModule reg_oscillator{
    ModuleType("Oscillator", 0, MT_INSERTABLE).unit<ug_oscillator2>().group("Waveform")};
}  // namespace

// ---- "Phase Dist Osc" -----------------------------------------------------------------

void ug_oscillator_pd::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_PITCH, "Pitch", DT_VOLTS, "5").list("100, 0, 10, 0").help(kPitchHelp);
  p.in(PN_DEPTH, "Modulation Depth", DT_VOLTS, "5").help("Controls Waveshape distortion. 0 to 10 Volts = 0 to 100%");
  p.out(PN_OUT, "Audio Out", DT_VOLTS);
  p.in(PN_WAVE1, "Wave1", DT_ENUM, "0")
      .list("Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3")
      .flags(IO_POLY_DEFAULT)
      .help("Selects different wave shapes");
  p.in(PN_WAVE2, "Wave2", DT_ENUM, "0")
      .list("None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3")
      .flags(IO_POLY_DEFAULT)
      .help("Selects different wave shapes");
  p.param(PN_FREQ_SCALE, "Freq Scale", DT_ENUM, "0").list(kFreqScaleList);
}

namespace {

// A wave is a list of breakpoints. x is a position in the cycle, y is a shift of that position
// scaled by depth (or a window height for resonant waves), and k is the cosine phase, in cycles,
// read at that point.
struct PdWave {
  int count;
  float x[4], y[4], k[4];
  bool resonant;
};

// Breakpoint maps of the eight waves (Saw, Square, ... Reso3).
const PdWave kPdWaves[8] = {
    {3, {0, 0.5f, 1}, {0, -0.5f, 0}, {0, 0.5f, 1}, false},                     // Saw
    {0, {}, {}, {}, false},                                                    // Square: six points, below
    {4, {0, 0, 1, 1}, {0, 0.5f, -0.5f, 0}, {0, 0, 1, 1}, false},               // Pulse
    {3, {0, 0.5f, 1}, {0, -0.5f, 0}, {0, 1, 2}, false},                        // Dbl Sine
    {4, {0, 0.5f, 1, 1}, {0, 0, -0.5f, 0}, {0, 0.5f, 1, 1}, false},            // Saw-Pulse
    {2, {0, 1}, {1, 0}, {0, 1}, true},                                         // Reso1
    {3, {0, 0.5f, 1}, {0, 1, 0}, {0, 0.5f, 1}, true},                          // Reso2
    {3, {0, 0.5f, 1}, {1, 1, 0}, {0, 0.5f, 1}, true},                          // Reso3
};
// Square needs six points but PdWave holds only four, so build_maps takes it from these two
// arrays.
const float kSquareX[6] = {0, 0, 0.5f, 0.5f, 1, 1};
const float kSquareY[6] = {0, 0.25f, -0.25f, 0.25f, -0.25f, 0};

}  // namespace

void ug_oscillator_pd::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_PITCH, &in_pitch_);
  p.bind_volts(PN_DEPTH, &in_depth_);
  p.bind_volts(PN_OUT, &out_);
  p.bind_value(PN_WAVE1, &wave1_);
  p.bind_value(PN_WAVE2, &wave2_);
  p.bind_value(PN_FREQ_SCALE, &freq_scale_);
}

void ug_oscillator_pd::open() {
  sample_rate_ = sample_rate();
  SharedTables* owner = shared_tables_of(*this);
  pitch_table_ = shared_pitch_lookup(owner, sample_rate_);
  pitch_ = reinterpret_cast<const std::uint32_t*>(pitch_table_->data());
  cosine_set_ = shared_wavetable_set(owner, WaveShape::Cosine, true);
  cosine_ = &cosine_set_->front();
  // This coefficient is used by the DC removal in render; it falls back to 44100 when the sample
  // rate is not positive.
  dc_coefficient_ = 2.0f * std::sin(21.99115f / (sample_rate_ > 0.0f ? sample_rate_ : 44100.0f));

  ug_base::open();

  const int block = std::max(1, subblock_size()) + USampBlock::kSpare;
  fallback_.clear();
  // Unconnected pitch and depth inputs read a constant 0.5.
  if (!in_pitch_) {
    fallback_.emplace_back(static_cast<std::size_t>(block), 0.5f);
    in_pitch_ = fallback_.back().data();
  }
  if (!in_depth_) {
    fallback_.emplace_back(static_cast<std::size_t>(block), 0.5f);
    in_depth_ = fallback_.back().data();
  }

  build_maps();
  phase_ = 0;
  dc_ = 0.0f;
  // The increment comes from the current pitch sample, with a negative block offset read as 0.
  increment_ = increment_for(in_pitch_[std::max(0, block_offset())]);
  plug(PN_OUT)->set_state(clock, ST_RUN);
  set_process_fn(&ug_oscillator_pd::render<false>);
}

std::uint32_t ug_oscillator_pd::increment_for(float pitch) const {
  if (freq_scale_ == 1) return pitch_to_increment_khz(pitch, sample_rate_);
  return pitch_to_increment_octave(pitch_, pitch);
}

void ug_oscillator_pd::build_maps() {
  int n = 0;
  const int chosen[2] = {std::clamp<int>(wave1_, 0, 7), wave2_};
  // Wave2 is used only when it lies in 0...7, so "None" (-1) leaves a single wave. Wave1 is
  // clamped instead.
  waves_ = (wave2_ >= 0 && wave2_ <= 7) ? 2 : 1;
  for (int w = 0; w < waves_; ++w) {
    const int id = chosen[w];
    wave_start_[w] = n;
    // Points from both waves are packed into one points_ array. wave_start_ and wave_count_ mark
    // each wave's range.
    if (id == 1) {
      for (int j = 0; j < 6; ++j) points_[n++] = {kSquareX[j], kSquareY[j], kSquareX[j]};
      wave_count_[w] = 6;
      resonant_[w] = false;
    } else {
      const PdWave& pw = kPdWaves[id];
      for (int j = 0; j < pw.count; ++j) points_[n++] = {pw.x[j], pw.y[j], pw.k[j]};
      wave_count_[w] = pw.count;
      resonant_[w] = pw.resonant;
    }
  }
  current_wave_ = 0;
  segment_ = 0;
}

void ug_oscillator_pd::on_input_state(std::uint32_t, UPlug* p, int state) {
  const int index = p->declaration_index >= 0 ? p->declaration_index : p->index();
  // Rebuilding the maps resets the current wave and segment, so playback starts again from the
  // first wave's first segment.
  if (index == PN_WAVE1 || index == PN_WAVE2) build_maps();
  const bool pitch_run = plug(PN_PITCH)->state == ST_RUN;
  // A streaming pitch is read per sample in render<true>, so only a static pitch or scale change
  // updates the cached increment.
  if (!pitch_run && (index == PN_PITCH || index == PN_FREQ_SCALE) && state != ST_RUN)
    increment_ = increment_for(in_pitch_[std::max(0, block_offset())]);
  if (pitch_run) {
    set_process_fn(&ug_oscillator_pd::render<true>);
  } else {
    set_process_fn(&ug_oscillator_pd::render<false>);
  }
}

template <bool PitchRun>
void ug_oscillator_pd::render(int start, int count) {
  const float* t = cosine_->data();
  // Increments above the cosine level's upper limit output silence.
  const std::uint32_t limit = cosine_->upper_limit;
  float* out = out_ + start;
  const float* pitch = in_pitch_ + start;
  const float* depth = in_depth_ + start;
  std::uint32_t phase = phase_;
  std::uint32_t inc = increment_;
  float m = dc_;
  for (int i = 0; i < count; ++i) {
    if constexpr (PitchRun) inc = increment_for(pitch[i]);
    if (inc > limit) {
      // The fundamental would lie within two semitones of half the rate.
      out[i] = 0.0f;
      phase += inc;
      continue;
    }
    float a = depth[i];
    // Depth is clamped to 0...0.97, and NaN becomes 0.
    if (!(a > 0.0f)) a = 0.0f;
    if (a > 0.97f) a = 0.97f;
    // Uses the top 23 bits of the phase as a position w in [0, 1). A phase of 2^31 gives w = 0.5.
    const float w = static_cast<float>(phase >> 9) * (1.0f / 8388608.0f);
    const Breakpoint* bp = points_ + wave_start_[current_wave_];
    const int last = wave_count_[current_wave_] - 1;
    float c;
    if (!resonant_[current_wave_]) {
      // Depth moves each breakpoint's position by a times y. For Saw at a = 0.5 the points sit at
      // 0, 0.25 and 1, so the first quarter of the cycle reads the first half of the cosine.
      const auto pos = [&](int j) { return bp[j].x + a * bp[j].y; };
      // The search starts from the previous sample's segment and steps only as far as needed,
      // which is usually zero or one step.
      int j = std::min(segment_, last - 1);
      while (j > 0 && w < pos(j)) --j;
      while (j < last - 1 && w >= pos(j + 1)) ++j;
      segment_ = j;
      const float p0 = pos(j), span = pos(j + 1) - p0;
      // Points at the same position (zero span) read the start of their segment.
      const float f = span > 0.0f ? (w - p0) / span : 0.0f;
      const float phi = bp[j].k + (bp[j + 1].k - bp[j].k) * f;
      // Going through int64 wraps phases of one cycle or more, such as Dbl Sine's k of 2, onto the
      // table.
      c = wave_lookup(t, static_cast<std::uint32_t>(static_cast<std::int64_t>(phi * 4294967296.0f)));
    } else {
      int j = std::min(segment_, last - 1);
      while (j > 0 && w < bp[j].x) --j;
      while (j < last - 1 && w >= bp[j + 1].x) ++j;
      segment_ = j;
      const float span = bp[j + 1].x - bp[j].x;
      const float f = span > 0.0f ? (w - bp[j].x) / span : 0.0f;
      const float window = bp[j].y + (bp[j + 1].y - bp[j].y) * f;
      // Resonant waves read the cosine (10a + 1) times per cycle and scale it by the window. Where
      // the window is 0 the output sits at 0.5.
      const float cycles = w * (10.0f * a + 1.0f);
      c = 0.5f - 0.5f * window +
          window * wave_lookup(t, static_cast<std::uint32_t>(static_cast<std::int64_t>(cycles * 4294967296.0f)));
    }
    // DC removal.
    out[i] = c - m;
    // m follows c by a fixed fraction of their difference each sample, and subtracting m removes
    // the slow offset.
    m -= dc_coefficient_ * (m - c);
    const std::uint32_t before = phase;
    phase += inc;
    // At a phase wrap the next cycle starts. With two waves it alternates between them, otherwise
    // it stays on wave 0.
    if (phase < before) {
      current_wave_ = (waves_ == 2) ? 1 - current_wave_ : 0;
      segment_ = 0;
    }
  }
  phase_ = phase;
  increment_ = inc;
  dc_ = m;
}

namespace {
const RegisterModule reg_phase_dist_osc{ModuleType("Phase Dist Osc", 87, MT_INSERTABLE)
                                            .unit<ug_oscillator_pd>()
                                            .name_string(IDS_PHASE_DIST_OSC)
                                            .group_string(IDS_WAVEFORM)};
}  // namespace

}  // namespace mv
