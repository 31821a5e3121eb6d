/*
 * Checks the start of a PNG without decoding it: the eight-byte signature, then a first chunk that
 * must be a 13-byte IHDR with a matching CRC, a nonzero size, and a bit depth allowed for the
 * colour type. png_crc32 uses a table built once, on first use, and is public so later chunks can
 * be checked the same way. fail stores the optional reason and returns false.
 */
#include "skin/png_info.h"

#include <array>

namespace mv {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

const std::array<std::uint32_t, 256>& crc_table() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

std::uint32_t be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

std::uint32_t png_crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
  const auto& t = crc_table();
  // Inverting on entry and on exit lets a crc of 0 start a new checksum, while passing an earlier
  // result continues it over more bytes.
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = t[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool read_png_header(const std::uint8_t* data, std::size_t size, PngHeader& out, std::string* error) {
  // Signature (8), length and type (8), header data (13) and CRC (4) make 33 bytes, and every byte
  // read below lies within them.
  if (size < 8 + 8 + 13 + 4) return fail(error, "PNG image too short");
  for (int i = 0; i < 8; ++i)
    if (data[i] != kSignature[i]) return fail(error, "PNG image without its signature");
  const std::uint8_t* chunk = data + 8;
  if (be32(chunk) != 13 || chunk[4] != 'I' || chunk[5] != 'H' || chunk[6] != 'D' || chunk[7] != 'R')
    return fail(error, "PNG image without its header chunk");
  // The CRC covers the type and the data (4 + 13 bytes) but not the length, and it follows the
  // data big-endian.
  if (png_crc32(chunk + 4, 4 + 13) != be32(chunk + 8 + 13)) return fail(error, "PNG header with a wrong checksum");
  const std::uint32_t w = be32(chunk + 8);
  const std::uint32_t h = be32(chunk + 12);
  // Each side must fit the int32_t fields of PngHeader.
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return fail(error, "PNG image size out of range");
  const int depth = chunk[16];
  const int colour = chunk[17];
  bool valid = false;
  switch (colour) {
    case 0: valid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 3: valid = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 2:
    case 4:
    case 6: valid = depth == 8 || depth == 16; break;
    default: break;
  }
  if (!valid) return fail(error, "PNG image of an unknown pixel format");
  out.width = static_cast<std::int32_t>(w);
  out.height = static_cast<std::int32_t>(h);
  out.bit_depth = depth;
  out.colour_type = colour;
  return true;
}

}  // namespace mv
