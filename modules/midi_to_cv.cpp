// Note sources: the "Notesource" base, "Midi to CV", "Drum Trigger", and
// "Trigger to MIDI" (the reverse conversion).
#include "modules/midi_to_cv.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/module_registry.h"
#include "engine/ug_container.h"
#include "engine/value_lists.h"

namespace mv {

namespace {

// The value of a volts input at a block position; an input nothing feeds
// reads its default.
float block_value(const float* block, int at, int block_size, float fallback) {
  // With no block there is nothing to index, so the caller's fallback is returned unchanged.
  if (!block) return fallback;
  // The index is clamped into the block: with a block_size of 64, at = 70 reads element 63 and at
  // = -2 reads element 0. A block_size of 0 or less still reads element 0 rather than element -1.
  return block[std::clamp(at, 0, std::max(1, block_size) - 1)];
}

// ---- "Notesource" -------------------------------------------------------------------

// The base every note source derives from (engine/note_source.h): a unit that
// hands notes to its container's voices and computes nothing.
const RegisterModule reg_notesource{ModuleType("Notesource", 28, MT_INTERNAL).unit<ug_notesource>()};

}  // namespace

// ---- "Midi to CV" -------------------------------------------------------------------

void ug_midi_to_cv::declare(InterfaceObjectArray& d) {
  // The base note-source plugs are declared first, so this unit's plugs follow them in the same
  // list.
  PlugList p{d};
  declare_base(p);
  // Bend Range is an enumerated 0 to 12 semitones, default 12. On the master, a change to it is
  // copied to every channel in on_input_state.
  p.in(PN_BEND_RANGE, "Bend Range", DT_ENUM, "12").list("range 0,12").help("Maximum MIDI bender range in semitones");
  p.out(PN_GATE, "Gate", DT_VOLTS, "0").help("Use this to control an envelope (ADSR)");
  p.out(PN_PITCH, "Pitch", DT_VOLTS, "0").help("Use this to control an Oscillator or Filter Pitch");
  p.out(PN_VELOCITY, "Velocity", DT_VOLTS, "0").help("Provides MIDI velocity level (How fast you hit the key)");
  p.out(PN_AFTERTOUCH, "Aftertouch", DT_VOLTS, "0").help("Provides MIDI Aftertouch level");
  p.in(PN_MONO_MODE, "Mono Mode", DT_ENUM, "0")
      .list("On=1,Off=0")
      .flags(IO_IGNORE_PATCH_CHANGE)
      .help("Limit sound to one voice. Enables the Retrigger option");
  p.in(PN_RETRIGGER, "Retrigger", DT_ENUM, "1")
      .list("On=1,Off=0")
      .flags(IO_IGNORE_PATCH_CHANGE)
      .help("Retrigger Envelopes when playing legato (you hit a note before releasing previous). Used with Mono "
            "Mode.");
  // Portamento is read in volts, but portamento_volts multiplies the block value by 10, so the
  // block holds volts / 10.
  p.in(PN_PORTAMENTO, "Portamento Time", DT_VOLTS, "0")
      .flags(IO_NOT_POLYPHONIC | IO_IGNORE_PATCH_CHANGE)
      .help("Time for pitch to slide to a new note (When you play legato)");
}

// declare runs first, so each bind below refers to a plug index that already exists in the list.
void ug_midi_to_cv::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  bind_base(p);
  p.bind_value(PN_BEND_RANGE, &bend_range_);
  p.bind_volts(PN_GATE, &out_gate_);
  p.bind_volts(PN_PITCH, &out_pitch_);
  p.bind_volts(PN_VELOCITY, &out_velocity_);
  p.bind_volts(PN_AFTERTOUCH, &out_aftertouch_);
  p.bind_value(PN_MONO_MODE, &mono_mode_);
  p.bind_value(PN_RETRIGGER, &retrigger_);
  p.bind_volts(PN_PORTAMENTO, &in_portamento_);
}

double ug_midi_to_cv::portamento_seconds(float volts) { return std::exp2(static_cast<double>(volts) - 2.0 - 8000.0 / 1200.0); }

int ug_midi_to_cv::glide_samples(float volts, float rate) {
  // 0 V (or less) is the switch's off position: no glide at all.
  if (!(volts > 0.0f) || !(rate > 0.0f)) return 0;
  // Beyond 20 V the time only grows (2^11 s); NaN never reaches here.
  const double n = portamento_seconds(std::min(volts, 20.0f)) * static_cast<double>(rate) + 0.5;
  // The + 0.5 rounds to the nearest sample. A glide under one sample is dropped, so callers jump
  // straight to the target. At 44100 Hz, 10 V gives about 111,100 samples.
  return n < 1.0 ? 0 : static_cast<int>(n);
}

float ug_midi_to_cv::portamento_volts() const {
  // The input is read at the current block offset and scaled back to volts; an unfed input reads
  // 0, which means no glide.
  return 10.0f * block_value(in_portamento_, block_offset(), subblock_size(), 0.0f);
}

// A negative channel uses the patch's own Bend Range; any other channel uses the per-channel range
// that open, on_input_state or the host set.
float ug_midi_to_cv::bend_semitones(int channel) {
  return channel < 0 ? static_cast<float>(bend_range_) : channel_state(channel).bend_range;
}

// The base open runs first. Each ramp is then bound to its output and started at 0 on the current
// clock.
void ug_midi_to_cv::open() {
  ug_notesource::open();
  gate_.bind(plug(PN_GATE));
  velocity_.bind(plug(PN_VELOCITY));
  aftertouch_.bind(plug(PN_AFTERTOUCH));
  gate_.start(clock, 0.0f);
  velocity_.start(clock, 0.0f);
  aftertouch_.start(clock, 0.0f);
  // Both glides are cleared before pitch_changed, so the first one-off fill writes 0 + 0.
  pitch_ = pitch_from_ = pitch_target_ = 0.0f;
  bend_ = bend_from_ = bend_target_ = 0.0f;
  pitch_left_ = bend_left_ = 0;
  pitch_changed(clock);
  track_from_ = track_target_ = 0.5f;
  track_length_ = 0;
  track_time_ = clock;
  // -1 means no note is held, so the next start_note jumps instead of gliding.
  legato_note_ = -1;
  // The channels start at the patch's bend range: an RPN 0 from the host
  // then sets one channel, a change of "Bend Range" every channel again.
  if (is_master())
    for (int c = 0; c < kChannels; ++c) channel_state(c).bend_range = static_cast<float>(bend_range_);
  // The render is installed even if nothing changes, so the initial pitch fill and ramp starts
  // reach the outputs.
  set_process_fn(&ug_midi_to_cv::render);
}

// The base sees every state change first. Only a Bend Range change on the master touches the
// channels, and it overwrites any per-channel range set before it.
void ug_midi_to_cv::on_input_state(std::uint32_t time, UPlug* p, int state) {
  ug_notesource::on_input_state(time, p, state);
  if (p->index() == PN_BEND_RANGE && is_master())
    for (int c = 0; c < kChannels; ++c) channel_state(c).bend_range = static_cast<float>(bend_range_);
}

// ---- Master

float ug_midi_to_cv::tracking_value(std::uint32_t time) const {
  // The glide is linear from track_from_ to track_target_ over track_length_ samples after
  // track_time_. From 0.5 to 0.6 over 100 samples, 25 samples in gives 0.525; before the start it
  // gives track_from_.
  if (track_length_ <= 0) return track_target_;
  const int elapsed = clock_diff(time, track_time_);
  if (elapsed >= track_length_) return track_target_;
  if (elapsed <= 0) return track_from_;
  return track_from_ + (track_target_ - track_from_) * static_cast<float>(elapsed) / static_cast<float>(track_length_);
}

// The master keeps its own copy of the glide so that a following legato note can start from the
// pitch reached so far.
void ug_midi_to_cv::start_note(std::uint32_t time, int channel, int note, int velocity) {
  const float target = note_pitch(note);
  // Legato: the new note slides from wherever the last one stands.
  const float now = tracking_value(time);
  // A glide length is computed only while a legato note is held; otherwise n is 0 and the pitch
  // jumps.
  const int n = legato_note_ >= 0 ? glide_samples(portamento_volts(), sample_rate()) : 0;
  if (n > 0 && now != target) {
    track_from_ = now;
    track_length_ = n;
  } else {
    track_from_ = target;
    track_length_ = 0;
  }
  // The target and start time are recorded in both cases, so tracking_value returns the target at
  // once when track_length_ is 0.
  track_target_ = target;
  track_time_ = time;
  legato_note_ = note;
  // The voice index is checked before use. An index out of range, or a negative one, sends no
  // glide event.
  const int v = container->note_on(time, channel, note, velocity, mono_mode_ ? 0 : -1);
  if (v < 0 || v >= container->voice_count()) return;
  // The start value travels as raw float bits in parm1, and handle_event turns it back with
  // bit_cast. The event is queued after the note-on that container->note_on caused at the same
  // sample.
  if (ug_base* copy = container->voices[static_cast<std::size_t>(v)]->voice_source)
    copy->queue_event(new_event(time, UET_GLIDE, static_cast<int>(ug_event::float_bits(track_from_)),
                                ug_event::float_bits(target)),
                      true);
}

// Only releasing the tracked note ends legato. Hold 60, play 62, then release 60: legato_note_
// stays 62 and the next note still glides.
void ug_midi_to_cv::end_note(std::uint32_t time, int channel, int note, int velocity) {
  if (note == legato_note_) legato_note_ = -1;
  ug_notesource::end_note(time, channel, note, velocity);
}

// Releasing everything always ends legato, whatever note was tracked.
void ug_midi_to_cv::release_all(std::uint32_t time, int channel) {
  legato_note_ = -1;
  ug_notesource::release_all(time, channel);
}

// ---- Every voice

void ug_midi_to_cv::pitch_changed(std::uint32_t time) {
  // Any pending glide makes the Pitch output stream. Otherwise it becomes a one-off, and
  // pitch_fill_ asks render to write the constant for one sub-block.
  if (pitch_left_ > 0 || bend_left_ > 0) {
    plug(PN_PITCH)->set_state(time, ST_RUN);
  } else {
    plug(PN_PITCH)->set_state(time, ST_ONE_OFF);
    pitch_fill_ = subblock_size();
  }
  // The render is reinstalled because the unit may have suspended itself when idle.
  set_process_fn(&ug_midi_to_cv::render);
}

// The bend is taken at once, without a slide. Dividing by 120 turns semitones into block units (10
// V of 12 semitones each per unit).
void ug_midi_to_cv::on_note_on(std::uint32_t time, int channel, int note, int velocity) {
  bend_ = bend_target_ = channel_state(channel).bend * bend_semitones(channel) / 120.0f;
  bend_left_ = 0;
  // The glide event that follows at the same sample may start a slide.
  pitch_ = pitch_target_ = note_pitch(note);
  pitch_left_ = 0;
  pitch_changed(time);
  // The gate drops here, and the delayed rise below makes a new edge. Mono without Retrigger
  // leaves the gate high for legato notes.
  if (retrigger_ || !mono_mode_) gate_.set_value(time, 0.0f);
  const float v = static_cast<float>(velocity) / 127.0f;
  if (mono_mode_) {
    // In mono mode velocity ramps: from 0.5 to 1.0 the length argument is (0.5 + 1) × 60 = 90.
    // Polyphonic velocity changes at once.
    velocity_.set_value(time, v, static_cast<int>((std::fabs(v - velocity_.value()) + 1.0f) * 60.0f));
  } else {
    velocity_.set_value(time, v, 0);
  }
  queue_event(new_event(time + kGateDelay, UET_GATE_LEVEL, 1), true);
}

void ug_midi_to_cv::on_note_off(std::uint32_t time, int, int) {
  // The gate falls at the note-off time itself.
  gate_.set_value(time, 0.0f);
  // Again after a rise still pending from the note-on.
  queue_event(new_event(time + kGateDelay, UET_GATE_LEVEL, 0), true);
  set_process_fn(&ug_midi_to_cv::render);
}

// A bend of 4096 with a 2-semitone range is 0.5 × 2 = 1 semitone, or 1/120 ≈ 0.0083 block units.
// An unchanged target starts no slide.
void ug_midi_to_cv::on_bend(std::uint32_t time, int bend) {
  const float target = static_cast<float>(bend) / 8192.0f * bend_semitones(note_channel()) / 120.0f;
  if (target == bend_target_) return;
  // The slide starts from bend_, which may be in the middle of an earlier slide, so the output
  // does not jump.
  bend_from_ = bend_;
  bend_target_ = target;
  // The slide lasts 1/60 s: at 44100 Hz that is 735 samples, and it is never less than 1.
  bend_length_ = std::max(1, static_cast<int>(sample_rate() * 0.016666668f + 0.5f));
  bend_left_ = bend_length_;
  pitch_changed(time);
}

void ug_midi_to_cv::on_pressure(std::uint32_t time, int pressure) {
  // Pressure 0 to 127 maps to 0 to 1.
  aftertouch_.set_value(time, static_cast<float>(pressure) / 127.0f);
  set_process_fn(&ug_midi_to_cv::render);
}

void ug_midi_to_cv::handle_event(ug_event* e) {
  switch (e->type) {
    case UET_GLIDE: {
      // This turns the bits start_note packed back into the exact float.
      const float start = std::bit_cast<float>(static_cast<std::uint32_t>(e->parm1));
      const float target = e->parm2_float();
      // The glide length comes from this voice's own Portamento input at the event, not from the
      // master's.
      const int n = glide_samples(portamento_volts(), sample_rate());
      if (n > 0 && start != target) {
        // pitch_ starts at the glide start so that a later chunk or fill continues from there.
        pitch_ = pitch_from_ = start;
        pitch_target_ = target;
        pitch_length_ = pitch_left_ = n;
      } else {
        pitch_ = pitch_target_ = target;
        pitch_left_ = 0;
      }
      pitch_changed(e->time);
      break;
    }
    case UET_GATE_LEVEL:
      // Any non-zero parm1 means high.
      gate_.set_value(e->time, e->parm1 ? 1.0f : 0.0f);
      set_process_fn(&ug_midi_to_cv::render);
      break;
    default:
      // Events this unit does not handle go to the note-source base.
      ug_notesource::handle_event(e);
      break;
  }
}

// The loop works in chunks, each ending where the sooner of the two glides ends or where the block
// ends, so each chunk has a fixed slope.
void ug_midi_to_cv::render_glides(float* out, int count) {
  int i = 0;
  while (i < count && (pitch_left_ > 0 || bend_left_ > 0)) {
    int n = count - i;
    if (pitch_left_ > 0) n = std::min(n, pitch_left_);
    if (bend_left_ > 0) n = std::min(n, bend_left_);
    // Both glides as base + step x position: no drift, and the loop vectorises.
    const bool pg = pitch_left_ > 0, bg = bend_left_ > 0;
    const float pa = pg ? pitch_from_ : pitch_;
    const float ps = pg ? (pitch_target_ - pitch_from_) / static_cast<float>(pitch_length_) : 0.0f;
    // The position counts from 1: from 0 to 1 over 4 samples, the step is 0.25 and the outputs are
    // 0.25, 0.5, 0.75, 1.0, so the first sample has already moved and the last reaches the target.
    const float pp = pg ? static_cast<float>(pitch_length_ - pitch_left_ + 1) : 0.0f;
    const float ba = bg ? bend_from_ : bend_;
    const float bs = bg ? (bend_target_ - bend_from_) / static_cast<float>(bend_length_) : 0.0f;
    const float bp = bg ? static_cast<float>(bend_length_ - bend_left_ + 1) : 0.0f;
    float* __restrict o = out + i;
    for (int k = 0; k < n; ++k) {
      const float kf = static_cast<float>(k);
      o[k] = (pa + ps * (pp + kf)) + (ba + bs * (bp + kf));
    }
    const float last = static_cast<float>(n - 1);
    if (pg) {
      pitch_left_ -= n;
      // pitch_ keeps the last value written, so a later chunk or fill starts where this one
      // stopped.
      pitch_ = pitch_left_ == 0 ? pitch_target_ : pa + ps * (pp + last);
    }
    if (bg) {
      bend_left_ -= n;
      bend_ = bend_left_ == 0 ? bend_target_ : ba + bs * (bp + last);
    }
    // A glide ends exactly on its target.
    if ((pg && pitch_left_ == 0) || (bg && bend_left_ == 0)) o[n - 1] = pitch_ + bend_;
    i += n;
  }
  // Once both glides are done, the rest of the block and up to one sub-block after it hold the
  // constant.
  if (pitch_left_ == 0 && bend_left_ == 0) {
    // Still from the next sample on.
    plug(PN_PITCH)->set_state(clock + static_cast<std::uint32_t>(i), ST_ONE_OFF);
    pitch_fill_ = subblock_size();
    // With a 64-sample sub-block and a glide that ended after 40 of 64 samples, 24 are written now
    // and 40 are left in pitch_fill_ for the next call.
    const int n = std::min(count - i, pitch_fill_);
    const float v = pitch_ + bend_;
    for (int k = 0; k < n; ++k) out[i + k] = v;
    pitch_fill_ -= n;
  }
}

void ug_midi_to_cv::render(int start, int count) {
  float* out = out_pitch_ + start;
  if (pitch_left_ > 0 || bend_left_ > 0) {
    render_glides(out, count);
  } else if (pitch_fill_ > 0) {
    const int n = std::min(count, pitch_fill_);
    const float v = pitch_ + bend_;
    for (int k = 0; k < n; ++k) out[k] = v;
    pitch_fill_ -= n;
  }
  // The ramps render after the pitch, so gate, velocity and aftertouch advance by the same count.
  gate_.render(start, count);
  velocity_.render(start, count);
  aftertouch_.render(start, count);
  // The unit suspends only when no glide, no fill and no ramp is pending. Every note, bend,
  // pressure or event handler reinstalls render.
  if (pitch_left_ == 0 && bend_left_ == 0 && pitch_fill_ == 0 && !gate_.busy() && !velocity_.busy() &&
      !aftertouch_.busy())
    set_process_fn(&ug_base::suspend_when_idle);
}

namespace {
const RegisterModule reg_midi_to_cv{ModuleType("Midi to CV", 9, MT_INSERTABLE | MT_VOICE_SOURCE).unit<ug_midi_to_cv>()};
}  // namespace

// ---- "Drum Trigger" -----------------------------------------------------------------

namespace {

// Names for the consecutive output plugs from PN_KICK_TRIG: trigger and velocity pairs, with the
// hi-hat's decay output after its pair.
const char* const kDrumOutputs[ug_drum_trigger::kOutputCount] = {
    "Kick Trig", "Vel",       "Snare Trig", "Vel", "Hi Hat Trig", "Vel", "Hi Hat Decay", "Cow Bell Trig", "Vel",
    "Tom1 Trig", "Vel",       "Tom2 Trig",  "Vel", "Tom3 Trig",   "Vel", "Clap Trig",    "Vel",           "Crash Trig",
    "Vel",       "Tamb Trig", "Vel",        "Ride Trig", "Vel",   "User1 Trig", "Vel",   "User2 Trig",    "Vel"};

// Per slot: the General MIDI note it answers (user slots: 0 ... 3, their
// "Note #" plugs decide) and its trigger and velocity plugs.
struct DrumSlotInfo {
  int key;
  int trigger;
  int velocity;
};
// The trigger and velocity plug numbers skip 11, where Hi Hat Decay sits, and jump from 31 to 36
// for the last two user slots.
constexpr DrumSlotInfo kDrumSlots[ug_drum_trigger::kSlots] = {
    {35, 5, 6},   {38, 7, 8},   {42, 9, 10},  {56, 12, 13}, {45, 14, 15}, {47, 16, 17}, {50, 18, 19}, {39, 20, 21},
    {49, 22, 23}, {54, 24, 25}, {51, 26, 27}, {0, 28, 29},  {1, 30, 31},  {2, 36, 37},  {3, 38, 39}};

// General MIDI notes that play another note's instrument.
int drum_alias(int note) {
  // Alternate notes fold onto a slot's key: 36 onto 35, 40 onto 38, 41 and 43 onto 45, 44 and 46
  // onto the closed hi-hat 42, 48 onto 47, and 57 onto 49.
  switch (note) {
    case 36: return 35;
    case 40: return 38;
    case 41:
    case 43: return 45;
    case 44:
    case 46: return 42;
    case 48: return 47;
    case 57: return 49;
    default: return note;
  }
}

}  // namespace

void ug_drum_trigger::declare(InterfaceObjectArray& d) {
  static const char kUserNoteHelp[] = "Set this to the MIDI note number of the percussion you want to use";
  PlugList p{d};
  declare_base(p);
  // The decay defaults of 5, 3.5 and 2.5 V match the 0.5, 0.35 and 0.25 fallbacks in start_note,
  // which are in block units.
  p.in(PN_OPEN_HH_DECAY, "Open HH Decay", DT_VOLTS, "5")
      .help("Three different MIDI notes can trigger a hi-hat, but each one will vary the 'Hi Hat Decay' output, "
            "which you can connect to an envelope generator");
  p.in(PN_PEDAL_HH_DECAY, "Pedal HH Decay", DT_VOLTS, "3.5");
  p.in(PN_CLOSED_HH_DECAY, "Close HH Decay", DT_VOLTS, "2.5");
  for (int i = 0; i < kOutputCount; ++i) p.out(PN_KICK_TRIG + i, kDrumOutputs[i], DT_VOLTS);
  p.param(PN_USER1_NOTE, "User1 Note #", DT_ENUM, "62").list("range 0,127").help(kUserNoteHelp);
  p.param(PN_USER2_NOTE, "User2 Note #", DT_ENUM, "64").list("range 0,127");
  p.param(PN_USER3_NOTE, "User3 Note #", DT_ENUM, "70").list("range 0,127").help(kUserNoteHelp);
  p.param(PN_USER4_NOTE, "User4 Note #", DT_ENUM, "37").list("range 0,127");
  p.out(PN_USER3_TRIG, "User3 Trig", DT_VOLTS);
  p.out(PN_USER3_VEL, "Vel", DT_VOLTS);
  p.out(PN_USER4_TRIG, "User4 Trig", DT_VOLTS);
  p.out(PN_USER4_VEL, "Vel", DT_VOLTS);
}

// Each slot copies its key and plug numbers from kDrumSlots, so the table's order is the slot
// order.
ug_drum_trigger::ug_drum_trigger() {
  for (int s = 0; s < kSlots; ++s) {
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    slot.key = kDrumSlots[s].key;
    slot.trigger_plug = kDrumSlots[s].trigger;
    slot.velocity_plug = kDrumSlots[s].velocity;
  }
}

void ug_drum_trigger::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  bind_base(p);
  p.bind_volts(PN_OPEN_HH_DECAY, &in_open_decay_);
  p.bind_volts(PN_PEDAL_HH_DECAY, &in_pedal_decay_);
  p.bind_volts(PN_CLOSED_HH_DECAY, &in_closed_decay_);
  p.bind_value(PN_USER1_NOTE, &user_note_[0]);
  p.bind_value(PN_USER2_NOTE, &user_note_[1]);
  p.bind_value(PN_USER3_NOTE, &user_note_[2]);
  p.bind_value(PN_USER4_NOTE, &user_note_[3]);
}

// A slot counts as connected when any connection leaves its trigger, velocity or hi-hat decay
// output and reaches a plug. Connected slots are numbered from 1 in slot order; with only kick and
// snare connected they get 1 and 2, and every other slot gets -1.
void ug_drum_trigger::assign_voice_numbers() {
  int next = 1;
  for (int s = 0; s < kSlots; ++s) {
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    int outputs[3] = {slot.trigger_plug, slot.velocity_plug, s == kHiHatSlot ? PN_HIHAT_DECAY : -1};
    bool connected = false;
    for (int o : outputs) {
      // Plug numbers beyond this unit's plug count are skipped rather than read.
      if (o < 0 || o >= plug_count()) continue;
      for (UConnection* c : plug(o)->connections) connected |= c->from == plug(o) && c->to;
    }
    slot.voice = connected ? next++ : -1;
    if (!connected) continue;
    for (int o : outputs) {
      if (o < 0 || o >= plug_count()) continue;
      UPlug* out = plug(o);
      for (UConnection* c : out->connections)
        if (c->from == out && c->to && c->to->owner) c->to->owner->propagate_voice_id_down(slot.voice);
    }
  }
}

int ug_drum_trigger::slot_for_note(int note) const {
  // Notes outside 0 to 127 match no slot, not even a user note set to that value.
  if (note < 0 || note > 127) return -1;
  // The user notes first, whatever their number.
  for (int u = 0; u < 4; ++u)
    if (note == user_note_[static_cast<std::size_t>(u)]) return kFirstUserSlot + u;
  // Every General MIDI key and alias in the tables is below 58, so higher notes that are not user
  // notes fall through to -1.
  if (note >= 58) return -1;
  // Only the General MIDI slots are found by their key: notes 0 ... 3 are
  // not the user slots.
  const int key = drum_alias(note);
  for (int s = 0; s < kFirstUserSlot; ++s)
    if (slots_[static_cast<std::size_t>(s)].key == key) return s;
  return -1;
}

void ug_drum_trigger::open() {
  ug_notesource::open();
  // The trigger stays high for at least 20 ms: 882 samples at 44100 Hz, and never less than 1.
  min_length_ = std::max(1, static_cast<int>(0.02f * sample_rate()));
  for (Slot& slot : slots_) {
    slot.trigger.bind(plug(slot.trigger_plug));
    slot.velocity.bind(plug(slot.velocity_plug));
    slot.trigger.start(clock, 0.0f);
    slot.velocity.start(clock, 0.0f);
    // last_on is set one minimum length in the past, so a note-off before any note-on is not held
    // back.
    slot.last_on = clock - static_cast<std::uint32_t>(min_length_);
  }
  hihat_decay_.bind(plug(PN_HIHAT_DECAY));
  hihat_decay_.start(clock, 0.0f);
  set_process_fn(&ug_drum_trigger::render);
}

float ug_drum_trigger::input_value(const float* block, float fallback) const {
  return block_value(block, block_offset(), subblock_size(), fallback);
}

void ug_drum_trigger::start_note(std::uint32_t time, int channel, int note, int velocity) {
  const int s = slot_for_note(note);
  // A slot without a voice number drives nothing connected, so its note starts no voice.
  if (s < 0 || slots_[static_cast<std::size_t>(s)].voice <= 0) return;
  if (s == kHiHatSlot) {
    // Closed, pedal and open hi-hat share the slot; the decay tells them apart.
    const float decay = note == 46   ? input_value(in_open_decay_, 0.5f)
                        : note == 44 ? input_value(in_pedal_decay_, 0.35f)
                                     : input_value(in_closed_decay_, 0.25f);
    // After aliasing, the hi-hat slot gets notes 42, 44 and 46; note 42 takes the closed decay.
    hihat_decay_.set_value(time, decay);
    set_process_fn(&ug_drum_trigger::render);
  }
  // The slot's voice number is passed as the voice, so each drum always sounds on its own voice.
  container->note_on(time, channel, note, velocity, slots_[static_cast<std::size_t>(s)].voice);
}

void ug_drum_trigger::on_note_on(std::uint32_t time, int, int note, int velocity) {
  const int s = slot_for_note(note);
  if (s < 0) return;
  Slot& slot = slots_[static_cast<std::size_t>(s)];
  // A trigger still high drops first, so the next envelope sees a new edge.
  slot.trigger.set_value(time, 0.0f);
  // Velocity 0 to 127 maps to 0 to 1 at once.
  slot.velocity.set_value(time, static_cast<float>(velocity) / 127.0f);
  slot.last_on = time;
  // The rise comes kTriggerDelay after the drop, with the slot in parm1 and 1 (high) in parm2.
  queue_event(new_event(time + kTriggerDelay, UET_DRUM_LEVEL, s, 1), true);
  set_process_fn(&ug_drum_trigger::render);
}

void ug_drum_trigger::release_slot(std::uint32_t time, int s) {
  const Slot& slot = slots_[static_cast<std::size_t>(s)];
  // The fall comes at the later of last_on + min_length_ and time + kTriggerDelay. With 882
  // samples, a note-on at 1000 and a note-off at 1100, it comes at 1882, unless 1100 +
  // kTriggerDelay is later.
  const std::uint32_t earliest = slot.last_on + static_cast<std::uint32_t>(min_length_);
  const std::uint32_t soon = time + kTriggerDelay;
  queue_event(new_event(clock_after(earliest, soon) ? earliest : soon, UET_DRUM_LEVEL, s, 0), true);
}

void ug_drum_trigger::on_note_off(std::uint32_t time, int, int note) {
  // A negative note releases every slot that has a voice, whether it is sounding or not.
  if (note < 0) {
    for (int s = 0; s < kSlots; ++s)
      if (slots_[static_cast<std::size_t>(s)].voice > 0) release_slot(time, s);
    return;
  }
  const int s = slot_for_note(note);
  if (s >= 0) release_slot(time, s);
}

void ug_drum_trigger::handle_event(ug_event* e) {
  if (e->type != UET_DRUM_LEVEL) return ug_notesource::handle_event(e);
  // A slot index outside the table is ignored.
  if (e->parm1 < 0 || e->parm1 >= kSlots) return;
  Slot& slot = slots_[static_cast<std::size_t>(e->parm1)];
  if (e->parm2) {
    slot.trigger.set_value(e->time, 1.0f);
  } else if (clock_diff(e->time, slot.last_on) >= min_length_) {
    // A note-on since the note-off keeps its own minimum length.
    slot.trigger.set_value(e->time, 0.0f);
  }
  set_process_fn(&ug_drum_trigger::render);
}

// Only busy slot ramps render; the hi-hat decay ramp renders on every call.
void ug_drum_trigger::render(int start, int count) {
  bool busy = false;
  for (Slot& slot : slots_) {
    if (slot.trigger.busy()) {
      slot.trigger.render(start, count);
      busy |= slot.trigger.busy();
    }
    if (slot.velocity.busy()) {
      slot.velocity.render(start, count);
      busy |= slot.velocity.busy();
    }
  }
  hihat_decay_.render(start, count);
  busy |= hihat_decay_.busy();
  // The unit suspends once no ramp is busy; any later note or event reinstalls render.
  if (!busy) set_process_fn(&ug_base::suspend_when_idle);
}

namespace {
const RegisterModule reg_drum_trigger{
    ModuleType("Drum Trigger", 14, MT_INSERTABLE | MT_VOICE_SOURCE).unit<ug_drum_trigger>()};
}  // namespace

// ---- "Trigger to MIDI" --------------------------------------------------------------

void ug_cv_midi::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_GATE, "Gate", DT_VOLTS, "0").help("Triggers the Note on message");
  // Pitch and Velocity default to 5 V: 0.5 in the block gives note 69 and velocity 63.
  p.in(PN_PITCH, "Pitch", DT_VOLTS, "5").help("Sets the note pitch");
  p.in(PN_VELOCITY, "Velocity", DT_VOLTS, "5").help("Sets the note velocity");
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "0").list(kMidiChannelList).flags(IO_IGNORE_PATCH_CHANGE | IO_POLY_DEFAULT);
  p.out(PN_MIDI_OUT, "MIDI Data", DT_MIDI);
  p.param(PN_FREQ_SCALE, "Freq Scale", DT_ENUM, "0").list(kFreqScaleList);
}

// The unit stays suspended until the Gate input reports a state.
ug_cv_midi::ug_cv_midi() { set_process_fn(&ug_base::suspend_when_idle); }

void ug_cv_midi::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_GATE, &in_gate_);
  p.bind_volts(PN_PITCH, &in_pitch_);
  p.bind_volts(PN_VELOCITY, &in_velocity_);
  p.bind_value(PN_CHANNEL, &channel_);
  p.bind_value(PN_FREQ_SCALE, &freq_scale_);
}

int ug_cv_midi::pitch_to_note(float pitch, int freq_scale) {
  // The block value × 10 gives volts. In octave mode 5 V is note 69, and the + 0.5 rounds: 5.25 V
  // gives 72.5, so note 72.
  const double volts = static_cast<double>(pitch) * 10.0;
  double n;
  if (freq_scale == 1) {
    // 1 V per kHz, to the nearest note like the octave scale (truncating
    // made 440 Hz a hair flat note 68). No frequency at or below 0 Hz has a
    // note: it takes the lowest rather than the conversion of -inf or NaN.
    n = volts > 0.0 ? 12.0 * std::log2(volts * 1000.0 / 440.0) + 69.5 : 0.0;
  } else {
    n = (volts - 5.0) * 12.0 + 69.5;
  }
  // A negative or NaN n gives note 0, and anything at 127 or above gives 127.
  if (!(n >= 0.0)) return 0;
  if (n >= 127.0) return 127;
  return static_cast<int>(n);
}

int ug_cv_midi::level_to_velocity(float level) {
  const double v = static_cast<double>(level) * 127.0;
  // Velocity never goes below 1, because a MIDI note-on with velocity 0 is read as a note-off. A
  // level of 0.5 gives 63, and NaN gives 1.
  if (!(v >= 1.0)) return 1;
  if (v >= 127.0) return 127;
  return static_cast<int>(v);
}

float ug_cv_midi::read(const float* block, int at, float fallback) const {
  return block_value(block, at, subblock_size(), fallback);
}

void ug_cv_midi::open() {
  ug_base::open();
  // The gate is taken as low, so the first high reading sends a note-on.
  high_ = false;
  set_process_fn(&ug_base::suspend_when_idle);
}

void ug_cv_midi::on_input_state(std::uint32_t time, UPlug* p, int state) {
  if (p->index() != PN_GATE) return;
  // A streaming gate that has a block is scanned sample by sample. Any other state suspends the
  // unit and checks the single value at the current offset.
  if (state == ST_RUN && in_gate_) {
    set_process_fn(&ug_cv_midi::scan);
    return;
  }
  set_process_fn(&ug_base::suspend_when_idle);
  const int at = block_offset();
  const bool high = read(in_gate_, at, 0.0f) > 0.0f;
  if (high != high_) edge(time, at, high);
}

void ug_cv_midi::scan(int start, int count) {
  const float* g = in_gate_ + start;
  bool high = high_;
  for (int i = 0; i < count; ++i) {
    // Anything above 0 counts as high. Each change of level sends one message at that sample.
    if ((g[i] > 0.0f) == high) continue;
    high = !high;
    edge(clock + static_cast<std::uint32_t>(i), start + i, high);
  }
}

void ug_cv_midi::edge(std::uint32_t time, int at, bool high) {
  // The level is recorded before the buffer check, so with no buffer the unit still tracks the
  // gate but sends nothing.
  high_ = high;
  UPlug* out = plug(PN_MIDI_OUT);
  UMidiBuffer* buffer = out->midi_buffer();
  if (!buffer) return;
  if (high) {
    note_ = pitch_to_note(read(in_pitch_, at, 0.5f), freq_scale_);
    // "All" sends on channel 1.
    note_channel_ = channel_ < 0 ? 0 : channel_ & 15;
    const int velocity = level_to_velocity(read(in_velocity_, at, 0.5f));
    // The status byte is the lowest byte, with the note in the next byte and the velocity in the
    // third.
    buffer->append(time, (0x90 | note_channel_) | (note_ << 8) | (velocity << 16));
  } else {
    // The note-off goes where its note-on went.
    buffer->append(time, (0x80 | note_channel_) | (note_ << 8) | (64 << 16));
  }
  // The output is told that MIDI data was added.
  out->announce_midi();
}

namespace {
const RegisterModule reg_trigger_to_midi{ModuleType("Trigger to MIDI", 84, MT_INSERTABLE).unit<ug_cv_midi>()};
}  // namespace

}  // namespace mv
