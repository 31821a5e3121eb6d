// Fuzz target: image files of any bytes. PNG (this build's decoder, and the
// other target's stb decoder where both are built) and BMP decoding refuse
// or give exactly width x height pixels; the same bytes as a bitmap with
// itself as its mask, in both modes, load within their sizes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "skin/image_decode.h"
#include "skin/skin_image.h"

namespace {
void check(bool ok, const mv::DecodedImage& image) {
  if (!ok) return;
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mv::platform::set_message_boxes_silent(true);
  mv::DecodedImage a, b, c;
  check(mv::decode_png(data, size, a), a);
#if defined(MV_FUZZ_BOTH_PNG)
  check(mv::decode_png_stb(data, size, b, nullptr), b);
#endif
  check(mv::decode_bmp(data, size, c), c);
  const std::vector<std::uint8_t> bytes(data, data + size);
  for (std::int32_t mode : {0, 1}) {
    mv::CAnimBitmap bitmap(mode);
    const mv::Point point{size ? data[0] % 4 : 0, size > 1 ? data[1] % 4 : 0};
    if (mv::LoadImageBytes(bitmap, bytes, false, bytes, point)) {
      if (bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height))
        std::abort();
      if (mode == 1 && bitmap.mask.size() != bitmap.pixels.size()) std::abort();
    }
  }
  mv::platform::clear_message_sink();
  return 0;
}
