// Standard MIDI Files for the command-line host: the reader merges the tracks
// into one time-ordered list of messages with times in seconds; the writer
// keeps what a plug-in sent. Hardened against
// damaged files: every length and count is checked against the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv::host {

struct MidiMessage {
  double seconds = 0;
  std::vector<std::uint8_t> bytes;  // complete message; system exclusive starts with 0xF0
};

struct SmfFile {
  int format = 0;
  int tracks = 0;
  int division = 0;  // raw header value
  std::vector<MidiMessage> messages;  // sorted by time, file order kept for equal times
  double length_seconds = 0;          // time of the last event, end-of-track included
};

// Limits that keep a hostile file from exhausting memory.
inline constexpr std::size_t kSmfMaxEvents = 4'000'000;
inline constexpr std::size_t kSmfMaxSysex = 1 << 20;

bool parse_smf(const std::vector<std::uint8_t>& data, SmfFile& out, std::string& error);
bool read_smf(const std::string& path, SmfFile& out, std::string& error);

// Bytes of a channel or system message that starts with this status (system
// exclusive: 0, its length is its own).
std::size_t midi_message_length(std::uint8_t status);

// A format 0 file of the messages (sorted by time) at a fixed tempo, 480
// ticks per quarter note. Real-time and other system messages that a file
// cannot hold are left out; `skipped` counts them.
std::vector<std::uint8_t> make_smf(const std::vector<MidiMessage>& messages, double tempo_bpm,
                                   std::size_t* skipped = nullptr);
bool write_smf(const std::string& path, const std::vector<MidiMessage>& messages, double tempo_bpm,
               std::string& error, std::size_t* skipped = nullptr);

}  // namespace mv::host
