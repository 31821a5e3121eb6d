/*
 * Builds a whole PNG file in memory from 8-bit RGB pixels: the signature, IHDR, one IDAT holding
 * all scan lines, and an empty IEND. put_chunk frames each chunk with its length and CRC-32. The
 * scan lines are deflated with compress2 when MV_HAVE_ZLIB is defined and that call succeeds.
 * Otherwise stored_zlib wraps them uncompressed.
 */
#include "tools/vsthost/png_writer.h"

#include <algorithm>
#include <array>

#if defined(MV_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace mv::host {

namespace {

std::uint32_t crc32_of(const std::uint8_t* data, std::size_t n) {
  // Built once, on first use. Each entry is the CRC of one byte value, so the loop below needs one
  // lookup per byte.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The CRC covers the type and body but not the length, which is why start is taken after the
// length is written.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
  put_be32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, crc32_of(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks.
std::vector<std::uint8_t> stored_zlib(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> z{0x78, 0x01};
  std::size_t pos = 0;
  do {
    // A stored block holds at most 65535 bytes, so 150000 bytes become blocks of 65535, 65535 and
    // 18930. Empty input still gives one empty final block.
    const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed bytes, which ends every zlib stream.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put_be32(z, (b << 16) | a);
  return z;
}

}  // namespace

bool png_compressed() {
#if defined(MV_HAVE_ZLIB)
  return true;
#else
  return false;
#endif
}

std::vector<std::uint8_t> encode_png_rgb(const std::vector<std::uint8_t>& rgb, int width, int height) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> out(kSignature, kSignature + 8);
  // Negative sizes become zero, leaving no scan lines.
  const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
  const std::size_t h = height > 0 ? static_cast<std::size_t>(height) : 0;
  std::vector<std::uint8_t> ihdr;
  put_be32(ihdr, static_cast<std::uint32_t>(w));
  put_be32(ihdr, static_cast<std::uint32_t>(h));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
  put_chunk(out, "IHDR", ihdr);
  // Scan lines: filter byte 0 ("none"), then the pixels.
  std::vector<std::uint8_t> raw;
  raw.reserve(h * (1 + 3 * w));
  for (std::size_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (std::size_t i = 0; i < 3 * w; ++i) {
      const std::size_t at = y * 3 * w + i;
      // Pixels missing from a short rgb buffer are written as black.
      raw.push_back(at < rgb.size() ? rgb[at] : 0);
    }
  }
  std::vector<std::uint8_t> z;
#if defined(MV_HAVE_ZLIB)
  // size starts as the buffer's room and is set to the number of bytes actually written.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  z.resize(size);
  if (compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) == Z_OK)
    z.resize(size);
  else
    z = stored_zlib(raw);
#else
  z = stored_zlib(raw);
#endif
  put_chunk(out, "IDAT", z);
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace mv::host
