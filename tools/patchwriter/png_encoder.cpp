/*
 * Builds PNG images in memory from 32-bit packed pixels or from packed RGB bytes. Both entry
 * points go through encode, which writes the signature and an IHDR chunk, builds unfiltered scan
 * lines and wraps them as one IDAT chunk followed by IEND. The IDAT data comes from zlib's
 * compress2 when MV_HAVE_ZLIB is defined, and otherwise, or when compress2 fails, from a zlib
 * stream of uncompressed stored blocks. png_compressed reports which of these paths was built in.
 */
#include "tools/patchwriter/png_encoder.h"

#include <algorithm>

#if defined(MV_HAVE_ZLIB)
#include <zlib.h>
#endif

#include "skin/png_info.h"

namespace mv {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Big-endian, as PNG and zlib require for lengths, CRCs and checksums: 0x01020304 becomes bytes 01
// 02 03 04.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
  put_be32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  // The CRC covers the four type bytes and the body but not the length, which is why start is
  // taken after put_be32.
  put_be32(out, png_crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks.
std::vector<std::uint8_t> stored_zlib(const std::vector<std::uint8_t>& raw) {
  // Two-byte zlib header, then deflate blocks of at most 65535 bytes each, since a stored block's
  // length field is 16 bits.
  std::vector<std::uint8_t> z{0x78, 0x01};
  std::size_t pos = 0;
  // A do-while loop, so even empty input produces one final block of length 0. For 70000 bytes,
  // the loop writes a block of 65535 and then a final block of 4465.
  do {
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
  // The Adler-32 checksum of the uncompressed bytes closes the zlib stream.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put_be32(z, (b << 16) | a);
  return z;
}

std::vector<std::uint8_t> zlib_stream(const std::vector<std::uint8_t>& raw) {
#if defined(MV_HAVE_ZLIB)
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> z(size);
  if (compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) == Z_OK) {
    z.resize(size);
    return z;
  }
#endif
  return stored_zlib(raw);
}

// Scan lines of `channels` bytes per pixel, each after its filter byte 0
// ("none"), from pixel(i, out) writing pixel i.
template <typename Pixel>
std::vector<std::uint8_t> encode(std::int32_t width, std::int32_t height, std::uint8_t colour_type, std::size_t channels,
                                 Pixel pixel) {
  std::vector<std::uint8_t> out(kSignature, kSignature + 8);
  const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
  const std::size_t h = height > 0 ? static_cast<std::size_t>(height) : 0;
  std::vector<std::uint8_t> ihdr;
  put_be32(ihdr, static_cast<std::uint32_t>(w));
  put_be32(ihdr, static_cast<std::uint32_t>(h));
  ihdr.insert(ihdr.end(), {8, colour_type, 0, 0, 0});
  put_chunk(out, "IHDR", ihdr);
  // Each row holds one filter byte followed by channels*w bytes. A 2×3 RGBA image therefore takes
  // 3*(1+8) = 27 bytes.
  std::vector<std::uint8_t> raw(h * (1 + channels * w));
  std::uint8_t* at = raw.data();
  for (std::size_t y = 0; y < h; ++y) {
    *at++ = 0;
    for (std::size_t x = 0; x < w; ++x, at += channels) pixel(y * w + x, at);
  }
  put_chunk(out, "IDAT", zlib_stream(raw));
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace

// Tells callers whether IDAT data is deflate-compressed or only stored.
bool png_compressed() {
#if defined(MV_HAVE_ZLIB)
  return true;
#else
  return false;
#endif
}

std::vector<std::uint8_t> encode_png(const std::vector<std::uint32_t>& pixels, std::int32_t width,
                                     std::int32_t height) {
  return encode(width, height, 6, 4, [&](std::size_t i, std::uint8_t* out) {
    // A missing pixel becomes 0xFF000000, whose top byte maps to alpha 0, so it is fully
    // transparent.
    const std::uint32_t p = i < pixels.size() ? pixels[i] : 0xFF000000u;
    out[0] = static_cast<std::uint8_t>(p >> 16);
    out[1] = static_cast<std::uint8_t>(p >> 8);
    out[2] = static_cast<std::uint8_t>(p);
    // The top byte is inverted into alpha: 0x00112233 gives R 0x11, G 0x22, B 0x33 and A 255.
    out[3] = static_cast<std::uint8_t>(255 - (p >> 24));
  });
}

std::vector<std::uint8_t> encode_png_rgb(const std::vector<std::uint8_t>& rgb, std::int32_t width,
                                         std::int32_t height) {
  return encode(width, height, 2, 3, [&](std::size_t i, std::uint8_t* out) {
    for (std::size_t k = 0; k < 3; ++k) out[k] = 3 * i + k < rgb.size() ? rgb[3 * i + k] : 0;
  });
}

}  // namespace mv
