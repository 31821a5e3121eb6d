// Standard MIDI File parsing (formats 0, 1 and 2; tempo map; running status).
#include "tools/vsthost/smf.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/vsthost/wav.h"

namespace mv::host {

namespace {

// One track's event, still in ticks. order is its index in the list all tracks share, which keeps
// each track's events in file order at equal ticks. An event with empty bytes and tempo false
// marks only a time, as end of track does.
struct TickEvent {
  std::uint64_t tick;
  int track;
  std::size_t order;
  bool tempo;           // a tempo change, not a message to play
  std::uint32_t usec_per_quarter;
  std::vector<std::uint8_t> bytes;
};

// Bounds-checked cursor over a track body: every read fails rather than passing the end.
class Reader {
 public:
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  bool done() const { return pos_ >= n_; }
  bool byte(std::uint8_t& b) {
    if (pos_ >= n_) return false;
    b = p_[pos_++];
    return true;
  }
  bool peek(std::uint8_t& b) const {
    if (pos_ >= n_) return false;
    b = p_[pos_];
    return true;
  }
  // Variable-length quantity: at most four bytes (28 bits).
  bool vlq(std::uint32_t& value) {
    // Seven bits per byte, most significant first, with the high bit meaning more bytes follow:
    // 0x81 0x00 gives 128. A fourth byte with the high bit set fails.
    value = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b;
      if (!byte(b)) return false;
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool bytes(std::size_t count, const std::uint8_t*& start) {
    // Written as count > n_ - pos_ so a huge count cannot overflow.
    if (count > n_ - pos_) return false;
    start = p_ + pos_;
    pos_ += count;
    return true;
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

int data_bytes_for(std::uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    default:
      return 2;
  }
}

// Appends the track's events, with absolute ticks, to the list shared by all tracks, so the
// kSmfMaxEvents limit counts every track parsed so far. A byte without the high bit reuses the
// last channel status and is read as data.
bool parse_track(const std::uint8_t* p, std::size_t n, int track, std::vector<TickEvent>& events,
                 std::string& error) {
  Reader r(p, n);
  std::uint64_t tick = 0;
  std::uint8_t running = 0;
  const std::string where = "track " + std::to_string(track) + ": ";
  while (!r.done()) {
    std::uint32_t delta;
    if (!r.vlq(delta)) {
      error = where + "bad delta time";
      return false;
    }
    tick += delta;
    std::uint8_t status;
    if (!r.peek(status)) {
      error = where + "event missing after delta time";
      return false;
    }
    if (status & 0x80) {
      r.byte(status);
    } else if (running) {
      status = running;
    } else {
      error = where + "data byte without status";
      return false;
    }
    if (events.size() >= kSmfMaxEvents) {
      error = "too many events";
      return false;
    }
    if (status == 0xFF) {
      std::uint8_t type;
      std::uint32_t length;
      const std::uint8_t* body;
      if (!r.byte(type) || !r.vlq(length) || !r.bytes(length, body)) {
        error = where + "truncated meta event";
        return false;
      }
      if (type == 0x2F) {
        events.push_back({tick, track, events.size(), false, 0, {}});  // end of track: marks the length
        return true;
      }
      // Microseconds per quarter note in three big-endian bytes; a value of zero is ignored.
      if (type == 0x51 && length == 3) {
        std::uint32_t usec = std::uint32_t(body[0]) << 16 | std::uint32_t(body[1]) << 8 | body[2];
        if (usec > 0) events.push_back({tick, track, events.size(), true, usec, {}});
      }
      continue;  // meta events do not touch running status
    }
    // Sysex cancels running status. An F0 event gets its F0 back in front of the body, an F7 body
    // is passed as is, and an empty result is dropped.
    if (status == 0xF0 || status == 0xF7) {
      std::uint32_t length;
      const std::uint8_t* body;
      if (!r.vlq(length) || !r.bytes(length, body)) {
        error = where + "truncated system exclusive message";
        return false;
      }
      running = 0;
      if (length > kSmfMaxSysex) continue;  // too big to pass on; skipped
      std::vector<std::uint8_t> msg;
      if (status == 0xF0) msg.push_back(0xF0);
      msg.insert(msg.end(), body, body + length);
      if (!msg.empty()) events.push_back({tick, track, events.size(), false, 0, std::move(msg)});
      continue;
    }
    if (status >= 0xF0) {
      error = where + "system message not allowed in a file";
      return false;
    }
    running = status;
    std::vector<std::uint8_t> msg{status};
    for (int i = 0; i < data_bytes_for(status); ++i) {
      std::uint8_t d;
      if (!r.byte(d) || (d & 0x80)) {
        error = where + "truncated or invalid channel message";
        return false;
      }
      msg.push_back(d);
    }
    events.push_back({tick, track, events.size(), false, 0, std::move(msg)});
  }
  return true;  // tolerated: a track without end-of-track meta event
}

}  // namespace

bool parse_smf(const std::vector<std::uint8_t>& data, SmfFile& out, std::string& error) {
  out = SmfFile{};
  const std::size_t size = data.size();
  if (size < 14 || std::memcmp(data.data(), "MThd", 4) != 0) {
    error = "not a Standard MIDI File";
    return false;
  }
  std::uint32_t header_length = be32(data.data() + 4);
  // size is at least 14 here, so size - 8 cannot wrap.
  if (header_length < 6 || header_length > size - 8) {
    error = "bad header length";
    return false;
  }
  out.format = be16(data.data() + 8);
  int declared_tracks = be16(data.data() + 10);
  out.division = be16(data.data() + 12);
  if (out.format > 2) {
    error = "unknown format " + std::to_string(out.format);
    return false;
  }
  double seconds_per_tick_fixed = 0;  // SMPTE timing: independent of tempo
  if (out.division & 0x8000) {
    // The high byte is a negative frame rate: 0xE728 means 25 frames of 40 ticks, so one tick is
    // 1/1000 s. A rate of 29 stands for 29.97.
    int fps = -static_cast<std::int8_t>(out.division >> 8);
    int ticks_per_frame = out.division & 0xFF;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticks_per_frame == 0) {
      error = "bad SMPTE division";
      return false;
    }
    seconds_per_tick_fixed = 1.0 / ((fps == 29 ? 29.97 : fps) * ticks_per_frame);
  } else if (out.division == 0) {
    error = "division of zero";
    return false;
  }

  std::vector<TickEvent> events;
  std::size_t pos = 8 + header_length;
  int track = 0;
  // Stops after the declared track count or when fewer than eight bytes remain. Other chunk types
  // are skipped and do not count as tracks.
  while (pos + 8 <= size && track < declared_tracks) {
    const std::uint8_t* chunk = data.data() + pos;
    std::size_t length = be32(chunk + 4);
    if (length > size - pos - 8) {
      error = "chunk longer than the file";
      return false;
    }
    if (std::memcmp(chunk, "MTrk", 4) == 0) {
      if (!parse_track(chunk + 8, length, track, events, error)) return false;
      ++track;
    }
    pos += 8 + length;  // other chunk types are skipped
  }
  out.tracks = track;

  // Format 2 tracks are independent songs; they are played together like
  // format 1, which is what a simple player can do with them.
  std::stable_sort(events.begin(), events.end(), [](const TickEvent& a, const TickEvent& b) {
    // Ties at a tick put tempo events first, then order by track, then by file order.
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.tempo != b.tempo) return a.tempo;  // tempo first at equal ticks
    if (a.track != b.track) return a.track < b.track;
    return a.order < b.order;
  });
  double seconds = 0;
  std::uint64_t last_tick = 0;
  double usec_per_quarter = 500000;  // 120 beats per minute until told otherwise
  for (TickEvent& e : events) {
    // Each gap is converted at the tempo in effect before this event, so a tempo change only
    // affects later ticks. With division 480 and the default 500000, one tick is about 1.04 ms and
    // 960 ticks make a second.
    double per_tick = seconds_per_tick_fixed > 0 ? seconds_per_tick_fixed
                                                 : usec_per_quarter * 1e-6 / out.division;
    seconds += static_cast<double>(e.tick - last_tick) * per_tick;
    last_tick = e.tick;
    if (e.tempo) {
      usec_per_quarter = e.usec_per_quarter;
      continue;
    }
    // End-of-track markers extend the length without adding a message; tempo events do neither.
    out.length_seconds = std::max(out.length_seconds, seconds);
    if (!e.bytes.empty()) out.messages.push_back({seconds, std::move(e.bytes)});
  }
  return true;
}

// Parse errors get the path in front; errors from read_file pass through unchanged.
bool read_smf(const std::string& path, SmfFile& out, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!read_file(path, bytes, error)) return false;
  if (!parse_smf(bytes, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// Full length including the status byte. It is 0 for data bytes and for sysex, whose length
// varies, and 1 for system bytes other than F1, F2 and F3.
std::size_t midi_message_length(std::uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xF0) return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
  switch (status) {
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF0: return 0;
    default: return 1;
  }
}

namespace {

// Groups are collected from the low end and written in reverse, with the continuation bit on all
// but the last: 200 becomes 0x81 0x48.
void put_vlq(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t bytes[5];
  int n = 0;
  bytes[n++] = static_cast<std::uint8_t>(v & 0x7F);
  while ((v >>= 7) != 0 && n < 5) bytes[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
  while (n > 0) out.push_back(bytes[--n]);
}

}  // namespace

// Writes a format 0 file with one track at 480 ticks per quarter: a tempo event at tick zero, the
// messages in list order, then end of track. Tempos outside 1 to 999 become 120. *skipped, when
// given, counts the messages left out.
std::vector<std::uint8_t> make_smf(const std::vector<MidiMessage>& messages, double tempo_bpm, std::size_t* skipped) {
  constexpr int kDivision = 480;
  if (skipped) *skipped = 0;
  if (!(tempo_bpm >= 1 && tempo_bpm <= 999)) tempo_bpm = 120;
  const auto usec = static_cast<std::uint32_t>(std::lround(60'000'000.0 / tempo_bpm));
  std::vector<std::uint8_t> track = {0x00, 0xFF, 0x51, 0x03, static_cast<std::uint8_t>(usec >> 16),
                                     static_cast<std::uint8_t>(usec >> 8), static_cast<std::uint8_t>(usec)};
  const double ticks_per_second = kDivision * tempo_bpm / 60.0;
  std::uint64_t last = 0;
  for (const MidiMessage& m : messages) {
    if (m.bytes.empty()) continue;
    const std::uint8_t status = m.bytes[0];
    const bool sysex = status == 0xF0;
    const std::size_t length = midi_message_length(status);
    // Left out: messages starting with a data byte, system messages other than sysex, and channel
    // messages shorter than their status needs.
    if (status < 0x80 || (!sysex && (status >= 0xF0 || m.bytes.size() < length))) {
      if (skipped) ++*skipped;
      continue;
    }
    // At 120 beats per minute ticks_per_second is 960, so 0.5 s is tick 480. Negative times count
    // as zero.
    const auto tick = static_cast<std::uint64_t>(std::llround(std::max(0.0, m.seconds) * ticks_per_second));
    // A message earlier than the latest one written gets delta zero, so it is placed at that later
    // time.
    const std::uint64_t delta = tick > last ? tick - last : 0;
    last = std::max(last, tick);
    put_vlq(track, static_cast<std::uint32_t>(std::min<std::uint64_t>(delta, 0x0FFFFFFF)));
    if (sysex) {
      track.push_back(0xF0);
      // The length counts only the bytes after the F0.
      put_vlq(track, static_cast<std::uint32_t>(m.bytes.size() - 1));
      track.insert(track.end(), m.bytes.begin() + 1, m.bytes.end());
    } else {
      // Bytes beyond the length the status calls for are dropped.
      track.insert(track.end(), m.bytes.begin(), m.bytes.begin() + static_cast<std::ptrdiff_t>(length));
    }
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  // The header is MThd, length 6, format 0, one track and the division, followed by the track's
  // tag and its 32-bit big-endian length.
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, kDivision >> 8, kDivision & 0xFF,
                                   'M', 'T', 'r', 'k'};
  const auto size = static_cast<std::uint32_t>(track.size());
  out.insert(out.end(), {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                         static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

bool write_smf(const std::string& path, const std::vector<MidiMessage>& messages, double tempo_bpm,
               std::string& error, std::size_t* skipped) {
  const std::vector<std::uint8_t> bytes = make_smf(messages, tempo_bpm, skipped);
  // Cleared so that any errno seen after a failure comes from these file calls.
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = file_error("cannot create", path);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs even after a short write, and either failure gives the error.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) error = file_error("cannot write", path);
  return ok;
}

}  // namespace mv::host
