// Fonts on Linux: fontconfig finds the file for a face (substituting as the
// desktop does), FreeType measures and rasterises it.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/fonts.h"

namespace mv::platform {

namespace {

// Owns one FreeType instance. lib stays null when start-up fails, and every user checks it before
// opening a face. Fonts share it through shared_ptr.
struct Library {
  FT_Library lib = nullptr;
  Library() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~Library() {
    if (lib) FT_Done_FreeType(lib);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// Compares without regard to case for A to Z only; every other byte, including UTF-8 sequences,
// must match exactly.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return low(x) == low(y);
         });
}

// FreeType sizes are 26.6 fixed point, 64 units a pixel. For example, round26(100) = 132 >> 6 = 2,
// and ceil26(65) = 128 >> 6 = 2.
int round26(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }
int ceil26(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

// A font of no ink, for when no font file can be opened at all: text takes
// room but shows nothing.
class EmptyFont final : public Font {
 public:
  explicit EmptyFont(int em) : em_(em) {}
  // With em 12, ascent is 10 and descent is 3; each character is 6 pixels wide.
  int ascent() const override { return em_ - em_ / 5; }
  int descent() const override { return em_ / 5 + 1; }
  TextSize measure(const std::u32string& text) const override {
    return {static_cast<int>(text.size()) * (em_ / 2), ascent() + descent()};
  }
  TextMask render(const std::u32string&) const override { return {}; }
  std::string face() const override { return {}; }

 private:
  int em_;
};

class FreeTypeFont final : public Font {
 public:
  // A scalable face is set to em pixels. A bitmap-only face takes the fixed size whose height is
  // nearest em; the strict comparison keeps the earlier size on a tie.
  FreeTypeFont(std::shared_ptr<Library> lib, FT_Face face, int em) : lib_(std::move(lib)), face_(face) {
    if (FT_IS_SCALABLE(face_)) {
      FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em));
    } else if (face_->num_fixed_sizes > 0) {
      int best = 0;
      for (int i = 1; i < face_->num_fixed_sizes; ++i)
        if (std::abs(face_->available_sizes[i].height - em) < std::abs(face_->available_sizes[best].height - em))
          best = i;
      FT_Select_Size(face_, best);
    }
    ascent_ = ceil26(face_->size->metrics.ascender);
    descent_ = ceil26(-face_->size->metrics.descender);
    // When the face reports no vertical extent, the EmptyFont proportions are used instead.
    if (ascent_ + descent_ <= 0) {
      ascent_ = em - em / 5;
      descent_ = em / 5 + 1;
    }
  }
  // The body runs before the members are destroyed, so the face is closed while lib_ still holds
  // the library.
  ~FreeTypeFont() override { FT_Done_Face(face_); }
  FreeTypeFont(const FreeTypeFont&) = delete;
  FreeTypeFont& operator=(const FreeTypeFont&) = delete;

  int ascent() const override { return ascent_; }
  int descent() const override { return descent_; }
  std::string face() const override { return face_->family_name ? face_->family_name : ""; }

  TextSize measure(const std::u32string& text) const override {
    int width = 0;
    for (char32_t c : text) width += advance(c);
    return {width, ascent_ + descent_};
  }

  // Works in two passes. First each glyph is rendered into its own 0 to 255 bitmap while a
  // bounding box of all ink grows. Then the glyphs are added into one mask the size of that box.
  TextMask render(const std::u32string& text) const override {
    struct Glyph {
      int x, y, w, h;
      std::vector<std::uint8_t> bits;
    };
    std::vector<Glyph> glyphs;
    int pen = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (char32_t c : text) {
      const FT_UInt index = FT_Get_Char_Index(face_, c);
      if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) == 0 &&
          FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bm = face_->glyph->bitmap;
        // Positions are relative to the cell's top left corner. With ascent 10 and bitmap_top 8,
        // the glyph's first row lies at y = 2.
        Glyph g{pen + face_->glyph->bitmap_left, ascent_ - face_->glyph->bitmap_top, static_cast<int>(bm.width),
                static_cast<int>(bm.rows), {}};
        if (g.w > 0 && g.h > 0 && (bm.pixel_mode == FT_PIXEL_MODE_GRAY || bm.pixel_mode == FT_PIXEL_MODE_MONO)) {
          g.bits.resize(static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h));
          for (int r = 0; r < g.h; ++r) {
            const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
            for (int k = 0; k < g.w; ++k) {
              // Gray levels are scaled to 0 to 255: with num_grays 2, level 1 becomes 255. Mono
              // bitmaps are read most significant bit first, one bit a pixel.
              const std::uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_GRAY
                                         ? static_cast<std::uint8_t>(bm.num_grays == 256 ? row[k] : row[k] * 255 / (bm.num_grays - 1))
                                         : ((row[k >> 3] >> (7 - (k & 7))) & 1 ? 255 : 0);
              g.bits[static_cast<std::size_t>(r) * static_cast<std::size_t>(g.w) + static_cast<std::size_t>(k)] = v;
            }
          }
          if (!any) {
            x0 = g.x, y0 = g.y, x1 = g.x + g.w, y1 = g.y + g.h;
            any = true;
          } else {
            x0 = std::min(x0, g.x), y0 = std::min(y0, g.y);
            x1 = std::max(x1, g.x + g.w), y1 = std::max(y1, g.y + g.h);
          }
          glyphs.push_back(std::move(g));
        }
      }
      // The pen moves on even when a glyph failed or has no ink, such as a space, so gaps are
      // kept.
      pen += advance(c);
    }
    TextMask mask;
    if (!any) return mask;
    mask.left = x0;
    mask.top = y0;
    mask.width = x1 - x0;
    mask.height = y1 - y0;
    mask.coverage.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), 0);
    for (const Glyph& g : glyphs)
      for (int r = 0; r < g.h; ++r)
        for (int k = 0; k < g.w; ++k) {
          std::uint8_t& d = mask.coverage[static_cast<std::size_t>(g.y - y0 + r) * static_cast<std::size_t>(mask.width) +
                                          static_cast<std::size_t>(g.x - x0 + k)];
          // Overlapping glyphs add their coverage, which is capped at 255.
          d = static_cast<std::uint8_t>(std::min(255, d + g.bits[static_cast<std::size_t>(r * g.w + k)]));
        }
    return mask;
  }

 private:
  // Advances are cached for each character, so measure loads a glyph at most once. A glyph that
  // fails to load is cached as 0. In render this reloads the slot, but only after its bitmap has
  // been copied.
  int advance(char32_t c) const {
    auto it = advances_.find(c);
    if (it != advances_.end()) return it->second;
    int a = 0;
    if (FT_Load_Glyph(face_, FT_Get_Char_Index(face_, c), FT_LOAD_DEFAULT) == 0) a = round26(face_->glyph->advance.x);
    advances_.emplace(c, a);
    return a;
  }

  std::shared_ptr<Library> lib_;  // outlives the face
  FT_Face face_;
  int ascent_ = 0;
  int descent_ = 0;
  mutable std::map<char32_t, int> advances_;
};

// A negative height is the em size and zero means 12. A positive cell height is scaled by the
// face's em share of its line: height 16, units_per_EM 2048, ascender 1900 and descender -500 give
// (32768 + 1200) / 2400 = 14. A bitmap face uses the cell height as its em.
int em_of(const FontRequest& r, FT_Face probe) {
  if (r.height < 0) return -r.height;
  if (r.height == 0) return 12;
  // A cell height: scale by the face's em share of its line.
  if (probe && FT_IS_SCALABLE(probe)) {
    const long line = static_cast<long>(probe->ascender) - probe->descender;
    if (line > 0) return std::max(1, static_cast<int>((static_cast<long>(r.height) * probe->units_per_EM + line / 2) / line));
  }
  return r.height;
}

std::shared_ptr<Font> open_font(const std::shared_ptr<Library>& lib, const std::string& file, int index,
                                const FontRequest& request) {
  FT_Face face = nullptr;
  // Any failure, including the empty path left when fontconfig finds no match, gives an EmptyFont,
  // so callers always receive a font.
  if (!lib->lib || FT_New_Face(lib->lib, file.c_str(), index, &face) != 0 || !face)
    return std::make_shared<EmptyFont>(request.height < 0 ? -request.height : 12);
  const int em = std::clamp(em_of(request, face), 1, 2000);
  return std::make_shared<FreeTypeFont>(lib, face, em);
}

// Maps family hints to fontconfig's generic names. They are added after the face name, so the face
// is tried first.
const char* generic_family(int hint) {
  switch (hint) {
    case FF_HINT_ROMAN: return "serif";
    case FF_HINT_SWISS: return "sans-serif";
    case FF_HINT_MODERN: return "monospace";
    case FF_HINT_SCRIPT: return "cursive";
    case FF_HINT_DECORATIVE: return "fantasy";
    default: return nullptr;
  }
}

class FontconfigProvider final : public FontProvider {
 public:
  FontconfigProvider() : lib_(std::make_shared<Library>()) { FcInit(); }

  std::vector<std::string> families() const override {
    std::vector<std::string> out;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* set = FcObjectSetBuild(FC_FAMILY, nullptr);
    // An empty pattern lists every installed font, reading only the family. Names are deduplicated
    // through the set and then sorted.
    FcFontSet* fonts = FcFontList(nullptr, pattern, set);
    std::set<std::string> seen;
    if (fonts) {
      for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family) {
          std::string name(reinterpret_cast<const char*>(family));
          if (seen.insert(name).second) out.push_back(name);
        }
      }
      FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(set);
    FcPatternDestroy(pattern);
    std::sort(out.begin(), out.end());
    return out;
  }

  std::shared_ptr<Font> create_font(const FontRequest& request) override {
    FcPattern* pattern = FcPatternCreate();
    if (!request.face.empty())
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.face.c_str()));
    if (const char* generic = generic_family(request.family))
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    // Only a negative height gives the match its pixel size; a cell height or zero asks for 12
    // pixels. open_font still sizes the face from the request.
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, request.height < 0 ? -request.height : 12);
    // Configuration and default substitution must both run before matching, or the match ignores
    // the desktop's rules.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    int index = 0;
    if (match) {
      FcChar8* path = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = reinterpret_cast<const char*>(path);
      // Selects the face inside a collection file; it stays 0 when the match has no index.
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return open_font(lib_, file, index, request);
  }

 private:
  std::shared_ptr<Library> lib_;
};

class FileProvider final : public FontProvider {
 public:
  struct Entry {
    std::string file;
    std::string family;
  };
  FileProvider(std::shared_ptr<Library> lib, std::vector<Entry> entries)
      : lib_(std::move(lib)), entries_(std::move(entries)) {}

  std::vector<std::string> families() const override {
    std::vector<std::string> out;
    for (const Entry& e : entries_)
      if (std::find(out.begin(), out.end(), e.family) == out.end()) out.push_back(e.family);
    return out;
  }

  std::shared_ptr<Font> create_font(const FontRequest& request) override {
    // entries_ is never empty, because file_font_provider returns null instead. An unknown face
    // falls back to the first file, and face index 0 is always used.
    const Entry* use = &entries_.front();
    for (const Entry& e : entries_)
      if (same_name(e.family, request.face)) {
        use = &e;
        break;
      }
    return open_font(lib_, use->file, 0, request);
  }

 private:
  std::shared_ptr<Library> lib_;
  std::vector<Entry> entries_;
};

}  // namespace

std::unique_ptr<FontProvider> system_font_provider() { return std::make_unique<FontconfigProvider>(); }

std::unique_ptr<FontProvider> file_font_provider(const std::vector<std::string>& files, std::string* error) {
  auto lib = std::make_shared<Library>();
  if (!lib->lib) {
    if (error) *error = "FreeType could not start";
    return nullptr;
  }
  std::vector<FileProvider::Entry> entries;
  for (const std::string& f : files) {
    FT_Face face = nullptr;
    // Files that cannot be opened are skipped. error keeps only the last failure, even when a
    // provider is still returned.
    if (FT_New_Face(lib->lib, f.c_str(), 0, &face) != 0 || !face) {
      if (error) *error = "not a font file: " + f;
      continue;
    }
    // The face is opened only to read its family, falling back to the path when it has none, and
    // is closed at once.
    entries.push_back({f, face->family_name ? face->family_name : f});
    FT_Done_Face(face);
  }
  if (entries.empty()) return nullptr;
  return std::make_unique<FileProvider>(std::move(lib), std::move(entries));
}

}  // namespace mv::platform
