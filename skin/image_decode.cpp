/*
 * Checks and decodes skin images into DecodedImage: check_png_chunks walks the PNG chunk list and
 * its checksums before either PNG decoder runs, decode_png picks that decoder at build time, and
 * decode_bmp parses Windows bitmaps itself. size_allowed bounds both formats before any pixel
 * buffer is sized. Bitmap output is 0x00RRGGBB, rows top to bottom, and pixels the data never
 * reaches are left 0. read_whole_file loads a file in 16 KB blocks under a byte cap.
 */
#include "skin/image_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "skin/png_info.h"

namespace mv {

namespace {

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Both sides must be positive and within kMaxImageSide, and the area within kMaxImagePixels; the
// 64-bit arguments keep w * h from overflowing.
bool size_allowed(std::int64_t w, std::int64_t h) {
  return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

// A channel of `bits` bits widened to 8 by repeating its bits, as the
// system does for 5- and 6-bit channels.
std::uint32_t widen_channel(std::uint32_t v, int bits) {
  // For 5 bits and v = 0b10000, the loop stacks copies into 0b1000010000 and keeps the top 8 bits,
  // which gives 0x84; v = 0x1F gives 0xFF.
  if (bits <= 0) return 0;
  if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
  std::uint32_t out = 0;
  int have = 0;
  while (have < 8) {
    out = (out << bits) | v;
    have += bits;
  }
  return (out >> (have - 8)) & 0xFF;
}

struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Finds the mask's lowest set bit (shift) and the run of set bits above it (bits); 0x03E0 gives
  // shift 5 and bits 5. A zero mask yields zero channels.
  explicit Field(std::uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  std::uint32_t operator()(std::uint32_t px) const { return widen_channel((px & mask) >> shift, bits); }
};

}  // namespace

bool check_png_chunks(const std::uint8_t* data, std::size_t size, std::string* error) {
  PngHeader header;
  if (!read_png_header(data, size, header, error)) return false;
  if (!size_allowed(header.width, header.height))
    return fail(error, "PNG image of " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                           " pixels is too large");
  // Walks the chunks from just after the 8-byte signature; each chunk is a 4-byte length, a 4-byte
  // type, the data, and a 4-byte CRC over type and data.
  std::size_t at = 8;
  bool data_seen = false;
  while (at + 12 <= size) {
    const std::uint32_t length = be32(data + at);
    if (length > size - at - 12) return fail(error, "PNG chunk runs past the end of the image");
    const std::uint8_t* type = data + at + 4;
    if (png_crc32(type, 4 + std::size_t{length}) != be32(data + at + 8 + length))
      return fail(error, "PNG chunk with a wrong checksum");
    if (std::memcmp(type, "IDAT", 4) == 0) data_seen = true;
    // Stops at the first IEND, ignoring any bytes after it, and requires an IDAT chunk before it.
    if (std::memcmp(type, "IEND", 4) == 0) {
      if (!data_seen) return fail(error, "PNG image without image data");
      return true;
    }
    at += 12 + std::size_t{length};
  }
  return fail(error, "PNG image without its end chunk");
}

bool decode_png(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error) {
#ifdef MV_PNG_STB
  return decode_png_stb(data, size, out, error);
#else
  return decode_png_libpng(data, size, out, error);
#endif
}

bool decode_bmp(const std::uint8_t* d, std::size_t size, DecodedImage& out, std::string* error) {
  out = {};
  if (size < 14 + 12 || d[0] != 'B' || d[1] != 'M') return fail(error, "not a Windows bitmap file");
  const std::uint32_t bits_at = le32(d + 10);
  const std::uint32_t header_size = le32(d + 14);
  if (header_size < 12 || header_size > size - 14) return fail(error, "bitmap header runs past the end of the file");
  std::int64_t width = 0, height = 0;
  int bpp = 0;
  std::uint32_t compression = 0, colours_used = 0;
  // Headers under 40 bytes use 16-bit unsigned sizes and carry no compression field or palette
  // count; larger headers use signed 32-bit sizes, where a negative height means the rows are
  // stored top to bottom.
  const bool core = header_size < 40;
  if (core) {
    width = le16(d + 18);
    height = le16(d + 20);
    bpp = le16(d + 24);
  } else {
    width = static_cast<std::int32_t>(le32(d + 18));
    height = static_cast<std::int32_t>(le32(d + 22));
    bpp = le16(d + 28);
    compression = le32(d + 30);
    colours_used = le32(d + 46);
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (!size_allowed(width, height))
    return fail(error, "bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  // Colour masks: in the header from version 2 on, else after a 40-byte
  // header when the bitmap says it has them.
  Field red, green, blue;
  std::size_t after_header = 14 + std::size_t{header_size};
  // With a 40-byte header the three masks follow it, and the palette or pixels start 12 bytes
  // later; headers of 52 bytes or more hold the masks at the same offset.
  if (compression == 3 || compression == 6) {
    std::size_t masks_at = 14 + 40;
    if (header_size == 40) {
      if (size < 14 + 40 + 12) return fail(error, "bitmap colour masks missing");
      after_header += 12;
    } else if (header_size < 52) {
      return fail(error, "bitmap colour masks missing");
    }
    red = Field(le32(d + masks_at));
    green = Field(le32(d + masks_at + 4));
    blue = Field(le32(d + masks_at + 8));
  } else if (bpp == 16) {
    // Without masks, 16-bit pixels default to five bits per channel and 32-bit pixels to 8-bit
    // channels.
    red = Field(0x7C00), green = Field(0x03E0), blue = Field(0x001F);
  } else {
    red = Field(0xFF0000), green = Field(0xFF00), blue = Field(0xFF);
  }
  const bool rle = compression == 1 || compression == 2;
  // Run-length coding is accepted only as code 1 with 8 bits or code 2 with 4 bits, and never
  // top-down; all other pixels must use code 0, 3 or 6.
  if (rle ? !((compression == 1 && bpp == 8) || (compression == 2 && bpp == 4)) || top_down
          : !(compression == 0 || compression == 3 || compression == 6))
    return fail(error, "bitmap compression " + std::to_string(compression) + " is not supported");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return fail(error, "bitmap of " + std::to_string(bpp) + " bits per pixel");
  // The palette.
  std::vector<std::uint32_t> palette;
  if (bpp <= 8) {
    const std::size_t entry = core ? 3 : 4;
    // Entries are 3 bytes (blue, green, red) after a small header and 4 bytes otherwise; the count
    // falls back to 2^bpp when it is zero or too large, and shrinks to what the file holds.
    std::size_t count = colours_used && colours_used <= (1u << bpp) ? colours_used : (1u << bpp);
    if (after_header + count * entry > size) count = (size - after_header) / entry;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = d + after_header + i * entry;
      palette.push_back((std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0]);
    }
  }
  // Indices past the palette read as black.
  auto colour = [&](std::uint32_t index) { return index < palette.size() ? palette[index] : 0u; };
  if (bits_at >= size) return fail(error, "bitmap pixels missing");
  const std::uint8_t* bits = d + bits_at;
  const std::size_t available = size - bits_at;
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  out.width = static_cast<std::int32_t>(width);
  out.height = static_cast<std::int32_t>(height);
  out.pixels.assign(w * h, 0);
  // Maps a file row to an image row and drops anything outside the image: with h = 4, a bottom-up
  // file puts file row 0 at y = 3.
  auto put = [&](std::size_t x, std::size_t file_row, std::uint32_t px) {
    if (x >= w || file_row >= h) return;
    const std::size_t y = top_down ? file_row : h - 1 - file_row;
    out.pixels[y * w + x] = px;
  };
  if (rle) {
    // Runs and escapes; whatever the codes say, only pixels inside the
    // image are written.
    std::size_t i = 0, x = 0, row = 0;
    const bool four = compression == 2;
    // Each pair is a count and a value; a zero count makes the value an escape: 0 ends the row, 1
    // ends the bitmap, 2 moves by the next two bytes, and larger values start a literal run.
    while (i + 1 < available && row < h) {
      const std::uint8_t n = bits[i], v = bits[i + 1];
      i += 2;
      if (n > 0) {
        for (std::size_t k = 0; k < n; ++k, ++x)
          put(x, row, colour(four ? ((k & 1) ? v & 0x0F : v >> 4) : v));
      } else if (v == 0) {
        x = 0, ++row;
      } else if (v == 1) {
        break;
      } else if (v == 2) {
        if (i + 1 >= available) break;
        x += bits[i], row += bits[i + 1];
        i += 2;
      } else {
        const std::size_t bytes = four ? (v + 1u) / 2 : v;
        if (i + bytes > available) break;
        for (std::size_t k = 0; k < v; ++k, ++x) {
          const std::uint8_t b = bits[i + (four ? k / 2 : k)];
          put(x, row, colour(four ? ((k & 1) ? b & 0x0F : b >> 4) : b));
        }
        // Literal runs are padded to an even byte count: an eight-bit run with v = 5 uses 5 bytes
        // and skips 6, and a four-bit run uses 3 and skips 4.
        i += (bytes + 1) & ~std::size_t{1};
      }
    }
    return true;
  }
  // Rows are padded to four bytes: w = 3 at 24 bits has 9 bytes of pixels and a stride of 12, and
  // only the last row may stop after its 9 bytes.
  const std::size_t stride = ((w * static_cast<std::size_t>(bpp) + 31) / 32) * 4;
  if (stride * (h - 1) + (w * static_cast<std::size_t>(bpp) + 7) / 8 > available)
    return fail(error, "bitmap pixels run past the end of the file");
  for (std::size_t r = 0; r < h; ++r) {
    const std::uint8_t* row = bits + r * stride;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t px = 0;
      switch (bpp) {
        case 1: px = colour((row[x >> 3] >> (7 - (x & 7))) & 1); break;
        case 4: px = colour((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4); break;
        case 8: px = colour(row[x]); break;
        case 16: {
          const std::uint32_t v = le16(row + 2 * x);
          px = (red(v) << 16) | (green(v) << 8) | blue(v);
          break;
        }
        case 24: px = (std::uint32_t{row[3 * x + 2]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) | row[3 * x]; break;
        default: {
          const std::uint32_t v = le32(row + 4 * x);
          px = (red(v) << 16) | (green(v) << 8) | blue(v);
          break;
        }
      }
      put(x, r, px);
    }
  }
  return true;
}

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, std::size_t max_bytes) {
  out.clear();
  std::FILE* f = platform::open_shared_read(path);
  if (!f) return false;
  std::uint8_t buffer[16384];
  bool ok = true;
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    // Fails and leaves out empty as soon as the total would pass max_bytes; a file of exactly
    // max_bytes is accepted.
    if (out.size() + n > max_bytes) {
      ok = false;
      break;
    }
    out.insert(out.end(), buffer, buffer + n);
    // A block shorter than the buffer marks the end of reading.
    if (n < sizeof buffer) break;
  }
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

}  // namespace mv
