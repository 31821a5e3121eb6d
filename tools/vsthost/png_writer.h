// PNG images for the command-line host's pictures: 8-bit RGB, compressed
// with zlib where the build has it, else in stored blocks (larger files that
// every reader takes).
#pragma once

#include <cstdint>
#include <vector>

namespace mv::host {

// rgb holds width * height pixels of three bytes, rows top to bottom.
std::vector<std::uint8_t> encode_png_rgb(const std::vector<std::uint8_t>& rgb, int width, int height);

// Whether encode_png_rgb compresses (false: stored blocks).
bool png_compressed();

}  // namespace mv::host
