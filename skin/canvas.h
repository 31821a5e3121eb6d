// The panel's drawing surface: a canvas over a 32-bit pixel buffer with a
// viewport origin, a stack of clip rectangles, fills, lines, text from a
// font's coverage masks, and the skin blends. It holds the state a drawing
// context holds (font, text alignment, colours, background mode), so the
// panel draws the same on every target and with no display at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/object.h"  // Rect, Point
#include "platform/fonts.h"

namespace mv {

// Colours as the panel and the patch give them: 0x00BBGGRR (red in the low
// byte). Canvas pixels are 0x00RRGGBB; skin pixels 0xTTRRGGBB with TT the
// transparency (0 opaque, 255 fully transparent).
using Colour = std::uint32_t;
constexpr Colour RGB_COLOUR(unsigned r, unsigned g, unsigned b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
constexpr std::uint32_t pixel_of(Colour c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
constexpr Colour colour_of(std::uint32_t pixel) { return pixel_of(pixel); }

// Text alignment flags (the values a drawing context uses).
enum TextAlign : unsigned {
  TA_LEFT = 0,
  TA_TOP = 0,
  TA_RIGHT = 2,
  TA_CENTER = 6,
  TA_BOTTOM = 8,
  TA_BASELINE = 24,
};
enum BackgroundMode : int { BK_TRANSPARENT = 1, BK_OPAQUE = 2 };

// Skin images as the canvas reads them: rows top to bottom, no padding.
struct ImageView {
  const std::uint32_t* pixels = nullptr;  // 0xTTRRGGBB
  int width = 0;
  int height = 0;
};
struct MaskView {
  const std::uint8_t* bytes = nullptr;  // 0 paint, 255 leave
  int width = 0;
  int height = 0;
};
// Opaque pixels (0x00RRGGBB), for plain copies.
struct PixelView {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

struct Pen {
  Colour colour = 0;
  int width = 1;
};

// Stored texts are 8-bit: UTF-8 when they are valid UTF-8, otherwise
// Windows-1252.
std::u32string decode_text(const std::string& text);

class Canvas {
 public:
  // Draws into pixels (not owned): width x height, rows `stride` pixels
  // apart. The clip starts as the whole buffer, the origin at (0, 0).
  Canvas(std::uint32_t* pixels, int width, int height, int stride);

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint32_t* pixels() { return pixels_; }
  int stride() const { return stride_; }
  // The pixel at device coordinates; 0 outside the buffer.
  std::uint32_t pixel(int x, int y) const;

  // Logical coordinates map to device ones by adding the viewport origin.
  Point ViewportOrg() const { return origin_; }
  Point SetViewportOrg(int x, int y);
  Point OffsetViewportOrg(int dx, int dy);

  // The clip: PushClip intersects with a logical rectangle; PopClip undoes
  // the last push. ClipBox is the clip in logical coordinates (empty when
  // nothing can be drawn).
  void PushClip(const Rect& logical);
  void PopClip();
  Rect ClipBox() const;
  Rect DeviceClip() const { return clip_; }

  // Drawing-context state; each setter answers the previous value.
  std::shared_ptr<const platform::Font> SelectFont(std::shared_ptr<const platform::Font> font);
  const std::shared_ptr<const platform::Font>& CurrentFont() const { return font_; }
  unsigned SetTextAlign(unsigned align);
  Colour SetTextColor(Colour colour);
  Colour SetBkColor(Colour colour);
  int SetBkMode(int mode);

  void FillRect(const Rect& r, Colour colour);
  void FrameRect(const Rect& r, Colour colour);
  void SetPixel(int x, int y, Colour colour);
  // A line from (x0, y0) up to but not including (x1, y1); wider pens draw
  // round-capped strokes.
  void Line(int x0, int y0, int x1, int y1, const Pen& pen);
  // Lines joining the points; anti-aliased with round joins when asked.
  void Polyline(const std::vector<Point>& points, const Pen& pen, bool antialias);

  // Text at (x, y) aligned by the current alignment, in the text colour,
  // over a filled cell in opaque background mode. Nothing without a font.
  void TextOut(int x, int y, const std::string& text);
  platform::TextSize GetTextExtent(const std::string& text) const;

  // The skin blends. Destination in logical coordinates, source in the
  // image; both rectangles are clipped (the clip box and the image's own
  // bounds), and the other side moves with any edge that moves inwards.
  void BlendInto(const ImageView& image, int x, int y, int w, int h, int sx, int sy);
  void BlendIntoGamma(const ImageView& image, int x, int y, int w, int h, int sx, int sy);
  void TintMaskInto(const MaskView& mask, int x, int y, int w, int h, int sx, int sy, Colour colour);
  // A plain copy of opaque pixels.
  void Copy(const PixelView& image, int x, int y, int w, int h, int sx, int sy);

 private:
  // Clips a destination rectangle (logical) and its source against the
  // clip and the source's size. False when nothing remains; else device
  // rectangle and source origin.
  bool clip_blit(int& x, int& y, int& w, int& h, int& sx, int& sy, int src_w, int src_h) const;
  std::uint32_t* at(int x, int y) { return pixels_ + static_cast<std::ptrdiff_t>(y) * stride_ + x; }
  void cover(int x, int y, std::uint32_t rgb, int coverage);

  std::uint32_t* pixels_;
  int width_;
  int height_;
  int stride_;
  Point origin_{};
  Rect clip_{};  // device coordinates
  std::vector<Rect> clips_;
  std::shared_ptr<const platform::Font> font_;
  unsigned align_ = TA_LEFT | TA_TOP;
  Colour text_colour_ = 0;
  Colour bk_colour_ = RGB_COLOUR(255, 255, 255);
  int bk_mode_ = BK_OPAQUE;
};

// A canvas that owns its pixels (headless drawing, tiles, tests).
class Surface {
 public:
  Surface(int width, int height, std::uint32_t fill = 0);
  Canvas& canvas() { return canvas_; }
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }
  std::uint32_t pixel(int x, int y) const { return canvas_.pixel(x, y); }
  int width() const { return canvas_.width(); }
  int height() const { return canvas_.height(); }

 private:
  std::vector<std::uint32_t> pixels_;
  Canvas canvas_;
};

}  // namespace mv
