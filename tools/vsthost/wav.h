// WAV files for the command-line host and the tests: reading PCM and float
// files of any common layout, writing 32-bit float or 16-bit PCM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv::host {

struct WavData {
  int sample_rate = 0;
  std::vector<std::vector<float>> channels;  // one vector per channel, equal lengths

  std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

enum class WavFormat { f32, s16 };

// Reads 8/16/24/32-bit PCM and 32/64-bit float, plain or extensible headers.
// Sizes in the file are checked against the file; a bad file gives an error.
bool read_wav(const std::string& path, WavData& out, std::string& error);
bool parse_wav(const std::vector<std::uint8_t>& bytes, WavData& out, std::string& error);

// 16-bit output is rounded and clipped to full scale.
bool write_wav(const std::string& path, const WavData& data, WavFormat format, std::string& error);

bool read_file(const std::string& path, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace mv::host
