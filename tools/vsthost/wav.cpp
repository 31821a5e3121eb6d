// WAV reading and writing (RIFF/WAVE, little-endian).
#include "tools/vsthost/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace mv::host {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 256;

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(std::uint8_t(x));
  v.push_back(std::uint8_t(x >> 8));
}
void put_tag(std::vector<std::uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

float sample_at(const std::uint8_t* p, std::uint16_t format, int bits) {
  if (format == kFormatFloat) {
    if (bits == 32) {
      std::uint32_t u = le32(p);
      float f;
      std::memcpy(&f, &u, 4);
      return f;
    }
    std::uint64_t u = std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
    double d;
    std::memcpy(&d, &u, 8);
    return static_cast<float>(d);
  }
  switch (bits) {
    case 8:
      return (int(p[0]) - 128) / 128.0f;
    case 16:
      return std::int16_t(le16(p)) / 32768.0f;
    case 24: {
      std::int32_t v = std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24);
      return static_cast<float>((v >> 8) / 8388608.0);
    }
    default:
      return static_cast<float>(std::int32_t(le32(p)) / 2147483648.0);
  }
}

}  // namespace

bool read_file(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
  std::FILE* f = platform::open_shared_read(path);
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  out.clear();
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) error = "cannot read " + path;
  return ok;
}

bool parse_wav(const std::vector<std::uint8_t>& bytes, WavData& out, std::string& error) {
  out = WavData{};
  const std::size_t size = bytes.size();
  if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "not a RIFF/WAVE file";
    return false;
  }
  bool have_fmt = false;
  std::uint16_t format = 0, channels = 0, block_align = 0, bits = 0;
  std::uint32_t rate = 0;
  std::size_t pos = 12;
  while (pos + 8 <= size) {
    const std::uint8_t* chunk = bytes.data() + pos;
    std::size_t length = le32(chunk + 4);
    std::size_t body = pos + 8;
    std::size_t available = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || length > available) {
        error = "bad fmt chunk";
        return false;
      }
      const std::uint8_t* f = bytes.data() + body;
      format = le16(f);
      channels = le16(f + 2);
      rate = le32(f + 4);
      block_align = le16(f + 12);
      bits = le16(f + 14);
      if (format == kFormatExtensible) {
        if (length < 40) {
          error = "bad extensible fmt chunk";
          return false;
        }
        format = le16(f + 24);  // first two bytes of the sub-format GUID
      }
      have_fmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_fmt) {
        error = "data before fmt chunk";
        return false;
      }
      // Writers that stream leave a too-large size: take what is there.
      length = std::min(length, available);
      bool valid_pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      bool valid_float = format == kFormatFloat && (bits == 32 || bits == 64);
      if (!valid_pcm && !valid_float) {
        error = "unsupported sample format " + std::to_string(format) + "/" + std::to_string(bits) + " bits";
        return false;
      }
      if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > 10000000 ||
          block_align != channels * (bits / 8)) {
        error = "inconsistent fmt chunk";
        return false;
      }
      std::size_t frames = length / block_align;
      out.sample_rate = static_cast<int>(rate);
      out.channels.assign(channels, std::vector<float>(frames));
      const std::uint8_t* p = bytes.data() + body;
      const int width = bits / 8;
      for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c, p += width) out.channels[c][i] = sample_at(p, format, bits);
      return true;
    }
    // Chunks are padded to even sizes.
    std::size_t next = body + length + (length & 1);
    if (length > available || next <= pos) break;
    pos = next;
  }
  error = have_fmt ? "no data chunk" : "no fmt chunk";
  return false;
}

bool read_wav(const std::string& path, WavData& out, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!read_file(path, bytes, error)) return false;
  if (!parse_wav(bytes, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool write_wav(const std::string& path, const WavData& data, WavFormat format, std::string& error) {
  const std::size_t channels = data.channels.size();
  const std::size_t frames = data.frames();
  for (const auto& c : data.channels)
    if (c.size() != frames) {
      error = "channels of different lengths";
      return false;
    }
  if (channels == 0 || channels > kMaxChannels || data.sample_rate <= 0) {
    error = "nothing to write";
    return false;
  }
  const int width = format == WavFormat::f32 ? 4 : 2;
  const std::uint64_t data_bytes = std::uint64_t(frames) * channels * width;
  if (data_bytes > 0xFFFFFF00u - 64) {
    error = "too long for a WAV file";
    return false;
  }
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(data_bytes) + 64);
  const bool is_float = format == WavFormat::f32;
  const std::uint32_t fmt_size = is_float ? 18 : 16;
  const std::uint32_t riff_size =
      4 + (8 + fmt_size) + (is_float ? 12 : 0) + 8 + static_cast<std::uint32_t>(data_bytes);
  put_tag(out, "RIFF");
  put32(out, riff_size);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, fmt_size);
  put16(out, is_float ? kFormatFloat : kFormatPcm);
  put16(out, static_cast<std::uint16_t>(channels));
  put32(out, static_cast<std::uint32_t>(data.sample_rate));
  put32(out, static_cast<std::uint32_t>(data.sample_rate * channels * width));
  put16(out, static_cast<std::uint16_t>(channels * width));
  put16(out, static_cast<std::uint16_t>(width * 8));
  if (is_float) {
    put16(out, 0);  // no extension
    put_tag(out, "fact");
    put32(out, 4);
    put32(out, static_cast<std::uint32_t>(frames));
  }
  put_tag(out, "data");
  put32(out, static_cast<std::uint32_t>(data_bytes));
  for (std::size_t i = 0; i < frames; ++i)
    for (std::size_t c = 0; c < channels; ++c) {
      float v = data.channels[c][i];
      if (is_float) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        put32(out, u);
      } else {
        float clipped = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        long s = std::lround(clipped * 32767.0f);
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(s)));
      }
    }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot create " + path;
    return false;
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) error = "cannot write " + path;
  return ok;
}

}  // namespace mv::host
