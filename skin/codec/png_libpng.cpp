// PNG decoding with libpng (Linux).
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "skin/image_decode.h"

namespace mv {

namespace {

// The input bytes and the read position that read_bytes advances; libpng gets the address of this
// struct as its I/O pointer.
struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  // Compares n with the bytes left instead of adding n to at, so a large n cannot wrap; a short
  // image becomes a libpng error.
  if (n > s->size - s->at) png_error(png, "PNG image ends early");
  std::memcpy(out, s->data + s->at, n);
  s->at += n;
}

void on_error(png_structp png, png_const_charp message) {
  auto* why = static_cast<char*>(png_get_error_ptr(png));
  // why is the caller's 128-byte buffer; the message is cut to 127 characters and terminated
  // before the jump back to decode's setjmp.
  std::strncpy(why, message ? message : "PNG image damaged", 127);
  why[127] = '\0';
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Everything libpng touches between setjmp and a longjmp lives in plain
// memory owned outside this frame, so the jump skips no destructor.
bool decode(const std::uint8_t* data, std::size_t size, std::uint8_t* rgba, png_bytep* rows, std::uint32_t width,
            std::uint32_t height, char* why) {
  Source source{data, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, why, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Each png_error, including the two raised below, lands here; both structs are freed and decode
  // reports failure.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, read_bytes);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);
  // The buffers were sized from the header bytes before libpng read them, so libpng's header must
  // agree with them.
  if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height)
    png_error(png, "PNG header changed");
  const int colour = png_get_color_type(png, info);
  // Brings every colour type to 8-bit RGBA: 16-bit samples are cut to 8, small and grey samples
  // widened, palettes expanded, tRNS turned into alpha, and an opaque 0xFF alpha added where none
  // exists.
  png_set_strip_16(png);
  png_set_packing(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The row pointers below assume exactly four bytes per pixel.
  if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "PNG pixel layout not understood");
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = rgba + std::size_t{y} * width * 4;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool decode_png_libpng(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error) {
  out = {};
  if (!check_png_chunks(data, size, error)) return false;
  // Bytes 16 to 23 are the IHDR width and height, big-endian, and they size the buffers before
  // decoding starts.
  const std::uint32_t width = (std::uint32_t{data[16]} << 24) | (std::uint32_t{data[17]} << 16) |
                              (std::uint32_t{data[18]} << 8) | data[19];
  const std::uint32_t height = (std::uint32_t{data[20]} << 24) | (std::uint32_t{data[21]} << 16) |
                               (std::uint32_t{data[22]} << 8) | data[23];
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  std::vector<png_bytep> rows(height);
  char why[128] = "PNG image damaged";
  if (!decode(data, size, rgba.data(), rows.data(), width, height, why)) {
    if (error) *error = why;
    return false;
  }
  out.width = static_cast<std::int32_t>(width);
  out.height = static_cast<std::int32_t>(height);
  out.pixels.resize(std::size_t{width} * height);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    const std::uint8_t* p = &rgba[4 * i];
    // Alpha is stored inverted as transparency: RGBA (0x10, 0x20, 0x30, 0xFF) becomes 0x00102030,
    // and an alpha of 0x80 makes the top byte 0x7F.
    out.pixels[i] = (std::uint32_t(255 - p[3]) << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
  return true;
}

}  // namespace mv
