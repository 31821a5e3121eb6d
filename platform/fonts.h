// Fonts for the panel: the system's font families, fonts realised from a
// face name and a height, their measures and their text as coverage masks
// that the panel's canvas blends itself. fontconfig + FreeType on Linux, GDI
// on Windows; a provider over given font files only serves tests and
// headless rendering, so their pixels repeat.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mv::platform {

// Family hints of a logical font (the pitch-and-family values).
enum FontFamilyHint : int {
  FF_HINT_NONE = 0,
  FF_HINT_ROMAN = 16,
  FF_HINT_SWISS = 32,
  FF_HINT_MODERN = 48,
  FF_HINT_SCRIPT = 64,
  FF_HINT_DECORATIVE = 80,
};

struct FontRequest {
  // Negative: the character height in pixels (the em size); positive: the
  // cell height (character height plus internal leading).
  int height = -12;
  std::string face;
  int family = FF_HINT_NONE;
};

struct TextSize {
  int width = 0;   // sum of the advances
  int height = 0;  // ascent + descent
  bool operator==(const TextSize&) const = default;
};

// A run of text as coverage (0 nothing, 255 full ink), one byte a pixel,
// rows top to bottom. (left, top) is where the mask's first pixel lies
// relative to the start of the text cell (pen start, top of the ascent):
// ink may reach left of the pen or past the advance.
struct TextMask {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

class Font {
 public:
  virtual ~Font() = default;
  virtual int ascent() const = 0;
  virtual int descent() const = 0;
  // The extent of a text as the system reports it (advances, cell height).
  virtual TextSize measure(const std::u32string& text) const = 0;
  virtual TextMask render(const std::u32string& text) const = 0;
  // The face the system chose (may differ from the one asked for).
  virtual std::string face() const = 0;
};

class FontProvider {
 public:
  virtual ~FontProvider() = default;
  // Installed family names, each once.
  virtual std::vector<std::string> families() const = 0;
  // Never null: a face that is not installed gets the system's substitute.
  virtual std::shared_ptr<Font> create_font(const FontRequest& request) = 0;
};

// The system's fonts.
std::unique_ptr<FontProvider> system_font_provider();
// Only the fonts in these files; a request for a face none of them has gets
// the first file's. Null when no file can be used (error says why).
std::unique_ptr<FontProvider> file_font_provider(const std::vector<std::string>& files, std::string* error = nullptr);

}  // namespace mv::platform
