// A polyphonic patch played through the effect object: the host's notes,
// steals, sustain pedal, program changes and all-notes-off make no
// allocation in any audio call, and the voices' sum comes out.
#include <cmath>

#include "../engine/alloc_counter.h"
#include "shell_fixture.h"
#include "support/voice_test_units.h"

namespace mv::test {
namespace {

using VoicesThroughTheEffect = ShellFixture;

// The events of one audio call, made before the call.
struct Events {
  std::vector<VstMidiEvent> list;
  std::vector<unsigned char> storage;
  VstEvents* block = nullptr;
  void seal() {
    storage.resize(sizeof(VstEvents) + sizeof(VstEvent*) * list.size());
    block = reinterpret_cast<VstEvents*>(storage.data());
    block->numEvents = static_cast<VstInt32>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) block->events[i] = reinterpret_cast<VstEvent*>(&list[i]);
  }
};

void register_voice_types() {
  static const bool done = [] {
    ModuleRegistry& r = registry();
    auto add = [&](const char* name, std::uint32_t flags, UgFactory factory) {
      if (!r.find(name)) r.register_module(std::make_unique<Module_Info>(name, -1, flags, factory));
    };
    add("Test Poly Source", 0x120, &make_unit<TestVoiceSource>);
    add("Test Tone", 0x100, &make_unit<TestTone>);
    add("Test Link", 0x100, &make_unit<TestLink>);
    add("Test Control", 0x100, &make_unit<TestControl>);
    return true;
  }();
  (void)done;
}

TEST_F(VoicesThroughTheEffect, NotesStealsPedalAndProgramChangesAllocateNothing) {
  register_voice_types();
  TestControl::heard().clear();
  voice_event_log().clear();
  PatchBuilder patch;
  CUG* source = patch.add("Test Poly Source");
  CUG* tone = patch.add("Test Tone");
  CUG* link = patch.add("Test Link");
  CUG* control = patch.add("Test Control");
  patch.input(PatchBuilder::plug(source, "MIDI In"));
  ASSERT_NE(PatchBuilder::plug(source, "Gate")->Connect(PatchBuilder::plug(tone, "Gate")), nullptr);
  ASSERT_NE(PatchBuilder::plug(source, "Pitch")->Connect(PatchBuilder::plug(tone, "Pitch")), nullptr);
  ASSERT_NE(PatchBuilder::plug(tone, "Out")->Connect(PatchBuilder::plug(link, "In")), nullptr);
  ASSERT_NE(PatchBuilder::plug(source, "Gate")->Connect(PatchBuilder::plug(control, "In")), nullptr);
  patch.output(PatchBuilder::plug(link, "Out"));
  PatchBuilder::plug(patch.top, "Polyphony")->SetValueText("6");
  make(patch);
  constexpr int kFrames = 256;
  start(44100, kFrames);

  // Several notes per call on six voices: voices are taken from held and
  // from releasing notes; the pedal holds some; program changes and all
  // notes off come now and then.
  constexpr int kCalls = 600;
  std::vector<Events> calls(kCalls);
  int note = 40;
  for (int b = 0; b < kCalls; ++b) {
    auto& l = calls[static_cast<std::size_t>(b)].list;
    for (int k = 0; k < 3; ++k) {
      l.push_back(midi_event(10 + 80 * k, 0x90, note, 100));
      l.push_back(midi_event(50 + 80 * k, 0x80, note - 9, 0));
      note = 40 + (note - 40 + 7) % 40;
    }
    if (b % 5 == 0) l.push_back(midi_event(200, 0xB0, 64, b % 10 == 0 ? 127 : 0));
    if (b % 7 == 0) l.push_back(midi_event(220, 0xC0, b % 128, 0));
    if (b % 50 == 49) l.push_back(midi_event(250, 0xB0, 123, 0));
    calls[static_cast<std::size_t>(b)].seal();
  }
  std::vector<std::vector<float>> out(2, std::vector<float>(kFrames));
  float* outputs[2] = {out[0].data(), out[1].data()};
  const int channels = vst->num_outputs();
  ASSERT_GE(channels, 1);
  ASSERT_LE(channels, 2);
  // One quiet call first: the audio thread's own first-call set-up.
  vst->process_replacing(nullptr, outputs, kFrames);

  // The counter sees allocations at all.
  alloc_counter_arm();
  int* volatile probe = new int(1);
  delete probe;
  ASSERT_EQ(alloc_counter_disarm(), 1u);

  std::size_t allocations = 0;
  double energy = 0.0;
  for (auto& c : calls) {
    alloc_counter_arm();
    vst->dispatch(effProcessEvents, 0, 0, c.block, 0);
    vst->process_replacing(nullptr, outputs, kFrames);
    allocations += alloc_counter_disarm();
    for (float x : out[0]) energy += static_cast<double>(x) * x;
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(energy, 0.0);
  // The controls heard program changes; voices were taken from sounding
  // notes, and suspended.
  bool heard = false;
  for (const auto& h : TestControl::heard()) heard |= h.what == UET_PROG_CHANGE;
  EXPECT_TRUE(heard);
  int cuts = 0, suspends = 0;
  for (const auto& r : voice_event_log()) {
    cuts += r.type == UET_NOTE_CUT;
    suspends += r.type == UET_SUSPEND;
  }
  EXPECT_GT(cuts, 100);
  EXPECT_GT(suspends, 10);
}

}  // namespace
}  // namespace mv::test
