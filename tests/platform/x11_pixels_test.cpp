// The panel's pixels converted for X displays that are not 24-bit colour:
// by channel masks, and dithered into a colour cube or grey ramp whose mean
// over an area keeps the colour.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/posix/x11_pixels.h"

namespace mv::platform {
namespace {

TEST(X11Pixels, MasksScaleEachChannelToItsBits) {
  DisplayPixelFormat f;
  f.red_mask = 0xF800, f.green_mask = 0x07E0, f.blue_mask = 0x001F;
  EXPECT_EQ(ConvertPixel(f, 0xFFFFFF, 0, 0), 0xFFFFu);
  EXPECT_EQ(ConvertPixel(f, 0x000000, 0, 0), 0u);
  EXPECT_EQ(ConvertPixel(f, 0xFF0000, 3, 7), 0xF800u);
  EXPECT_EQ(ConvertPixel(f, 0x808080, 0, 0), (16u << 11) | (32u << 5) | 16u);
  f.red_mask = 0x7C00, f.green_mask = 0x03E0, f.blue_mask = 0x001F;  // 15 bits
  EXPECT_EQ(ConvertPixel(f, 0x00FF00, 0, 0), 0x03E0u);
}

// The palette entry of each cube cell is its index, so the test reads the
// levels back.
TEST(X11Pixels, DitheredCubeKeepsTheMeanOfAnArea) {
  for (int steps : {6, 5, 3}) {
    DisplayPixelFormat f;
    f.kind = DisplayPixelFormat::Kind::Cube;
    f.steps = steps;
    for (int i = 0; i < steps * steps * steps; ++i) f.palette.push_back(static_cast<unsigned long>(i));
    for (std::uint32_t colour : {0x000000u, 0xFFFFFFu, 0x336699u, 0x7F7F7Fu, 0xE67814u}) {
      double sum[3] = {0, 0, 0};
      int worst = 0;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          const unsigned long v = ConvertPixel(f, colour, x, y);
          const int level[3] = {static_cast<int>(v) / (steps * steps), static_cast<int>(v) / steps % steps,
                                static_cast<int>(v) % steps};
          for (int k = 0; k < 3; ++k) {
            const double shown = level[k] * 255.0 / (steps - 1);
            const int wanted = static_cast<int>((colour >> (16 - 8 * k)) & 0xFF);
            sum[k] += shown;
            worst = std::max(worst, std::abs(static_cast<int>(shown) - wanted));
          }
        }
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(sum[k] / 16, static_cast<double>((colour >> (16 - 8 * k)) & 0xFF), 255.0 / (steps - 1) / 16 + 0.5)
            << steps << " " << std::hex << colour << " channel " << k;
      EXPECT_LE(worst, 255 / (steps - 1) + 1);
    }
  }
}

TEST(X11Pixels, GreyRampByLuminance) {
  DisplayPixelFormat f;
  f.kind = DisplayPixelFormat::Kind::Grey;
  f.steps = 2;
  f.palette = {100, 200};  // black and white cells
  EXPECT_EQ(ConvertPixel(f, 0x000000, 1, 1), 100u);
  EXPECT_EQ(ConvertPixel(f, 0xFFFFFF, 1, 1), 200u);
  int white = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) white += ConvertPixel(f, 0x808080, x, y) == 200u;
  EXPECT_EQ(white, 8);  // half the area for mid grey
  f.palette.clear();  // no cells: nothing better than 0
  EXPECT_EQ(ConvertPixel(f, 0x808080, 0, 0), 0u);
}

}  // namespace
}  // namespace mv::platform

#endif
