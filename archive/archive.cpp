/*
 * Reads and writes the patch archive's byte level: little-endian integers and IEEE floats,
 * rectangles and points, length-prefixed strings and escalating counts. ArchiveReader walks a
 * borrowed buffer with one cursor, pos_, that every read advances. Each read first checks the
 * bytes it needs against remaining() and throws ArchiveError carrying an offset, so a caught error
 * names where reading stopped. ArchiveWriter appends the same encodings to its own growing vector,
 * and its string and count forms are the ones the reader's string_length and count decode.
 */
#include "archive/archive.h"

#include <cstring>
#include <limits>

namespace mv {

namespace {

// Builds only the message text; the raw text and offset are also kept apart in ArchiveError, so
// callers such as the chunk code can word the problem their own way.
std::string describe(const std::string& what, std::size_t offset) {
  return "Patch file is damaged: " + what + " at byte " + std::to_string(offset) + ".";
}

// UTF-16 (little-endian units) to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(const std::uint8_t* p, std::size_t units) {
  std::string out;
  // Every unit yields at least one byte and a surrogate pair yields four from two units, so units
  // is a lower bound on the output length.
  out.reserve(units);
  // Encodes one code point as one to four UTF-8 bytes, chosen by the ranges below 0x80, below
  // 0x800, below 0x10000, and above.
  auto put = [&out](std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t c = p[2 * i] | (p[2 * i + 1] << 8);
    // A high surrogate joins the next unit only when one exists (i + 1 < units), so the read of
    // the following two bytes stays inside the units given.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      const std::uint32_t d = p[2 * i + 2] | (p[2 * i + 3] << 8);
      if (d >= 0xDC00 && d < 0xE000) {
        // Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four
        // bytes.
        put(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
        ++i;
        continue;
      }
    }
    // Any surrogate that reaches here is unpaired, either a lone low one or a high one not
    // followed by a low, and becomes U+FFFD.
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    put(c);
  }
  return out;
}

}  // namespace

ArchiveError::ArchiveError(const std::string& what, std::size_t offset)
    : std::runtime_error(describe(what, offset)), what_(what), offset_(offset) {}

void ArchiveReader::need(std::size_t n, const char* what) const {
  // The error's offset is pos_, the byte where the short read would have started.
  if (n > remaining()) fail(std::string("the data ends inside ") + what);
}

void ArchiveReader::need_items(std::uint64_t n, std::size_t min_size, const char* what) const {
  if (min_size == 0) min_size = 1;
  // Dividing remaining() rather than multiplying n keeps a huge stored count from overflowing.
  // Example: with 100 bytes left and min_size 8, at most 12 items pass. A zero min_size counts as
  // 1 so the division is defined.
  if (n > remaining() / min_size)
    fail(std::string(what) + " count " + std::to_string(n) + " larger than the data that remains");
}

std::uint8_t ArchiveReader::u8() {
  need(1, "a number");
  return data_[pos_++];
}

std::uint16_t ArchiveReader::u16() {
  need(2, "a number");
  // The first byte is the low one.
  const std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

std::uint32_t ArchiveReader::u32() {
  need(4, "a number");
  const std::uint32_t v = static_cast<std::uint32_t>(data_[pos_]) | (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
                          (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
                          (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
  pos_ += 4;
  return v;
}

float ArchiveReader::f32() {
  const std::uint32_t bits = u32();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double ArchiveReader::f64() {
  // The low word is stored first, matching ArchiveWriter::f64.
  const std::uint64_t lo = u32();
  const std::uint64_t hi = u32();
  const std::uint64_t bits = lo | (hi << 32);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

Rect ArchiveReader::rect() {
  // All 16 bytes are checked up front, so a short rectangle fails at its first byte rather than
  // after some fields were read.
  need(16, "a rectangle");
  Rect r;
  r.left = i32();
  r.top = i32();
  r.right = i32();
  r.bottom = i32();
  return r;
}

Point ArchiveReader::point() {
  need(8, "a point");
  Point p;
  p.x = i32();
  p.y = i32();
  return p;
}

// A byte below 0xFF is the length. 0xFF escapes to a 16-bit length, where 0xFFFF escapes again to
// a 32-bit one. 0xFF then 0xFFFE marks a 16-bit-character string and is followed by a second
// length prefix. The recursion passes wide_allowed false, so the marker can appear only once.
// Example: FF FE FF 03 is a wide string of 3 units, 6 bytes.
std::size_t ArchiveReader::string_length(bool wide_allowed, bool& wide) {
  const std::uint8_t b = u8();
  if (b < 0xFF) return b;
  const std::uint16_t w = u16();
  if (w == 0xFFFE) {
    if (!wide_allowed) fail("a string length marked twice as 16-bit");
    wide = true;
    return string_length(false, wide);
  }
  if (w < 0xFFFF) return w;
  const std::uint32_t l = u32();
  if (l > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    fail("string length " + std::to_string(l) + " out of range");
  return l;
}

std::string ArchiveReader::string() {
  // The start is kept so that an overlong string reports the offset of its length prefix, not of
  // its body.
  const std::size_t start = pos_;
  bool wide = false;
  const std::size_t length = string_length(true, wide);
  // A wide length counts 16-bit units, two bytes each.
  const std::size_t bytes_needed = wide ? length * 2 : length;
  if (bytes_needed > remaining())
    fail_at("string of " + std::to_string(length) + " characters longer than the data that remains", start);
  std::string out = wide ? utf16_to_utf8(data_ + pos_, length)
                         : std::string(reinterpret_cast<const char*>(data_ + pos_), length);
  pos_ += bytes_needed;
  return out;
}

// It uses the same checks as string(), so skipping fails exactly where reading would.
void ArchiveReader::skip_string() {
  const std::size_t start = pos_;
  bool wide = false;
  const std::size_t length = string_length(true, wide);
  const std::size_t bytes_needed = wide ? length * 2 : length;
  if (bytes_needed > remaining())
    fail_at("string of " + std::to_string(length) + " characters longer than the data that remains", start);
  pos_ += bytes_needed;
}

// 0xFFFF escapes to a 32-bit count, so 65535 itself is stored as FF FF FF FF 00 00.
std::uint32_t ArchiveReader::count() {
  const std::uint16_t c = u16();
  if (c != 0xFFFF) return c;
  return u32();
}

std::uint32_t ArchiveReader::int_count(const char* what) {
  // The offset is taken before the read, so the error points at the number itself.
  const std::size_t at = pos_;
  const std::int32_t n = i32();
  if (n < 0) fail_at(std::string("negative ") + what + " " + std::to_string(n), at);
  return static_cast<std::uint32_t>(n);
}

void ArchiveReader::skip(std::size_t n, const char* what) {
  need(n, what);
  pos_ += n;
}

std::vector<std::uint8_t> ArchiveReader::bytes(std::size_t n, const char* what) {
  if (n > remaining()) fail(std::string(what) + " of " + std::to_string(n) + " bytes longer than the data that remains");
  std::vector<std::uint8_t> out(data_ + pos_, data_ + pos_ + n);
  pos_ += n;
  return out;
}

// ---- Writer ------------------------------------------------------------------

void ArchiveWriter::u16(std::uint16_t v) {
  out_.push_back(static_cast<std::uint8_t>(v));
  out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ArchiveWriter::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ArchiveWriter::f32(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  u32(bits);
}

void ArchiveWriter::f64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  u32(static_cast<std::uint32_t>(bits));
  u32(static_cast<std::uint32_t>(bits >> 32));
}

void ArchiveWriter::rect(const Rect& r) {
  i32(r.left);
  i32(r.top);
  i32(r.right);
  i32(r.bottom);
}

void ArchiveWriter::point(const Point& p) {
  i32(p.x);
  i32(p.y);
}

// This never writes the 16-bit-character marker. A length of 0xFFFE takes the 32-bit form because
// 0xFF 0xFFFE would read back as that marker. Example: 300 characters gives FF 2C 01, then the
// bytes.
void ArchiveWriter::string(const std::string& s) {
  const std::size_t n = s.size();
  if (n < 0xFF) {
    u8(static_cast<std::uint8_t>(n));
  } else if (n < 0xFFFE) {
    u8(0xFF);
    u16(static_cast<std::uint16_t>(n));
  } else {
    u8(0xFF);
    u16(0xFFFF);
    u32(static_cast<std::uint32_t>(n));
  }
  bytes(reinterpret_cast<const std::uint8_t*>(s.data()), n);
}

void ArchiveWriter::count(std::uint32_t n) {
  // 0xFFFF itself takes the long form because it is the escape value.
  if (n < 0xFFFF) {
    u16(static_cast<std::uint16_t>(n));
  } else {
    u16(0xFFFF);
    u32(n);
  }
}

void ArchiveWriter::bytes(const std::uint8_t* data, std::size_t n) {
  // Nothing is appended when n is zero, whatever data points to.
  if (n) out_.insert(out_.end(), data, data + n);
}

}  // namespace mv
