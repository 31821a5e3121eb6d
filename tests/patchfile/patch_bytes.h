// Builds patch archives byte by byte for the tests, straight from the file
// layout (independent of the product's writer): numbers, counted strings,
// counts and the object tags with their numbering.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace mv::test {

class Bytes {
 public:
  Bytes& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  Bytes& f32(float v) {
    std::uint32_t x;
    std::memcpy(&x, &v, 4);
    return u32(x);
  }
  Bytes& f64(double v) {
    std::uint64_t x;
    std::memcpy(&x, &v, 8);
    return u32(static_cast<std::uint32_t>(x)).u32(static_cast<std::uint32_t>(x >> 32));
  }
  Bytes& rect(int l, int t, int r, int bo) { return i32(l).i32(t).i32(r).i32(bo); }
  Bytes& point(int x, int y) { return i32(x).i32(y); }
  // Length prefix: one byte below 255, else 255 and 16 bits below 65534,
  // else 255, 65535 and 32 bits.
  Bytes& str(const std::string& s) {
    if (s.size() < 255) {
      u8(static_cast<std::uint8_t>(s.size()));
    } else if (s.size() < 65534) {
      u8(255).u16(static_cast<std::uint16_t>(s.size()));
    } else {
      u8(255).u16(65535).u32(static_cast<std::uint32_t>(s.size()));
    }
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& count(std::uint32_t n) { return n < 0xFFFF ? u16(static_cast<std::uint16_t>(n)) : u16(0xFFFF).u32(n); }
  Bytes& raw(const std::vector<std::uint8_t>& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  Bytes& null() { return u16(0); }

  // A new object of a class: the class is introduced on its first use.
  // Answers the object's number.
  std::uint32_t object(const std::string& cls, int schema = 1) {
    auto it = classes.find(cls);
    if (it == classes.end()) {
      u16(0xFFFF).u16(static_cast<std::uint16_t>(schema)).u16(static_cast<std::uint16_t>(cls.size()));
      b.insert(b.end(), cls.begin(), cls.end());
      classes[cls] = next++;
    } else if (it->second < 0x7FFF) {
      u16(static_cast<std::uint16_t>(0x8000 | it->second));
    } else {
      u16(0x7FFF).u32(0x80000000u | it->second);  // 32-bit class tag
    }
    return next++;
  }
  // A reference to an object read before: 16 bits below 32767, else 32767
  // and 32 bits.
  Bytes& ref(std::uint32_t number) {
    return number < 0x7FFF ? u16(static_cast<std::uint16_t>(number)) : u16(0x7FFF).u32(number);
  }

  std::size_t size() const { return b.size(); }

  std::vector<std::uint8_t> b;
  std::map<std::string, std::uint32_t> classes;
  std::uint32_t next = 1;
};

}  // namespace mv::test
