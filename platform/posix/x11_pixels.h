// How the panel's pixels (0x00RRGGBB) become pixel values of an X display
// whose visual is not 24-bit red-green-blue true colour: true colour of
// another depth (15 or 16 bits) by its channel masks, and displays of 8
// bits or fewer through a palette the window allocates, a colour cube of
// up to 6 x 6 x 6 (or a grey ramp), with ordered dithering so that areas of one colour
// keep their average. Pure arithmetic, no Xlib: the tests measure it.
#pragma once

#include <cstdint>
#include <vector>

namespace mv::platform {

struct DisplayPixelFormat {
  enum class Kind { Masks, Cube, Grey };
  Kind kind = Kind::Masks;
  // Masks: where each channel's bits lie in a pixel value.
  unsigned long red_mask = 0xFF0000, green_mask = 0xFF00, blue_mask = 0xFF;
  // Cube: steps^3 display pixel values, index (r * steps + g) * steps + b
  // (each 0 ... steps - 1). Grey: the display pixel values of `steps`
  // equally spaced levels, black first.
  int steps = 6;
  std::vector<unsigned long> palette;
};

// The display pixel value of one panel pixel at (x, y) of the window (the
// position chooses the dither threshold).
unsigned long ConvertPixel(const DisplayPixelFormat& format, std::uint32_t rgb, int x, int y);

}  // namespace mv::platform
