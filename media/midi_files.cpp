// Standard MIDI File modules: "MIDI Player" plays every track of a file on its
// MIDI output with clock, start and stop messages; "MIDI Recorder" writes the
// channel messages reaching it into a one-track file stamped in milliseconds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/midi_buffer.h"
#include "engine/module_registry.h"
#include "engine/plug_list.h"
#include "engine/ug_base.h"
#include "engine/value_lists.h"
#include "platform/platform.h"

namespace mv {

namespace {

// ---- "MIDI Player" ------------------------------------------------------------------

namespace midi_player {
enum PlugIndex : int { PN_FILE_NAME, PN_TEMPO, PN_MIDI_OUT, PN_IGNORE_TEMPO, PN_LOOP };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_FILE_NAME, "File Name", DT_TEXT, "popcorn").list("mid").flags(IO_FILENAME).help("A MIDI filename(*.mid)");
  p.in(PN_TEMPO, "Tempo", DT_VOLTS, "12").list("16,5,16,5").flags(IO_NOT_POLYPHONIC).help("10V = 100 bpm");
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI);
  p.param(PN_IGNORE_TEMPO, "Ignore MIDI tempo Changes", DT_BOOL, "0")
      .help("Tempo is usually set by the MIDI file, this setting overrides it.");
  p.param(PN_LOOP, "Loop Mode", DT_BOOL, "0").help("Entire sequence loops from end, back to beginning");
}

constexpr std::uint32_t kMThd = 0x4D546864, kMTrk = 0x4D54726B;  // "MThd", "MTrk"

std::uint32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// The whole file is read at open; the audio thread only walks the image. The
// file is outside input: every read is checked against the end of its track,
// and a track that runs out or lies simply ends.
class ug_midi_player : public ug_base {
 public:
  static void declare(InterfaceObjectArray& d) { midi_player::declare(d); }
  ug_base* create() override { return new ug_midi_player(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_value(PN_FILE_NAME, &file_name_);
    p.bind_value(PN_IGNORE_TEMPO, &ignore_tempo_);
    p.bind_value(PN_LOOP, &loop_);
  }

  void open() override {
    ug_base::open();
    set_process_fn(&ug_base::suspend_when_idle);
    if (!load_file()) return;
    set_tempo(tempo_from_plug());
    run_function_at(clock, &ug_midi_player::begin);
  }

  void on_input_state(std::uint32_t time, UPlug* p, int state) override {
    if (p == plug(PN_TEMPO) && clock > 10 && division_ > 0) set_tempo(tempo_from_plug());
    if (p == plug(PN_FILE_NAME) && clock >= 11) report_message("Filename change will take effect next time you push 'Play'");
    ug_base::on_input_state(time, p, state);
  }

 private:
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

  struct Track {
    std::size_t start = 0, end = 0;  // the chunk's data in the image
    std::size_t cursor = 0;          // next byte to read; == end when done
    std::uint64_t time = 0;          // of its next event, in ticks
    int running_status = 0, channel = 0;
  };

  // Volts are floats: 12 V is 1.2000000477 in the block. Whole hundredths of
  // a bpm keep the plug's tempi exact.
  float tempo_from_plug() const {
    return static_cast<float>(std::round(static_cast<double>(plug(PN_TEMPO)->get_value_at_clock()) * 10000.0) / 100.0);
  }

  void set_tempo(float bpm) {
    bpm_ = std::clamp(bpm, 10.0f, 300.0f);
    samples_per_tick_ = static_cast<double>(sample_rate()) / (static_cast<double>(bpm_) * division_ / 60.0);
  }

  // Build thread: reads the file, finds its tracks.
  bool load_file() {
    image_.clear();
    tracks_.clear();
    division_ = 0;
    const std::string path = registry().media_path(file_name_, "mid");
    std::FILE* f = path.empty() ? nullptr : platform::open_shared_read(path);
    if (!f) {
      report_message("Cannot Find/Load this file.  Check your Audio Preferences MIDI path setting: " + file_name_);
      return false;
    }
    std::uint8_t chunk[16384];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) image_.insert(image_.end(), chunk, chunk + n);
    std::fclose(f);
    if (image_.size() < 14 || big_endian(image_, 0, 4) != kMThd) {
      report_message("This is NOT a Standard MIDI File");
      return false;
    }
    const std::uint32_t track_count = big_endian(image_, 10, 2);
    division_ = static_cast<int>(big_endian(image_, 12, 2));
    if (division_ == 0) {
      report_message("This MIDI file has no time division");
      return false;
    }
    clock_interval_ = std::max(1, division_ / 24);
    // The header's count is only an upper bound of the track chunks present.
    bool unknown = false;
    for (std::size_t at = 0; at + 8 <= image_.size() && tracks_.size() < track_count;) {
      const std::uint32_t id = big_endian(image_, at, 4);
      const std::size_t data = at + 8;
      const std::size_t end = data + std::min<std::size_t>(big_endian(image_, at + 4, 4), image_.size() - data);
      if (id == kMTrk)
        tracks_.push_back({data, end});
      else if (at > 0)
        unknown = true;
      at = end;
    }
    if (unknown) report_message("We've hit (and skipped over) an UNKNOWN CHUNK\n");
    rewind();
    return true;
  }

  // Audio thread too (loop mode): refills the tracks sized at load.
  void rewind() {
    for (Track& t : tracks_) {
      t.cursor = t.start;
      t.running_status = t.channel = 0;
      t.time = 0;
      add_delta(t);
    }
    next_event_tick_ = 0;
    tick_fraction_ = 0.0;
    tick_ = 0;
    next_clock_tick_ = 0;
    loop_clock_ = clock;
  }

  // A variable-length quantity of at most four bytes; false (and the track
  // ended) when it is cut off or longer.
  bool read_quantity(Track& t, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4 && t.cursor < t.end; ++i) {
      const std::uint8_t b = image_[t.cursor++];
      value = value << 7 | (b & 0x7Fu);
      if (!(b & 0x80)) return true;
    }
    t.cursor = t.end;
    return false;
  }

  void add_delta(Track& t) {
    std::uint32_t delta = 0;
    if (read_quantity(t, delta)) t.time += delta;
  }

  bool skip(Track& t, std::uint32_t length) {
    if (length > t.end - t.cursor) {
      t.cursor = t.end;
      return false;
    }
    t.cursor += length;
    return true;
  }

  void send(int message) {
    if (UMidiBuffer* b = plug(PN_MIDI_OUT)->midi_buffer()) b->append(clock, message);
    sent_ = true;
  }

  void send_channel_message(Track& t) {
    const std::size_t bytes = t.running_status == 0xC0 || t.running_status == 0xD0 ? 1 : 2;
    if (bytes > t.end - t.cursor) {
      t.cursor = t.end;
      return;
    }
    const int d1 = image_[t.cursor] & 0x7F;
    const int d2 = bytes == 2 ? image_[t.cursor + 1] & 0x7F : 0;
    t.cursor += bytes;
    send(t.running_status | t.channel | d1 << 8 | d2 << 16);
  }

  void play_event(Track& t) {
    const std::uint8_t status = image_[t.cursor];
    if (status & 0x80) {
      ++t.cursor;
      std::uint32_t length = 0;
      if (status == 0xF0 || status == 0xF7) {
        if (!read_quantity(t, length) || !skip(t, length)) return;
        t.running_status = 0;
      } else if (status == 0xFF) {
        if (t.cursor >= t.end) return;
        const std::uint8_t type = image_[t.cursor++];
        if (!read_quantity(t, length)) return;
        const std::size_t data = t.cursor;
        if (!skip(t, length)) return;
        if (type == 0x51 && !ignore_tempo_ && length >= 3) {
          const std::uint32_t us = big_endian(image_, data, 3);
          if (us > 0) set_tempo(static_cast<float>(60000000u / us));
        }
        t.running_status = 0;
      } else {
        t.running_status = status & 0xF0;
        t.channel = status & 0x0F;
        send_channel_message(t);
      }
    } else if (t.running_status == 0) {
      t.cursor = t.end;  // data without a status: the rest cannot be read
    } else {
      send_channel_message(t);
    }
    if (t.cursor < t.end) add_delta(t);
  }

  void begin() {
    tick();
    send(0xFA);
    plug(PN_MIDI_OUT)->announce_midi();
  }

  void tick() {
    sent_ = false;
    bool clock_sent = false;
    if (tick_ == next_clock_tick_) {
      send(0xF8);
      next_clock_tick_ += static_cast<std::uint64_t>(clock_interval_);
      clock_sent = true;
    }
    if (tick_ == next_event_tick_) {
      next_event_tick_ = kNever;
      for (Track& t : tracks_) {
        while (t.cursor < t.end && t.time <= tick_) play_event(t);
        if (t.cursor < t.end) next_event_tick_ = std::min(next_event_tick_, t.time);
      }
      if (next_event_tick_ == kNever) {
        // A loop that takes no time would replay without end: it plays once.
        if (loop_ && clock_diff(clock, loop_clock_) > 0) {
          rewind();
          // The clock at the end is the first of the next pass.
          if (clock_sent) next_clock_tick_ = static_cast<std::uint64_t>(clock_interval_);
        } else {
          // The end: stop the receivers; the engine runs on (it is the whole
          // instrument in a plug-in) and the player falls silent.
          send(0xFC);
          plug(PN_MIDI_OUT)->announce_midi();
          return;
        }
      }
    }
    const std::uint64_t next = std::min(next_clock_tick_, next_event_tick_);
    const double samples = tick_fraction_ + samples_per_tick_ * static_cast<double>(next - tick_);
    const double whole = std::floor(samples);
    tick_fraction_ = samples - whole;
    run_function_at(clock + static_cast<std::uint32_t>(whole), &ug_midi_player::tick);
    tick_ = next;
    if (sent_) plug(PN_MIDI_OUT)->announce_midi();
  }

  std::string file_name_;
  std::uint8_t ignore_tempo_ = 0;
  std::uint8_t loop_ = 0;
  std::vector<std::uint8_t> image_;
  std::vector<Track> tracks_;
  int division_ = 0;
  int clock_interval_ = 1;
  std::uint64_t tick_ = 0;
  std::uint64_t next_event_tick_ = 0;
  std::uint64_t next_clock_tick_ = 0;
  double samples_per_tick_ = 1.0;
  double tick_fraction_ = 0.0;
  float bpm_ = 120.0f;
  std::uint32_t loop_clock_ = 0;
  bool sent_ = false;
};

const RegisterModule reg{ModuleType("MIDI Player", 8, MT_INSERTABLE).unit<ug_midi_player>()};
}  // namespace midi_player

// ---- "MIDI Recorder" ----------------------------------------------------------------

namespace midi_recorder {
enum PlugIndex : int { PN_FILE_NAME, PN_MIDI_IN, PN_CHANNEL };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_FILE_NAME, "File Name", DT_TEXT, "morvato").list("mid").flags(IO_FILENAME).help("A MIDI (*.mid) file.");
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI);
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "-1")
      .list(kMidiChannelList)
      .flags(IO_IGNORE_PATCH_CHANGE | IO_POLY_DEFAULT)
      .help("MIDI Channel");
}

// Track data is gathered in a buffer reserved at open and written when it
// fills, so the audio thread touches the file seldom; close writes the rest,
// an End of Track event (readers expect one) and the final header.
class ug_midi_recorder : public ug_base {
 public:
  static void declare(InterfaceObjectArray& d) { midi_recorder::declare(d); }
  // Normally closed already; here the engine around it may be gone, so
  // nothing is reported.
  ~ug_midi_recorder() override {
    quiet_ = true;
    finish();
  }
  ug_base* create() override { return new ug_midi_recorder(); }
  void list_plugs(InterfaceObjectArray& d) override {
    PlugList p{d};
    declare(d);
    p.bind_value(PN_FILE_NAME, &file_name_);
    p.bind_value(PN_CHANNEL, &channel_);
  }

  void open() override {
    ug_base::open();
    set_process_fn(&ug_base::suspend_when_idle);
    finish();
    byte_count_ = 0;
    last_ms_ = 0;
    failed_ = false;
    pending_.clear();
    pending_.reserve(kBufferSize);
    const std::string path = registry().media_path(file_name_, "mid");
    file_ = path.empty() ? nullptr : platform::open_write(path);
    if (!file_) {
      report_message("File open error : " + (path.empty() ? file_name_ : path));
      return;
    }
    write_header();
  }

  void close() override {
    finish();
    ug_base::close();
  }

  void process(int count) override {
    if (midi_reader* r = plug(PN_MIDI_IN)->reader()) queue_midi_from(*r, channel_);
    ug_base::process(count);
  }

  void handle_event(ug_event* e) override {
    if (e->type != UET_MIDI) {
      ug_base::handle_event(e);
      return;
    }
    const int m = e->parm1;
    if (!file_ || (m & 0xF0) == 0xF0) return;
    int status = m & 0xF0;
    const int d1 = (m >> 8) & 0x7F, d2 = (m >> 16) & 0x7F;
    if (status == 0x90 && d2 == 0) status = 0x80;
    const std::uint32_t rate = static_cast<std::uint32_t>(std::max(1.0f, sample_rate()));
    const auto ms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(e->time) * 1000u / rate);
    // A wrapped engine clock never writes a negative time.
    put_quantity(ms >= last_ms_ ? ms - last_ms_ : 0);
    put(status);
    put(d1);
    if (status != 0xC0 && status != 0xD0) put(d2);
    last_ms_ = ms;
    if (pending_.size() + kLongestEvent > kBufferSize) flush();
  }

 private:
  static constexpr std::size_t kBufferSize = 4096;
  static constexpr std::size_t kLongestEvent = 4 + 3;

  void put(int byte) {
    pending_.push_back(static_cast<std::uint8_t>(byte));
    ++byte_count_;
  }
  void put_quantity(std::uint32_t v) {
    v &= 0x0FFFFFFF;
    std::uint8_t bytes[4];
    int n = 0;
    do {
      bytes[n++] = static_cast<std::uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v && n < 4);
    while (n > 1) put(bytes[--n] | 0x80);
    put(bytes[0]);
  }

  void write_failed() {
    if (!failed_ && !quiet_) report_message("Error writing file");
    failed_ = true;
  }

  void flush() {
    if (!failed_ && !pending_.empty() && std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size())
      write_failed();
    pending_.clear();
  }

  void write_header() {
    const std::uint32_t n = byte_count_;
    const std::uint8_t header[24] = {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0xE7, 0x28, 0, 0, 'M', 'T', 'r', 'k',
                                     static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                     static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) write_failed();
  }

  void finish() {
    if (!file_) return;
    put_quantity(0);
    put(0xFF);
    put(0x2F);
    put(0x00);
    flush();
    if (!failed_) {
      if (std::fseek(file_, 0, SEEK_SET) != 0)
        write_failed();
      else
        write_header();
    }
    if (std::fclose(file_) != 0) write_failed();
    file_ = nullptr;
  }

  std::string file_name_;
  std::int16_t channel_ = -1;
  std::FILE* file_ = nullptr;
  std::vector<std::uint8_t> pending_;
  std::uint32_t byte_count_ = 0;
  std::uint32_t last_ms_ = 0;
  bool failed_ = false;
  bool quiet_ = false;
};

const RegisterModule reg{ModuleType("MIDI Recorder", 81, MT_INSERTABLE).unit<ug_midi_recorder>()};
}  // namespace midi_recorder

}  // namespace

}  // namespace mv
