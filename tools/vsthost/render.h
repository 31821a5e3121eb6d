// Offline rendering through a plug-in: MIDI (from a file or a note list) and
// optional input audio in, blocks of fixed, odd or randomly varying size, with
// every event delivered at its exact sample.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/vsthost/plugin.h"
#include "tools/vsthost/smf.h"
#include "tools/vsthost/wav.h"

namespace mv::host {

// Parses "A4:0:1.0,C#5:0.5:0.25:100": note (name with octave, C4 = 60, or a
// MIDI number), start and duration in seconds, optional velocity (default 100).
bool parse_note_list(const std::string& text, std::vector<MidiMessage>& out, std::string& error);
// "A4" -> 69, "Bb3" -> 58, "60" -> 60; -1 when not a note.
int parse_note_name(const std::string& text);

struct BlockPlan {
  int fixed = 512;             // used when random is off
  bool random = false;         // sizes drawn from 1 ... max_random
  std::uint32_t seed = 1;
  int max_random = 1024;
  int max_block() const { return random ? max_random : fixed; }
};

struct RenderOptions {
  double sample_rate = 48000;
  BlockPlan blocks;
  std::optional<double> length_seconds;  // default: events or input, plus one second
  std::vector<MidiMessage> midi;          // sorted by time
  const WavData* input = nullptr;         // channels beyond the plug-in's inputs are dropped
  std::function<void(double)> progress;   // fraction done, called now and then
};

struct SampleCounts {
  std::size_t nan = 0, infinite = 0, denormal = 0;
  void add(const float* x, std::size_t n);
  bool clean() const { return nan == 0 && infinite == 0; }
};

struct RenderResult {
  WavData output;
  SampleCounts counts;
  std::size_t blocks = 0;
  std::size_t events_sent = 0;
};

// Configures (rate, block size), resumes, renders and suspends the plug-in.
bool render(Plugin& plugin, const RenderOptions& options, RenderResult& result, std::string& error);

// Block sizes of a plan, deterministic for a seed.
class BlockSizer {
 public:
  explicit BlockSizer(const BlockPlan& plan) : plan_(plan), state_(plan.seed ? plan.seed : 1) {}
  int next();

 private:
  BlockPlan plan_;
  std::uint32_t state_;
};

}  // namespace mv::host
