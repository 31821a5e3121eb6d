// Offline rendering through a plug-in: MIDI (from a file or a note list) and
// optional input audio in, blocks of fixed, odd or randomly varying size, with
// every event delivered at its exact sample. The output is kept in memory or
// handed block by block to a sink (a file written as it comes).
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
// 69 -> "A4".
std::string note_name(int note);

struct BlockPlan {
  int fixed = 512;             // used when random is off
  bool random = false;         // sizes drawn from 1 ... max_random
  std::uint32_t seed = 1;
  int max_random = 1024;
  int max_block() const { return random ? max_random : fixed; }
};

// Input audio handed to the plug-in block by block.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual int channels() const = 0;
  virtual std::size_t frames() const = 0;
  // The next `frames` frames into one buffer per channel; what lies past
  // the end is silence.
  virtual void read(float* const* out, std::size_t frames) = 0;
};

// Input from samples in memory.
class WavDataSource : public AudioSource {
 public:
  explicit WavDataSource(const WavData& data) : data_(data) {}
  int channels() const override { return static_cast<int>(data_.channels.size()); }
  std::size_t frames() const override { return data_.frames(); }
  void read(float* const* out, std::size_t frames) override;

 private:
  const WavData& data_;
  std::size_t position_ = 0;
};

// Input from a file read as the render goes.
class WavFileSource : public AudioSource {
 public:
  explicit WavFileSource(WavReader& reader) : reader_(reader) {}
  int channels() const override { return reader_.channels(); }
  std::size_t frames() const override { return reader_.frames(); }
  void read(float* const* out, std::size_t frames) override;

 private:
  WavReader& reader_;
};

// How long a render runs when no length is given: until `seconds` after the
// last event and the end of the input, or, with auto, until the output has
// been silent for a moment after them (at most max_auto_seconds more).
struct TailPlan {
  bool automatic = false;
  double seconds = 1.0;
  double max_auto_seconds = 30.0;
  double silence_dbfs = -90.0;     // peak level counted as silence
  double silence_seconds = 0.1;    // how long it must stay below it
};

struct RenderOptions {
  double sample_rate = 48000;
  BlockPlan blocks;
  std::optional<double> length_seconds;  // the whole render; else the tail plan decides
  TailPlan tail;
  double tempo_bpm = 120;                 // the host's transport
  std::vector<MidiMessage> midi;          // sorted by time
  const WavData* input = nullptr;         // channels beyond the plug-in's inputs are dropped
  AudioSource* input_source = nullptr;    // instead of input: read as the render goes
  bool capture_midi = false;              // keep what the plug-in sends (RenderResult::midi_out)
  // When set, every block of output goes here (one pointer per channel) and
  // nothing is kept in memory; false stops the render with the error given.
  std::function<bool(const float* const* channels, int count, int frames, std::string& error)> sink;
  std::function<void(double)> progress;   // fraction done, called now and then
};

struct SampleCounts {
  std::size_t nan = 0, infinite = 0, denormal = 0;
  void add(const float* x, std::size_t n);
  bool clean() const { return nan == 0 && infinite == 0; }
};

struct RenderResult {
  WavData output;  // empty when a sink took the blocks
  int channels = 0;
  std::int64_t frames = 0;
  SampleCounts counts;
  std::size_t blocks = 0;
  std::size_t events_sent = 0;
  // Events at or after the end of a render of fixed length, which the
  // plug-in never got.
  std::size_t events_after_end = 0, notes_after_end = 0;
  double first_after_end_seconds = 0;
  bool tail_cut = false;               // an automatic tail reached its maximum while sounding
  std::vector<MidiMessage> midi_out;   // what the plug-in sent, when captured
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
