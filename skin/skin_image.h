// What the panel does with skin images: finding one in a skin (loading it
// from the skin's folder, with its descriptor, when the skin lacks it),
// loading PNG and BMP files (with "_mask" images), the opaque device copy,
// the blends into a canvas, the rule that turns a control's value into a
// frame or handle position, and drawing an image by its type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "skin/canvas.h"
#include "skin/skin_data.h"

namespace mv {

class SkinManager;

enum SkinBitmapMode : std::int32_t { SBM_COLOUR = 0, SBM_MASK = 1 };
enum AnimType : std::int32_t { AT_SLIDER = 0, AT_KNOB = 1, AT_BUTTON = 2, AT_BARGRAPH = 3 };

// True when the bitmap holds an image (colour pixels or mask bytes).
bool HasImage(const CSkinBitmap& b);

// Looks the image up in the skin by its name without extension; when the
// skin lacks it, loads it from the skin's folder, then from the "default"
// skin's folder, and keeps it in the skin either way (a missing image is
// reported once, through SkinManager::Report, never in a box that waits:
// "Error Loading Image.  Check this file exists: <path>").
// Null when there is no image. A null skin means the manager's "default".
std::shared_ptr<CSkinBitmap> GetBitmap(SkinInfo* skin, const std::string& name, std::int32_t mode = SBM_COLOUR);
std::shared_ptr<CSkinBitmap> GetBitmap(SkinInfo* skin, const std::string& name, std::int32_t mode, SkinManager& manager);

// Reads the ".txt" descriptor beside the image (if any), then the image.
// Why a file could not be decoded goes to `error` when given, else to the
// log.
bool LoadWithDescriptor(CAnimBitmap& bitmap, const std::string& image_path, std::string* error = nullptr);
// Reads a PNG or BMP file into the bitmap. For a BMP, a "_mask.bmp" beside
// it gives the transparency (its red channel), else the colour at the
// transparent point (inside the image) becomes fully transparent.
bool LoadImageFile(CSkinBitmap& bitmap, const std::string& path, Point transparent = {-1, -1},
                   std::string* error = nullptr);
// The same from bytes already read (`png` selects the decoder); the mask
// file's bytes may be empty.
bool LoadImageBytes(CSkinBitmap& bitmap, const std::vector<std::uint8_t>& bytes, bool png,
                    const std::vector<std::uint8_t>& mask_bytes, Point transparent, std::string* error = nullptr);
// Decodes the PNG image a patch stores into the pixels; a stored image that
// does not decode, or decodes to another size than stored, leaves no
// pixels (the image is then absent).
bool DecodeStoredImage(CSkinBitmap& bitmap);

// The images as the canvas reads them. A colour image's mask is derived on
// first need (255 minus the mean of red, green and blue).
ImageView ImageOf(const CSkinBitmap& b);
MaskView MaskOf(const CSkinBitmap& b);
// The opaque copy for plain copying: pixels with any transparency black.
PixelView ToDeviceBitmap(const CSkinBitmap& b);

// The animation settings of any skin image: those of an animated one, else
// one frame of the whole image shown as a knob.
struct AnimInfo {
  std::int32_t type = AT_KNOB;
  std::int32_t mode = 0;
  std::int32_t segment_count = 5;
  std::int32_t range_a = 0;
  std::int32_t range_b = 50;
  Rect handle_rect{0, 0, 10, 10};
  Point frame_size{0, 0};
  std::int32_t last_frame = 0;
};
AnimInfo AnimOf(const CSkinBitmap& b);
void GetRange(const CSkinBitmap& b, std::int32_t& range_a, std::int32_t& range_b);

// The position a value (a percentage, 0 ... 100) gives: slider handle
// position, the first row of a knob's frame, a bar graph's lit height.
int AnimPosition(const CSkinBitmap& b, double value);
// A knob's first frame row for a control that wraps its value: t = value x
// scale + offset, wrapped once into 0 ... 1.
int WrapFramePosition(const CSkinBitmap& b, double normalised, double scale, double offset);
// Draws the image by its type at the canvas origin for that position.
void DrawAnimBitmap(Canvas& canvas, const CSkinBitmap& b, int position);
// The panel background: tiled over the clip box, or (when the image says
// "tiled" false) drawn once at (0, 0) with the rest of the clip box in the
// window colour; without an image all in the window colour.
void PaintBackground(Canvas& canvas, const CSkinBitmap* background, Colour window_colour);

}  // namespace mv
