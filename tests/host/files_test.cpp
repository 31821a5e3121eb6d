// The host's file readers: Standard MIDI Files (hardened), WAV files, note lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "support/paths.h"
#include "tools/vsthost/render.h"
#include "tools/vsthost/smf.h"
#include "tools/vsthost/wav.h"

namespace mv::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes a 14-byte header chunk with big-endian fields; only the low byte of the format is stored.
// Passing 0xFFFF as the declared count writes the real track count, and any other value writes a
// count that may not match. Each track then follows as an MTrk chunk with a 32-bit big-endian
// length.
Bytes smf(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& tracks,
          std::uint16_t declared = 0xFFFF) {
  Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, std::uint8_t(format)};
  std::uint16_t n = declared == 0xFFFF ? std::uint16_t(tracks.size()) : declared;
  b.insert(b.end(), {std::uint8_t(n >> 8), std::uint8_t(n), std::uint8_t(division >> 8), std::uint8_t(division)});
  for (const Bytes& t : tracks) {
    b.insert(b.end(), {'M', 'T', 'r', 'k'});
    std::uint32_t len = std::uint32_t(t.size());
    b.insert(b.end(), {std::uint8_t(len >> 24), std::uint8_t(len >> 16), std::uint8_t(len >> 8), std::uint8_t(len)});
    b.insert(b.end(), t.begin(), t.end());
  }
  return b;
}

// A delta of 0 followed by the end-of-track meta event.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Smf, TempoMapRunningStatusAndTrackMergeGiveTimesInSeconds) {
  // Track 0: tempo 1 s per quarter from tick 0, 0.5 s per quarter from tick 96.
  Bytes tempo = cat({{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, {0x60, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, kEnd});
  // Track 1: note on at tick 0, running-status note on (velocity 0 = off) at
  // tick 96, note at tick 192 (one quarter after the change: 0.5 s later),
  // a system exclusive message and a two-byte delta (0x81 0x00 = 128 ticks).
  Bytes notes = cat({{0x00, 0x90, 0x45, 0x64},
                     {0x60, 0x45, 0x00},
                     {0x60, 0x91, 0x48, 0x50},
                     {0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7},
                     {0x81, 0x00, 0xC2, 0x05},
                     kEnd});
  SmfFile f;
  std::string error;
  ASSERT_TRUE(parse_smf(smf(1, 96, {tempo, notes}), f, error)) << error;
  EXPECT_EQ(f.format, 1);
  EXPECT_EQ(f.tracks, 2);
  // Tempo and end-of-track meta events are not listed, so the two tracks merge into five messages.
  ASSERT_EQ(f.messages.size(), 5u);
  // Tick 96 at 1 s a quarter and a division of 96 gives 1.0; 96 more ticks at 0.5 s gives 1.5; the
  // system exclusive has delta 0; 128 more ticks gives 1.5 + 128 / 96 × 0.5 ≈ 2.167.
  const double expected[] = {0.0, 1.0, 1.5, 1.5, 1.5 + 128.0 / 96 * 0.5};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(f.messages[i].seconds, expected[i], 1e-9) << i;
  // The running-status message is stored with its status byte put back in, and the system
  // exclusive keeps its F0 but not its length byte.
  EXPECT_EQ(f.messages[1].bytes, (Bytes{0x90, 0x45, 0x00}));
  EXPECT_EQ(f.messages[3].bytes, (Bytes{0xF0, 0x7E, 0x01, 0xF7}));
  EXPECT_EQ(f.messages[4].bytes, (Bytes{0xC2, 0x05}));
  EXPECT_NEAR(f.length_seconds, expected[4], 1e-9);
}

TEST(Smf, SmpteDivisionIgnoresTempo) {
  // 25 frames per second, 40 ticks per frame: 1 ms per tick.
  Bytes t = cat({{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, {0x87, 0x68, 0x90, 0x3C, 0x40}, kEnd});
  SmfFile f;
  std::string error;
  ASSERT_TRUE(parse_smf(smf(0, 0xE728, {t}), f, error)) << error;
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_NEAR(f.messages[0].seconds, 1.0, 1e-9);  // 1000 ticks
}

TEST(Smf, DamagedFilesAreRefusedWithAReason) {
  const Bytes good_track = cat({{0x00, 0x90, 0x3C, 0x40}, kEnd});
  Bytes long_chunk = smf(0, 96, {good_track});
  // The track length field is bytes 18 to 21, after the 14-byte header and the MTrk tag; 0x7F
  // makes it 127, beyond the 8 track bytes.
  long_chunk[21] = 0x7F;  // track length beyond the file
  Bytes long_header = smf(0, 96, {good_track});
  // Byte 7 is the low byte of the header length, so 0xF0 claims 240 bytes in a far shorter file.
  long_header[7] = 0xF0;
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"not midi", Bytes(40, 'x')},
      {"header longer than file", long_header},
      {"track longer than file", long_chunk},
      {"format 3", smf(3, 96, {good_track})},
      {"division 0", smf(0, 0, {good_track})},
      {"bad smpte rate", smf(0, 0xE000 | 0x0100 | 40, {good_track})},
      {"data byte first", smf(0, 96, {cat({{0x00, 0x3C, 0x40}, kEnd})})},
      {"five-byte delta", smf(0, 96, {cat({{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}, kEnd})})},
      {"truncated note", smf(0, 96, {{0x00, 0x90, 0x3C}})},
      {"data byte with high bit", smf(0, 96, {cat({{0x00, 0x90, 0x3C, 0x80}, kEnd})})},
      {"meta longer than track", smf(0, 96, {{0x00, 0xFF, 0x01, 0x7F, 'a'}})},
      {"sysex longer than track", smf(0, 96, {{0x00, 0xF0, 0x8F, 0x7F, 0x01}})},
      {"realtime message in file", smf(0, 96, {cat({{0x00, 0xF8}, kEnd})})},
  };
  for (const Case& c : cases) {
    SmfFile f;
    std::string error;
    EXPECT_FALSE(parse_smf(c.file, f, error)) << c.what;
    // Each refusal must also give a non-empty reason.
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(Smf, FewerTracksThanDeclaredAndUnknownChunksAreTolerated) {
  // The header declares five tracks, but only one is present.
  Bytes file = smf(1, 96, {cat({{0x00, 0x90, 0x3C, 0x40}, kEnd})}, 5);
  Bytes alien = {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2};
  // The unknown chunk goes at offset 14, right after the header; its length of 2 makes the reader
  // skip its two data bytes.
  file.insert(file.begin() + 14, alien.begin(), alien.end());
  SmfFile f;
  std::string error;
  ASSERT_TRUE(parse_smf(file, f, error)) << error;
  EXPECT_EQ(f.tracks, 1);
  EXPECT_EQ(f.messages.size(), 1u);
}

TEST(Wav, FloatRoundTripIsExactAnd16BitIsWithinOneStep) {
  WavData w;
  w.sample_rate = 44100;
  w.channels = {{0.0f, 0.5f, -0.25f, 1.0f, -1.0f, 1e-3f}, {0.1f, 0.2f, 0.3f, 0.4f, 2.0f, -3.0f}};
  // Float samples must come back bit for bit; 16-bit ones are clipped to -1 to 1 first, so 2.0
  // comes back near 1 and -3.0 near -1, within one step of 1 / 32767.
  for (WavFormat format : {WavFormat::f32, WavFormat::s16}) {
    std::string path = mv::test::temp_file(format == WavFormat::f32 ? "f32.wav" : "s16.wav");
    std::string error;
    ASSERT_TRUE(write_wav(path, w, format, error)) << error;
    WavData back;
    ASSERT_TRUE(read_wav(path, back, error)) << error;
    EXPECT_EQ(back.sample_rate, 44100);
    ASSERT_EQ(back.channels.size(), 2u);
    ASSERT_EQ(back.frames(), 6u);
    for (std::size_t c = 0; c < 2; ++c)
      for (std::size_t i = 0; i < 6; ++i) {
        float expected = w.channels[c][i];
        if (format == WavFormat::f32) {
          EXPECT_EQ(back.channels[c][i], expected);
        } else {
          expected = std::fmax(-1.0f, std::fmin(1.0f, expected));  // clipped
          EXPECT_NEAR(back.channels[c][i], expected, 1.0 / 32767) << c << "," << i;
        }
      }
  }
}

TEST(Wav, DamagedFilesAreRefused) {
  WavData w;
  w.sample_rate = 48000;
  w.channels = {std::vector<float>(16, 0.5f)};
  std::string path = mv::test::temp_file("good.wav"), error;
  ASSERT_TRUE(write_wav(path, w, WavFormat::s16, error));
  std::vector<std::uint8_t> good;
  ASSERT_TRUE(read_file(path, good, error));
  // Copies the good file with one byte changed, so each case breaks exactly one field.
  auto with = [&](std::size_t at, std::uint8_t value) {
    auto b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not riff", with(0, 'X')},
      {"zero channels", with(22, 0)},
      {"unknown format", with(20, 7)},
      {"12-bit samples", with(34, 12)},
      {"block align mismatch", with(32, 3)},
      {"fmt chunk too long", with(19, 0x7F)},
      {"truncated header", std::vector<std::uint8_t>(good.begin(), good.begin() + 30)},
  };
  for (const Case& c : cases) {
    WavData out;
    EXPECT_FALSE(parse_wav(c.bytes, out, error)) << c.what;
  }
  // A data size larger than the file (streaming writers) reads what is there.
  auto streamed = good;
  // Bytes 40 and 41 raise the declared data size well past the 32 bytes that 16 mono 16-bit frames
  // take, yet all 16 frames are still read.
  streamed[40] = 0xFF;
  streamed[41] = 0xFF;
  WavData out;
  ASSERT_TRUE(parse_wav(streamed, out, error)) << error;
  EXPECT_EQ(out.frames(), 16u);
}

TEST(NoteList, NamesNumbersAndErrors) {
  struct Name {
    const char* text;
    int note;
  } names[] = {{"A4", 69}, {"C4", 60}, {"C-1", 0}, {"G9", 127}, {"Bb3", 58}, {"C#5", 73}, {"60", 60},
               {"a4", 69}, {"H4", -1}, {"A10", -1}, {"G#9", -1}, {"128", -1}, {"", -1}, {"A", -1}};
  for (const Name& n : names) EXPECT_EQ(parse_note_name(n.text), n.note) << n.text;

  std::vector<MidiMessage> midi;
  std::string error;
  // Each item is note:start:length with an optional velocity that defaults to 100; each note gives
  // an on and an off, and all four messages are ordered by time: 0, 0.5, 0.75 and 1.0.
  ASSERT_TRUE(parse_note_list("A4:0:1.0,C5:0.5:0.25:127", midi, error)) << error;
  ASSERT_EQ(midi.size(), 4u);
  EXPECT_EQ(midi[0].bytes, (std::vector<std::uint8_t>{0x90, 69, 100}));
  EXPECT_DOUBLE_EQ(midi[1].seconds, 0.5);
  EXPECT_EQ(midi[1].bytes, (std::vector<std::uint8_t>{0x90, 72, 127}));
  EXPECT_DOUBLE_EQ(midi[2].seconds, 0.75);
  EXPECT_DOUBLE_EQ(midi[3].seconds, 1.0);
  EXPECT_EQ(midi[3].bytes[0], 0x80);
  // Refused: a missing field, a zero or negative time, velocity 0 or 128, a fifth field, an
  // unknown note letter and a NaN length.
  for (const char* bad : {"", "A4", "A4:0", "A4:x:1", "A4:0:0", "A4:-1:1", "A4:0:1:0", "A4:0:1:128", "Q4:0:1",
                          "A4:0:1:100:5", "A4:0:nan"})
    EXPECT_FALSE(parse_note_list(bad, midi, error)) << bad;
}

}  // namespace
}  // namespace mv::host
