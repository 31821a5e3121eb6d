// The byte level of the patch archive: little-endian numbers, rectangles,
// counted strings and counts, read with every length checked against the
// bytes that remain, and written the same way. Object tags and the shared
// class/object numbering are built on these by the patch reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/object.h"

namespace mv {

// A damaged archive: what was wrong and at which byte.
class ArchiveError : public std::runtime_error {
 public:
  ArchiveError(const std::string& what, std::size_t offset);
  const std::string& what_text() const { return what_; }
  std::size_t offset() const { return offset_; }

 private:
  std::string what_;
  std::size_t offset_;
};

// Object tags.
constexpr std::uint16_t kNullTag = 0;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
constexpr std::size_t kMaxClassNameLength = 63;

class ArchiveReader {
 public:
  ArchiveReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t offset() const { return pos_; }
  std::size_t size() const { return size_; }
  std::size_t remaining() const { return size_ - pos_; }

  [[noreturn]] void fail(const std::string& what) const { throw ArchiveError(what, pos_); }
  [[noreturn]] static void fail_at(const std::string& what, std::size_t offset) { throw ArchiveError(what, offset); }

  std::uint8_t u8();
  std::uint16_t u16();
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32();
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  float f32();
  double f64();
  Rect rect();
  Point point();
  // A counted string: 8-bit characters as stored; 16-bit strings come back
  // as UTF-8.
  std::string string();
  // Steps over a counted string without copying it, checked the same way.
  void skip_string();
  // A 16-bit count, or 65535 and a 32-bit count.
  std::uint32_t count();
  // A non-negative 32-bit number used as a count; `what` names it in the
  // error.
  std::uint32_t int_count(const char* what);
  void skip(std::size_t n, const char* what);
  std::vector<std::uint8_t> bytes(std::size_t n, const char* what);
  // Refuses a list of n items of at least min_size bytes each that cannot
  // fit into what remains: checked before anything is allocated for it.
  void need_items(std::uint64_t n, std::size_t min_size, const char* what) const;

 private:
  void need(std::size_t n, const char* what) const;
  std::size_t string_length(bool wide_allowed, bool& wide);

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

class ArchiveWriter {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v);
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v);
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void f32(float v);
  void f64(double v);
  void rect(const Rect& r);
  void point(const Point& p);
  void string(const std::string& s);
  void count(std::uint32_t n);
  void bytes(const std::uint8_t* data, std::size_t n);
  void bytes(const std::vector<std::uint8_t>& b) { bytes(b.data(), b.size()); }
  void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }

  std::vector<std::uint8_t>& data() { return out_; }
  std::size_t size() const { return out_.size(); }

 private:
  std::vector<std::uint8_t> out_;
};

}  // namespace mv
