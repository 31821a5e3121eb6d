// Speed of the reference voice (Midi to CV -> saw Oscillator -> SV Filter
// low-pass -> VCA with an ADSR on the gate, both outputs) through the real
// plug-in library, as a host drives it: N held notes for 60 s of audio at
// 44.1 kHz, and the same patch at rest once every note has been released.
// Counters: x_realtime (audio seconds per CPU second), voices_per_core
// (N x x_realtime) and ns per voice and sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "support/paths.h"
#include "tools/vsthost/plugin.h"

namespace mv::test {
namespace {

constexpr double kRate = 44100;
constexpr int kBlock = 512;
constexpr int kSeconds = 60;

struct NoteEvents {
  std::vector<VstMidiEvent> list;
  std::vector<unsigned char> storage;
  VstEvents* seal() {
    storage.assign(sizeof(VstEvents) + sizeof(VstEvent*) * list.size(), 0);
    auto* block = reinterpret_cast<VstEvents*>(storage.data());
    block->numEvents = static_cast<VstInt32>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) block->events[i] = reinterpret_cast<VstEvent*>(&list[i]);
    return block;
  }
  void add(int status, int d1, int d2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof e;
    e.deltaFrames = static_cast<VstInt32>(list.size() % kBlock);
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(d1);
    e.midiData[2] = static_cast<char>(d2);
    list.push_back(e);
  }
};

// N distinct notes from the middle of the keyboard outwards.
int note_of(int k) { return (60 + (k % 2 ? -(k + 1) / 2 : k / 2) + 128) % 128; }

class ReferenceVoice {
 public:
  bool open(std::string& error) {
    auto library = host::PluginLibrary::load(build_dir() + "/examples/reference_voice.so", error);
    if (!library) return false;
    plugin_ = host::Plugin::create(library, error, kRate, kBlock);
    if (!plugin_) return false;
    plugin_->open();
    plugin_->resume();
    const int outs = plugin_->effect()->numOutputs;
    buffers_.assign(static_cast<std::size_t>(outs), std::vector<float>(kBlock));
    for (auto& b : buffers_) outputs_.push_back(b.data());
    return true;
  }
  void events(NoteEvents& e) {
    plugin_->process(nullptr, outputs_.data(), kBlock, e.seal());
  }
  void run(long samples) {
    for (long done = 0; done < samples; done += kBlock) plugin_->process(nullptr, outputs_.data(), kBlock, nullptr);
  }
  float peak() const {
    float p = 0;
    for (const auto& b : buffers_)
      for (float s : b) p = std::max(p, std::abs(s));
    return p;
  }

 private:
  std::unique_ptr<host::Plugin> plugin_;
  std::vector<std::vector<float>> buffers_;
  std::vector<float*> outputs_;
};

void report(benchmark::State& state, int voices, double seconds_of_audio) {
  const double cpu = state.counters["cpu_s"];
  if (cpu <= 0) return;
  const double realtime = seconds_of_audio * static_cast<double>(state.iterations()) / cpu;
  state.counters["x_realtime"] = realtime;
  if (voices > 0) {
    state.counters["voices_per_core"] = voices * realtime;
    state.counters["ns_voice_sample"] = 1e9 / (voices * realtime * kRate);
  }
}

// N held notes for 60 s of audio.
void held_notes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ReferenceVoice voice;
  std::string error;
  if (!voice.open(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  NoteEvents on;
  for (int k = 0; k < n; ++k) on.add(0x90, note_of(k), 100);
  voice.events(on);
  voice.run(static_cast<long>(kRate));  // every attack and decay over: the voices hold
  if (voice.peak() <= 0) {
    state.SkipWithError("the reference voice is silent");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    voice.run(static_cast<long>(kSeconds * kRate));
    cpu += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }
  state.counters["cpu_s"] = cpu;
  report(state, n, kSeconds);
}
BENCHMARK(held_notes)->Arg(1)->Arg(16)->Arg(64)->Arg(128)->Iterations(1)->Unit(benchmark::kMillisecond);

// The patch at rest after 64 notes were played and released; compare its
// cost per sample with one sounding voice (held_notes/1) and with
// output_fill_floor.
void at_rest(benchmark::State& state) {
  ReferenceVoice voice;
  std::string error;
  if (!voice.open(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  NoteEvents on, off;
  for (int k = 0; k < 64; ++k) on.add(0x90, note_of(k), 100);
  for (int k = 0; k < 64; ++k) off.add(0x80, note_of(k), 0);
  voice.events(on);
  voice.run(static_cast<long>(kRate / 2));
  voice.events(off);
  voice.run(static_cast<long>(3 * kRate));  // every release over and every voice asleep
  double cpu = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    voice.run(static_cast<long>(kSeconds * kRate));
    cpu += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }
  state.counters["cpu_s"] = cpu;
  state.counters["ns_per_sample"] = cpu * 1e9 / (kSeconds * kRate * static_cast<double>(state.iterations()));
  report(state, 0, kSeconds);
}
BENCHMARK(at_rest)->Iterations(400)->Unit(benchmark::kMillisecond);

// What any host and plug-in pay at rest whatever the engine: the host clears
// its two output buffers and a replacing call writes silence into them.
// at_rest minus this is the engine's own cost at rest.
void output_fill_floor(benchmark::State& state) {
  std::vector<float> left(kBlock), right(kBlock);
  float* outputs[2] = {left.data(), right.data()};
  double cpu = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    for (long done = 0; done < static_cast<long>(kSeconds * kRate); done += kBlock) {
      for (float* o : outputs) std::memset(o, 0, sizeof(float) * kBlock);
      benchmark::ClobberMemory();
      for (float* o : outputs) std::memset(o, 0, sizeof(float) * kBlock);
      benchmark::DoNotOptimize(outputs[0][kBlock - 1]);
    }
    cpu += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }
  state.counters["cpu_s"] = cpu;
  state.counters["ns_per_sample"] = cpu * 1e9 / (kSeconds * kRate * static_cast<double>(state.iterations()));
}
BENCHMARK(output_fill_floor)->Iterations(400)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mv::test

BENCHMARK_MAIN();
