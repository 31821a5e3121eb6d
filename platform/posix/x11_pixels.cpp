#include "platform/posix/x11_pixels.h"

#include <algorithm>
#include <bit>

namespace mv::platform {

namespace {

// A channel value 0 ... 255 scaled to a mask's bits.
unsigned long to_mask(unsigned value, unsigned long mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long top = mask >> shift;
  return ((value * top + 127) / 255) << shift;
}

// 4 x 4 ordered dither thresholds, 0 ... 15.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A channel value reduced to one of `steps` levels, dithered by position.
int dithered_level(unsigned value, int steps, int x, int y) {
  const int threshold = kBayer[y & 3][x & 3];
  // value / 255 x (steps - 1), rounded up where the threshold says so.
  const int scaled = static_cast<int>(value) * (steps - 1) * 16 / 255;
  return std::min(steps - 1, (scaled + threshold) / 16);
}

}  // namespace

unsigned long ConvertPixel(const DisplayPixelFormat& f, std::uint32_t rgb, int x, int y) {
  const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  switch (f.kind) {
    case DisplayPixelFormat::Kind::Masks:
      return to_mask(r, f.red_mask) | to_mask(g, f.green_mask) | to_mask(b, f.blue_mask);
    case DisplayPixelFormat::Kind::Cube: {
      const int n = f.steps;
      if (n < 2 || f.palette.size() < static_cast<std::size_t>(n * n * n)) return 0;
      const int ri = dithered_level(r, n, x, y), gi = dithered_level(g, n, x, y), bi = dithered_level(b, n, x, y);
      return f.palette[static_cast<std::size_t>((ri * n + gi) * n + bi)];
    }
    case DisplayPixelFormat::Kind::Grey: {
      const int n = f.steps;
      if (n < 2 || f.palette.size() < static_cast<std::size_t>(n)) return f.palette.empty() ? 0 : f.palette[0];
      const unsigned grey = (r * 299 + g * 587 + b * 114 + 500) / 1000;
      return f.palette[static_cast<std::size_t>(dithered_level(grey, n, x, y))];
    }
  }
  return 0;
}

}  // namespace mv::platform
