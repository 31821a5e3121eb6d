// PNG decoding with the header-only stb decoder (Windows, where there is no
// libpng to link; the tests build it on Linux too and compare).
#include <cstdlib>

#include "skin/image_decode.h"

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// Caps each side that stb accepts, on top of the size limits check_png_chunks already applies to
// the header.
#define STBI_MAX_DIMENSIONS 32768
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include "stb_image.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace mv {

bool decode_png_stb(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error) {
  out = {};
  if (!check_png_chunks(data, size, error)) return false;
  // stbi_load_from_memory takes the length as an int, so larger inputs are refused before the
  // cast.
  if (size > 0x7FFFFFFF) {
    if (error) *error = "PNG image too large";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  // Asking for 4 components makes stb return RGBA whatever the file's own channel count, so
  // channels is not read afterwards.
  stbi_uc* rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
  if (!rgba) {
    if (error) *error = std::string("PNG image damaged: ") + stbi_failure_reason();
    return false;
  }
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    const stbi_uc* p = rgba + 4 * i;
    // Same packing as the libpng decoder: the top byte is 255 minus alpha, then red, green and
    // blue, so both decoders give the same layout.
    out.pixels[i] = (std::uint32_t(255 - p[3]) << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
  stbi_image_free(rgba);
  return true;
}

}  // namespace mv
