// Fonts on Windows: GDI realises, measures and draws them; text is drawn
// white on black into a small DIB section and its grey level becomes the
// coverage the panel blends.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/fonts.h"

namespace mv::platform {

namespace {

// Two passes: the first call with a null buffer returns the length, the second fills the buffer.
// Empty input returns early because a zero length makes the conversion fail, and any failure also
// gives an empty string.
std::wstring wide_of(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Length -1 makes n count the terminator, so n <= 1 means an empty result and the string is sized
// n - 1.
std::string utf8_of(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// Code points above U+FFFF become surrogate pairs. For U+1F600, subtracting 0x10000 gives 0xF600;
// the pair is then 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00. Lone surrogates and values
// above U+10FFFF become U+FFFD.
std::wstring utf16_of(const std::u32string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else if (c < 0xD800 || (c >= 0xE000 && c < 0x10000)) {
      out.push_back(static_cast<wchar_t>(c));
    } else {
      out.push_back(L'\xFFFD');
    }
  }
  return out;
}

// Ignores case for ASCII letters only; other bytes must match exactly.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return low(x) == low(y);
         });
}

// Fonts added from files for this process only; removed when the last font
// made from them is gone.
struct PrivateFonts {
  // Wide paths that AddFontResourceExW accepted. The provider and every font made from it share
  // this through shared_ptr, so each file stays registered until the last holder is gone.
  std::vector<std::wstring> files;
  ~PrivateFonts() {
    for (const auto& f : files) RemoveFontResourceExW(f.c_str(), FR_PRIVATE, nullptr);
  }
};

// Owns a font handle and a memory DC with that font selected. Both measure and render work through
// that DC, and render lends it a bitmap only for the duration of the call.
class GdiFont final : public Font {
 public:
  // Width 0 lets GDI pick the width for r.height, and r.family goes in as the pitch-and-family
  // argument. If creation fails, ascent and descent stay 0. face_ records the face GDI actually
  // chose, which can differ from the one requested.
  GdiFont(const FontRequest& r, const std::wstring& face, std::shared_ptr<PrivateFonts> keep) : keep_(std::move(keep)) {
    font_ = CreateFontW(r.height, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ANTIALIASED_QUALITY, static_cast<DWORD>(r.family),
                        face.c_str());
    dc_ = CreateCompatibleDC(nullptr);
    // The previous object is kept so the destructor can select it back before deleting the DC.
    if (font_ && dc_) old_ = SelectObject(dc_, font_);
    TEXTMETRICW tm{};
    if (dc_ && GetTextMetricsW(dc_, &tm)) {
      ascent_ = tm.tmAscent;
      descent_ = tm.tmDescent;
    }
    wchar_t name[LF_FACESIZE] = {};
    if (dc_ && GetTextFaceW(dc_, LF_FACESIZE, name) > 0) face_ = utf8_of(name);
  }
  // The font is selected out and the DC deleted before the font object itself is deleted.
  ~GdiFont() override {
    if (dc_) {
      if (old_) SelectObject(dc_, old_);
      DeleteDC(dc_);
    }
    if (font_) DeleteObject(font_);
  }
  // Copying is disabled because the object owns GDI handles.
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;

  int ascent() const override { return ascent_; }
  int descent() const override { return descent_; }
  std::string face() const override { return face_; }

  // Empty text or a failed call gives zero width but the full line height.
  TextSize measure(const std::u32string& text) const override {
    const std::wstring w = utf16_of(text);
    SIZE s{};
    if (!dc_ || w.empty() || !GetTextExtentPoint32W(dc_, w.data(), static_cast<int>(w.size()), &s))
      return {0, ascent_ + descent_};
    return {static_cast<int>(s.cx), static_cast<int>(s.cy)};
  }

  TextMask render(const std::u32string& text) const override {
    TextMask mask;
    const std::wstring w = utf16_of(text);
    if (!dc_ || w.empty()) return mask;
    const TextSize size = measure(text);
    // The margin keeps overhanging glyph parts inside the bitmap. With ascent 12 and descent 4 the
    // pad is 8, so text measuring 50x16 is drawn into a 66x32 bitmap.
    const int pad = std::max(2, (ascent_ + descent_) / 2);
    const int width = size.width + 2 * pad;
    const int height = size.height + 2 * pad;
    if (width <= 0 || height <= 0 || width > 32768) return mask;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row y starts at y * width in px.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) return mask;
    HGDIOBJ old = SelectObject(dc_, dib);
    auto* px = static_cast<std::uint32_t*>(bits);
    // A black background means any non-zero pixel afterwards was drawn by the text.
    std::fill(px, px + static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    SetTextColor(dc_, RGB(255, 255, 255));
    SetBkMode(dc_, TRANSPARENT);
    SetTextAlign(dc_, TA_LEFT | TA_TOP);
    TextOutW(dc_, pad, pad, w.data(), static_cast<int>(w.size()));
    // Makes sure GDI has finished drawing before the pixels are read directly.
    GdiFlush();
    // Finds the bounding box of pixels with a non-zero green channel. If nothing was drawn (spaces
    // only), x1 stays -1 and the mask is returned empty.
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] >> 8) & 0xFF) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 >= 0) {
      // Offsets are relative to the text origin at (pad, pad), so overhang gives negative values.
      mask.left = x0 - pad;
      mask.top = y0 - pad;
      mask.width = x1 - x0 + 1;
      mask.height = y1 - y0 + 1;
      mask.coverage.resize(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height));
      for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
          const std::uint32_t p = px[static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x0 + x)];
          // Grey anti-aliasing gives equal channels; take their mean in
          // case the system smooths per sub-pixel anyway.
          mask.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(mask.width) + static_cast<std::size_t>(x)] =
              static_cast<std::uint8_t>((((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3);
        }
    }
    SelectObject(dc_, old);
    DeleteObject(dib);
    return mask;
  }

 private:
  std::shared_ptr<PrivateFonts> keep_;
  HFONT font_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  int ascent_ = 0;
  int descent_ = 0;
  std::string face_;
};

// Skips names starting with '@'. The set absorbs the repeats the enumeration produces, and
// returning 1 keeps the enumeration going.
int CALLBACK collect_family(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
  auto* names = reinterpret_cast<std::set<std::string>*>(param);
  if (lf->lfFaceName[0] != L'@') names->insert(utf8_of(lf->lfFaceName));
  return 1;
}

std::vector<std::string> installed_families() {
  std::set<std::string> names;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    // DEFAULT_CHARSET with an empty face name lists every family. The std::set sorts and removes
    // duplicates.
    EnumFontFamiliesExW(dc, &lf, collect_family, reinterpret_cast<LPARAM>(&names), 0);
    DeleteDC(dc);
  }
  return {names.begin(), names.end()};
}

class GdiProvider final : public FontProvider {
 public:
  std::vector<std::string> families() const override { return installed_families(); }
  std::shared_ptr<Font> create_font(const FontRequest& r) override {
    // System fonts need no private registration, so there is nothing to keep alive.
    return std::make_shared<GdiFont>(r, wide_of(r.face), nullptr);
  }
};

// The family name (name id 1) of the first font in a TrueType or OpenType
// file, read from its "name" table.
std::string family_in_file(const std::string& path) {
  // The font file is read in 64 KiB pieces until about 64 MiB, which can be overshot by one piece.
  // u16 and u32 return 0 past the end, so a truncated file ends the search rather than reading
  // outside d.
  std::FILE* f = _wfopen(wide_of(path).c_str(), L"rb");
  if (!f) return {};
  std::vector<std::uint8_t> d;
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && d.size() < (64u << 20)) d.insert(d.end(), buf, buf + n);
  std::fclose(f);
  auto u16 = [&](std::size_t at) -> unsigned { return at + 2 <= d.size() ? (d[at] << 8) | d[at + 1] : 0; };
  auto u32 = [&](std::size_t at) -> std::size_t {
    return at + 4 <= d.size() ? (std::size_t{d[at]} << 24) | (std::size_t{d[at + 1]} << 16) | (d[at + 2] << 8) | d[at + 3] : 0;
  };
  // The table count sits at offset 4. Sixteen-byte table records start at 12: a tag, then the
  // table offset at +8. A zero offset counts as no "name" table.
  const unsigned tables = u16(4);
  std::size_t name = 0;
  for (unsigned i = 0; i < tables; ++i) {
    const std::size_t rec = 12 + 16 * static_cast<std::size_t>(i);
    if (rec + 16 > d.size()) break;
    if (d[rec] == 'n' && d[rec + 1] == 'a' && d[rec + 2] == 'm' && d[rec + 3] == 'e') name = u32(rec + 8);
  }
  if (!name) return {};
  // After the name table's count and string-area offset, 12-byte records start at +6: platform,
  // encoding, language, name id, length and offset.
  const unsigned count = u16(name + 2);
  const std::size_t strings = name + u16(name + 4);
  std::string mac;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t r = name + 6 + 12 * static_cast<std::size_t>(i);
    if (r + 12 > d.size()) break;
    const unsigned platform = u16(r), encoding = u16(r + 2), id = u16(r + 6), len = u16(r + 8), off = u16(r + 10);
    if (id != 1 || strings + off + len > d.size()) continue;
    // Platform 3 with encoding 1 or 0 is UTF-16 big-endian and is returned at the first match. A
    // platform 1 string is only kept as a fallback.
    if (platform == 3 && (encoding == 1 || encoding == 0)) {
      std::wstring w;
      // Each pair of bytes is read big-endian; an odd trailing byte is dropped.
      for (unsigned k = 0; k + 1 < len; k += 2) w.push_back(static_cast<wchar_t>(u16(strings + off + k)));
      return utf8_of(w.c_str());
    }
    if (platform == 1 && mac.empty()) mac.assign(reinterpret_cast<const char*>(&d[strings + off]), len);
  }
  return mac;
}

class FileProvider final : public FontProvider {
 public:
  FileProvider(std::shared_ptr<PrivateFonts> fonts, std::vector<std::string> families)
      : fonts_(std::move(fonts)), families_(std::move(families)) {}
  std::vector<std::string> families() const override { return families_; }
  std::shared_ptr<Font> create_font(const FontRequest& r) override {
    // Falls back to the first family when no family matches, ignoring ASCII case, and the last
    // match wins. families_ is never empty, because file_font_provider returns no provider in that
    // case.
    std::string face = families_.front();
    for (const auto& f : families_)
      if (same_name(f, r.face)) face = f;
    return std::make_shared<GdiFont>(r, wide_of(face), fonts_);
  }

 private:
  std::shared_ptr<PrivateFonts> fonts_;
  std::vector<std::string> families_;
};

}  // namespace

std::unique_ptr<FontProvider> system_font_provider() { return std::make_unique<GdiProvider>(); }

// A file counts only if a family name can be read from it and it registers. Each failure
// overwrites error and is skipped. Families are kept once each, in file order. With no usable file
// the result is nullptr, and nothing stays registered.
std::unique_ptr<FontProvider> file_font_provider(const std::vector<std::string>& files, std::string* error) {
  auto fonts = std::make_shared<PrivateFonts>();
  std::vector<std::string> families;
  for (const std::string& f : files) {
    const std::wstring w = wide_of(f);
    const std::string family = family_in_file(f);
    if (family.empty() || AddFontResourceExW(w.c_str(), FR_PRIVATE, nullptr) == 0) {
      if (error) *error = "not a font file: " + f;
      continue;
    }
    fonts->files.push_back(w);
    if (std::find(families.begin(), families.end(), family) == families.end()) families.push_back(family);
  }
  if (families.empty()) return nullptr;
  return std::make_unique<FileProvider>(std::move(fonts), std::move(families));
}

}  // namespace mv::platform
