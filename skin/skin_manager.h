// The skins of the process and their fonts: the skin manager keeps every
// skin read from a patch or made from a skin folder, chooses a skin by name
// or number (never answering none), gives a skin's font categories, and
// keeps the last 11 fonts it created. SkinTextScope sets a canvas up to
// draw text in a category's style.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "skin/canvas.h"
#include "skin/skin_data.h"

namespace mv {

// The face, family hint and height a font category is realised with.
platform::FontRequest font_request(const SkinFontInfo& info);

class SkinManager {
 public:
  static constexpr std::size_t kFontCacheSize = 11;
  static constexpr std::size_t kMaxNotices = 8;

  SkinManager();
  ~SkinManager();
  SkinManager(const SkinManager&) = delete;
  SkinManager& operator=(const SkinManager&) = delete;

  // ---- Skins ----

  // Takes the skins read with a patch: each starts with the categories of
  // global.txt, then the stored ones; stored PNG images are decoded. A skin
  // whose name (case ignored) is known already is dropped.
  void ReadSkins(std::vector<std::unique_ptr<SkinInfo>>& skins);
  // Adds a skin unless one of the same name (case ignored) is known; the
  // new skin is then dropped. Answers whether it was added.
  bool AddSkin(std::unique_ptr<SkinInfo> skin);
  // A new skin as constructing one with a name does: its font categories
  // from the global.txt of its skin folder (else of the "default" folder).
  std::unique_ptr<SkinInfo> NewSkin(const std::string& name, std::int32_t index);
  // Adds the skin of a skin folder (its images are loaded when asked for);
  // the known skin when the name is taken.
  SkinInfo* AddFolderSkin(const std::string& name);

  // The skin of that name (case ignored), else the first named "default",
  // else the first; with no skin at all the built-in fallback skin (named
  // "default", no images or categories of its own). Never null.
  SkinInfo* FindSkin(const std::string& name);
  // The skin at that place of the list; outside it FindSkin("default").
  SkinInfo* SkinAt(int index);
  std::size_t SkinCount() const;
  std::vector<std::string> SkinNames() const;
  // The skin with no skins known, and its folder's images only.
  SkinInfo* FallbackSkin() { return &fallback_skin_; }

  // The folder that holds the skin folders, ending in a separator. By
  // default the folder of the plug-in library's own file, never the
  // process's current folder.
  std::string SkinsFolder() const;
  void SetSkinsFolder(const std::string& folder);
  // The folder of one skin: the skins folder for "global", else the skins
  // folder, the skin's name and a separator.
  std::string SkinFolder(const std::string& skin_name) const;

  // ---- Fonts ----

  // The first of the skin's categories named exactly `category`, else the
  // fallback category (face "System", size 12, white).
  const SkinFontInfo& GetFontInfo(const SkinInfo* skin, const std::string& category) const;
  static const SkinFontInfo& FallbackFontInfo();
  // The cached font for the category's face and size, created on a miss
  // (the oldest of 11 is dropped from the cache first). The caller's
  // reference keeps a font alive after the cache has dropped it.
  std::shared_ptr<const platform::Font> GetFont(const SkinFontInfo& info);
  // Mean of the extents of "8" and "M" in that font.
  platform::TextSize GetAverageCharSize(const SkinFontInfo& info);
  // The installed font families (asked once).
  std::vector<std::string> FontFamilies();

  // Where fonts come from: the system's, unless a provider is set (tests
  // set one over a pinned font file). Setting one empties the font cache.
  void SetFontProvider(std::unique_ptr<platform::FontProvider> provider);
  // Fonts created since start (cache misses).
  std::size_t FontsCreated() const { return fonts_created_; }

  // ---- Messages about skin files ----

  // A message about a skin file (an image that cannot be found or read),
  // said once per text: it is logged at once (platform::log_message) and
  // kept for the panel, which shows it in a pop-up of its own rather than
  // a box that waits. False when the same text was said before.
  struct Notice {
    std::string text;
    std::string caption;
    unsigned flags = 0;
  };
  bool Report(const std::string& text, const std::string& caption, unsigned flags);
  // The messages reported since the last call, oldest first.
  std::vector<Notice> TakeNotices();

  // Skins may be read by one plug-in instance while another draws.
  std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }

 private:
  struct FontCache {
    std::string face;
    std::int32_t size = 0;
    std::shared_ptr<const platform::Font> font;
    platform::TextSize average;
  };
  FontCache& cached_font(const SkinFontInfo& info);
  platform::FontProvider& provider();

  mutable std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<SkinInfo>> skins_;
  SkinInfo fallback_skin_;
  std::vector<FontCache> font_cache_;  // most recent first
  std::unique_ptr<platform::FontProvider> provider_;
  bool families_known_ = false;
  std::vector<std::string> families_;
  std::size_t fonts_created_ = 0;
  std::string skins_folder_;
  std::vector<std::string> reported_;
  std::vector<Notice> notices_;
  bool skins_folder_set_ = false;
};

// The process-wide manager, created on first use.
SkinManager& GetSkinManager();

// Draws text in a category's style for its lifetime: selects the
// category's font, sets the alignment, the text colour and transparent
// background; restores all four at its end.
class SkinTextScope {
 public:
  SkinTextScope(const SkinInfo* skin, Canvas& canvas, const std::string& category, unsigned align,
                SkinManager& manager = GetSkinManager());
  ~SkinTextScope();
  SkinTextScope(const SkinTextScope&) = delete;
  SkinTextScope& operator=(const SkinTextScope&) = delete;
  const SkinFontInfo& info() const { return info_; }

 private:
  Canvas& canvas_;
  const SkinFontInfo& info_;
  std::shared_ptr<const platform::Font> old_font_;
  unsigned old_align_;
  Colour old_colour_;
  int old_mode_;
};

}  // namespace mv
