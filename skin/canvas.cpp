/*
 * Draws in software into a caller's buffer of 32-bit pixels with a row stride, and Surface pairs
 * such a buffer with its own Canvas. Drawing calls take logical coordinates, which the viewport
 * origin shifts to device pixels, and every write lands inside the current clip rectangle, which
 * PushClip narrows and PopClip restores. Coordinate sums are done in 64 bits and clamped so that
 * large offsets cannot overflow int. Text is decoded from UTF-8 or Windows-1252, measured and
 * rendered by the selected platform font, and blended in as coverage. Images and masks pass
 * through clip_blit and are mixed per channel, some in linear light through gamma tables built
 * once.
 */
#include "skin/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "skin/gamma.h"

namespace mv {

namespace {

// Windows-1252 characters 0x80 ... 0x9F; the rest of the code page equals
// Latin-1.
constexpr char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Decodes strict UTF-8 into code points and returns false at the first bad lead byte, missing or
// wrong continuation byte, or bad value; out then holds only the code points before it. For C3 A9
// the lead gives n = 1 and c = 0x03, and the continuation makes (0x03 << 6) | 0x29 = 0xE9.
bool decode_utf8(const std::string& s, std::u32string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int n = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 1, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3, c = b & 0x07;
    } else {
      return false;
    }
    // Every continuation byte must exist: a lead at i with n followers needs index i + n inside
    // the string, so a sequence cut off at the end fails instead of reading past it.
    if (n > 0 && i + static_cast<std::size_t>(n) >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    if ((n == 1 && c < 0x80) || (n == 2 && c < 0x800) || (n == 3 && c < 0x10000) || c > 0x10FFFF ||
        (c >= 0xD800 && c <= 0xDFFF))
      return false;
    out.push_back(c);
    i += static_cast<std::size_t>(n) + 1;
  }
  return true;
}

// Clamps to half the int range, so one clamped value plus or minus another still fits in int;
// callers compute sums in 64 bits and clamp them before they become rectangle edges.
int clamp_int(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// An empty overlap comes back with right = left or bottom = top, never inverted, so loops from
// left to right run no times; {0,0,10,10} with {20,0,30,10} gives {20,0,20,10}.
Rect intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Distance from a pixel centre to a segment.
float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
  const float vx = bx - ax, vy = by - ay;
  const float len2 = vx * vx + vy * vy;
  // t is where the point projects onto the segment, clamped so that points beyond the ends are
  // measured to the nearest endpoint; a zero-length segment uses t = 0, the distance to its one
  // point.
  float t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// Valid UTF-8 is taken as such; any other text is read one byte per character as Windows-1252,
// using the table for 0x80 to 0x9F and the byte's own value for the rest, so every byte string
// yields characters.
std::u32string decode_text(const std::string& text) {
  std::u32string out;
  if (decode_utf8(text, out)) return out;
  out.clear();
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    out.push_back(b >= 0x80 && b < 0xA0 ? static_cast<char32_t>(kCp1252High[b - 0x80]) : static_cast<char32_t>(b));
  }
  return out;
}

// Built once, on the first call, by a static local whose initialization C++ runs only once even
// when threads race. linear maps an 8-bit channel to linear light as (i / 255) ^ 2.2 in fixed
// point with 16384 as 1.0: 255 gives 16384 and 128 about 3597.
const GammaTables& gamma_tables() {
  static const GammaTables tables = [] {
    GammaTables t;
    const float step = 1.0f / 255;
    const float exponent = 2.2f;
    for (int i = 0; i < 256; ++i) {
      const float x = static_cast<float>(i) * step;
      t.linear[static_cast<std::size_t>(i)] =
          static_cast<std::int32_t>(std::pow(static_cast<double>(x), static_cast<double>(exponent)) * 16384 + 0.5);
    }
    t.mid[0] = 0;
    // mid[k] is the midpoint of the neighbouring linear entries k - 1 and k, with mid[0] = 0.
    for (std::size_t k = 1; k < 256; ++k) t.mid[k] = (t.linear[k - 1] + t.linear[k]) / 2;
    return t;
  }();
  return tables;
}

// ---- Canvas ----------------------------------------------------------------

Canvas::Canvas(std::uint32_t* pixels, int width, int height, int stride)
    : pixels_(pixels), width_(std::max(0, width)), height_(std::max(0, height)), stride_(stride) {
  // A null buffer gives a zero-size canvas, so the initial clip is empty and every drawing call
  // writes nothing.
  if (!pixels_) width_ = height_ = 0;
  clip_ = {0, 0, width_, height_};
}

// Reads in device coordinates, ignoring origin and clip; any point outside the buffer reads as 0.
std::uint32_t Canvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::ptrdiff_t>(y) * stride_ + x];
}

// origin_ is added to each logical coordinate a drawing call receives; it does not move the clip,
// which is kept in device coordinates.
Point Canvas::SetViewportOrg(int x, int y) {
  const Point old = origin_;
  origin_ = {x, y};
  return old;
}

Point Canvas::OffsetViewportOrg(int dx, int dy) {
  const Point old = origin_;
  // Sums are taken in 64 bits and clamped, so repeated offsets saturate instead of overflowing.
  origin_ = {clamp_int(std::int64_t{origin_.x} + dx), clamp_int(std::int64_t{origin_.y} + dy)};
  return old;
}

// The new clip is the old one intersected with r shifted by the current origin, so clips only
// shrink until PopClip brings back the saved one.
void Canvas::PushClip(const Rect& r) {
  clips_.push_back(clip_);
  const Rect device{clamp_int(std::int64_t{r.left} + origin_.x), clamp_int(std::int64_t{r.top} + origin_.y),
                    clamp_int(std::int64_t{r.right} + origin_.x), clamp_int(std::int64_t{r.bottom} + origin_.y)};
  clip_ = intersect(clip_, device);
}

void Canvas::PopClip() {
  // More pops than pushes leave the current clip as it is.
  if (clips_.empty()) return;
  clip_ = clips_.back();
  clips_.pop_back();
}

Rect Canvas::ClipBox() const {
  // Converts the device clip back to logical coordinates under the current origin.
  return {clip_.left - origin_.x, clip_.top - origin_.y, clip_.right - origin_.x, clip_.bottom - origin_.y};
}

// This and the setters below return the previous value, so a caller can put it back afterwards.
std::shared_ptr<const platform::Font> Canvas::SelectFont(std::shared_ptr<const platform::Font> font) {
  std::swap(font, font_);
  return font;
}

unsigned Canvas::SetTextAlign(unsigned align) { return std::exchange(align_, align); }
Colour Canvas::SetTextColor(Colour colour) { return std::exchange(text_colour_, colour); }
Colour Canvas::SetBkColor(Colour colour) { return std::exchange(bk_colour_, colour); }
int Canvas::SetBkMode(int mode) { return std::exchange(bk_mode_, mode); }

void Canvas::FillRect(const Rect& r, Colour colour) {
  // Right and bottom are exclusive; the rectangle is shifted to device coordinates, clamped and
  // cut to the clip, so an empty or fully clipped one fills nothing.
  const Rect d = intersect(clip_, {clamp_int(std::int64_t{r.left} + origin_.x), clamp_int(std::int64_t{r.top} + origin_.y),
                                   clamp_int(std::int64_t{r.right} + origin_.x),
                                   clamp_int(std::int64_t{r.bottom} + origin_.y)});
  const std::uint32_t p = pixel_of(colour);
  for (int y = d.top; y < d.bottom; ++y) std::fill(at(d.left, y), at(d.right, y), p);
}

void Canvas::FrameRect(const Rect& r, Colour colour) {
  // Draws a one-pixel border whose side columns skip the top and bottom rows, so no corner is
  // filled twice; for {0,0,3,3} the rows are y = 0 and y = 2, and the columns x = 0 and x = 2
  // cover only y = 1.
  if (r.right <= r.left || r.bottom <= r.top) return;
  FillRect({r.left, r.top, r.right, r.top + 1}, colour);
  FillRect({r.left, r.bottom - 1, r.right, r.bottom}, colour);
  FillRect({r.left, r.top + 1, r.left + 1, r.bottom - 1}, colour);
  FillRect({r.right - 1, r.top + 1, r.right, r.bottom - 1}, colour);
}

void Canvas::SetPixel(int x, int y, Colour colour) {
  // 64-bit sums keep a large origin plus coordinate from overflowing before the clip test.
  const std::int64_t dx = std::int64_t{x} + origin_.x, dy = std::int64_t{y} + origin_.y;
  if (dx < clip_.left || dx >= clip_.right || dy < clip_.top || dy >= clip_.bottom) return;
  *at(static_cast<int>(dx), static_cast<int>(dy)) = pixel_of(colour);
}

// Mixes rgb into the device pixel at x, y by coverage 0 to 255 with no clip test, so callers pass
// only points inside the clip. Each channel moves from dc toward sc by (sc - dc) * coverage / 255,
// the 127 rounding to nearest in either direction: dc = 0, sc = 255, coverage = 128 gives 32767 /
// 255 = 128. The result's top byte is 0.
void Canvas::cover(int x, int y, std::uint32_t rgb, int coverage) {
  if (coverage <= 0) return;
  std::uint32_t& d = *at(x, y);
  if (coverage >= 255) {
    d = rgb;
    return;
  }
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int dc = static_cast<int>((d >> shift) & 0xFF), sc = static_cast<int>((rgb >> shift) & 0xFF);
    const int v = dc + ((sc - dc) * coverage + (sc >= dc ? 127 : -127)) / 255;
    out |= static_cast<std::uint32_t>(v) << shift;
  }
  d = out;
}

void Canvas::Line(int x0, int y0, int x1, int y1, const Pen& pen) {
  const std::int64_t x = std::int64_t{x0} + origin_.x, y = std::int64_t{y0} + origin_.y;
  const std::int64_t ex = std::int64_t{x1} + origin_.x, ey = std::int64_t{y1} + origin_.y;
  const std::int64_t dx = std::llabs(ex - x), dy = -std::llabs(ey - y);
  // Wide pens, and lines so long that walking them would take long, are
  // drawn by distance within the clip.
  if (pen.width > 1 || std::max(dx, -dy) > 4 * std::int64_t{std::max(width_, height_)} + 4096) {
    Polyline({{x0, y0}, {x1, y1}}, pen, false);
    return;
  }
  const std::uint32_t p = pixel_of(pen.colour);
  const int step_x = x < ex ? 1 : -1, step_y = y < ey ? 1 : -1;
  // Integer line stepping: err carries the error of both axes, dy being negative, and each step
  // moves x, y or both.
  std::int64_t px = x, py = y, err = dx + dy;
  // Runs once per step along the longer axis and plots before stepping, so the end point is not
  // drawn: (0,0) to (3,0) sets x = 0, 1 and 2, and a zero-length line sets nothing. Each pixel is
  // clip-tested on its own.
  for (std::int64_t i = std::max(dx, -dy); i > 0; --i) {
    if (px >= clip_.left && px < clip_.right && py >= clip_.top && py < clip_.bottom)
      *at(static_cast<int>(px), static_cast<int>(py)) = p;
    const std::int64_t e2 = 2 * err;
    if (e2 >= dy) err += dy, px += step_x;
    if (e2 <= dx) err += dx, py += step_y;
  }
}

void Canvas::Polyline(const std::vector<Point>& points, const Pen& pen, bool antialias) {
  if (points.size() < 2) return;
  // Thin lines without antialiasing go segment by segment through Line; Line sends only wide or
  // very long lines back here, always with antialias false.
  if (!antialias && pen.width <= 1) {
    for (std::size_t i = 1; i < points.size(); ++i) Line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, pen);
    return;
  }
  // The pen is a distance field of radius half around the segments; only pixels within reach of a
  // point, plus one for the exclusive right and bottom edges, can be touched, so the scan covers
  // that box cut to the clip.
  const float half = static_cast<float>(std::clamp(pen.width, 1, 1024)) * 0.5f;
  const int reach = static_cast<int>(half) + 2;
  std::int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
  for (const Point& pt : points) {
    l = std::min<std::int64_t>(l, std::int64_t{pt.x} + origin_.x - reach);
    t = std::min<std::int64_t>(t, std::int64_t{pt.y} + origin_.y - reach);
    r = std::max<std::int64_t>(r, std::int64_t{pt.x} + origin_.x + reach + 1);
    b = std::max<std::int64_t>(b, std::int64_t{pt.y} + origin_.y + reach + 1);
  }
  const Rect box = intersect(clip_, {clamp_int(l), clamp_int(t), clamp_int(r), clamp_int(b)});
  if (box.right <= box.left || box.bottom <= box.top) return;
  const std::uint32_t p = pixel_of(pen.colour);
  // Each pixel takes the strongest coverage of any segment, so joins are
  // round and overlaps are not drawn twice.
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      // The pixel and the segment ends are both measured at pixel centres in logical coordinates.
      const float px = static_cast<float>(x - origin_.x) + 0.5f, py = static_cast<float>(y - origin_.y) + 0.5f;
      float best = 1e30f;
      for (std::size_t i = 1; i < points.size(); ++i)
        best = std::min(best, segment_distance(px, py, static_cast<float>(points[i - 1].x) + 0.5f,
                                               static_cast<float>(points[i - 1].y) + 0.5f,
                                               static_cast<float>(points[i].x) + 0.5f, static_cast<float>(points[i].y) + 0.5f));
      if (antialias) {
        // A one-pixel ramp: coverage is full up to half - 0.5 from the line and zero past half +
        // 0.5, so with a width 3 pen (half 1.5) a pixel at distance 1.8 gets 0.2, or 51.
        const float c = std::clamp(half + 0.5f - best, 0.0f, 1.0f);
        cover(x, y, p, static_cast<int>(c * 255.0f + 0.5f));
      } else if (best <= half) {
        *at(x, y) = p;
      }
    }
}

platform::TextSize Canvas::GetTextExtent(const std::string& text) const {
  // With no font selected, text measures as an empty TextSize, and TextOut draws nothing either.
  if (!font_) return {};
  return font_->measure(decode_text(text));
}

void Canvas::TextOut(int x, int y, const std::string& text) {
  if (!font_) return;
  const std::u32string u = decode_text(text);
  const platform::TextSize size = font_->measure(u);
  std::int64_t left = x, top = y;
  // align_ & 6 chooses the horizontal anchor and align_ & 24 the vertical one; any other values
  // keep x and y as the text's left and top.
  if ((align_ & 6u) == TA_CENTER)
    left -= size.width / 2;
  else if ((align_ & 6u) == TA_RIGHT)
    left -= size.width;
  if ((align_ & 24u) == TA_BASELINE)
    top -= font_->ascent();
  else if ((align_ & 24u) == TA_BOTTOM)
    top -= size.height;
  // The opaque background fills the measured box, which need not match the bounds of the rendered
  // mask.
  if (bk_mode_ == BK_OPAQUE)
    FillRect({clamp_int(left), clamp_int(top), clamp_int(left + size.width), clamp_int(top + size.height)}, bk_colour_);
  const platform::TextMask mask = font_->render(u);
  // A mask with no area, or with fewer coverage bytes than width times height, is skipped, so the
  // row reads below stay inside it.
  if (mask.width <= 0 || mask.height <= 0 ||
      mask.coverage.size() < static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height))
    return;
  const std::int64_t mx = left + mask.left + origin_.x, my = top + mask.top + origin_.y;
  const std::uint32_t p = pixel_of(text_colour_);
  // The mask's device rectangle is cut to the clip, and each pixel reads the mask at its offset
  // from the mask's corner.
  const std::int64_t y0 = std::max<std::int64_t>(my, clip_.top), y1 = std::min<std::int64_t>(my + mask.height, clip_.bottom);
  const std::int64_t x0 = std::max<std::int64_t>(mx, clip_.left), x1 = std::min<std::int64_t>(mx + mask.width, clip_.right);
  for (std::int64_t dy = y0; dy < y1; ++dy) {
    const std::uint8_t* row = mask.coverage.data() + (dy - my) * mask.width;
    for (std::int64_t dx = x0; dx < x1; ++dx) cover(static_cast<int>(dx), static_cast<int>(dy), p, row[dx - mx]);
  }
}

// Clips a copy of w by h pixels, from source point sx, sy to logical point x, y, first to the
// source image and then to the device clip, and rewrites all six values as device destination,
// size and source start; false when nothing remains. With origin 0, a clip starting at 0, x = -5,
// w = 20 and sx = 0, it gives x = 0, sx = 5, w = 15.
bool Canvas::clip_blit(int& x, int& y, int& w, int& h, int& sx, int& sy, int src_w, int src_h) const {
  std::int64_t dx = std::int64_t{x} + origin_.x, dy = std::int64_t{y} + origin_.y;
  std::int64_t cw = w, ch = h, cx = sx, cy = sy;
  if (cw <= 0 || ch <= 0 || src_w <= 0 || src_h <= 0) return false;
  // The source must lie inside the image.
  if (cx < 0) dx -= cx, cw += cx, cx = 0;
  if (cy < 0) dy -= cy, ch += cy, cy = 0;
  cw = std::min<std::int64_t>(cw, src_w - cx);
  ch = std::min<std::int64_t>(ch, src_h - cy);
  // And the destination inside the clip.
  if (dx < clip_.left) cx += clip_.left - dx, cw -= clip_.left - dx, dx = clip_.left;
  if (dy < clip_.top) cy += clip_.top - dy, ch -= clip_.top - dy, dy = clip_.top;
  cw = std::min<std::int64_t>(cw, clip_.right - dx);
  ch = std::min<std::int64_t>(ch, clip_.bottom - dy);
  if (cw <= 0 || ch <= 0) return false;
  x = static_cast<int>(dx), y = static_cast<int>(dy), w = static_cast<int>(cw), h = static_cast<int>(ch);
  sx = static_cast<int>(cx), sy = static_cast<int>(cy);
  return true;
}

// The top byte of each source pixel is transparency: 0 copies the colour, 255 leaves the
// destination, and in between each channel moves from source toward destination by t / 256; with t
// = 128 over a 0 channel, 200 becomes 200 + (-200 * 128 >> 8) = 100.
void Canvas::BlendInto(const ImageView& image, int x, int y, int w, int h, int sx, int sy) {
  if (!image.pixels || !clip_blit(x, y, w, h, sx, sy, image.width, image.height)) return;
  for (int r = 0; r < h; ++r) {
    const std::uint32_t* src = image.pixels + static_cast<std::ptrdiff_t>(sy + r) * image.width + sx;
    std::uint32_t* dst = at(x, y + r);
    for (int k = 0; k < w; ++k) {
      const std::uint32_t s = src[k];
      const int t = static_cast<int>(s >> 24);
      if (t == 0) {
        dst[k] = s & 0xFFFFFF;
      } else if (t != 255) {
        const std::uint32_t d = dst[k];
        std::uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          const int sc = static_cast<int>((s >> shift) & 0xFF), dc = static_cast<int>((d >> shift) & 0xFF);
          out |= static_cast<std::uint32_t>(sc + (((dc - sc) * t) >> 8)) << shift;
        }
        dst[k] = out;
      }
    }
  }
}

void Canvas::BlendIntoGamma(const ImageView& image, int x, int y, int w, int h, int sx, int sy) {
  if (!image.pixels || !clip_blit(x, y, w, h, sx, sy, image.width, image.height)) return;
  // Same transparency rule, mixed in linear light: t becomes a weight out of 16384 (128 gives
  // 8224), the channels are mixed through the linear table and converted back by back.
  const GammaTables& g = gamma_tables();
  for (int r = 0; r < h; ++r) {
    const std::uint32_t* src = image.pixels + static_cast<std::ptrdiff_t>(sy + r) * image.width + sx;
    std::uint32_t* dst = at(x, y + r);
    for (int k = 0; k < w; ++k) {
      const std::uint32_t s = src[k];
      const int t = static_cast<int>(s >> 24);
      if (t == 0) {
        dst[k] = s & 0xFFFFFF;
      } else if (t != 255) {
        const std::int32_t weight = (t * 16384 + 127) / 255;
        const std::uint32_t d = dst[k];
        std::uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          const std::int32_t ls = g.linear[(s >> shift) & 0xFF], ld = g.linear[(d >> shift) & 0xFF];
          out |= static_cast<std::uint32_t>(g.back(ls + (ld - ls) * weight / 16384)) << shift;
        }
        dst[k] = out;
      }
    }
  }
}

void Canvas::TintMaskInto(const MaskView& mask, int x, int y, int w, int h, int sx, int sy, Colour colour) {
  // The mask has one byte per pixel and rows of mask.width bytes; a byte is how much of the
  // destination shows through, 0 painting the colour fully, 255 leaving the pixel, and values
  // between mixing in linear light as BlendIntoGamma does.
  if (!mask.bytes || !clip_blit(x, y, w, h, sx, sy, mask.width, mask.height)) return;
  const GammaTables& g = gamma_tables();
  const std::uint32_t paint = pixel_of(colour);
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* src = mask.bytes + static_cast<std::ptrdiff_t>(sy + r) * mask.width + sx;
    std::uint32_t* dst = at(x, y + r);
    for (int k = 0; k < w; ++k) {
      const int m = src[k];
      if (m == 0) {
        dst[k] = paint;
      } else if (m != 255) {
        const std::int32_t weight = (m * 16384 + 127) / 255;
        const std::uint32_t d = dst[k];
        std::uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          const std::int32_t lc = g.linear[(paint >> shift) & 0xFF], ld = g.linear[(d >> shift) & 0xFF];
          out |= static_cast<std::uint32_t>(g.back(lc + (ld - lc) * weight / 16384)) << shift;
        }
        dst[k] = out;
      }
    }
  }
}

void Canvas::Copy(const PixelView& image, int x, int y, int w, int h, int sx, int sy) {
  // Copies source pixels unchanged except that the top byte is cleared, so any transparency there
  // is ignored.
  if (!image.pixels || !clip_blit(x, y, w, h, sx, sy, image.width, image.height)) return;
  for (int r = 0; r < h; ++r) {
    const std::uint32_t* src = image.pixels + static_cast<std::ptrdiff_t>(sy + r) * image.width + sx;
    std::uint32_t* dst = at(x, y + r);
    for (int k = 0; k < w; ++k) dst[k] = src[k] & 0xFFFFFF;
  }
}

// ---- Surface ---------------------------------------------------------------

Surface::Surface(int width, int height, std::uint32_t fill)
    : pixels_(static_cast<std::size_t>(std::max(0, width)) * static_cast<std::size_t>(std::max(0, height)), fill),
      canvas_(pixels_.empty() ? nullptr : pixels_.data(), width, height, std::max(0, width)) {}

}  // namespace mv
