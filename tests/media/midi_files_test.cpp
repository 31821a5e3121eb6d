// "MIDI Player" measured to the sample on small files written here (events,
// clocks, tempo, loop and end), damaged files that must neither crash nor
// hang, and the file "MIDI Recorder" writes, read back byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_test_units.h"
#include "support/paths.h"
#include "support/unit_harness.h"
#include "support/voice_test_units.h"
#include "tools/vsthost/wav.h"

namespace mv::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Every rig runs at this rate with 64-sample blocks, so all sample counts below are at 44100 Hz.
constexpr float kRate = 44100.0f;
// These are the plug indices of "MIDI Player" in declaration order: file name, tempo, MIDI out,
// the ignore-tempo switch and the loop switch.
constexpr int kFileName = 0, kTempo = 1, kMidiOut = 2, kIgnoreTempo = 3, kLoop = 4;

// Packs a message the way the sink records it: status in the low byte, then the two data bytes.
// For example, word(0x90, 60, 100) is 0x643C90.
int word(int status, int d1, int d2 = 0) { return status | d1 << 8 | d2 << 16; }

// Writes the id's first four characters, then the data length as four big-endian bytes, then the
// data.
Bytes chunk(const char* id, const Bytes& data) {
  Bytes b(id, id + 4);
  const auto n = static_cast<std::uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(n >> s));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes header(int tracks, int division) {
  // Six data bytes: format 1, then the track count and the division as 16-bit big-endian numbers.
  // Callers may therefore claim a track count that differs from the chunks that follow.
  return chunk("MThd", {0, 1, static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                        static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)});
}

Bytes smf(int division, const std::vector<Bytes>& tracks) {
  // Here the header's track count always matches the number of chunks.
  Bytes b = header(static_cast<int>(tracks.size()), division);
  for (const Bytes& t : tracks) {
    const Bytes c = chunk("MTrk", t);
    b.insert(b.end(), c.begin(), c.end());
  }
  return b;
}

std::string write_file(const std::string& name, const Bytes& b) {
  // A failed write is recorded but not fatal, so the path is returned even when nothing was
  // written.
  const std::string path = temp_file(name);
  std::string error;
  EXPECT_TRUE(host::write_file(path, b, error)) << error;
  return path;
}

Bytes read_file(const std::string& path) {
  Bytes b;
  std::string error;
  EXPECT_TRUE(host::read_file(path, b, error)) << error;
  return b;
}

class TestHost : public EngineHost {
 public:
  // Keeps every reported message so that tests can count them. Most tests expect none or exactly
  // one.
  void report_message(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

// A player on a file, its output recorded.
struct PlayerRig {
  // The sink is added and connected before the file name and settings are set, and start() comes
  // last. The default tempo is set before the settings so that a setting can override it. Every
  // rig writes to the same temporary file name.
  explicit PlayerRig(const Bytes& file, std::vector<std::pair<int, std::string>> settings = {})
      : h(kRate, 64, &host) {
    sink = h.add<TestMidiSink>();
    player = h.add("MIDI Player");
    h.connect(player, kMidiOut, sink, 0);
    h.set(player, kFileName, write_file("player.mid", file));
    h.set(player, kTempo, "12");  // the default: 120 bpm
    for (const auto& [plug, value] : settings) h.set(player, plug, value);
    h.start();
  }
  // Clocks of the records with this message, from the first record's clock.
  std::vector<std::uint32_t> times_of(int message) const {
    std::vector<std::uint32_t> t;
    // Times are measured from the first record of any kind, which in these tests is the first
    // clock. With nothing received, the loop does not run and front() is never read.
    for (const auto& [clock, m] : sink->received)
      if (m == message) t.push_back(clock - sink->received.front().first);
    return t;
  }
  TestHost host;
  UnitHarness h;
  TestMidiSink* sink = nullptr;
  ug_base* player = nullptr;
};

// Note 60 on at tick 0, off at 96 with its neighbour 61 by running status,
// a controller at tick 480 so the song runs on past a second.
const Bytes kTrack = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 61, 0,
                      0x83, 0x00, 0xB0, 7, 90, 0x00, 0xFF, 0x2F, 0x00};

TEST(MidiPlayer, EventsAndClocksLandOnTheirSamples) {
  // At 96 ticks per quarter and 120 bpm, a quarter is 22050 samples, so a tick is 229.6875
  // samples. The controller's delta 0x83 0x00 is 3 × 128 = 384 ticks after tick 96. That puts it
  // at tick 480, which is 110250 samples.
  PlayerRig r(smf(96, {kTrack}));
  r.h.skip(3 * 44100);
  ASSERT_FALSE(r.sink->received.empty());
  // A clock comes first, ahead of the start message on the same sample.
  EXPECT_EQ(r.sink->received.front().second, 0xF8);
  EXPECT_EQ(r.times_of(0xFA), std::vector<std::uint32_t>{0});
  EXPECT_EQ(r.times_of(word(0x90, 60, 100)), std::vector<std::uint32_t>{0});
  // 229.6875 samples per tick: tick 96 is half a second on.
  EXPECT_EQ(r.times_of(word(0x80, 60)), std::vector<std::uint32_t>{22050});
  EXPECT_EQ(r.times_of(word(0x80, 61)), std::vector<std::uint32_t>{22050});
  EXPECT_EQ(r.times_of(word(0xB0, 7, 90)), std::vector<std::uint32_t>{110250});
  // A clock every 4 ticks, each on the sample its exact time falls in:
  // 48 in a second, 918.75 samples apart on average.
  const std::vector<std::uint32_t> clocks = r.times_of(0xF8);
  int in_first_second = 0;
  for (std::size_t k = 0; k < clocks.size(); ++k) {
    // The clock time is k × 918.75 truncated: clock 1 falls at 918 and clock 4 at 3675.
    EXPECT_EQ(clocks[k], static_cast<std::uint32_t>(static_cast<double>(k) * 918.75)) << k;
    in_first_second += clocks[k] < 44100;
  }
  // At 120 bpm there are 24 clocks per quarter, so exactly 48 fall before sample 44100.
  EXPECT_EQ(in_first_second, 48);
  // The end: a stop message, and nothing after it.
  EXPECT_EQ(r.sink->received.back().second, 0xFC);
  // The end-of-track meta has delta 0, so the stop lands on the controller's sample.
  EXPECT_EQ(r.times_of(0xFC), std::vector<std::uint32_t>{110250});
  // Playing to the end sends a stop message but does not ask the engine to stop.
  EXPECT_FALSE(r.h.master().stop_requested.load());
  EXPECT_TRUE(r.host.messages.empty());
}

TEST(MidiPlayer, FollowsTheFileTempoUnlessToldToIgnoreIt) {
  // 1,000,000 microseconds per quarter note: 60 bpm.
  const Bytes track = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0};
  struct Case {
    const char* ignore;
    std::uint32_t off;
  };
  // Following the file's 60 bpm puts tick 96 at one second. Ignoring it keeps the default 120 bpm,
  // which puts tick 96 at half a second.
  for (const Case& c : {Case{"0", 44100}, Case{"1", 22050}}) {
    PlayerRig r(smf(96, {track}), {{kIgnoreTempo, c.ignore}});
    r.h.skip(2 * 44100);
    EXPECT_EQ(r.times_of(word(0x80, 60)), std::vector<std::uint32_t>{c.off}) << c.ignore;
  }
}

TEST(MidiPlayer, PlugTempoIsHeldBetween10And300Bpm) {
  struct Case {
    const char* volts;
    std::uint32_t off;  // tick 96
  };
  // 10 V = 100 bpm. 10 bpm: 2756.25 samples per tick; 300 bpm: 91.875.
  for (const Case& c : {Case{"0.5", 264600}, Case{"6", 44100}, Case{"40", 8820}}) {
    // 0.5 V asks for 5 bpm and is held at 10, so 96 × 2756.25 = 264600. 6 V is 60 bpm, giving
    // 44100. 40 V asks for 400 bpm and is held at 300, so 96 × 91.875 = 8820. Seven seconds covers
    // the slowest case.
    PlayerRig r(smf(96, {{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}}), {{kTempo, c.volts}});
    r.h.skip(7 * 44100);
    EXPECT_EQ(r.times_of(word(0x80, 60)), std::vector<std::uint32_t>{c.off}) << c.volts;
  }
}

TEST(MidiPlayer, SkipsAnUnknownChunkOnceAndPlaysBothTracks) {
  // The header claims two tracks, and an unknown chunk comes before both of them.
  Bytes file = header(2, 96);
  for (const Bytes& c : {chunk("XFIH", {1, 2, 3}), chunk("MTrk", {0x00, 0x90, 60, 100}),
                         chunk("MTrk", {0x10, 0x91, 62, 100})}) {
    file.insert(file.end(), c.begin(), c.end());
  }
  PlayerRig r(file);
  r.h.skip(44100);
  EXPECT_EQ(r.times_of(word(0x90, 60, 100)), std::vector<std::uint32_t>{0});
  // The second track's delta 0x10 is 16 ticks, and 16 × 229.6875 = 3675.
  EXPECT_EQ(r.times_of(word(0x91, 62, 100)), std::vector<std::uint32_t>{16 * 229 + 11});  // 3675
  // The unknown chunk gives one message, not one per track.
  EXPECT_EQ(r.host.messages.size(), 1u);
  EXPECT_NE(r.host.messages.at(0).find("We've hit (and skipped over) an UNKNOWN CHUNK\n"), std::string::npos);
}

TEST(MidiPlayer, LoopModeReplaysFromTickZeroWithoutStartOrStop) {
  // Notes at ticks 0 and 96, the end at tick 192: one pass is a second.
  const Bytes track = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x60, 0xFF, 0x2F, 0x00};
  // Three seconds plus 100 samples reaches the fourth pass's note-on at 132300 but not its
  // note-off at 154350.
  PlayerRig r(smf(96, {track}), {{kLoop, "1"}});
  r.h.skip(3 * 44100 + 100);
  EXPECT_EQ(r.times_of(word(0x90, 60, 100)), (std::vector<std::uint32_t>{0, 44100, 88200, 132300}));
  EXPECT_EQ(r.times_of(word(0x80, 60)), (std::vector<std::uint32_t>{22050, 66150, 110250}));
  // Start is sent once and stop never, even though the end of the track is reached three times.
  EXPECT_EQ(r.times_of(0xFA).size(), 1u);
  EXPECT_TRUE(r.times_of(0xFC).empty());
  // The clocks run on evenly across the loop point.
  const std::vector<std::uint32_t> clocks = r.times_of(0xF8);
  // Three passes give 144 clocks, and the extra 100 samples admit clock 144 at exactly 132300.
  ASSERT_GT(clocks.size(), 48u * 3);
  for (std::size_t k = 0; k < clocks.size(); ++k)
    EXPECT_EQ(clocks[k], static_cast<std::uint32_t>(static_cast<double>(k) * 918.75)) << k;
}

TEST(MidiPlayer, ReportsFilesItCannotPlayAndStaysSilent) {
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  };
  // Neither file produces any output, not even a clock, and each gives exactly one message.
  const std::vector<Case> cases = {
      {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E', 0, 0}, "This is NOT a Standard MIDI File"},
      {"division 0", smf(0, {kTrack}), "This MIDI file has no time division"},
  };
  for (const Case& c : cases) {
    PlayerRig r(c.file);
    r.h.skip(44100);
    EXPECT_TRUE(r.sink->received.empty()) << c.what;
    ASSERT_EQ(r.host.messages.size(), 1u) << c.what;
    EXPECT_NE(r.host.messages[0].find(c.message), std::string::npos) << r.host.messages[0];
    EXPECT_FALSE(r.h.master().stop_requested.load()) << c.what;
  }
  // The missing-file case needs no sink and must not write a file, so it builds its harness by
  // hand instead of using PlayerRig.
  TestHost host;
  UnitHarness h(kRate, 64, &host);
  ug_base* player = h.add("MIDI Player");
  // A temporary name that nothing writes to.
  const std::string missing = temp_file("no such file.mid");
  h.set(player, kFileName, missing);
  h.start();
  h.skip(1000);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find(
                "Cannot Find/Load this file.  Check your Audio Preferences MIDI path setting: " + missing),
            std::string::npos);
}

TEST(MidiPlayer, DamagedFilesNeitherCrashNorHang) {
  std::vector<std::pair<std::string, Bytes>> files;
  // The second track adds a three-byte sysex and a tempo meta of 0x07A120 microseconds, which is
  // 500000, with no end-of-track.
  const Bytes good = smf(96, {kTrack, {0x00, 0xF0, 0x03, 1, 2, 0xF7, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}});
  // Every prefix of the file is tried, from zero bytes to one byte short of the whole.
  for (std::size_t n = 0; n < good.size(); ++n) files.push_back({"cut at " + std::to_string(n), Bytes(good.begin(), good.begin() + static_cast<long>(n))});
  Bytes huge = smf(96, {kTrack});
  // Bytes 18 to 21 are the first track's length field. The MThd chunk takes bytes 0 to 13 and the
  // MTrk id takes bytes 14 to 17.
  huge[18] = huge[19] = huge[20] = huge[21] = 0xFF;
  files.push_back({"huge track length", huge});
  Bytes huge_header = smf(96, {kTrack});
  // Byte 4 is the top byte of the MThd length, which raises the length above two billion.
  huge_header[4] = 0x7F;
  files.push_back({"huge header length", huge_header});
  // Five bytes have the continuation bit set, so the delta does not end within the usual four.
  files.push_back({"unterminated quantity", smf(96, {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x90, 60, 100}})});
  // The meta length 0x8F 0xFF 0xFF 0x7F is far longer than the track itself.
  files.push_back({"lying meta length", smf(96, {{0x00, 0xFF, 0x51, 0x8F, 0xFF, 0xFF, 0x7F, 0x07}})});
  files.push_back({"lying sysex length", smf(96, {{0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x07}})});
  // A tempo of zero microseconds per quarter, followed by a note 96 ticks later.
  files.push_back({"tempo of 0 microseconds", smf(96, {{0x00, 0xFF, 0x51, 0x03, 0, 0, 0, 0x60, 0x90, 60, 1}})});
  // Data bytes come before any status byte, so there is no running status to use.
  files.push_back({"data without status", smf(96, {{0x00, 60, 100, 0x00, 0x90, 60, 100}})});
  // Each delta is 0x0FFFFFFF ticks, the largest four-byte quantity, at one tick per quarter.
  files.push_back({"longest deltas", smf(1, {{0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 61, 1}})});
  // The header claims 1000 tracks, while only one chunk follows.
  Bytes many = header(1000, 96);
  const Bytes t = chunk("MTrk", kTrack);
  many.insert(many.end(), t.begin(), t.end());
  files.push_back({"track count above the chunks", many});
  files.push_back({"division 0", smf(0, {kTrack})});
  // The largest possible division, with the note's on and off at the same tick.
  files.push_back({"no time in the file", smf(65535, {{0x00, 0x90, 60, 1, 0x00, 0x80, 60, 0}})});
  // Each file is played with loop off and with loop on. The only demand is that three seconds are
  // processed and no engine stop is requested.
  for (const auto& [what, file] : files) {
    for (const char* loop : {"0", "1"}) {
      PlayerRig r(file, {{kLoop, loop}});
      r.h.skip(3 * 44100);
      EXPECT_FALSE(r.h.master().stop_requested.load()) << what;
    }
  }
}

// ---- "MIDI Recorder" ----------------------------------------------------------------

// A recorder writing to a file, fed by the test.
struct RecorderRig {
  // Feed output 0 goes to plug 1, the recorder's MIDI input, and plug 0 is the file name. The
  // channel plug keeps its default.
  explicit RecorderRig(const std::string& path) : h(kRate, 64, &host) {
    recorder = h.add("MIDI Recorder");
    feed = h.add<TestMidiFeed>();
    h.connect(feed, 0, recorder, 1);
    h.set(recorder, 0, path);
    h.start();
  }
  TestHost host;
  UnitHarness h;
  ug_base* recorder = nullptr;
  TestMidiFeed* feed = nullptr;
};

TEST(MidiRecorder, WritesChannelMessagesOnChannel1InMilliseconds) {
  const std::string path = temp_file("recorded.mid");
  // A file left over from an earlier run must not satisfy the comparison.
  std::remove(path.c_str());
  // That is 4414410 samples, and multiplied by 1000 it gives 4414410000, which is above
  // 4294967296.
  const std::uint32_t late = 100 * 44100 + 4410;  // 100.1 s: t x 1000 overflows 32 bits
  {
    RecorderRig r(path);
    // A note-on with velocity 0 is written as a note-off, 0x80 60 0, and every channel message
    // moves to channel 1.
    r.feed->send(1000, word(0x92, 60, 0));       // note on, velocity 0, channel 3
    r.feed->send(1000, 0xF8);                    // system: not written
    r.feed->send(2000, word(0xE4, 0x12, 0x34));  // pitch bend, channel 5
    r.feed->send(2000, word(0xC1, 5));           // program change: one data byte
    r.h.skip(3000);
    r.feed->send(late, word(0x90, 64, 99));
    // Runs to the late event's sample plus 256 more, so that its block is processed.
    r.h.skip(static_cast<int>(late - r.h.clock()) + 256);
    EXPECT_TRUE(r.host.messages.empty());
  }  // closed: the file is finished
  // Destroying the rig at the end of the block above closes the file, so it is complete here.
  const Bytes b = read_file(path);
  // floor(t x 1000 / 44100): 22, 45, 100100 ms.
  const Bytes track = {22, 0x80, 60, 0, 23, 0xE0, 0x12, 0x34, 0, 0xC0, 5,
                       0x86, 0x8D, 0x57, 0x90, 64, 99, 0x00, 0xFF, 0x2F, 0x00};
  // MThd has length 8: format 0, one track, the division 0xE7 0x28 and two zero bytes. Under the
  // SMF rules a division with its top bit set is SMPTE time; here that is 25 frames of 40 ticks,
  // or 1000 ticks a second. The track length fits in the last byte, because the track is 21 bytes.
  Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0xE7, 0x28, 0, 0, 'M', 'T', 'r', 'k', 0, 0, 0,
                    static_cast<std::uint8_t>(track.size())};
  // The deltas are 22, then 45 - 22 = 23, then 0 for the program change at the same time. The last
  // is 100100 - 45 = 100055, which in 7-bit groups is 6, 13 and 87, written 0x86 0x8D 0x57.
  expected.insert(expected.end(), track.begin(), track.end());
  EXPECT_EQ(b, expected);
}

TEST(MidiRecorder, ReportsAFileItCannotCreateAndRecordsNothing) {
  // The file sits under a folder that does not exist, so it cannot be created.
  const std::string path = temp_file("no folder") + "/x/y.mid";
  RecorderRig r(path);
  r.feed->send(100, word(0x90, 60, 100));
  r.h.skip(1000);
  ASSERT_EQ(r.host.messages.size(), 1u);
  EXPECT_NE(r.host.messages[0].find("File open error : "), std::string::npos);
  // The open failure is reported, and the engine is not asked to stop.
  EXPECT_FALSE(r.h.master().stop_requested.load());
  EXPECT_FALSE(file_present(path));
}

TEST(MidiRecorder, ReportsAFailedWriteOnce) {
  // A file name that leads to a device that refuses every write.
  const std::string path = temp_file("full.mid");
  std::error_code ec;
  // Removes an earlier link. ec absorbs the error when there is no file to remove.
  std::filesystem::remove(path, ec);
  // On Linux every write to /dev/full fails for lack of space, so every flush of the buffer fails.
  std::filesystem::create_symlink("/dev/full", path, ec);
  if (ec || !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no device that refuses writes here";
  RecorderRig r(path);
  // Enough for the buffer to fill and be written on the audio thread.
  for (int batch = 0; batch < 20; ++batch) {
    // Twenty batches give 2000 note-ons in all. Each batch places one event per sample just after
    // the current clock, then runs 200 samples.
    for (std::uint32_t i = 0; i < 100; ++i) r.feed->send(r.h.clock() + 1 + i, word(0x90, 60, 100));
    r.h.skip(200);
  }
  // Closing the top-level module flushes whatever is left, which fails as well, yet only one
  // message may appear.
  r.h.top().close();
  ASSERT_EQ(r.host.messages.size(), 1u);
  EXPECT_NE(r.host.messages[0].find("Error writing file"), std::string::npos);
}

}  // namespace
}  // namespace mv::test
