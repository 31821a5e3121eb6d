// A fake VST 2 host and small patches for the effect object's tests: the
// host records what the effect asks of it; the patches are built in memory
// the way a loaded patch looks (root "Main" holding the plug-in's container).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/line.h"
#include "document/plug.h"
#include "engine/module_registry.h"
#include "platform/platform.h"
#include "shell/mv_vst.h"
#include "support/midi_thru_unit.h"

namespace mv::test {

// A three-byte MIDI event at a sample of the coming audio call.
inline VstMidiEvent midi_event(int delta, int status, int d1, int d2) {
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = sizeof e;
  e.deltaFrames = delta;
  e.midiData[0] = static_cast<char>(status);
  e.midiData[1] = static_cast<char>(d1);
  e.midiData[2] = static_cast<char>(d2);
  return e;
}

// A block of host events that lives as long as the test needs it.
struct EventBlock {
  explicit EventBlock(std::vector<VstMidiEvent> list) : events(std::move(list)) {
    storage.resize(sizeof(VstEvents) + sizeof(VstEvent*) * events.size());
    block = reinterpret_cast<VstEvents*>(storage.data());
    block->numEvents = static_cast<VstInt32>(events.size());
    VstEvent** slots = block->events;
    for (std::size_t i = 0; i < events.size(); ++i) slots[i] = reinterpret_cast<VstEvent*>(&events[i]);
  }
  void send(MvVst* v) { v->dispatch(effProcessEvents, 0, 0, block, 0); }

  std::vector<VstMidiEvent> events;
  std::vector<unsigned char> storage;
  VstEvents* block;
};

// What the effect asked of the host. One host per test; the callback finds
// it through a global, as hosts find their state through the effect.
struct FakeHost {
  std::array<std::atomic<int>, 64> calls{};
  std::mutex mutex;
  std::vector<std::pair<int, std::vector<VstMidiEvent>>> midi_out;  // per call: block number, events
  std::vector<std::pair<int, float>> automated;
  int block = 0;  // set by the test before each audio call
  VstIntPtr version = 2400;

  static FakeHost*& current() {
    static FakeHost* host = nullptr;
    return host;
  }
  static VstIntPtr VSTCALLBACK callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float opt) {
    FakeHost* h = current();
    if (!h) return 0;
    if (opcode >= 0 && opcode < 64) ++h->calls[static_cast<std::size_t>(opcode)];
    switch (opcode) {
      case audioMasterVersion: return h->version;
      case audioMasterProcessEvents: {
        auto* events = static_cast<VstEvents*>(ptr);
        std::vector<VstMidiEvent> copy;
        VstEvent* const* list = events->events;
        for (int i = 0; i < events->numEvents; ++i) copy.push_back(*reinterpret_cast<VstMidiEvent*>(list[i]));
        std::lock_guard<std::mutex> lock(h->mutex);
        h->midi_out.emplace_back(h->block, std::move(copy));
        return 1;
      }
      case audioMasterAutomate: {
        std::lock_guard<std::mutex> lock(h->mutex);
        h->automated.emplace_back(index, opt);
        return 1;
      }
      default: return 0;
    }
  }
  int count(int opcode) const { return calls[static_cast<std::size_t>(opcode)].load(); }
};

// A unit that raises a message from the audio thread on its first run.
class ComplainingUnit : public ug_base {
 public:
  ug_base* create() override { return new ComplainingUnit(); }
  void list_plugs(InterfaceObjectArray& d) override { d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS); }
  void process(int count) override {
    if (!said) report_message("something is wrong");
    said = true;
    ug_base::process(count);
  }
  bool said = false;
};

inline void register_shell_test_types() {
  static const bool done = [] {
    platform::set_message_boxes_silent(true);
    ModuleRegistry& r = registry();
    r.messages_allowed();
    auto add = [&](const char* name, UgFactory factory) {
      if (!r.find(name)) r.register_module(std::make_unique<Module_Info>(name, -1, 0x100, factory));
    };
    add("Test MIDI Thru", &make_unit<MidiThruUnit>);
    add("Test Complainer", &make_unit<ComplainingUnit>);
    return true;
  }();
  (void)done;
}

// A document like a loaded patch: root "Main" with the plug-in's container.
struct PatchBuilder {
  PatchBuilder(const std::string& title = "Test Synth") {
    register_shell_test_types();
    doc = std::make_unique<CMorvatoneDocVST>();
    doc->SetRoot(container());
    doc->GetRoot()->SetTitle("Main");
    top = static_cast<CContainer*>(doc->GetRoot()->InsertChild(container()));
    top->SetTitle(title);
    doc->unique_id_text = "Tst1";
    doc->product_text = "Test Product";
    doc->vendor_text = "Test Vendor";
    doc->option_flags = 1 | 2;
  }
  static std::unique_ptr<CContainer> container() {
    std::unique_ptr<CDocOb> object(registry().create_document_object("Container"));
    return std::unique_ptr<CContainer>(static_cast<CContainer*>(object.release()));
  }
  CUG* add(const std::string& type, const std::string& title = {}) {
    std::unique_ptr<CDocOb> object(registry().create_document_object(type));
    EXPECT_NE(object, nullptr) << type;
    auto* m = static_cast<CUG*>(top->InsertChild(std::move(object)));
    if (!title.empty()) m->SetTitle(title);
    return m;
  }
  static CPlug2* plug(CUG* m, const std::string& name) {
    for (std::size_t i = 0; i < m->PlugCount(); ++i)
      if (m->PlugAt(i)->IsDeclared() && m->PlugAt(i)->GetName() == name) return m->PlugAt(i);
    ADD_FAILURE() << "no plug " << name;
    return nullptr;
  }
  // The free wall plug of the container's inside.
  CPlug2* spare_inside() {
    CUG* io = top->GetIoModule();
    for (std::size_t i = 0; i < io->PlugCount(); ++i) {
      auto* p = dynamic_cast<CPlugIO2*>(io->PlugAt(i));
      if (p && !p->partner && p->lines.empty()) return p;
    }
    ADD_FAILURE() << "no spare wall plug";
    return nullptr;
  }
  // A container output fed by the plug (named after it).
  void output(CPlug2* from) { ASSERT_NE(from->Connect(spare_inside()), nullptr); }
  // A container input feeding the plug.
  void input(CPlug2* to) { ASSERT_NE(spare_inside()->Connect(to), nullptr); }

  // An oscillator (440 Hz sine) to both outputs of a stereo pair.
  CUG* sine_to_stereo() {
    CUG* osc = add("Oscillator");
    plug(osc, "Waveform")->SetValueText("0");
    output(plug(osc, "Audio Out"));
    output(plug(osc, "Audio Out"));
    return osc;
  }

  std::unique_ptr<CMorvatoneDocVST> doc;
  CContainer* top = nullptr;
};

// An effect built from a patch, driven by a fake host.
class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeHost::current() = &host;
    platform::clear_message_sink();
  }
  void TearDown() override {
    vst.reset();
    FakeHost::current() = nullptr;
  }

  MvVst* make(PatchBuilder& patch) {
    failed = false;
    vst = std::make_unique<MvVst>(&FakeHost::callback, std::move(patch.doc), &failed);
    EXPECT_FALSE(failed);
    return vst.get();
  }
  void start(double rate = 44100, int block = 512) {
    vst->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    vst->dispatch(effSetBlockSize, 0, block, nullptr, 0);
    vst->dispatch(effMainsChanged, 0, 1, nullptr, 0);
    ASSERT_TRUE(vst->engine_ready());
  }
  // Renders frames in host calls of the given sizes (cycled); channel 0.
  std::vector<std::vector<float>> render(int frames, const std::vector<int>& blocks, bool replacing = true) {
    const int channels = std::max(vst->num_outputs(), 1);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(frames, 0.0f));
    std::vector<float*> ptrs(static_cast<std::size_t>(channels));
    int done = 0;
    for (std::size_t b = 0; done < frames; ++b) {
      const int n = std::min(blocks[b % blocks.size()], frames - done);
      for (int c = 0; c < channels; ++c) ptrs[static_cast<std::size_t>(c)] = out[static_cast<std::size_t>(c)].data() + done;
      if (replacing)
        vst->process_replacing(nullptr, ptrs.data(), n);
      else
        vst->process(nullptr, ptrs.data(), n);
      done += n;
      ++host.block;
    }
    return out;
  }
  static std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& m : platform::message_sink()) out.push_back(m.text);
    return out;
  }

  FakeHost host;
  bool failed = false;
  std::unique_ptr<MvVst> vst;
};

}  // namespace mv::test
