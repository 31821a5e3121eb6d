// Skins as stored in a patch: skin images (CSkinBitmap and the animated
// CAnimBitmap with its descriptor fields), font categories (SkinFontInfo)
// and the skin that holds them (SkinInfo). The skin manager
// (skin/skin_manager.h) keeps the skins of the process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/object.h"

namespace mv {

class CSkinBitmap : public CObject {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  CSkinBitmap() = default;
  explicit CSkinBitmap(std::int32_t bitmap_mode) : mode(bitmap_mode) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t mode = 0;  // 0 colour, 1 grey mask
  // Colour mode: width x height pixels 0xTTRRGGBB, rows top to bottom, TT
  // the transparency. Empty until decoded, or when loading failed.
  std::vector<std::uint32_t> pixels;
  // Mask mode: width x height bytes, 255 minus the mean of red, green and
  // blue (white gives 0).
  std::vector<std::uint8_t> mask;
  // The complete PNG image the patch stores, as stored.
  std::vector<std::uint8_t> png;
  std::string name;

  // Made by the skin layer on first need and kept with the bitmap: the
  // opaque copy for plain copying (transparent pixels black), and mask bytes
  // derived from colour pixels.
  mutable std::vector<std::uint32_t> device_copy;
  mutable std::vector<std::uint8_t> derived_mask;
};

class CAnimBitmap : public CSkinBitmap {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  CAnimBitmap() = default;
  explicit CAnimBitmap(std::int32_t bitmap_mode) : CSkinBitmap(bitmap_mode) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  std::int32_t segment_count = 5;
  std::int32_t anim_mode = 0;
  std::int32_t range_b = 50;
  std::int32_t range_a = 0;
  Rect handle_rect{0, 0, 10, 10};
  Point frame_size{10, 10};
  std::int32_t last_frame = -1;
  std::int32_t type = 1;
};

class SkinFontInfo : public CObject {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  std::string category;
  std::string face;
  std::int32_t size = 12;
  std::uint32_t colour = 0;  // 0x00BBGGRR
};

class SkinManager;

class SkinInfo {
 public:
  SkinInfo() = default;
  SkinInfo(std::string skin_name, std::int32_t skin_index) : name(std::move(skin_name)), index(skin_index) {}

  std::string name;
  std::int32_t index = 0;
  std::vector<std::shared_ptr<CSkinBitmap>> bitmaps;
  std::vector<std::unique_ptr<SkinFontInfo>> fonts;
  SkinManager* manager = nullptr;
};

// True when the two names are equal ignoring ASCII case.
bool same_skin_name(const std::string& a, const std::string& b);

}  // namespace mv
