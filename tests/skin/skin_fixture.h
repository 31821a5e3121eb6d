// Helpers of the skin tests: the pinned font file, a skins folder of its
// own per test, and writers for the BMP and PNG files the tests load.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "skin/skin_data.h"
#include "support/paths.h"

namespace mv::test {

// The font every pixel test uses (fonts-dejavu-core), so pixels repeat.
inline std::string pinned_font_path() {
#if defined(_WIN32)
  return "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";  // the emulator's view of /
#else
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
}

inline std::unique_ptr<platform::FontProvider> pinned_fonts() {
  std::string error;
  auto p = platform::file_font_provider({pinned_font_path()}, &error);
  return p;
}

inline void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const std::string& path, const std::string& text) {
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A fresh folder for skins: <temp>/<name>/ with the separator at its end.
inline std::string skins_folder(const std::string& name) {
  const std::string folder = temp_file(name);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder);
  return folder + "/";
}

// A 24-bit bottom-up Windows bitmap of 0x00RRGGBB pixels (rows top down).
inline std::vector<std::uint8_t> bmp24(int w, int h, const std::vector<std::uint32_t>& pixels) {
  const int stride = (w * 3 + 3) & ~3;
  std::vector<std::uint8_t> out(54 + static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0);
  auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  out[0] = 'B', out[1] = 'M';
  le32(2, static_cast<std::uint32_t>(out.size()));
  le32(10, 54);
  le32(14, 40);
  le32(18, static_cast<std::uint32_t>(w));
  le32(22, static_cast<std::uint32_t>(h));
  out[26] = 1, out[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y * w + x)];
      std::uint8_t* d = &out[54 + static_cast<std::size_t>((h - 1 - y) * stride + 3 * x)];
      d[0] = static_cast<std::uint8_t>(p), d[1] = static_cast<std::uint8_t>(p >> 8), d[2] = static_cast<std::uint8_t>(p >> 16);
    }
  return out;
}

inline std::vector<std::uint8_t> bmp24_filled(int w, int h, std::uint32_t rgb) {
  return bmp24(w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), rgb));
}

// A knob strip of `frames` frames of w x w pixels; every pixel of frame n
// is 0x00RRGGBB with the frame number in green and blue.
inline std::vector<std::uint32_t> strip_pixels(int w, int frames) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(w * frames));
  for (int f = 0; f < frames; ++f)
    for (int i = 0; i < w * w; ++i) px[static_cast<std::size_t>(f * w * w + i)] = static_cast<std::uint32_t>(f) & 0xFFFF;
  return px;
}

// A CAnimBitmap held in memory, as a patch stores one.
inline std::shared_ptr<CAnimBitmap> anim_bitmap(int w, int h, std::vector<std::uint32_t> pixels, int type, Point frame) {
  auto b = std::make_shared<CAnimBitmap>();
  b->width = w;
  b->height = h;
  b->pixels = std::move(pixels);
  b->type = type;
  b->frame_size = frame;
  b->last_frame = frame.y > 0 ? h / frame.y - 1 : 0;
  return b;
}

}  // namespace mv::test
