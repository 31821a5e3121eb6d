// Offline rendering and the note-list syntax.
#include "tools/vsthost/render.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cctype>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace mv::host {

// A leading digit selects the numeric path, which must be a whole number from 0 to 127. Otherwise
// the text must be a letter A to G in either case, an optional '#' or lowercase 'b', then an
// octave from -1 to 9 with nothing after. The result must also stay within 0 to 127: "G9" gives (9
// + 1) * 12 + 7 = 127, but "G#9" (128) and "Cb-1" (-1) both return -1.
int parse_note_name(const std::string& text) {
  if (text.empty()) return -1;
  if (std::isdigit(static_cast<unsigned char>(text[0]))) {
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    return (*end == '\0' && n >= 0 && n <= 127) ? static_cast<int>(n) : -1;
  }
  static const int kSteps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (letter < 'A' || letter > 'G') return -1;
  int semitone = kSteps[letter - 'A'];
  std::size_t i = 1;
  // Only lowercase 'b' means flat: in "BB3" the second B reaches the octave parse and fails.
  if (i < text.size() && text[i] == '#') semitone++, i++;
  else if (i < text.size() && text[i] == 'b') semitone--, i++;
  if (i >= text.size()) return -1;
  char* end = nullptr;
  long octave = std::strtol(text.c_str() + i, &end, 10);
  if (*end != '\0' || octave < -1 || octave > 9) return -1;
  long note = (octave + 1) * 12 + semitone;
  return note >= 0 && note <= 127 ? static_cast<int>(note) : -1;
}

std::string note_name(int note) {
  static const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  if (note < 0 || note > 127) return "?";
  // 61 gives "C#4" and 0 gives "C-1". Sharps are always used, so 58 reads "A#3".
  return kNames[note % 12] + std::to_string(note / 12 - 1);
}

// Each item becomes a note-on with its velocity at its start and a note-off of velocity zero at
// start + duration, both on the first channel. Empty items, as from ",," or a trailing comma, are
// skipped. At the first bad item, error names that item and out keeps the messages of the items
// before it.
bool parse_note_list(const std::string& text, std::vector<MidiMessage>& out, std::string& error) {
  out.clear();
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    if (item.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream parts(item);
    std::string field;
    while (std::getline(parts, field, ':')) fields.push_back(field);
    if (fields.size() < 3 || fields.size() > 4) {
      error = "note \"" + item + "\": expected note:start:duration[:velocity]";
      return false;
    }
    int note = parse_note_name(fields[0]);
    char* end1 = nullptr;
    char* end2 = nullptr;
    double start = std::strtod(fields[1].c_str(), &end1);
    double length = std::strtod(fields[2].c_str(), &end2);
    long velocity = 100;
    // Start must be non-negative, duration positive, and their sum below a million seconds.
    bool ok = note >= 0 && *end1 == '\0' && *end2 == '\0' && std::isfinite(start) && std::isfinite(length) &&
              start >= 0 && length > 0 && start + length < 1e6;
    if (ok && fields.size() == 4) {
      char* end3 = nullptr;
      velocity = std::strtol(fields[3].c_str(), &end3, 10);
      ok = *end3 == '\0' && velocity >= 1 && velocity <= 127;
    }
    if (!ok) {
      error = "note \"" + item + "\" is not valid";
      return false;
    }
    out.push_back({start, {0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)}});
    out.push_back({start + length, {0x80, static_cast<std::uint8_t>(note), 0}});
  }
  if (out.empty()) {
    error = "no notes given";
    return false;
  }
  // Note-offs before note-ons at the same time, so repeated notes restart.
  std::stable_sort(out.begin(), out.end(), [](const MidiMessage& a, const MidiMessage& b) {
    // At equal times a note-off sorts first: "C4:0:1,C4:1:1" puts the first note's off at 1.0
    // ahead of the second note's on.
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    return (a.bytes[0] & 0xF0) == 0x80 && (b.bytes[0] & 0xF0) != 0x80;
  });
  return true;
}

// A fixed plan always returns fixed. A random plan advances a xorshift state, which the
// constructor seeds with 1 when the seed is zero, since a zero state would stay zero.
int BlockSizer::next() {
  if (!plan_.random) return plan_.fixed;
  // xorshift32: the same sizes for the same seed on every system.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // With max_random 1024, a state of 5000 gives 1 + 5000 % 1024 = 905.
  return 1 + static_cast<int>(state_ % static_cast<std::uint32_t>(plan_.max_random));
}

void SampleCounts::add(const float* x, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    switch (std::fpclassify(x[i])) {
      case FP_NAN:
        ++nan;
        break;
      case FP_INFINITE:
        ++infinite;
        break;
      case FP_SUBNORMAL:
        ++denormal;
        break;
      default:
        break;
    }
  }
}

namespace {

// Event records with stable addresses and one events block per audio block.
class EventQueue {
 public:
  // Times are rounded to the nearest sample, so 0.5 s at 48000 Hz is frame 24000. Messages
  // starting with 0xF0 become sysex events pointing into their own copy of the bytes; others
  // become MIDI events built from at most three bytes. Each event is heap-allocated and owned by
  // midi_ or sysex_, so the pointers in timed_ stay valid while the vectors grow.
  EventQueue(const std::vector<MidiMessage>& midi, double rate) {
    for (const MidiMessage& m : midi) {
      if (m.bytes.empty()) continue;
      auto at = static_cast<std::int64_t>(std::llround(m.seconds * rate));
      if (m.bytes[0] == 0xF0) {
        auto e = std::make_unique<Sysex>();
        e->data = m.bytes;
        e->event.type = kVstSysExType;
        e->event.byteSize = sizeof(VstMidiSysexEvent);
        e->event.dumpBytes = static_cast<VstInt32>(e->data.size());
        e->event.sysexDump = reinterpret_cast<char*>(e->data.data());
        timed_.push_back({at, reinterpret_cast<VstEvent*>(&e->event)});
        sysex_.push_back(std::move(e));
      } else {
        auto e = std::make_unique<VstMidiEvent>();
        std::memset(e.get(), 0, sizeof *e);
        e->type = kVstMidiType;
        e->byteSize = sizeof(VstMidiEvent);
        for (std::size_t i = 0; i < std::min<std::size_t>(3, m.bytes.size()); ++i)
          e->midiData[i] = static_cast<char>(m.bytes[i]);
        timed_.push_back({at, reinterpret_cast<VstEvent*>(e.get())});
        midi_.push_back(std::move(e));
      }
    }
    std::stable_sort(timed_.begin(), timed_.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
  }

  // The events of [start, start + frames), with their offsets in the block.
  VstEvents* block(std::int64_t start, int frames, std::size_t& count) {
    // next_ only moves forward, so blocks must be requested in order. Each call takes the events
    // due before start + frames that no earlier call returned; any due before start get offset
    // zero. The result lives in storage_ and stays valid only until the next call, which may
    // resize it.
    std::size_t first = next_;
    while (next_ < timed_.size() && timed_[next_].at < start + frames) ++next_;
    count = next_ - first;
    std::size_t slots = std::max<std::size_t>(2, count);
    std::size_t bytes = offsetof(VstEvents, events) + slots * sizeof(VstEvent*);
    if (storage_.size() * sizeof(VstIntPtr) < bytes) storage_.resize(bytes / sizeof(VstIntPtr) + 1);
    auto* events = reinterpret_cast<VstEvents*>(storage_.data());
    events->numEvents = static_cast<VstInt32>(count);
    events->reserved = 0;
    for (std::size_t i = 0; i < count; ++i) {
      VstEvent* e = timed_[first + i].event;
      e->deltaFrames = static_cast<VstInt32>(std::max<std::int64_t>(0, timed_[first + i].at - start));
      events->events[i] = e;
    }
    return events;
  }

  std::int64_t last_time() const { return timed_.empty() ? 0 : timed_.back().at; }

 private:
  struct Timed {
    std::int64_t at;
    VstEvent* event;
  };
  struct Sysex {
    VstMidiSysexEvent event{};
    std::vector<std::uint8_t> data;
  };
  std::vector<Timed> timed_;
  std::vector<std::unique_ptr<VstMidiEvent>> midi_;
  std::vector<std::unique_ptr<Sysex>> sysex_;
  std::vector<VstIntPtr> storage_;
  std::size_t next_ = 0;
};

// Hosts give idle calls every few tens of milliseconds.
constexpr int kIdleMs = 20;

}  // namespace

// Samples past the end of a channel read as zeros, and the position always advances by frames.
void WavDataSource::read(float* const* out, std::size_t frames) {
  for (std::size_t c = 0; c < data_.channels.size(); ++c) {
    const auto& src = data_.channels[c];
    for (std::size_t i = 0; i < frames; ++i) {
      const std::size_t at = position_ + i;
      out[c][i] = at < src.size() ? src[at] : 0.0f;
    }
  }
  position_ += frames;
}

// Whatever the reader does not deliver at the end of the file becomes silence.
void WavFileSource::read(float* const* out, std::size_t frames) {
  const std::size_t got = reader_.read(out, frames);
  for (int c = 0; c < reader_.channels(); ++c)
    std::fill(out[c] + got, out[c] + frames, 0.0f);
}

// Rate, channel counts, block size, tempo and render length are all checked before the plug-in is
// configured, so these failures leave it untouched. Once resumed, the plug-in is suspended again
// even when a sink fails.
bool render(Plugin& plugin, const RenderOptions& options, RenderResult& result, std::string& error) {
  result = RenderResult{};
  AEffect* effect = plugin.effect();
  const double rate = options.sample_rate;
  if (!(rate >= 1000 && rate <= 1536000)) {
    error = "sample rate out of range";
    return false;
  }
  if (effect->numOutputs <= 0 || effect->numOutputs > 256 || effect->numInputs < 0 || effect->numInputs > 256) {
    error = "the plug-in reports " + std::to_string(effect->numInputs) + " inputs and " +
            std::to_string(effect->numOutputs) + " outputs";
    return false;
  }
  const int max_block = options.blocks.max_block();
  if (max_block < 1 || max_block > 65536) {
    error = "block size out of range";
    return false;
  }
  if (!(options.tempo_bpm >= 1 && options.tempo_bpm <= 999)) {
    error = "tempo out of range (1 to 999 beats per minute)";
    return false;
  }
  static const WavData kNoInput;
  WavDataSource memory_input(options.input ? *options.input : kNoInput);
  // input_source takes precedence over input. With neither, the plug-in's inputs get zeros.
  AudioSource* input = options.input_source ? options.input_source : options.input ? &memory_input : nullptr;
  EventQueue queue(options.midi, rate);
  const std::int64_t limit = static_cast<std::int64_t>(rate * 3600);
  // The content: the last event and the end of the input.
  std::int64_t content_end = queue.last_time();
  if (input) content_end = std::max<std::int64_t>(content_end, static_cast<std::int64_t>(input->frames()));
  std::int64_t total = 0;  // where the render ends at the latest
  const bool auto_tail = !options.length_seconds && options.tail.automatic;
  if (options.length_seconds) {
    total = std::llround(*options.length_seconds * rate);
  } else if (auto_tail) {
    // With an automatic tail, total is only the cap; the loop may stop earlier once the output is
    // quiet.
    total = content_end + std::llround(options.tail.max_auto_seconds * rate);
  } else {
    total = content_end + std::llround(std::max(0.0, options.tail.seconds) * rate);
  }
  if (total <= 0 || total > limit) {
    error = "render length out of range (up to one hour)";
    return false;
  }
  // Only a fixed length can leave events out. Events at or after sample total are counted,
  // note-ons with non-zero velocity among them are counted separately, and the time of the first
  // such event in list order is kept.
  if (options.length_seconds) {
    for (const MidiMessage& m : options.midi) {
      if (m.bytes.empty() || std::llround(m.seconds * rate) < total) continue;
      if (result.events_after_end == 0) result.first_after_end_seconds = m.seconds;
      ++result.events_after_end;
      if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes.size() > 2 && m.bytes[2] > 0) ++result.notes_after_end;
    }
  }
  // Converts dBFS to a linear peak: -90 dBFS is 10^(-4.5), about 3.2e-5. With silence_seconds 0.1
  // at 48000 Hz, 4800 quiet samples are needed.
  const float silence = static_cast<float>(std::pow(10.0, options.tail.silence_dbfs / 20.0));
  const std::int64_t silence_needed = std::max<std::int64_t>(1, std::llround(options.tail.silence_seconds * rate));

  const int ins = effect->numInputs, outs = effect->numOutputs;
  std::vector<std::vector<float>> in_buffers(static_cast<std::size_t>(std::max(ins, 1)),
                                             std::vector<float>(static_cast<std::size_t>(max_block)));
  std::vector<std::vector<float>> out_buffers(static_cast<std::size_t>(outs),
                                              std::vector<float>(static_cast<std::size_t>(max_block)));
  // The source's channels; those the plug-in has no input for are read and dropped.
  const int source_channels = input ? std::max(input->channels(), 0) : 0;
  std::vector<std::vector<float>> source_buffers(static_cast<std::size_t>(source_channels),
                                                 std::vector<float>(static_cast<std::size_t>(max_block)));
  std::vector<float*> in_ptrs, out_ptrs, source_ptrs;
  for (auto& b : in_buffers) in_ptrs.push_back(b.data());
  for (auto& b : out_buffers) out_ptrs.push_back(b.data());
  for (auto& b : source_buffers) source_ptrs.push_back(b.data());
  result.channels = outs;
  result.output.sample_rate = static_cast<int>(std::lround(rate));
  // With a sink, output keeps no channels; otherwise each channel reserves the full length up
  // front.
  if (!options.sink) {
    result.output.channels.assign(static_cast<std::size_t>(outs), std::vector<float>());
    for (auto& c : result.output.channels) c.reserve(static_cast<std::size_t>(total));
  }

  plugin.configure(rate, max_block);
  plugin.set_tempo(options.tempo_bpm);
  plugin.capture_midi(options.capture_midi);
  plugin.resume();
  // The blocks run on an audio thread while this thread, the user-interface
  // thread of the plug-in, gives it its idle calls: as in a real host.
  bool finished = false;  // under wake_mutex
  // finished is the only variable both threads use. The buffers, queue, input and result are
  // touched by the audio thread alone until join.
  std::mutex wake_mutex;
  std::condition_variable wake;
  std::string sink_error;
  auto audio_blocks = [&] {
    BlockSizer sizer(options.blocks);
    std::int64_t pos = 0;
    std::int64_t quiet = 0;  // samples since the output last passed the silence level
    while (pos < total) {
      // An automatic tail ends only after all content has passed and the output has stayed below
      // the threshold for silence_needed samples.
      if (auto_tail && pos >= content_end && quiet >= silence_needed) break;
      const int frames = static_cast<int>(std::min<std::int64_t>(sizer.next(), total - pos));
      if (input) {
        input->read(source_ptrs.data(), static_cast<std::size_t>(frames));
        for (int c = 0; c < ins; ++c) {
          float* dst = in_buffers[static_cast<std::size_t>(c)].data();
          if (c < source_channels)
            std::memcpy(dst, source_ptrs[static_cast<std::size_t>(c)], sizeof(float) * static_cast<std::size_t>(frames));
          else
            std::memset(dst, 0, sizeof(float) * static_cast<std::size_t>(frames));
        }
      } else {
        for (int c = 0; c < ins; ++c)
          std::memset(in_ptrs[static_cast<std::size_t>(c)], 0, sizeof(float) * static_cast<std::size_t>(frames));
      }
      std::size_t count = 0;
      VstEvents* events = queue.block(pos, frames, count);
      plugin.process(in_ptrs.data(), out_ptrs.data(), frames, events);
      result.events_sent += count;
      // Index of the latest sample in this block that is at or above the threshold on any channel.
      // Each channel's backward scan stops at the index already found, and a NaN counts as loud.
      int last_loud = -1;
      for (int c = 0; c < outs; ++c) {
        const float* src = out_buffers[static_cast<std::size_t>(c)].data();
        result.counts.add(src, static_cast<std::size_t>(frames));
        if (auto_tail)
          for (int i = frames - 1; i > last_loud; --i)
            if (!(std::fabs(src[i]) < silence)) {
              last_loud = i;
              break;
            }
        if (!options.sink)
          result.output.channels[static_cast<std::size_t>(c)].insert(result.output.channels[static_cast<std::size_t>(c)].end(),
                                                                     src, src + frames);
      }
      // A failing sink ends the loop at once; this block is counted in neither frames nor blocks.
      if (options.sink && !options.sink(out_ptrs.data(), outs, frames, sink_error)) break;
      // A block with nothing loud extends the quiet run; otherwise the run restarts after the last
      // loud sample. With 512 frames and last_loud 500, quiet becomes 11.
      quiet = last_loud < 0 ? quiet + frames : frames - 1 - last_loud;
      pos += frames;
      ++result.blocks;
      if (options.progress && (result.blocks % 64) == 0) options.progress(static_cast<double>(pos) / static_cast<double>(total));
    }
    result.frames = pos;
    result.tail_cut = auto_tail && pos >= total && quiet < silence_needed;
  };
  std::thread audio([&] {
    audio_blocks();
    std::lock_guard<std::mutex> lock(wake_mutex);
    finished = true;
    wake.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(wake_mutex);
    // The lock is dropped around idle so the audio thread can set finished in the meantime.
    // Between calls this thread waits up to kIdleMs but wakes as soon as finished is set. At least
    // one idle call always happens.
    for (;;) {
      lock.unlock();
      plugin.idle();
      lock.lock();
      if (finished) break;
      wake.wait_for(lock, std::chrono::milliseconds(kIdleMs), [&] { return finished; });
    }
  }
  // A last idle call follows the audio thread's end. Then comes suspend, after which captured MIDI
  // is taken and capture is turned off.
  audio.join();
  plugin.idle();
  plugin.suspend();
  if (options.capture_midi) result.midi_out = plugin.take_midi_out();
  plugin.capture_midi(false);
  if (!sink_error.empty()) {
    error = sink_error;
    return false;
  }
  if (options.progress) options.progress(1.0);
  return true;
}

}  // namespace mv::host
