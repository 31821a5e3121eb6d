// Fuzz target: an image descriptor of any text sets only what it may, and
// drawing a strip with whatever it set never reads outside the image nor
// writes outside the canvas.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "skin/canvas.h"
#include "skin/skin_image.h"
#include "skin/skin_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  mv::CAnimBitmap b;
  b.width = 16;
  b.height = 64;
  b.pixels.assign(16 * 64, 0x80112233u);
  const mv::DescriptorResult r = mv::ParseDescriptor(text, b);
  if (r.frame_size_given && b.frame_size.y > 0) b.last_frame = b.height / b.frame_size.y - 1;
  if (b.type == 1 && b.anim_mode == 7) std::abort();  // mode comes only from the table
  mv::Surface s(24, 24, 0xFFFFFF);
  for (double v : {-5.0, 0.0, 0.6, 50.0, 99.4, 100.0, 1e9})
    mv::DrawAnimBitmap(s.canvas(), b, mv::AnimPosition(b, v));
  mv::DrawAnimBitmap(s.canvas(), b, mv::WrapFramePosition(b, 0.7, -3.0, 2.5));
  mv::PaintBackground(s.canvas(), &b, 0xC0C0C0);
  return 0;
}
