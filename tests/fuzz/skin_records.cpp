// Fuzz target: the skins a patch stores (images with their animation
// fields, PNG or raw pixels, font categories). Any bytes in place of the
// skin block are refused or read; what is read is decoded by the skin
// manager and drawn at several values without reading outside an image.
#include <cstdint>
#include <vector>

#include "document/patch_file.h"
#include "fuzz/skin_block.h"
#include "skin/canvas.h"
#include "skin/skin_image.h"
#include "skin/skin_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes = mv::test::skin_block_archive(data, size);
  mv::PatchReadResult r = mv::read_patch(bytes.data(), bytes.size());
  if (r.status != mv::PatchReadStatus::ok) return 0;
  mv::SkinManager manager;
  manager.SetSkinsFolder("/nonexistent-skins-folder/");
  manager.ReadSkins(r.contents.skins);
  mv::Surface s(40, 40, 0xFFFFFF);
  for (std::size_t i = 0; i < manager.SkinCount(); ++i) {
    mv::SkinInfo* skin = manager.SkinAt(static_cast<int>(i));
    for (const auto& b : skin->bitmaps) {
      if (!b) continue;
      for (double v : {0.0, 37.5, 100.0}) mv::DrawAnimBitmap(s.canvas(), *b, mv::AnimPosition(*b, v));
      mv::DrawAnimBitmap(s.canvas(), *b, mv::WrapFramePosition(*b, 0.25, 1.0, 0.5));
      mv::PaintBackground(s.canvas(), b.get(), 0);
      const mv::MaskView m = mv::MaskOf(*b);
      s.canvas().TintMaskInto(m, -3, -3, m.width, m.height, 0, 0, 0x204080);
      const mv::ImageView img = mv::ImageOf(*b);
      s.canvas().BlendIntoGamma(img, 5, 5, img.width, img.height, 1, 1);
    }
    (void)manager.GetFontInfo(skin, "title");
  }
  return 0;
}
