// Decoding skin image files held in memory: PNG (libpng on Linux, the
// header-only stb decoder on Windows; both give the same pixels) and Windows
// bitmaps (read here, no system loader). Every size and offset is checked
// against the bytes; images are bounded so a small file cannot ask for
// gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

constexpr std::int32_t kMaxImageSide = 32768;
constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 24;

struct DecodedImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // width x height pixels, rows top to bottom. PNG: 0xTTRRGGBB with TT
  // the inverted alpha; BMP: opaque 0x00RRGGBB.
  std::vector<std::uint32_t> pixels;
};

// The PNG decoder of this build. 16-bit channels keep their high byte,
// palettes and low bit depths are expanded, grey becomes equal red, green
// and blue, a tRNS chunk becomes transparency. Every chunk's checksum must
// hold. On failure answers false with the reason in `error`.
bool decode_png(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error = nullptr);
// The two implementations (each built where it is used; the tests build
// both on Linux to compare them).
bool decode_png_libpng(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error);
bool decode_png_stb(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error);
// The checks both decoders rely on: signature, a valid header of a
// bounded size, every chunk complete with its checksum, an IEND.
bool check_png_chunks(const std::uint8_t* data, std::size_t size, std::string* error);

// A Windows bitmap file: 1, 4, 8 (palette, also run-length coded), 16, 24
// and 32 bits per pixel, bottom-up or top-down. Pixels are opaque.
bool decode_bmp(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error = nullptr);

// Reads a whole file, at most max_bytes; false when it cannot be opened or
// is larger.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, std::size_t max_bytes);

}  // namespace mv
