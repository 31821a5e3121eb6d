// What the patch needs of PNG images without decoding them: the image size
// from a checked header, and the CRC of PNG chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

struct PngHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
};

// Reads the signature and the IHDR chunk (length, type, CRC, a valid
// depth and colour type, a size of at least 1 x 1). On failure answers
// false and says why in `error`.
bool read_png_header(const std::uint8_t* data, std::size_t size, PngHeader& out, std::string* error = nullptr);

std::uint32_t png_crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace mv
