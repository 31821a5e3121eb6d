// MIDI between units: the ring of timed records a MIDI output writes, and the
// readers its inputs keep (each with its own position in the ring).
#pragma once

#include <array>
#include <cstdint>

namespace mv {

// One timed MIDI record; message = status | data1 << 8 | data2 << 16.
struct MidiRecord {
  std::uint32_t time = 0;  // absolute sample clock
  int zero = 0;
  int message = 0;
};

class UMidiBuffer {
 public:
  static constexpr int kSize = 400;

  // Appends a record. When readers fall more than kSize records behind, the
  // oldest records are overwritten; each reader then resumes at the oldest
  // record still held.
  void append(std::uint32_t time, int message) {
    MidiRecord& r = ring_[write_count_ % kSize];
    r.time = time;
    r.zero = 0;
    r.message = message;
    ++write_count_;
  }
  void append(const MidiRecord& r) { append(r.time, r.message); }

  // Number of records ever written (wraps; compared by difference only).
  std::uint32_t write_count() const { return write_count_; }
  int write_index() const { return static_cast<int>(write_count_ % kSize); }
  const MidiRecord& at_count(std::uint32_t n) const { return ring_[n % kSize]; }

  // Position of the last take by any reader.
  std::uint32_t read_count = 0;

 private:
  std::array<MidiRecord, kSize> ring_{};
  std::uint32_t write_count_ = 0;
};

// A MIDI input's view of the buffer it is connected to.
class midi_reader {
 public:
  midi_reader() = default;
  explicit midi_reader(UMidiBuffer* b) { attach(b); }

  // Starts reading at the buffer's next record.
  void attach(UMidiBuffer* b) {
    buffer = b;
    read_count = b ? b->write_count() : 0;
  }
  void detach() { buffer = nullptr; }

  bool empty() const { return buffer == nullptr || read_count == buffer->write_count(); }
  // Number of unread records (at most the ring size).
  int pending() {
    if (!buffer) return 0;
    resync();
    return static_cast<int>(buffer->write_count() - read_count);
  }
  MidiRecord peek() {
    if (empty()) return {};
    resync();
    return buffer->at_count(read_count);
  }
  MidiRecord take() {
    if (empty()) return {};
    resync();
    MidiRecord r = buffer->at_count(read_count);
    ++read_count;
    buffer->read_count = read_count;
    return r;
  }

  UMidiBuffer* buffer = nullptr;
  std::uint32_t read_count = 0;

 private:
  // A reader lapped by the writer skips to the oldest record still held.
  void resync() {
    std::uint32_t behind = buffer->write_count() - read_count;
    if (behind > static_cast<std::uint32_t>(UMidiBuffer::kSize))
      read_count = buffer->write_count() - UMidiBuffer::kSize;
  }
};

}  // namespace mv
