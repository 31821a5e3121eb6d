// Units for voice tests, until the real note sources exist: a small voice
// source (MIDI notes, sustain pedal, all notes off and program changes to the
// container's voices; a gate and a pitch per voice), a tone whose every
// sample is exact in float (so sums of voices compare exactly), a chain link,
// a control that logs what reaches it, a drum-style source with one voice per
// connected output, and a rig that builds a polyphonic container by hand.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio_master.h"
#include "engine/ug_container.h"
#include "engine/ug_control.h"
#include "engine/voice_source.h"

namespace mv::test {

// What reached a voice-source copy, in order, over all copies.
struct VoiceEventRecord {
  std::uint32_t time;
  int type;
  int channel;
  int note;
  int velocity;
  int voice;
};

inline std::vector<VoiceEventRecord>& voice_event_log() {
  static std::vector<VoiceEventRecord> log = [] {
    std::vector<VoiceEventRecord> v;
    v.reserve(1 << 16);
    return v;
  }();
  return log;
}

// Voice source. Plugs: 0 "MIDI In", 1 "Gate" (1.0 while the note is held),
// 2 "Pitch" (note / 128). The copy in voice 0 reads the MIDI and drives the
// container's voices.
class TestVoiceSource : public ug_base, public voice_source_hooks {
 public:
  enum { PN_MIDI_IN, PN_GATE, PN_PITCH };

  TestVoiceSource() { set_process_fn(&TestVoiceSource::fill); }
  ug_base* create() override { return new TestVoiceSource(); }
  bool is_polyphonic() const override { return true; }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI);
    d.emplace_back(nullptr, "Gate", DR_OUT, DT_VOLTS, "", "", 0, "", &gate_out_);
    d.emplace_back(nullptr, "Pitch", DR_OUT, DT_VOLTS, "", "", 0, "", &pitch_out_);
  }
  void open() override {
    ug_base::open();
    reset_sleep_countdown();
    set_process_fn(&TestVoiceSource::fill);
  }
  bool is_master() const { return container && container->voice_source == this; }
  void process(int count) override {
    if (is_master())
      if (midi_reader* r = plug(PN_MIDI_IN)->reader()) queue_midi_from(*r, -1);
    ug_base::process(count);
  }
  void handle_event(ug_event* e) override {
    switch (e->type) {
      case UET_MIDI: on_midi(e->time, e->parm1); break;
      case UET_NOTE_ON:
        log(e);
        set_outputs(e->time, 1.0f, static_cast<float>(e->parm2) / 128.0f);
        break;
      case UET_NOTE_OFF:
      case UET_NOTE_CUT:
        log(e);
        set_outputs(e->time, 0.0f, pitch_);
        break;
      case UET_SUSPEND:
        log(e);
        container->suspend_voice(*static_cast<Voice*>(e->extra));
        break;
      default: ug_base::handle_event(e); break;
    }
  }

  bool sustain[16] = {};

 private:
  void log(const ug_event* e) {
    const bool notes = e->type == UET_NOTE_ON || e->type == UET_NOTE_CUT;
    voice_event_log().push_back({e->time, e->type, e->parm1, static_cast<int>(e->parm2), notes ? e->velocity() : 0, voice_id});
  }
  void on_midi(std::uint32_t time, int word) {
    const int status = word & 0xF0, channel = word & 0x0F;
    const int d1 = (word >> 8) & 0x7F, d2 = (word >> 16) & 0x7F;
    if (status == 0x90 && d2 > 0) {
      container->note_on(time, channel, d1, d2, -1);
    } else if (status == 0x80 || status == 0x90) {
      if (sustain[channel]) {
        container->mark_pedal_held(time, channel, d1);
      } else {
        container->note_off(time, channel, d1, d2);
      }
    } else if (status == 0xB0 && d1 == 64) {
      const bool down = d2 > 63;
      if (!down && sustain[channel]) container->pedal_release(time, channel);
      sustain[channel] = down;
    } else if (status == 0xB0 && (d1 == 120 || d1 == 123)) {
      container->note_off(time, channel, -1, 64);
    } else if (status == 0xC0) {
      container->program_change(patch_owner, d1);
    }
  }
  void set_outputs(std::uint32_t time, float gate, float pitch) {
    gate_ = gate;
    pitch_ = pitch;
    reset_sleep_countdown();
    set_process_fn(&TestVoiceSource::fill);
    plug(PN_GATE)->set_state(time, ST_ONE_OFF);
    plug(PN_PITCH)->set_state(time, ST_ONE_OFF);
  }
  void fill(int start, int count) {
    for (int i = 0; i < count; ++i) {
      gate_out_[start + i] = gate_;
      pitch_out_[start + i] = pitch_;
    }
    sleep_countdown -= count;
    if (sleep_countdown <= 0) set_process_fn(&ug_base::suspend_when_idle);
  }

  float* gate_out_ = nullptr;
  float* pitch_out_ = nullptr;
  float gate_ = 0.0f;
  float pitch_ = 0.0f;
};

// Out = Pitch + (clock mod 64) / 4096 while Gate is above 0, then for
// tail(note) = (note - 50) x 16 more samples, then 0. Every value is a
// multiple of 1/4096 below 2, so any sum of voices is exact.
class TestTone : public ug_base {
 public:
  enum { PN_GATE, PN_PITCH, PN_OUT };

  ug_base* create() override { return new TestTone(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "Gate", DR_IN, DT_VOLTS, "0", "", 0, "", &gate_);
    d.emplace_back(nullptr, "Pitch", DR_IN, DT_VOLTS, "0", "", 0, "", &pitch_);
    d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS, "", "", 0, "", &out_);
  }
  void open() override {
    ug_base::open();
    go_silent(clock);
  }
  void on_input_state(std::uint32_t time, UPlug*, int) override {
    const int at = block_offset();
    if (gate_ && gate_[at] > 0.0f) {
      level_ = pitch_ ? pitch_[at] : 0.0f;
      mode_ = Mode::on;
      set_process_fn(&TestTone::sound);
      plug(PN_OUT)->set_state(time, ST_RUN);
    } else if (mode_ == Mode::on) {
      remaining_ = tail(level_);
      mode_ = Mode::tail;
      if (remaining_ == 0) go_silent(time);
    }
  }
  static int tail(float level) { return std::max(0, static_cast<int>(std::lround(level * 128.0f)) - 50) * 16; }
  static float sample(float level, std::uint32_t clock) {
    return level + static_cast<float>(clock & 63u) / 4096.0f;
  }

 private:
  enum class Mode { silent, on, tail };

  void sound(int start, int count) {
    const int n = mode_ == Mode::tail ? std::min(count, remaining_) : count;
    for (int i = 0; i < n; ++i) out_[start + i] = sample(level_, clock + static_cast<std::uint32_t>(i));
    if (mode_ != Mode::tail || (remaining_ -= n) > 0) return;
    go_silent(clock + static_cast<std::uint32_t>(n));
    zeros(start + n, count - n);
  }
  void go_silent(std::uint32_t time) {
    mode_ = Mode::silent;
    reset_sleep_countdown();
    set_process_fn(&TestTone::zeros);
    plug(PN_OUT)->set_state(time, ST_ONE_OFF);
  }
  void zeros(int start, int count) {
    for (int i = 0; i < count; ++i) out_[start + i] = 0.0f;
    sleep_countdown -= count;
    if (sleep_countdown <= 0) set_process_fn(&ug_base::suspend_when_idle);
  }

  float* gate_ = nullptr;
  float* pitch_ = nullptr;
  float* out_ = nullptr;
  float level_ = 0.0f;
  int remaining_ = 0;
  Mode mode_ = Mode::silent;
};

// A link of a chain: Out = In x 0.999 per sample while In streams, else one
// constant written for a sub-block and then idle.
class TestLink : public ug_base {
 public:
  ug_base* create() override { return new TestLink(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS, "0", "", 0, "", &in_);
    d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS, "", "", 0, "", &out_);
  }
  void open() override {
    ug_base::open();
    set_process_fn(&ug_base::suspend_when_idle);
  }
  void on_input_state(std::uint32_t time, UPlug* p, int state) override {
    if (state == ST_RUN) {
      set_process_fn(&TestLink::run);
      plug(1)->set_state(time, ST_RUN);
      return;
    }
    constant_ = in_ ? in_[block_offset()] * 0.999f : 0.0f;
    (void)p;
    reset_sleep_countdown();
    set_process_fn(&TestLink::hold);
    plug(1)->set_state(time, ST_ONE_OFF);
  }

 private:
  void run(int start, int count) {
    const float* __restrict in = in_ + start;
    float* __restrict out = out_ + start;
    for (int i = 0; i < count; ++i) out[i] = in[i] * 0.999f;
  }
  void hold(int start, int count) {
    float* __restrict out = out_ + start;
    for (int i = 0; i < count; ++i) out[i] = constant_;
    sleep_countdown -= count;
    if (sleep_countdown <= 0) set_process_fn(&ug_base::suspend_when_idle);
  }
  float* in_ = nullptr;
  float* out_ = nullptr;
  float constant_ = 0.0f;
};

// Keeps every sample of its input (which sums voices and so stays off the
// voice path: it is not polyphonic-capable).
class TestListener : public ug_base {
 public:
  TestListener() { set_process_fn(&TestListener::listen); }
  ug_base* create() override { return new TestListener(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS, "0", "", 0x200, "", &in_);
  }
  void open() override {
    ug_base::open();
    set_process_fn(&TestListener::listen);
  }
  void listen(int start, int count) {
    if (!keep) return;
    for (int i = 0; i < count; ++i) samples.push_back(in_ ? in_[start + i] : 0.0f);
  }
  bool keep = true;
  std::vector<float> samples;

 private:
  float* in_ = nullptr;
};

// A display (unit flag 2): what it shows keeps no voice awake.
class TestDisplay : public TestListener {
 public:
  TestDisplay() { flags |= UGF_POLY_CAPABLE | UGF_NOT_POLYPHONIC; }
  ug_base* create() override { return new TestDisplay(); }
};

// A panel-control stand-in: logs controller values and programs. Plugs:
// 0 "In" (volts, so it may sit on a voice path), 1 "MIDI Controller ID",
// 2 "MIDI NRPN", 3 "Ignore Program Change".
class TestControl : public ug_control {
 public:
  struct Heard {
    std::uint32_t time;
    int what;  // UET_CONTROLLER or UET_PROG_CHANGE
    int number;
    float value;
    int voice;
  };
  static std::vector<Heard>& heard() {
    static std::vector<Heard> log = [] {
      std::vector<Heard> v;
      v.reserve(1 << 16);
      return v;
    }();
    return log;
  }

  ug_base* create() override { return new TestControl(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS, "0", "", 0, "", &in_);
    d.emplace_back(&controller_id_, "MIDI Controller ID", DR_PARAMETER, DT_ENUM, "-1");
    d.emplace_back(&nrpn_, "MIDI NRPN", DR_PARAMETER, DT_ENUM, "0");
    d.emplace_back(&ignore_program_change_, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0");
  }
  void open() override {
    ug_control::open();
    set_process_fn(&ug_base::suspend_when_idle);
  }
  bool set_from_controller(float x) override {
    heard().push_back({clock, UET_CONTROLLER, controller_id_, x, voice_id});
    return true;
  }
  void load_value(int program, bool) override {
    heard().push_back({clock, UET_PROG_CHANGE, program, 0.0f, voice_id});
  }

 private:
  float* in_ = nullptr;
};

// A drum-style voice source: MIDI note k (0 ... 3) plays output k, each
// connected output in a voice of its own. Plugs: 0 "MIDI In", 1 ... 4
// "Trig 1" ... "Trig 4" (1.0 while the note is held).
class TestDrumSource : public ug_base, public voice_source_hooks {
 public:
  ug_base* create() override { return new TestDrumSource(); }
  bool is_polyphonic() const override { return false; }
  bool is_drum_trigger() const override { return true; }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI);
    for (const char* name : {"Trig 1", "Trig 2", "Trig 3", "Trig 4"}) d.emplace_back(nullptr, name, DR_OUT, DT_VOLTS);
  }
  void assign_voice_numbers() override {
    int next = 1;
    for (int slot = 0; slot < 4; ++slot) {
      UPlug* p = plug(1 + slot);
      slot_voice[slot] = 0;
      if (p->connections.empty()) continue;
      slot_voice[slot] = next++;
      for (UConnection* c : p->connections)
        if (c->from == p && c->to && c->to->owner) c->to->owner->propagate_voice_id_down(slot_voice[slot]);
    }
  }
  int slot_voice[4] = {};
};

// MIDI the test writes.
class TestMidiFeed : public ug_base {
 public:
  ug_base* create() override { return new TestMidiFeed(); }
  void list_plugs(InterfaceObjectArray& d) override { d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI); }
  void send(std::uint32_t time, int message) {
    plug(0)->midi_buffer()->append(time, message);
    plug(0)->announce_midi();
  }
};

// A container whose voice source plays a tone per voice; the tones' sum
// reaches a listener through the exit adder.
struct VoiceRig {
  explicit VoiceRig(int host_block = 64) {
    master.set_subblock_size(host_block);
    top = std::make_unique<ug_container>();
    top->master = &master;
    voice_event_log().clear();
    TestControl::heard().clear();
  }
  template <class T>
  T* add(bool voice_source = false) {
    auto* u = new T();
    u->master = &master;
    InterfaceObjectArray d;
    u->list_plugs(d);
    for (std::size_t i = 0; i < d.size(); ++i) u->add_plug(d[i], static_cast<int>(i));
    u->create_buffers();
    u->patch_owner = top.get();
    top->add_unit(u, voice_source);
    return u;
  }
  // MIDI -> source -> tone -> listener.
  void basic() {
    midi = add<TestMidiFeed>();
    source = add<TestVoiceSource>(true);
    tone = add<TestTone>();
    listener = add<TestListener>();
    connect(midi->plug(0), source->plug(TestVoiceSource::PN_MIDI_IN));
    connect(source->plug(TestVoiceSource::PN_GATE), tone->plug(TestTone::PN_GATE));
    connect(source->plug(TestVoiceSource::PN_PITCH), tone->plug(TestTone::PN_PITCH));
    connect(tone->plug(TestTone::PN_OUT), listener->plug(0));
  }
  void finish(int polyphony) {
    top->polyphony = static_cast<std::int16_t>(polyphony);
    top->resolve_container_io();
    top->compute_sort_order();
    top->sort_voice_lists();
    top->clone_voices();
    master.reset_and_open(top.get());
    master.running = true;
  }
  void run(int frames) {
    while (frames > 0) {
      const int n = std::min(frames, 64);
      master.run(n);
      frames -= n;
    }
  }
  // Runs up to the clock t (exclusive).
  void run_to(std::uint32_t t) { run(clock_diff(t, master.sample_clock())); }
  void note_on(std::uint32_t t, int note, int channel = 0) { midi->send(t, 0x90 | channel | (note << 8) | (100 << 16)); }
  void note_off(std::uint32_t t, int note, int channel = 0) { midi->send(t, 0x80 | channel | (note << 8)); }
  void cc(std::uint32_t t, int number, int value) { midi->send(t, 0xB0 | (number << 8) | (value << 16)); }
  Voice& voice(int i) { return *top->voices[static_cast<std::size_t>(i)]; }
  // The voice that received the last note-on of the note.
  int voice_of_note(int note) const {
    int v = -1;
    for (const auto& r : voice_event_log())
      if (r.type == UET_NOTE_ON && r.note == note) v = r.voice;
    return v;
  }
  template <class T>
  static int count_in(const Voice& v) {
    return static_cast<int>(std::count_if(v.units.begin(), v.units.end(),
                                          [](ug_base* u) { return dynamic_cast<T*>(u) != nullptr; }));
  }
  bool running(const EventProcessor* u) const {
    for (const EventProcessor* p = master.run_list_head(); p; p = p->run_next)
      if (p == u) return true;
    return false;
  }

  MvAudioMaster master;
  std::unique_ptr<ug_container> top;
  TestMidiFeed* midi = nullptr;
  TestVoiceSource* source = nullptr;
  TestTone* tone = nullptr;
  TestListener* listener = nullptr;
};

}  // namespace mv::test
