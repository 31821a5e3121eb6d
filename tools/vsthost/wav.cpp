// WAV reading and writing (RIFF/WAVE, little-endian).
#include "tools/vsthost/wav.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace mv::host {

namespace {

// Format codes as stored in the first field of the fmt chunk. Extensible files carry the real code
// inside their sub-format, and parse_fmt reads it out from there.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Channel limit checked by check_fmt, write_wav and WavWriter::open.
constexpr int kMaxChannels = 256;

// Assembles the value byte by byte, so the result does not depend on the host's byte order or
// alignment; bytes 01 02 00 00 give 0x0201 = 513.
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// put32 and put16 append the least significant byte first, mirroring le32 and le16.
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(std::uint8_t(x));
  v.push_back(std::uint8_t(x >> 8));
}
void put_tag(std::vector<std::uint8_t>& v, const char* tag) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Decodes one sample at p, with integers scaled to [-1, 1). Callers pass only combinations
// accepted by check_fmt and point at a full sample width of readable bytes.
float sample_at(const std::uint8_t* p, std::uint16_t format, int bits) {
  if (format == kFormatFloat) {
    if (bits == 32) {
      std::uint32_t u = le32(p);
      float f;
      std::memcpy(&f, &u, 4);
      return f;
    }
    // A 64-bit float is two little-endian words, low word first, joined and then narrowed to
    // float.
    std::uint64_t u = std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
    double d;
    std::memcpy(&d, &u, 8);
    return static_cast<float>(d);
  }
  switch (bits) {
    case 8:
      // 8-bit PCM is unsigned with 128 as zero: byte 0 gives -1.0 and byte 255 gives 127/128.
      return (int(p[0]) - 128) / 128.0f;
    case 16:
      return std::int16_t(le16(p)) / 32768.0f;
    case 24: {
      // Places the three bytes at the top of a 32-bit word so that the arithmetic shift by 8
      // sign-extends them; bytes FF FF FF become 0xFFFFFF00, shift to -1 and give -1/8388608.
      std::int32_t v = std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24);
      return static_cast<float>((v >> 8) / 8388608.0);
    }
    default:
      // Only 32-bit PCM reaches here; 0x80000000 gives exactly -1.0.
      return static_cast<float>(std::int32_t(le32(p)) / 2147483648.0);
  }
}

}  // namespace

// Reads errno before building the string, which could change it. Callers zero errno before the
// failing call so that a stale code is not attached. With a code of 0 the text is just "what
// path".
std::string file_error(const std::string& what, const std::string& path) {
  const int code = errno;
  return what + " " + path + (code ? std::string(": ") + std::strerror(code) : std::string());
}

// Reads the whole file in 64 KiB pieces; out is cleared only after the open succeeds.
bool read_file(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
  errno = 0;
  std::FILE* f = platform::open_shared_read(path);
  if (!f) {
    error = file_error("cannot open", path);
    return false;
  }
  out.clear();
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  // fread returns 0 both at end of file and on error, so ferror tells the two apart.
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) error = file_error("cannot read", path);
  return ok;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  errno = 0;
  std::FILE* f = platform::open_write(path);
  if (!f) {
    error = file_error("cannot create", path);
    return false;
  }
  // Reset after the open succeeds, so a failure report carries only the write or close error.
  errno = 0;
  // An empty file: no buffer to hand over (an empty vector's is null).
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs even after a failed write, so the handle is released. Its result counts because
  // buffered bytes are flushed there.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) error = file_error("cannot write", path);
  return ok;
}

namespace {

// What a fmt chunk says, checked.
struct FmtInfo {
  // code holds the effective format, after any extensible header has been unwrapped.
  std::uint16_t code = 0, channels = 0, block_align = 0, bits = 0;
  std::uint32_t rate = 0;
};

// Reads the 16-byte basic layout: code at 0, channels at 2, rate at 4, block align at 12 and bits
// at 14; the byte rate at 8 is skipped. Validation is left to check_fmt, run when the data chunk
// is reached, so a later fmt chunk overrides an earlier one.
bool parse_fmt(const std::uint8_t* f, std::size_t length, FmtInfo& out, std::string& error) {
  if (length < 16) {
    error = "bad fmt chunk";
    return false;
  }
  out.code = le16(f);
  out.channels = le16(f + 2);
  out.rate = le32(f + 4);
  out.block_align = le16(f + 12);
  out.bits = le16(f + 14);
  if (out.code == kFormatExtensible) {
    if (length < 40) {
      error = "bad extensible fmt chunk";
      return false;
    }
    // Offset 24 follows the 16 basic bytes, the 2-byte extension size, 2 bytes of valid bits and
    // the 4-byte channel mask, hence the 40-byte minimum.
    out.code = le16(f + 24);  // first two bytes of the sub-format GUID
  }
  return true;
}

bool check_fmt(const FmtInfo& f, std::string& error) {
  const bool valid_pcm = f.code == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  const bool valid_float = f.code == kFormatFloat && (f.bits == 32 || f.bits == 64);
  if (!valid_pcm && !valid_float) {
    error = "unsupported sample format " + std::to_string(f.code) + "/" + std::to_string(f.bits) + " bits";
    return false;
  }
  // block_align must match exactly (stereo 24-bit needs 6). This also keeps it nonzero for the
  // frame divisions in parse_wav and WavReader.
  if (f.channels < 1 || f.channels > kMaxChannels || f.rate < 1 || f.rate > 10000000 ||
      f.block_align != f.channels * (f.bits / 8)) {
    error = "inconsistent fmt chunk";
    return false;
  }
  return true;
}

}  // namespace

std::string WavSampleFormat::text() const {
  return std::to_string(bits) + (is_float ? "-bit float" : "-bit PCM");
}

// The largest positive integer over the negative full scale: 16 bits gives half = 32768 and
// 32767/32768 ≈ 0.99997. Widths outside 2..32 report 1.
double WavSampleFormat::full_scale() const {
  if (is_float || bits < 2 || bits > 32) return 1.0;
  const double half = std::ldexp(1.0, bits - 1);
  return (half - 1.0) / half;
}

// Walks the chunks from offset 12 and stops at the first data chunk that follows a fmt chunk;
// later chunks are never examined. out is reset first, so a failure leaves it empty.
bool parse_wav(const std::vector<std::uint8_t>& bytes, WavData& out, std::string& error) {
  out = WavData{};
  const std::size_t size = bytes.size();
  if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "not a RIFF/WAVE file";
    return false;
  }
  bool have_fmt = false;
  FmtInfo fmt;
  std::size_t pos = 12;
  while (pos + 8 <= size) {
    const std::uint8_t* chunk = bytes.data() + pos;
    std::size_t length = le32(chunk + 4);
    std::size_t body = pos + 8;
    // Never wraps, since the loop condition keeps pos + 8 within size.
    std::size_t available = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length > available) {
        error = "bad fmt chunk";
        return false;
      }
      if (!parse_fmt(bytes.data() + body, length, fmt, error)) return false;
      have_fmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_fmt) {
        error = "data before fmt chunk";
        return false;
      }
      // Writers that stream leave a too-large size: take what is there.
      length = std::min(length, available);
      if (!check_fmt(fmt, error)) return false;
      // A trailing partial frame is dropped: 1001 bytes of stereo 16-bit (block align 4) give 250
      // frames.
      std::size_t frames = length / fmt.block_align;
      out.sample_rate = static_cast<int>(fmt.rate);
      out.format.bits = fmt.bits;
      out.format.is_float = fmt.code == kFormatFloat;
      out.channels.assign(fmt.channels, std::vector<float>(frames));
      const std::uint8_t* p = bytes.data() + body;
      const int width = fmt.bits / 8;
      for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < fmt.channels; ++c, p += width) out.channels[c][i] = sample_at(p, fmt.code, fmt.bits);
      return true;
    }
    // Chunks are padded to even sizes.
    std::size_t next = body + length + (length & 1);
    // A chunk that runs past the end ends the walk, as does a position that fails to advance.
    if (length > available || next <= pos) break;
    pos = next;
  }
  error = have_fmt ? "no data chunk" : "no fmt chunk";
  return false;
}

bool read_wav(const std::string& path, WavData& out, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!read_file(path, bytes, error)) return false;
  // Parse errors get the path prefixed; read_file errors already name it.
  if (!parse_wav(bytes, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// Checks every channel against the first one's length before anything is created on disk, then
// streams all frames through WavWriter as one block.
bool write_wav(const std::string& path, const WavData& data, WavFormat format, std::string& error) {
  const std::size_t frames = data.frames();
  for (const auto& c : data.channels)
    if (c.size() != frames) {
      error = "channels of different lengths";
      return false;
    }
  // An empty channel list passes the length loop, so it is caught here.
  if (data.channels.empty() || data.channels.size() > kMaxChannels || data.sample_rate <= 0) {
    error = "nothing to write";
    return false;
  }
  WavWriter writer;
  if (!writer.open(path, data.sample_rate, static_cast<int>(data.channels.size()), format, error)) return false;
  std::vector<const float*> pointers;
  for (const auto& c : data.channels) pointers.push_back(c.data());
  if (!writer.write(pointers.data(), frames, error)) return false;
  return writer.close(error);
}

// ---- WavWriter ------------------------------------------------------------------------

namespace {

// f32 is 4 bytes, s16 is 2, and anything else (s24) is 3.
int width_of(WavFormat f) { return f == WavFormat::f32 ? 4 : f == WavFormat::s16 ? 2 : 3; }

// Header bytes before the samples: RIFF, fmt (18 bytes for float, with a
// fact chunk), data.
std::vector<std::uint8_t> wav_header(int rate, int channels, WavFormat format, std::uint64_t frames) {
  const bool is_float = format == WavFormat::f32;
  const int width = width_of(format);
  const std::uint64_t data_bytes = frames * static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(width);
  const std::uint32_t fmt_size = is_float ? 18 : 16;
  // Counts everything after its own field: "WAVE", each chunk with its 8-byte header, and the pad
  // byte. Stereo 16-bit with 10 frames gives 4 + 24 + 8 + 40 = 76.
  const std::uint32_t riff_size =
      static_cast<std::uint32_t>(4 + (8 + fmt_size) + (is_float ? 12 : 0) + 8 + data_bytes + (data_bytes & 1));
  std::vector<std::uint8_t> out;
  put_tag(out, "RIFF");
  put32(out, riff_size);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, fmt_size);
  put16(out, is_float ? kFormatFloat : kFormatPcm);
  put16(out, static_cast<std::uint16_t>(channels));
  put32(out, static_cast<std::uint32_t>(rate));
  // Byte rate, then block align, then bits per sample.
  put32(out, static_cast<std::uint32_t>(rate * channels * width));
  put16(out, static_cast<std::uint16_t>(channels * width));
  put16(out, static_cast<std::uint16_t>(width * 8));
  if (is_float) {
    put16(out, 0);  // no extension
    put_tag(out, "fact");
    put32(out, 4);
    // The fact chunk holds the frame count per channel.
    put32(out, static_cast<std::uint32_t>(frames));
  }
  put_tag(out, "data");
  put32(out, static_cast<std::uint32_t>(data_bytes));
  return out;
}

// The largest sample count whose file stays within the 32-bit RIFF sizes.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 64;

}  // namespace

// Finalizes the header so that an unclosed writer still leaves correct sizes; errors are dropped.
WavWriter::~WavWriter() {
  if (file_) {
    std::string ignored;
    close(ignored);
  }
}

// A closed writer can be opened again, because close() clears file_ and open() resets the
// counters.
bool WavWriter::open(const std::string& path, int sample_rate, int channels, WavFormat format, std::string& error) {
  if (file_) {
    error = "already open";
    return false;
  }
  if (channels < 1 || channels > kMaxChannels || sample_rate <= 0) {
    error = "nothing to write";
    return false;
  }
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = file_error("cannot create", path);
    return false;
  }
  path_ = path;
  format_ = format;
  channels_ = channels;
  frames_ = clipped_ = 0;
  const std::vector<std::uint8_t> header = wav_header(sample_rate, channels, format, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    error = file_error("cannot write", path);
    // On a failed header write the handle is released and the writer stays closed; the partial
    // file remains on disk.
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  // Kept for close(): the rate goes into the final header.
  rate_for_close_ = sample_rate;
  return true;
}

// Converts the block into interleaved little-endian bytes in buffer_, which is reused across
// calls, and writes it with one fwrite. The size limit is checked first, so a rejected block
// leaves the file and the counts unchanged.
bool WavWriter::write(const float* const* channels, std::size_t frames, std::string& error) {
  if (!file_) {
    error = "not open";
    return false;
  }
  const int width = width_of(format_);
  const std::uint64_t bytes_after = (frames_ + frames) * static_cast<std::uint64_t>(channels_) * width;
  if (bytes_after > kMaxDataBytes) {
    error = path_ + ": too long for a WAV file (more than 4 GB)";
    return false;
  }
  buffer_.resize(frames * static_cast<std::size_t>(channels_) * static_cast<std::size_t>(width));
  std::uint8_t* p = buffer_.data();
  // s24 uses 8388607. A sample of 0.5 in s16 gives lround(16383.5) = 16384.
  const double scale = format_ == WavFormat::s16 ? 32767.0 : 8388607.0;
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels_; ++c) {
      const float v = channels[c][i];
      if (format_ == WavFormat::f32) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        // Float samples are written as their raw bits, unclipped and uncounted.
        for (int k = 0; k < 4; ++k) *p++ = static_cast<std::uint8_t>(u >> (8 * k));
        continue;
      }
      float clipped = v;
      // NaN and infinities become silence and are counted as clipped.
      if (!std::isfinite(v)) {
        clipped = 0.0f;
        ++clipped_;
      } else if (v > 1.0f || v < -1.0f) {
        clipped = std::clamp(v, -1.0f, 1.0f);
        ++clipped_;
      }
      const auto s = static_cast<std::int32_t>(std::lround(static_cast<double>(clipped) * scale));
      // Keeps the low width bytes of the two's-complement value, so -1 in s24 becomes FF FF FF.
      const auto u = static_cast<std::uint32_t>(s);
      for (int k = 0; k < width; ++k) *p++ = static_cast<std::uint8_t>(u >> (8 * k));
    }
  }
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    error = file_error("cannot write", path_);
    return false;
  }
  // Advanced only after the whole block has reached the file.
  frames_ += frames;
  return true;
}

// The pad byte is appended while the position is still at the end of the data; then the code seeks
// to the start and overwrites the header. file_ is cleared even on failure, so a second call
// returns true.
bool WavWriter::close(std::string& error) {
  if (!file_) return true;
  const std::uint64_t data_bytes = frames_ * static_cast<std::uint64_t>(channels_) * width_of(format_);
  bool ok = true;
  if (data_bytes & 1) ok = std::fputc(0, file_) != EOF;  // chunks are padded to even sizes
  const std::vector<std::uint8_t> header = wav_header(rate_for_close_, channels_, format_, frames_);
  ok = ok && std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), file_) == header.size();
  if (!ok) error = file_error("cannot write", path_);
  // A close failure is reported only if nothing failed before it, so the first error is kept.
  if (std::fclose(file_) != 0 && ok) {
    error = file_error("cannot write", path_);
    ok = false;
  }
  file_ = nullptr;
  return ok;
}

// ---- WavReader ------------------------------------------------------------------------

WavReader::~WavReader() {
  if (file_) std::fclose(file_);
}

// Reads chunk headers until the data chunk, leaving the stream at the first sample. Each failure
// goes through fail, so an error always leaves the reader closed.
bool WavReader::open(const std::string& path, std::string& error) {
  if (file_) std::fclose(file_);
  errno = 0;
  file_ = platform::open_shared_read(path);
  if (!file_) {
    error = file_error("cannot open", path);
    return false;
  }
  auto fail = [&](const std::string& why) {
    error = path + ": " + why;
    std::fclose(file_);
    file_ = nullptr;
    return false;
  };
  std::uint8_t head[12];
  if (std::fread(head, 1, 12, file_) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return fail("not a RIFF/WAVE file");
  bool have_fmt = false;
  FmtInfo fmt;
  for (;;) {
    std::uint8_t chunk[8];
    if (std::fread(chunk, 1, 8, file_) != 8) return fail(have_fmt ? "no data chunk" : "no fmt chunk");
    const std::uint32_t length = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // fmt bodies are capped at 4096 bytes before allocation.
      if (length > 4096) return fail("bad fmt chunk");
      std::vector<std::uint8_t> body(length);
      if (std::fread(body.data(), 1, length, file_) != length) return fail("bad fmt chunk");
      std::string why;
      if (!parse_fmt(body.data(), length, fmt, why)) return fail(why);
      have_fmt = true;
      // Skips the pad byte after an odd-sized fmt body.
      if (length & 1) std::fgetc(file_);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_fmt) return fail("data before fmt chunk");
      std::string why;
      if (!check_fmt(fmt, why)) return fail(why);
      rate_ = static_cast<int>(fmt.rate);
      channels_ = fmt.channels;
      code_ = fmt.code;
      format_.bits = fmt.bits;
      format_.is_float = fmt.code == kFormatFloat;
      // The size in the header; the file may end sooner (read() stops there).
      frames_ = length / fmt.block_align;
      position_ = 0;
      return true;
    } else {
      // Other chunks are skipped along with their padding; a failed seek is reported as a missing
      // data chunk.
      if (std::fseek(file_, static_cast<long>(length + (length & 1)), SEEK_CUR) != 0) return fail("no data chunk");
    }
  }
}

// Clamps the request to the frames that remain: with frames_ 100, position_ 90 and a request of
// 64, it reads 10. Bytes of a partial trailing frame are not decoded.
std::size_t WavReader::read(float* const* out, std::size_t frames) {
  if (!file_ || position_ >= frames_) return 0;
  frames = std::min(frames, frames_ - position_);
  const std::size_t width = static_cast<std::size_t>(format_.bits / 8);
  const std::size_t frame_bytes = width * static_cast<std::size_t>(channels_);
  buffer_.resize(frames * frame_bytes);
  const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_) / frame_bytes;
  const std::uint8_t* p = buffer_.data();
  for (std::size_t i = 0; i < got; ++i)
    for (int c = 0; c < channels_; ++c, p += width) out[c][i] = sample_at(p, code_, format_.bits);
  position_ += got;
  // Shrinking frames_ makes the next call return 0.
  if (got < frames) frames_ = position_;  // the file ended before its header said
  return got;
}

}  // namespace mv::host
