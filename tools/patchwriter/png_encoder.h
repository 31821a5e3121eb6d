// The one PNG encoder of the tools and tests: the patch writer stores bitmaps
// that have pixels but no PNG of their own with it, the text form turns
// pixels into PNG images, and mvhost writes its pictures with it. Compressed
// with zlib where the build has it (libpng's own dependency), else in stored
// blocks (larger files that every reader takes).
#pragma once

#include <cstdint>
#include <vector>

namespace mv {

// An 8-bit RGBA PNG of the pixels (0xTTRRGGBB, TT the transparency, so
// alpha = 255 - TT). pixels.size() must be width x height.
std::vector<std::uint8_t> encode_png(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height);

// An 8-bit RGB PNG: rgb holds width x height pixels of three bytes, rows top
// to bottom.
std::vector<std::uint8_t> encode_png_rgb(const std::vector<std::uint8_t>& rgb, std::int32_t width, std::int32_t height);

// Whether the encoder compresses (false: stored blocks).
bool png_compressed();

}  // namespace mv
