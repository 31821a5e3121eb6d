// Envelopes: "ADSR", "8 Stage Env" and "Multistage Env" share one segment
// engine, ug_envelope_base: linear segments that move the level towards an
// end level at a rate, one segment whose end holds while the gate is high,
// the output the level times "Overall Level". Each envelope asks the note
// source of its voice for steal notices, so a stolen voice releases at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ug_base.h"

namespace mv {

class steal_notice_source;

class ug_envelope_base : public ug_base {
 public:
  // Where the output comes from at this moment (tests and benchmarks read it).
  enum class Render { HoldConstant, HoldFollowing, RampStatic, RampFollowing };

  void close() override;
  // UET_NOTE_CUT: the voice was stolen. UET_PROG_CHANGE: the program's
  // segments (the multistage envelope).
  void handle_event(ug_event* e) override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;

  int segment() const { return segment_; }
  int sustain_segment() const { return sustain_segment_; }
  int last_segment() const { return last_segment_; }
  float level() const { return static_cast<float>(level_); }
  bool released() const { return released_; }
  Render render() const { return render_kind_; }
  steal_notice_source* steal_source() const { return steal_source_; }

  // Time in seconds to move through the full 10 V range for a rate input
  // of `volts`: 2^(V - 20/3) s (0 V ~ 9.8 ms, 10 V ~ 10.1 s).
  static double rate_seconds(double volts);

 protected:
  // What drives one segment: its rate (an input, or a fixed step per
  // sample) and its end level (an input, or a fixed level).
  struct Segment {
    const float* rate = nullptr;
    UPlug* rate_plug = nullptr;
    float step = 0.0f;  // magnitude per sample when there is no rate input
    const float* level = nullptr;
    UPlug* level_plug = nullptr;
    float fixed_level = 0.0f;
  };
  virtual void describe(int segment, Segment& s) = 0;
  // Recomputes sustain_segment_ and last_segment_ from the settings, every
  // index kept where the tables reach.
  virtual void read_limits() = 0;
  // Program change: the multistage envelope takes the program's segments.
  virtual void on_program(int /*program*/) {}

  // Step per sample for a rate sample s (block units).
  float rate_step(float s) const;
  // The concrete open: binds what the base reads, then this; `blocks` are
  // the type's own input pointers.
  void open_with(std::vector<float**> blocks);
  UPlug* plug_or_null(int index) const { return index < plug_count() ? plugs[static_cast<std::size_t>(index)] : nullptr; }

  // Bound by the concrete types.
  float* in_gate_ = nullptr;
  float* in_overall_ = nullptr;
  float* out_ = nullptr;
  UPlug* gate_plug_ = nullptr;
  UPlug* overall_plug_ = nullptr;
  UPlug* out_plug_ = nullptr;

  std::int16_t sustain_segment_ = 1;
  std::int16_t last_segment_ = 2;
  std::int16_t segment_ = 2;
  std::vector<std::vector<float>> fallback_;
  float sample_rate_ = 44100.0f;

  // Re-evaluates the current segment after a change of its definition.
  void restart_segment_now();
  // The segment list changed (multistage): the current index is kept within
  // the new list, a hold follows its new level.
  void segments_changed();

 private:
  void start();
  void process_env(int start, int count);
  void render_run(int at, int count);
  void gate_edge(int at, bool high);
  void voice_stolen(int at);
  void next_segment(int at);
  void start_segment(int at);
  void choose_hold(int at);
  std::uint32_t time_of(int at) const;
  float read(const float* block, int at) const;

  // Renders return how many samples they wrote; a segment that ends inside
  // the run moves on before returning.
  using render_fn = int (ug_envelope_base::*)(int at, int count);
  int render_hold_constant(int at, int count);
  template <bool LevelRun, bool OverallRun>
  int render_hold_following(int at, int count);
  int render_ramp_static(int at, int count);
  template <bool RateRun, bool LevelRun, bool OverallRun>
  int render_ramp(int at, int count);
  int finish_segment(int at, float overall);

  render_fn render_ = &ug_envelope_base::render_hold_constant;
  Render render_kind_ = Render::HoldConstant;

  // The current segment's drive.
  Segment current_;
  bool moving_ = false;
  float step_ = 0.0f;  // magnitude per sample
  float signed_step_ = 0.0f;  // static ramp: step towards the target
  // Summed per sample over ramps up to hours long: kept in double so the
  // ramp lands where the rate law puts it.
  double level_ = 0.0;
  float target_ = 0.0f;
  float overall_ = 1.0f;
  int samples_left_ = 0;  // static ramp: samples before the one that lands
  // Static ramp: level x overall where it began, step x overall (signed),
  // samples written since it began.
  float ramp_base_ = 0.0f;
  float ramp_step_ = 0.0f;
  double ramp_level_ = 0.0;
  int ramp_done_ = 0;
  float hold_value_ = 0.0f;

  bool gate_high_ = false;
  bool released_ = true;
  bool stolen_ = false;
  bool started_ = false;
  bool gate_run_ = false;
  bool overall_run_ = false;

  steal_notice_source* steal_source_ = nullptr;
};

// Three-segment ADSR: attack to 10 V, decay to "Sustain" (held), release to 0.
class ug_adsr : public ug_envelope_base {
 public:
  enum PlugIndex : int { PN_GATE, PN_ATTACK, PN_DECAY, PN_SUSTAIN, PN_RELEASE, PN_LEVEL, PN_OUT };
  static void declare(InterfaceObjectArray& d);

  ug_adsr();
  ug_base* create() override { return new ug_adsr(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;

 protected:
  void describe(int segment, Segment& s) override;
  void read_limits() override;

 private:
  float* in_attack_ = nullptr;
  float* in_decay_ = nullptr;
  float* in_sustain_ = nullptr;
  float* in_release_ = nullptr;
};

// Eight rate/level pairs; "Sus Seg" holds, "End Seg" is the last segment.
class ug_8_stage : public ug_envelope_base {
 public:
  static constexpr int kStages = 8;
  // Segment i has its rate at PN_RATE0 + 2i and its end level right after.
  enum PlugIndex : int {
    PN_GATE,
    PN_RATE0,
    PN_LEVEL0,
    PN_OVERALL_LEVEL = PN_RATE0 + 2 * kStages,
    PN_OUT,
    PN_SUSTAIN_SEGMENT,
    PN_END_SEGMENT,
  };
  static void declare(InterfaceObjectArray& d);
  // "Sus Seg" value that holds nowhere.
  static constexpr std::int16_t kNoSustain = 10;

  ug_8_stage();
  ug_base* create() override { return new ug_8_stage(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;

 protected:
  void describe(int segment, Segment& s) override;
  void read_limits() override;

 private:
  std::array<float*, kStages> in_rate_{};
  std::array<float*, kStages> in_level_{};
  std::int16_t sus_setting_ = 2;
  std::int16_t end_setting_ = 4;
};

// One point of a multistage envelope's segment list: the end level (block
// units), the slope towards it (block units per second) and its kind.
struct EnvelopeSegment {
  float level = 0.0f;
  float slope = 0.0f;
  int kind = 0;
};
enum EnvelopeSegmentKind : int { ESK_ORDINARY = 0, ESK_SUSTAIN = 1, ESK_END = 2 };
using EnvelopeTable = std::vector<EnvelopeSegment>;

// The envelope text of the "Multistage Env" module ("(time,level)" points,
// "S" before the sustain point) as its segment list: per point its level,
// the slope from the previous point (the first from level 0 at time 0) and
// its kind, then a closing record.
EnvelopeTable envelope_table_from_text(std::string_view text);
extern const char kDefaultEnvelopeText[];  // "(0.1,1.0)S(0.4,0.8)(1.0,0.0)"

// Segments from a list edited on the panel; every voice copy shares the
// lists of the module's programs.
class ug_envelope_ms : public ug_envelope_base {
 public:
  enum PlugIndex : int { PN_GATE, PN_LEVEL, PN_OUT, PN_IGNORE_PROGRAM_CHANGE };
  static void declare(InterfaceObjectArray& d);
  static constexpr int kPrograms = 128;

  // The segment lists of every program (each distinct list once).
  struct Programs {
    std::vector<EnvelopeTable> tables;
    std::array<std::uint8_t, kPrograms> of_program{};
    std::uint8_t current = 0;  // the list of the patch current at the build
  };

  ug_envelope_ms();
  ug_base* create() override { return new ug_envelope_ms(); }
  ug_base* clone() override;
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;

  // Before open: one list for every program instead of the module's texts.
  void set_segments(EnvelopeTable table);
  const EnvelopeTable& segments() const { return *table_; }

 protected:
  void describe(int segment, Segment& s) override;
  void read_limits() override;
  void on_program(int program) override;

 private:
  // The lists of the module's programs, read from its host once.
  void make_programs();

  std::shared_ptr<const Programs> programs_;
  const EnvelopeTable* table_ = nullptr;
  std::uint8_t ignore_program_change_ = 0;
};

}  // namespace mv
