// Patches built in memory for the engine-build tests: small unit types under
// test-only names (a ramp source, a gain, a probe that keeps what it hears, a
// voice source, stand-ins for the host's input and output modules), a
// document whose root is "Main", and helpers that draw lines the way a user
// would, through container walls too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "document/container.h"
#include "document/document.h"
#include "runtime/engine_build.h"
#include "document/line.h"
#include "document/plug.h"
#include "document/ug.h"
#include "engine/module_registry.h"
#include "engine/ug_container.h"
#include "platform/platform.h"
#include "support/midi_thru_unit.h"

namespace mv::test {

// Out = In + slope x clock: a signal that differs at every sample.
class RampUnit : public ug_base {
 public:
  RampUnit() { set_process_fn(&RampUnit::run); }
  ug_base* create() override { return new RampUnit(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS, "0", "", 0, "", &in);
    d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS, "", "", 0, "", &out);
    d.emplace_back(&slope, "Slope", DR_PARAMETER, DT_FLOAT, "0.0001");
  }
  void open() override {
    ug_base::open();
    set_process_fn(&RampUnit::run);
    plug(1)->set_state(clock, ST_RUN);
  }
  void run(int start, int count) {
    for (int i = 0; i < count; ++i)
      out[start + i] = in[start + i] + slope * static_cast<float>(clock + static_cast<std::uint32_t>(i));
  }
  float* in = nullptr;
  float* out = nullptr;
  float slope = 0.0f;
};

// Out = In x Gain.
class GainUnit : public ug_base {
 public:
  GainUnit() { set_process_fn(&GainUnit::run); }
  ug_base* create() override { return new GainUnit(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS, "0", "", 0, "", &in);
    d.emplace_back(nullptr, "Gain", DR_IN, DT_VOLTS, "5", "", 0, "", &gain);
    d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS, "", "", 0, "", &out);
  }
  void open() override {
    ug_base::open();
    set_process_fn(&GainUnit::run);
    plug(2)->set_state(clock, ST_RUN);
  }
  void run(int start, int count) {
    for (int i = 0; i < count; ++i) out[start + i] = in[start + i] * gain[start + i];
  }
  float* in = nullptr;
  float* gain = nullptr;
  float* out = nullptr;
};

// Keeps (clock, sample) of its input.
class ProbeUnit : public ug_base {
 public:
  ProbeUnit() { set_process_fn(&ProbeUnit::run); }
  ug_base* create() override { return new ProbeUnit(); }
  void list_plugs(InterfaceObjectArray& d) override { d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS, "0", "", 0, "", &in); }
  void open() override {
    ug_base::open();
    set_process_fn(&ProbeUnit::run);
  }
  void run(int start, int count) {
    for (int i = 0; i < count; ++i) samples.push_back(in[start + i]);
  }
  float* in = nullptr;
  std::vector<float> samples;
};

// Out = Value, announced once per change (a still signal between changes).
class ConstUnit : public ug_base {
 public:
  ConstUnit() { set_process_fn(&ConstUnit::run); }
  ug_base* create() override { return new ConstUnit(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "Value", DR_IN, DT_VOLTS, "0", "", 0, "", &value);
    d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS, "", "", 0, "", &out);
  }
  void open() override {
    ug_base::open();
    set_process_fn(&ConstUnit::run);
  }
  void on_input_state(std::uint32_t time, UPlug*, int) override { plug(1)->set_state(time, ST_ONE_OFF); }
  void run(int start, int count) {
    for (int i = 0; i < count; ++i) out[start + i] = value[start + i];
  }
  float* value = nullptr;
  float* out = nullptr;
};

// Text passed on from its input to its output at each change.
class TextThruUnit : public ug_base {
 public:
  ug_base* create() override { return new TextThruUnit(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(&in, "Text", DR_IN, DT_TEXT, "");
    d.emplace_back(&out, "Out", DR_OUT, DT_TEXT);
  }
  void on_input_state(std::uint32_t time, UPlug*, int) override {
    out = in;
    plug(1)->set_state(time, ST_ONE_OFF);
  }
  std::string in;
  std::string out;
};

// Any number of lines into each input and out of each output; computes
// nothing. For patches whose shape is all that matters.
class MixUnit : public ug_base {
 public:
  ug_base* create() override { return new MixUnit(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "A", DR_IN, DT_VOLTS, "0");
    d.emplace_back(nullptr, "B", DR_IN, DT_VOLTS, "0");
    d.emplace_back(nullptr, "X", DR_OUT, DT_VOLTS);
    d.emplace_back(nullptr, "Y", DR_OUT, DT_VOLTS);
    d.emplace_back(nullptr, "Level", DR_PARAMETER, DT_FLOAT, "1");
  }
};

// A voice source (type flag 0x20): MIDI in, a volts output.
class VoiceSourceUnit : public ug_base {
 public:
  ug_base* create() override { return new VoiceSourceUnit(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI);
    d.emplace_back(nullptr, "Pitch", DR_OUT, DT_VOLTS);
  }
};

// A unit that asks to run before ordinary units.
class RunFirstUnit : public MixUnit {
 public:
  RunFirstUnit() { flags |= UGF_RUN_FIRST; }
  ug_base* create() override { return new RunFirstUnit(); }
};

// Stand-in for "VST Input": audio channel k carries (k + 1) x 0.01 plus a
// ramp; a note-on goes out at sample 10.
class HostInUnit : public ug_base {
 public:
  HostInUnit() { set_process_fn(&HostInUnit::run); }
  ug_base* create() override { return new HostInUnit(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI);
    d.emplace_back(nullptr, "Audio", DR_OUT, DT_VOLTS, "", "", 0x048);
  }
  void open() override {
    ug_base::open();
    set_process_fn(&HostInUnit::run);
    for (UPlug* p : plugs)
      if (p->data_type == DT_VOLTS) p->set_state(clock, ST_RUN);
  }
  static float channel_value(int channel, std::uint32_t clock) {
    return static_cast<float>(channel + 1) * 0.01f + 0.00001f * static_cast<float>(clock);
  }
  void run(int start, int count) {
    int channel = 0;
    for (UPlug* p : plugs) {
      if (p->data_type != DT_VOLTS) continue;
      float* out = p->get_samples();
      for (int i = 0; i < count; ++i) out[start + i] = channel_value(channel, clock + static_cast<std::uint32_t>(i));
      ++channel;
    }
    if (!clock_before(10, clock) && clock_before(10, clock + static_cast<std::uint32_t>(count))) {
      plug(0)->midi_buffer()->append(10, 0x90 | (60 << 8) | (100 << 16));
      plug(0)->announce_midi();
    }
  }
};

// Stand-in for "VST Output": keeps the samples of each audio channel and the
// MIDI it receives.
class HostOutUnit : public ug_base {
 public:
  HostOutUnit() { set_process_fn(&HostOutUnit::run); }
  ug_base* create() override { return new HostOutUnit(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI);
    d.emplace_back(nullptr, "Audio", DR_IN, DT_VOLTS, "", "", 0x248);
  }
  void open() override {
    ug_base::open();
    set_process_fn(&HostOutUnit::run);
  }
  void process(int count) override {
    if (midi_reader* r = plug(0)->reader())
      while (!r->empty()) midi.push_back(r->take());
    ug_base::process(count);
  }
  void run(int start, int count) {
    std::size_t channel = 0;
    for (UPlug* p : plugs) {
      if (p->data_type != DT_VOLTS) continue;
      if (channels.size() <= channel) channels.resize(channel + 1);
      const float* in = p->get_samples();
      for (int i = 0; i < count; ++i) channels[channel].push_back(in ? in[start + i] : -99.0f);
      ++channel;
    }
  }
  std::vector<std::vector<float>> channels;
  std::vector<MidiRecord> midi;
};

// A unit whose plugs cannot be made: lack of memory while building.
class StarvedUnit : public MixUnit {
 public:
  ug_base* create() override { return new StarvedUnit(); }
  void create_buffers() override { throw std::bad_alloc(); }
};

// A unit that fails to open.
class BrokenOpenUnit : public MixUnit {
 public:
  ug_base* create() override { return new BrokenOpenUnit(); }
  void open() override {
    ug_base::open();
    throw std::runtime_error("the unit cannot open");
  }
};

inline void register_build_test_types() {
  static const bool done = [] {
    platform::set_message_boxes_silent(true);
    ModuleRegistry& r = registry();
    r.messages_allowed();
    auto add = [&](const char* name, std::uint32_t flags, UgFactory factory) {
      if (r.find(name)) return;
      r.register_module(std::make_unique<Module_Info>(name, -1, flags, factory));
    };
    add("Test Ramp", 0x100, &make_unit<RampUnit>);
    add("Test Gain", 0x100, &make_unit<GainUnit>);
    add("Test Probe", 0x100, &make_unit<ProbeUnit>);
    add("Test Mix", 0x100, &make_unit<MixUnit>);
    add("Test Voice Source", 0x120, &make_unit<VoiceSourceUnit>);
    add("Test Run First", 0x100, &make_unit<RunFirstUnit>);
    add("Test Host In", 0x008, &make_unit<HostInUnit>);
    add("Test Host Out", 0x008, &make_unit<HostOutUnit>);
    add("Test MIDI Thru", 0x100, &make_unit<MidiThruUnit>);
    add("Test Starved", 0x100, &make_unit<StarvedUnit>);
    add("Test Const", 0x100, &make_unit<ConstUnit>);
    add("Test Broken Open", 0x100, &make_unit<BrokenOpenUnit>);
    add("Test Text Thru", 0x100, &make_unit<TextThruUnit>);
    return true;
  }();
  (void)done;
}

// A document with root "Main" and an engine owner for it.
class BuildFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    register_build_test_types();
    doc = std::make_unique<CMorvatoneDocBase>();
    doc->SetRoot(make_container());
    root = doc->GetRoot();
    root->SetTitle("Main");
    engine.set_sample_rate(44100.0f);
    engine.set_host_block_size(64);
    platform::clear_message_sink();
  }
  void TearDown() override {
    engine.teardown_engine();
    doc.reset();
  }

  static std::unique_ptr<CContainer> make_container() {
    std::unique_ptr<CDocOb> object = create_document_object("Container");
    return std::unique_ptr<CContainer>(static_cast<CContainer*>(object.release()));
  }
  CUG* add(const std::string& type, CContainer* into = nullptr, const std::string& title = {}) {
    std::unique_ptr<CDocOb> object = create_document_object(type);
    EXPECT_NE(object, nullptr) << type;
    auto* m = static_cast<CUG*>((into ? into : root)->InsertChild(std::move(object)));
    if (!title.empty()) m->SetTitle(title);
    return m;
  }
  CContainer* add_container(CContainer* into = nullptr, const std::string& title = {}) {
    auto* c = static_cast<CContainer*>((into ? into : root)->InsertChild(make_container()));
    if (!title.empty()) c->SetTitle(title);
    return c;
  }
  static CPlug2* plug(CUG* m, const std::string& name) {
    for (std::size_t i = 0; i < m->PlugCount(); ++i)
      if (m->PlugAt(i)->IsDeclared() && m->PlugAt(i)->GetName() == name) return m->PlugAt(i);
    ADD_FAILURE() << "no plug " << name << " on " << m->GetTitle();
    return nullptr;
  }
  // The unpaired wall plug of a container or IO module.
  static CPlug2* spare_wall(CUG* m) {
    for (std::size_t i = 0; i < m->PlugCount(); ++i) {
      auto* io = dynamic_cast<CPlugIO2*>(m->PlugAt(i));
      if (io && !io->partner && io->lines.empty()) return io;
    }
    ADD_FAILURE() << "no spare wall plug on " << m->GetTitle();
    return nullptr;
  }
  static void line(CPlug2* from, CPlug2* to) { ASSERT_NE(from->Connect(to), nullptr); }
  // From an output outside the container to an input inside it.
  static void line_in(CPlug2* from, CContainer* box, CPlug2* to) {
    CPlug2* wall = spare_wall(box);
    line(from, wall);
    line(wall->GetPartner(), to);
  }
  // From an output inside the container to an input outside it.
  static void line_out(CPlug2* from, CContainer* box, CPlug2* to) {
    CPlug2* wall = spare_wall(box->GetIoModule());
    line(from, wall);
    line(wall->GetPartner(), to);
  }
  // What the application does at load: the top container's plugs meet a
  // host output and a host input module.
  std::pair<CUG*, CUG*> connect_host_io() {
    CUG* out = add("Test Host Out", root, "VST Output");
    CUG* in = add("Test Host In", root, "VST Input");
    std::vector<CPlug2*> top_plugs;
    for (std::size_t i = 0; i < root->PlugCount(); ++i) top_plugs.push_back(root->PlugAt(i));
    for (CPlug2* p : top_plugs) {
      if (!p->IsDeclared() || p->IsSpare()) continue;
      const int type = p->GetDataType();
      const bool input = p->GetDirection() == DR_IN;
      if (type == DT_VOLTS) {
        if (input)
          line(in->PlugAt(in->PlugCount() - 1), p);
        else
          line(p, out->PlugAt(out->PlugCount() - 1));
      } else if (type == DT_MIDI) {
        if (input)
          line(plug(in, "MIDI Out"), p);
        else
          line(p, plug(out, "MIDI In"));
      }
    }
    return {in, out};
  }

  // The module of the root with that title.
  CUG* root_module(const std::string& title) const {
    for (std::size_t i = 0; i < root->ChildCount(); ++i)
      if (auto* m = dynamic_cast<CUG*>(root->ChildAt(i)); m && m->GetTitle() == title) return m;
    ADD_FAILURE() << "no module " << title;
    return nullptr;
  }
  template <class T>
  static T* unit_of(CUG* m) {
    return dynamic_cast<T*>(m->ug);
  }
  static std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& m : platform::message_sink()) out.push_back(m.text);
    return out;
  }

  std::unique_ptr<CMorvatoneDocBase> doc;
  CContainer* root = nullptr;
  EngineOwner engine;
};

}  // namespace mv::test
