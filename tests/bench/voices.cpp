// Cost of voices: one held voice whose path is a tone and a chain of N
// cloned units, per voice and sample; and a container of 64 voices, all
// suspended (which must cost next to nothing).
#include <benchmark/benchmark.h>

#include "support/voice_test_units.h"

namespace mv::test {
namespace {

constexpr int kBlock = 256;

// MIDI -> source -> tone -> N links -> listener (off the path: the sum).
struct ChainRig : VoiceRig {
  ChainRig(int links, int polyphony) : VoiceRig(kBlock) {
    midi = add<TestMidiFeed>();
    source = add<TestVoiceSource>(true);
    tone = add<TestTone>();
    listener = add<TestListener>();
    listener->keep = false;
    connect(midi->plug(0), source->plug(TestVoiceSource::PN_MIDI_IN));
    connect(source->plug(TestVoiceSource::PN_GATE), tone->plug(TestTone::PN_GATE));
    connect(source->plug(TestVoiceSource::PN_PITCH), tone->plug(TestTone::PN_PITCH));
    UPlug* out = tone->plug(TestTone::PN_OUT);
    for (int i = 0; i < links; ++i) {
      auto* link = add<TestLink>();
      connect(out, link->plug(0));
      out = link->plug(1);
    }
    connect(out, listener->plug(0));
    finish(polyphony);
  }
};

void held_voice(benchmark::State& state) {
  const int links = static_cast<int>(state.range(0));
  ChainRig rig(links, 8);
  // The held note sounds in a copy of the path (voice 7); voice 0's note ends
  // and its voice goes to sleep with the six never played.
  rig.note_on(1, 60);
  rig.note_on(2, 62);
  rig.note_off(3, 60);
  rig.run(4 * kBlock);
  if (rig.voice_of_note(62) != 7 || !rig.voice(0).suspended) state.SkipWithError("unexpected voices");
  for (auto _ : state) rig.master.run(kBlock);
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["units"] = links + 1;
}
BENCHMARK(held_voice)->Arg(0)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

void suspended_voices(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  ChainRig rig(16, voices);
  rig.run(4 * kBlock);
  for (int i = 0; i < voices; ++i)
    if (!rig.voice(i).suspended) state.SkipWithError("a voice is awake");
  for (auto _ : state) rig.master.run(kBlock);
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(suspended_voices)->Arg(1)->Arg(64);

}  // namespace
}  // namespace mv::test

BENCHMARK_MAIN();
