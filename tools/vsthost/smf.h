// Standard MIDI File reader for the command-line host: merges the tracks into
// one time-ordered list of messages with times in seconds. Hardened against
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

}  // namespace mv::host
