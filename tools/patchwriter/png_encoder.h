// A plain PNG encoder (uncompressed deflate blocks) for the tools and tests:
// the patch writer stores bitmaps that have pixels but no PNG of their own
// with it, and the text form turns pixels into PNG images.
#pragma once

#include <cstdint>
#include <vector>

namespace mv {

// An 8-bit RGBA PNG of the pixels (0xTTRRGGBB, TT the transparency, so
// alpha = 255 - TT). pixels.size() must be width x height.
std::vector<std::uint8_t> encode_png(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height);

}  // namespace mv
