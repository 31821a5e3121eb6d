// WAV files for the command-line host and the tests: reading PCM and float
// files of any common layout (whole, or block by block), writing 32-bit float
// or 16/24-bit PCM (whole, or streamed to disk block by block).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mv::host {

enum class WavFormat { f32, s16, s24 };

// Sample format of a file: 8/16/24/32-bit PCM or 32/64-bit float.
struct WavSampleFormat {
  int bits = 32;
  bool is_float = true;
  // "16-bit PCM", "32-bit float".
  std::string text() const;
  // Largest sample magnitude the format holds: 1 for float, 32767/32768 for
  // 16-bit PCM, and so on.
  double full_scale() const;
};

struct WavData {
  int sample_rate = 0;
  std::vector<std::vector<float>> channels;  // one vector per channel, equal lengths
  WavSampleFormat format;                    // of the file it was read from

  std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Reads 8/16/24/32-bit PCM and 32/64-bit float, plain or extensible headers.
// Sizes in the file are checked against the file; a bad file gives an error.
bool read_wav(const std::string& path, WavData& out, std::string& error);
bool parse_wav(const std::vector<std::uint8_t>& bytes, WavData& out, std::string& error);

// Integer output is rounded and clipped to full scale.
bool write_wav(const std::string& path, const WavData& data, WavFormat format, std::string& error);

bool read_file(const std::string& path, std::vector<std::uint8_t>& out, std::string& error);
// Creates (or replaces) the file with the bytes; false with the system's reason.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

// "cannot create out.wav: Permission denied": the system's reason for the
// last failed file call.
std::string file_error(const std::string& what, const std::string& path);

// A WAV file written as the samples come: the header first with room for the
// sizes, which close() fills in. Memory use does not grow with the length.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();  // closes without reporting
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool open(const std::string& path, int sample_rate, int channels, WavFormat format, std::string& error);
  // One block, one pointer per channel.
  bool write(const float* const* channels, std::size_t frames, std::string& error);
  bool close(std::string& error);

  std::uint64_t frames() const { return frames_; }
  // Integer formats: samples beyond full scale (clipped) or not finite (0).
  std::uint64_t clipped() const { return clipped_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  WavFormat format_ = WavFormat::f32;
  int channels_ = 0;
  int rate_for_close_ = 0;
  std::uint64_t frames_ = 0, clipped_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// A WAV file read block by block.
class WavReader {
 public:
  WavReader() = default;
  ~WavReader();
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  bool open(const std::string& path, std::string& error);
  int sample_rate() const { return rate_; }
  int channels() const { return channels_; }
  std::size_t frames() const { return frames_; }
  const WavSampleFormat& format() const { return format_; }
  // Up to `frames` frames into one buffer per channel (channels() of them);
  // answers how many were read (0 at the end).
  std::size_t read(float* const* out, std::size_t frames);

 private:
  std::FILE* file_ = nullptr;
  int rate_ = 0, channels_ = 0;
  std::size_t frames_ = 0, position_ = 0;
  std::uint16_t code_ = 1;
  WavSampleFormat format_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace mv::host
