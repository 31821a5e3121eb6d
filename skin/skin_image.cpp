/*
 * Finds, loads and draws skin images. GetBitmap looks a name up in a skin under the manager's
 * lock. On a miss it loads the file and its descriptor from the skin's folder, then from the
 * default skin's folder, and stores the result in the skin even when nothing loaded. Loading
 * decodes PNG or BMP bytes into 0xTTRRGGBB pixels, applies a BMP mask or transparent colour, and
 * clears the cached device copy and derived mask; ImageOf, MaskOf and ToDeviceBitmap rebuild these
 * caches lazily. AnimPosition turns a 0 ... 100 value into the pixel offset that DrawAnimBitmap
 * uses.
 */
#include "skin/skin_image.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/platform.h"
#include "skin/image_decode.h"
#include "skin/skin_manager.h"
#include "skin/skin_text.h"

namespace mv {

namespace {

// Image files and descriptors larger than these are not skin files.
constexpr std::size_t kMaxImageFileBytes = std::size_t{1} << 28;
constexpr std::size_t kMaxDescriptorBytes = std::size_t{1} << 20;

int clamp_int(std::int64_t v) {
  // Results are clamped to plus or minus 2^30 (1073741824), so they fit an int and the sum of two
  // such values still fits.
  return static_cast<int>(std::clamp<std::int64_t>(v, -(std::int64_t{1} << 30), std::int64_t{1} << 30));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t name_start(const std::string& path) {
  const std::size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? 0 : sep + 1;
}

// Where the extension starts (its "."), or npos: only a "." in the file
// name counts, not one in a folder name.
std::size_t extension_dot(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  // For "skins/v1.2/knob" the last dot lies before name_start, inside a folder name, so the answer
  // is npos: there is no extension.
  return dot == std::string::npos || dot < name_start(path) ? std::string::npos : dot;
}

// substr with npos keeps the whole string, so a path without an extension comes back unchanged.
std::string without_extension(const std::string& path) { return path.substr(0, extension_dot(path)); }

std::string lower_extension(const std::string& path) {
  const std::size_t dot = extension_dot(path);
  std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), lower);
  return ext;
}

// Patches written on Windows name sub-folders with "\".
std::string native_path(std::string path) {
  if (platform::path_separator() != '\\') std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

bool HasImage(const CSkinBitmap& b) {
  // The product is taken in size_t after negative sides become 0. The buffer must match the size
  // exactly, so pixels of any other length count as no image.
  const std::size_t n = static_cast<std::size_t>(std::max(0, b.width)) * static_cast<std::size_t>(std::max(0, b.height));
  return n > 0 && (b.pixels.size() == n || b.mask.size() == n);
}

// ---- Looking up --------------------------------------------------------------

std::shared_ptr<CSkinBitmap> GetBitmap(SkinInfo* skin, const std::string& name, std::int32_t mode) {
  // A null skin, or one without a manager, uses the process-wide manager.
  return GetBitmap(skin, name, mode, skin && skin->manager ? *skin->manager : GetSkinManager());
}

std::shared_ptr<CSkinBitmap> GetBitmap(SkinInfo* skin, const std::string& name, std::int32_t mode,
                                       SkinManager& manager) {
  if (!skin) skin = manager.FindSkin("default");
  // Entries are keyed by name without extension, so "knob.png", "knob.bmp" and "knob" all share
  // one entry.
  const std::string key = name.substr(0, extension_dot(name));
  auto find = [&]() -> const std::shared_ptr<CSkinBitmap>* {
    for (const auto& b : skin->bitmaps)
      if (b && b->name == key) return &b;
    return nullptr;
  };
  {
    auto lock = manager.Lock();
    // An entry kept from an earlier failed load gives null at once; its files are not tried again.
    if (const auto* found = find()) return HasImage(**found) ? *found : nullptr;
  }
  // A CAnimBitmap is always made, so that a descriptor can set its animation fields. The files are
  // read below without the lock held.
  auto bitmap = std::make_shared<CAnimBitmap>(mode);
  bitmap->name = key;
  std::string skin_name = skin->name;
  // Said once per text, without a box that waits: the panel shows them in
  // its own pop-up.
  for (;;) {
    // A name containing ':' is used as the path as it stands; any other name is joined to the
    // folder of the skin being tried.
    std::string path = name.find(':') != std::string::npos ? name : manager.SkinFolder(skin_name) + name;
    path = native_path(path);
    // Without an extension, ".png" is used when that file exists, else ".bmp".
    if (extension_dot(path) == std::string::npos) path += platform::file_exists(path + ".png") ? ".png" : ".bmp";
    std::string error;
    const bool loaded = LoadWithDescriptor(*bitmap, path, &error);
    if (!error.empty())
      manager.Report(error + " (" + path + ")", "Error", platform::MB_OK_ONLY | platform::MB_ICON_ERROR);
    if (loaded) break;
    // A failure in the default skin's folder is reported and ends the loop; any other skin is
    // retried once as "default", so at most two folders are tried.
    if (same_skin_name(skin_name, "default")) {
      manager.Report("Error Loading Image.  Check this file exists: " + path, "Morvatone",
                     platform::MB_OK_ONLY | platform::MB_ICON_INFO);
      break;
    }
    skin_name = "default";
  }
  // Kept whether or not it loaded, so a missing image is looked for (and
  // reported) once per skin.
  auto lock = manager.Lock();
  // Another thread may have stored the same name while the files were read; its entry wins and
  // this bitmap is dropped, so each name has one entry.
  if (const auto* found = find()) return HasImage(**found) ? *found : nullptr;
  skin->bitmaps.push_back(bitmap);
  return HasImage(*bitmap) ? bitmap : nullptr;
}

// ---- Loading -----------------------------------------------------------------

bool LoadWithDescriptor(CAnimBitmap& bitmap, const std::string& image_path, std::string* error) {
  DescriptorResult d;
  std::vector<std::uint8_t> text;
  const std::string descriptor = without_extension(image_path) + ".txt";
  // The descriptor is parsed before the image because its transparent point is needed for loading.
  // A missing, unreadable or oversized descriptor leaves d default-constructed.
  if (platform::file_exists(descriptor) && read_whole_file(descriptor, text, kMaxDescriptorBytes))
    d = ParseDescriptor(std::string(text.begin(), text.end()), bitmap);
  if (!LoadImageFile(bitmap, image_path, d.transparent, error)) return false;
  // A frame of no height (or width) cannot divide the image: it is then
  // one frame. A frame taller than the image leaves frame 0, drawn as far
  // as the image reaches.
  if (d.frame_size_given && bitmap.frame_size.x > 0 && bitmap.frame_size.y > 0) {
    // Example: a 330-row image with 32-row frames holds 330 / 32 = 10 whole frames, so last_frame
    // is 9 and the 10 leftover rows belong to no frame.
    bitmap.last_frame = std::max(0, bitmap.height / bitmap.frame_size.y - 1);
  } else {
    bitmap.frame_size = {bitmap.width, bitmap.height};
    bitmap.last_frame = 0;
  }
  return true;
}

bool LoadImageFile(CSkinBitmap& bitmap, const std::string& path, Point transparent, std::string* error) {
  // A missing or unreadable file returns false without setting error, so GetBitmap silently moves
  // on to the next folder.
  if (!platform::file_exists(path)) return false;
  std::vector<std::uint8_t> bytes, mask;
  if (!read_whole_file(path, bytes, kMaxImageFileBytes)) return false;
  // The decoder is chosen by extension alone, ignoring case; anything other than "png" is read as
  // a BMP.
  const bool png = lower_extension(path) == "png";
  if (!png) {
    const std::string mask_path = without_extension(path) + "_mask.bmp";
    if (platform::file_exists(mask_path)) read_whole_file(mask_path, mask, kMaxImageFileBytes);
  }
  return LoadImageBytes(bitmap, bytes, png, mask, transparent, error);
}

bool LoadImageBytes(CSkinBitmap& bitmap, const std::vector<std::uint8_t>& bytes, bool png,
                    const std::vector<std::uint8_t>& mask_bytes, Point transparent, std::string* error_out) {
  DecodedImage image;
  std::string error;
  if (png) {
    if (!decode_png(bytes.data(), bytes.size(), image, &error)) return false;
  } else {
    if (!decode_bmp(bytes.data(), bytes.size(), image, &error)) {
      if (error_out)
        *error_out = error;
      else
        platform::log_message(error, "Error", platform::MB_OK_ONLY | platform::MB_ICON_ERROR);
      return false;
    }
    const auto w = static_cast<std::size_t>(image.width), h = static_cast<std::size_t>(image.height);
    DecodedImage mask;
    // A mask that does not decode falls through to the transparent-point rule, as if there were no
    // mask.
    if (!mask_bytes.empty() && decode_bmp(mask_bytes.data(), mask_bytes.size(), mask)) {
      // The mask's red channel is the transparency; where a smaller mask
      // does not reach, the image stays opaque.
      const std::size_t mw = std::min(w, static_cast<std::size_t>(mask.width));
      const std::size_t mh = std::min(h, static_cast<std::size_t>(mask.height));
      for (std::size_t y = 0; y < mh; ++y)
        for (std::size_t x = 0; x < mw; ++x) {
          const std::uint32_t m = mask.pixels[y * static_cast<std::size_t>(mask.width) + x];
          // The mask's red byte moves into the top byte, where 0 means opaque: white (red 255)
          // makes the pixel fully transparent, and black leaves it opaque.
          image.pixels[y * w + x] |= (m & 0xFF0000) << 8;
        }
    } else if (transparent.x >= 0 && transparent.y >= 0 && transparent.x < image.width && transparent.y < image.height) {
      // Every pixel equal to the colour at that point, anywhere in the image, becomes 0xFF000000:
      // transparent, with black RGB.
      const std::uint32_t key = image.pixels[static_cast<std::size_t>(transparent.y) * w + static_cast<std::size_t>(transparent.x)];
      for (std::uint32_t& p : image.pixels)
        if (p == key) p = 0xFF000000u;
    }
    if (bitmap.mode == SBM_MASK) {
      bitmap.mask.resize(image.pixels.size());
      for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint32_t p = image.pixels[i];
        // Example: 0x00FF8000 gives (255 + 128 + 0) / 3 = 127, so the mask byte is 128. Pixels
        // made transparent above have black RGB and get 255.
        bitmap.mask[i] = static_cast<std::uint8_t>(255 - (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3);
      }
    }
  }
  // Nothing in the bitmap is changed before this point, so a failed decode leaves the bitmap as it
  // was.
  bitmap.width = image.width;
  bitmap.height = image.height;
  bitmap.pixels = std::move(image.pixels);
  // Emptying the caches makes their sizes differ from the new pixel count, so MaskOf and
  // ToDeviceBitmap rebuild them.
  bitmap.device_copy.clear();
  bitmap.derived_mask.clear();
  return true;
}

bool DecodeStoredImage(CSkinBitmap& bitmap) {
  // With no stored PNG, the bitmap counts as decoded when it already holds an image.
  if (bitmap.png.empty()) return HasImage(bitmap);
  DecodedImage image;
  // The stored width and height are kept: a PNG of another size is refused rather than resizing
  // the bitmap.
  if (!decode_png(bitmap.png.data(), bitmap.png.size(), image) || image.width != bitmap.width ||
      image.height != bitmap.height) {
    bitmap.pixels.clear();
    return false;
  }
  bitmap.pixels = std::move(image.pixels);
  bitmap.device_copy.clear();
  bitmap.derived_mask.clear();
  return true;
}

// ---- Views -------------------------------------------------------------------

ImageView ImageOf(const CSkinBitmap& b) {
  const std::size_t n = static_cast<std::size_t>(std::max(0, b.width)) * static_cast<std::size_t>(std::max(0, b.height));
  // A mask-only bitmap has no colour view, so it gets an empty view with null pixels.
  if (n == 0 || b.pixels.size() != n) return {};
  return {b.pixels.data(), b.width, b.height};
}

MaskView MaskOf(const CSkinBitmap& b) {
  const std::size_t n = static_cast<std::size_t>(std::max(0, b.width)) * static_cast<std::size_t>(std::max(0, b.height));
  if (n == 0) return {};
  // Stored mask bytes take precedence. Otherwise the mask is derived from the colour pixels into
  // derived_mask, which is mutable so that a const bitmap can fill it.
  if (b.mask.size() == n) return {b.mask.data(), b.width, b.height};
  if (b.pixels.size() != n) return {};
  if (b.derived_mask.size() != n) {
    b.derived_mask.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t p = b.pixels[i];
      b.derived_mask[i] = static_cast<std::uint8_t>(255 - (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3);
    }
  }
  return {b.derived_mask.data(), b.width, b.height};
}

PixelView ToDeviceBitmap(const CSkinBitmap& b) {
  const ImageView image = ImageOf(b);
  if (!image.pixels) return {};
  if (b.device_copy.size() != b.pixels.size()) {
    b.device_copy.resize(b.pixels.size());
    for (std::size_t i = 0; i < b.pixels.size(); ++i)
      b.device_copy[i] = (b.pixels[i] >> 24) ? 0u : (b.pixels[i] & 0xFFFFFF);
  }
  return {b.device_copy.data(), b.width, b.height};
}

// ---- Positions and drawing -----------------------------------------------------

AnimInfo AnimOf(const CSkinBitmap& b) {
  AnimInfo a;
  // Only a CAnimBitmap carries animation fields. Any other bitmap keeps the AnimInfo defaults (a
  // knob with last_frame 0), so it draws as a single frame.
  if (const auto* anim = dynamic_cast<const CAnimBitmap*>(&b)) {
    a.type = anim->type;
    a.mode = anim->anim_mode;
    a.segment_count = anim->segment_count;
    a.range_a = anim->range_a;
    a.range_b = anim->range_b;
    a.handle_rect = anim->handle_rect;
    a.frame_size = anim->frame_size;
    a.last_frame = anim->last_frame;
  } else {
    a.frame_size = {b.width, b.height};
  }
  return a;
}

void GetRange(const CSkinBitmap& b, std::int32_t& range_a, std::int32_t& range_b) {
  const AnimInfo a = AnimOf(b);
  range_a = a.range_a;
  range_b = a.range_b;
}

int AnimPosition(const CSkinBitmap& b, double v) {
  // NaN becomes 0, plus infinity 100 and minus infinity 0; the clamp keeps v + 0.5 inside int.
  if (!std::isfinite(v)) v = std::isnan(v) ? 0.0 : (v > 0 ? 100.0 : 0.0);
  v = std::clamp(v, -1e6, 1e6);
  const int p = std::clamp(static_cast<int>(v + 0.5), 0, 100);
  // p is the rounded percent used by sliders and knobs; f is the unrounded fraction used by the
  // bar graph.
  const double f = std::clamp(v * 0.01, 0.0, 1.0);
  const AnimInfo a = AnimOf(b);
  switch (a.type) {
    case AT_SLIDER: {
      const double span = static_cast<double>(a.range_b) - a.range_a;
      // Example with range 0 ... 50 and p = 30: mode 0 gives 50 - 50 x 0.3 = 35, moving toward
      // range_a as the value rises; any other mode gives 15.
      const double pos = a.mode == 0 ? a.range_b - span * p * 0.01 : a.range_a + span * p * 0.01;
      return clamp_int(static_cast<std::int64_t>(pos));
    }
    case AT_KNOB: {
      // Rounds to the nearest frame. Example: last_frame 9 and p = 55 give (495 + 50) / 100 = 5,
      // times a 32-row frame height gives row 160.
      const std::int64_t frame = (std::int64_t{a.last_frame} * p + 50) / 100;
      return clamp_int(frame * a.frame_size.y);
    }
    case AT_BARGRAPH: {
      const auto lit = static_cast<std::int64_t>((static_cast<double>(a.segment_count) + 1) * f);
      // Example: 5 segments and f = 0.5 light int(6 x 0.5) = 3; with range_b 10 and range_a 0 this
      // gives 29. At f = 0 the result is range_a - 1.
      return clamp_int(lit * a.range_b + a.range_a - 1);
    }
    default: return 0;
  }
}

int WrapFramePosition(const CSkinBitmap& b, double normalised, double scale, double offset) {
  const AnimInfo a = AnimOf(b);
  double t = normalised * scale + offset;
  if (std::isnan(t)) t = 0;
  // The value wraps only once: 1.3 becomes 0.3, but 2.5 becomes 1.5 and is then clamped to 1.
  if (t < 0)
    t += 1;
  else if (t > 1)
    t -= 1;
  t = std::clamp(t, 0.0, 1.0);
  std::int64_t frame = static_cast<std::int64_t>(t * (static_cast<double>(a.last_frame) + 1) + 0.5);
  // Rounding can reach last_frame + 1, which wraps to frame 0. Example: last_frame 9 and t = 0.97
  // give 9.7 + 0.5, which truncates to 10, so frame 0.
  if (frame > a.last_frame) frame = 0;
  return clamp_int(frame * a.frame_size.y);
}

void DrawAnimBitmap(Canvas& canvas, const CSkinBitmap& b, int position) {
  const ImageView image = ImageOf(b);
  if (!image.pixels) return;
  const AnimInfo a = AnimOf(b);
  const int fw = a.frame_size.x, fh = a.frame_size.y;
  switch (a.type) {
    case AT_SLIDER: {
      // The whole first frame is drawn as the track. The handle is then copied from the image's
      // handle_rect area to its place.
      canvas.BlendInto(image, 0, 0, fw, fh, 0, 0);
      const Rect& r = a.handle_rect;
      const int hw = clamp_int(std::int64_t{r.right} - r.left), hh = clamp_int(std::int64_t{r.bottom} - r.top);
      // A mode other than 0 moves the handle horizontally, with position as its x; mode 0 moves it
      // vertically, with position as its y.
      if (a.mode != 0)
        canvas.BlendInto(image, position, r.top, hw, hh, r.left, r.top);
      else if (position >= 0)
        canvas.BlendInto(image, r.left, position, hw, hh, r.left, r.top);
      else  // the handle's top is cut
        canvas.BlendInto(image, r.left, 0, clamp_int(hw), clamp_int(std::int64_t{hh} + position), r.left,
                         clamp_int(std::int64_t{r.top} - position));
      break;
    }
    case AT_BARGRAPH: {
      // Example: fh 100 and position 30 draw rows 0 to 69 from the second frame (source rows 100
      // to 169) and rows 70 to 99 from the first frame, so the lit part grows from the bottom.
      const int lit = std::clamp(position, 0, std::max(0, fh));
      canvas.BlendInto(image, 0, 0, fw, fh - lit, 0, fh);          // unlit, from frame 1
      canvas.BlendInto(image, 0, fh - lit, fw, lit, 0, fh - lit);  // lit, from frame 0
      break;
    }
    default:  // knob or strip; a button shows its first frame
      // A knob's position selects the source row of its frame; every other type shows the top
      // frame.
      canvas.BlendInto(image, 0, 0, fw, fh, 0, a.type == AT_KNOB ? position : 0);
      break;
  }
}

void PaintBackground(Canvas& canvas, const CSkinBitmap* background, Colour window_colour) {
  const Rect clip = canvas.ClipBox();
  // The opaque copy is used, so transparent background pixels paint black.
  const PixelView image = background ? ToDeviceBitmap(*background) : PixelView{};
  if (!image.pixels) {
    canvas.FillRect(clip, window_colour);
    return;
  }
  const int w = image.width, h = image.height;
  // A nonzero mode means not tiled. The strip below the image stops at x = w, so the corner
  // already filled by the right strip is not painted twice.
  if (AnimOf(*background).mode != 0) {
    canvas.Copy(image, 0, 0, w, h, 0, 0);
    if (clip.right > w) canvas.FillRect({std::max(w, clip.left), clip.top, clip.right, clip.bottom}, window_colour);
    if (clip.bottom > h)
      canvas.FillRect({clip.left, std::max(h, clip.top), std::min(w, clip.right), clip.bottom}, window_colour);
    return;
  }
  auto floor_to = [](int v, int step) {
    // Floors toward minus infinity, so tiles stay aligned to the origin for negative clip edges:
    // floor_to(-5, 32) = -32 and floor_to(40, 32) = 32.
    const std::int64_t q = v >= 0 ? v / step : -((-std::int64_t{v} + step - 1) / step);
    return q * step;
  };
  // w and h are positive here, because a view exists only for a nonzero pixel count, so both loops
  // always advance.
  for (std::int64_t y = floor_to(clip.top, h); y < clip.bottom; y += h)
    for (std::int64_t x = floor_to(clip.left, w); x < clip.right; x += w)
      canvas.Copy(image, static_cast<int>(x), static_cast<int>(y), w, h, 0, 0);
}

}  // namespace mv
