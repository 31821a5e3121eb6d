/*
 * Keeps the process's skins and a small font cache behind one recursive mutex, taken through
 * Lock(). Skins come from a patch through ReadSkins or from a skin folder through AddFolderSkin.
 * Both build the SkinInfo with NewSkin, which parses a global.txt for font categories, and hand it
 * to AddSkin, which refuses duplicate names. Lookups by name or index fall back to a skin named
 * "default" and finally to the built-in fallback skin, so they never return null. Fonts come from
 * a replaceable provider and are cached by face and size; SkinTextScope draws with them by
 * swapping canvas state for its lifetime.
 */
#include "skin/skin_manager.h"

#include <algorithm>

#include "platform/platform.h"
#include "skin/image_decode.h"
#include "skin/skin_image.h"
#include "skin/skin_text.h"

namespace mv {

namespace {

// The size limit handed to read_whole_file for a global.txt: 1 << 20, that is 1,048,576 bytes.
constexpr std::size_t kMaxGlobalTxtBytes = std::size_t{1} << 20;

// The directory part up to and including the last slash or backslash, e.g. "C:\x\lib.dll" gives
// "C:\x\"; a path with neither gives an empty string.
std::string folder_of(const std::string& path) {
  const std::size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

}  // namespace

// The five generic names are swapped for a concrete face and a family hint, e.g. "monospace"
// becomes "Courier New" with FF_HINT_MODERN; any other face passes through unchanged with the
// request's default family.
platform::FontRequest font_request(const SkinFontInfo& info) {
  platform::FontRequest r;
  // The size is passed negated as the height, so size 12 requests height -12.
  r.height = -info.size;
  r.face = info.face;
  static const struct {
    const char* generic;
    const char* face;
    int family;
  } kGeneric[] = {{"serif", "Times New Roman", platform::FF_HINT_ROMAN},
                  {"sans-serif", "Arial", platform::FF_HINT_SWISS},
                  {"cursive", "Zapf-Chancery", platform::FF_HINT_SCRIPT},
                  {"fantasy", "Western", platform::FF_HINT_DECORATIVE},
                  {"monospace", "Courier New", platform::FF_HINT_MODERN}};
  // The comparison is exact, so "Serif" is not treated as a generic name.
  for (const auto& g : kGeneric)
    if (info.face == g.generic) {
      r.face = g.face;
      r.family = g.family;
    }
  return r;
}

// The fallback skin points back at this manager like every added skin, so FindSkin can hand it out
// when the list is empty.
SkinManager::SkinManager() : fallback_skin_("default", 0) { fallback_skin_.manager = this; }
SkinManager::~SkinManager() = default;

// ---- Skins -------------------------------------------------------------------

std::unique_ptr<SkinInfo> SkinManager::NewSkin(const std::string& name, std::int32_t index) {
  auto skin = std::make_unique<SkinInfo>(name, index);
  skin->manager = this;
  const std::string folder = SkinsFolder();
  // An empty name reads the global.txt of the skins folder itself; a named skin reads its own
  // folder's, and the "default" folder's when that is missing.
  std::string path = name.empty() ? folder + "global.txt" : SkinFolder(name) + "global.txt";
  if (!platform::file_exists(path)) path = SkinFolder("default") + "global.txt";
  std::vector<std::uint8_t> text;
  // A file that is missing or cannot be read leaves the skin with no font categories.
  if (platform::file_exists(path) && read_whole_file(path, text, kMaxGlobalTxtBytes))
    ParseGlobalTxt(std::string(text.begin(), text.end()), FontFamilies(), skin->fonts);
  return skin;
}

void SkinManager::ReadSkins(std::vector<std::unique_ptr<SkinInfo>>& skins) {
  // Null entries are skipped; every stored skin is consumed and the list emptied at the end,
  // whether or not AddSkin kept the skin.
  for (auto& stored : skins) {
    if (!stored) continue;
    // Constructed before its name is read: the categories of the skins
    // folder's global.txt come first.
    auto skin = NewSkin("", 0);
    skin->name = stored->name;
    for (auto& b : stored->bitmaps)
      if (b) DecodeStoredImage(*b);
    skin->bitmaps = std::move(stored->bitmaps);
    // Stored categories follow the global.txt ones, so GetFontInfo, which takes the first match,
    // prefers the global.txt category of the same name.
    for (auto& f : stored->fonts) skin->fonts.push_back(std::move(f));
    AddSkin(std::move(skin));
  }
  skins.clear();
}

bool SkinManager::AddSkin(std::unique_ptr<SkinInfo> skin) {
  if (!skin) return false;
  auto lock = Lock();
  // The check and the push happen under one lock, so two threads adding the same name cannot both
  // succeed; a refused skin is destroyed with the argument.
  for (const auto& s : skins_)
    if (same_skin_name(s->name, skin->name)) return false;
  skin->manager = this;
  skins_.push_back(std::move(skin));
  return true;
}

SkinInfo* SkinManager::AddFolderSkin(const std::string& name) {
  {
    auto lock = Lock();
    for (const auto& s : skins_)
      if (same_skin_name(s->name, name)) return s.get();
  }
  // The index is the count at this moment, the place the skin takes if nothing is added first.
  auto skin = NewSkin(name, static_cast<std::int32_t>(SkinCount()));
  SkinInfo* added = skin.get();
  // The lock was dropped before NewSkin, which reads files, so another thread may have added this
  // name meanwhile; AddSkin then refuses this copy and FindSkin returns the winner.
  if (!AddSkin(std::move(skin))) return FindSkin(name);
  return added;
}

SkinInfo* SkinManager::FindSkin(const std::string& name) {
  auto lock = Lock();
  for (const auto& s : skins_)
    if (same_skin_name(s->name, name)) return s.get();
  for (const auto& s : skins_)
    if (same_skin_name(s->name, "default")) return s.get();
  return skins_.empty() ? &fallback_skin_ : skins_.front().get();
}

SkinInfo* SkinManager::SkinAt(int index) {
  {
    auto lock = Lock();
    if (index >= 0 && static_cast<std::size_t>(index) < skins_.size()) return skins_[static_cast<std::size_t>(index)].get();
  }
  // Reached for a negative or too-large index, e.g. 5 with three skins.
  return FindSkin("default");
}

std::size_t SkinManager::SkinCount() const {
  auto lock = Lock();
  return skins_.size();
}

std::vector<std::string> SkinManager::SkinNames() const {
  auto lock = Lock();
  std::vector<std::string> names;
  // Names are copied under the lock, so the result stays valid whatever happens to the list
  // afterwards.
  for (const auto& s : skins_) names.push_back(s->name);
  return names;
}

bool SkinManager::Report(const std::string& text, const std::string& caption, unsigned flags) {
  {
    auto lock = Lock();
    // reported_ keeps every text, so a text is refused for the manager's whole life, while
    // notices_ is emptied by TakeNotices.
    if (std::find(reported_.begin(), reported_.end(), text) != reported_.end()) return false;
    reported_.push_back(text);
    // The pop-up shows a screenful; the log keeps every one.
    if (notices_.size() < kMaxNotices) notices_.push_back({text, caption, flags});
  }
  // Logging happens after the lock is released.
  platform::log_message(text, caption, flags);
  return true;
}

std::vector<SkinManager::Notice> SkinManager::TakeNotices() {
  auto lock = Lock();
  std::vector<Notice> taken;
  // Swapping hands the queue over and leaves it empty, so the cap of 8 counts afresh.
  taken.swap(notices_);
  return taken;
}

std::string SkinManager::SkinsFolder() const {
  auto lock = Lock();
  // Once SetSkinsFolder has been called its value wins, even an empty one.
  if (skins_folder_set_) return skins_folder_;
  // The folder of the plug-in's own library (the image files' folder).
  return folder_of(platform::own_library_path());
}

void SkinManager::SetSkinsFolder(const std::string& folder) {
  auto lock = Lock();
  skins_folder_ = folder;
  // An empty folder stays empty, so skin folders then become relative paths.
  if (!skins_folder_.empty() && skins_folder_.back() != '/' && skins_folder_.back() != '\\')
    skins_folder_ += platform::path_separator();
  skins_folder_set_ = true;
}

std::string SkinManager::SkinFolder(const std::string& skin_name) const {
  const std::string folder = SkinsFolder();
  if (same_skin_name(skin_name, "global")) return folder;
  return folder + skin_name + platform::path_separator();
}

// ---- Fonts -------------------------------------------------------------------

const SkinFontInfo& SkinManager::FallbackFontInfo() {
  // Built once on first call; the language makes that initialisation thread-safe.
  static const SkinFontInfo fallback = [] {
    SkinFontInfo f;
    f.face = "System";
    f.size = 12;
    f.colour = 0xFFFFFF;
    return f;
  }();
  return fallback;
}

const SkinFontInfo& SkinManager::GetFontInfo(const SkinInfo* skin, const std::string& category) const {
  if (skin) {
    auto lock = Lock();
    for (const auto& f : skin->fonts)
      if (f && f->category == category) return *f;
  }
  return FallbackFontInfo();
}

platform::FontProvider& SkinManager::provider() {
  // Created on first use; its callers hold the lock.
  if (!provider_) provider_ = platform::system_font_provider();
  return *provider_;
}

void SkinManager::SetFontProvider(std::unique_ptr<platform::FontProvider> provider) {
  auto lock = Lock();
  provider_ = std::move(provider);
  // Both caches are dropped so the next lookups ask the new provider; fonts_created_ is not reset.
  font_cache_.clear();
  families_known_ = false;
  families_.clear();
}

std::vector<std::string> SkinManager::FontFamilies() {
  auto lock = Lock();
  if (!families_known_) {
    families_ = provider().families();
    // Set even when the answer is empty, so the provider is asked once.
    families_known_ = true;
  }
  return families_;
}

// Callers hold the lock. The reference points into font_cache_ and lasts only until the next
// insertion, so GetFont and GetAverageCharSize copy what they need before unlocking.
SkinManager::FontCache& SkinManager::cached_font(const SkinFontInfo& info) {
  // Keyed by face and size only, so categories differing in colour share a font. A hit is not
  // moved, so eviction follows creation order, not use.
  for (FontCache& c : font_cache_)
    if (c.face == info.face && c.size == info.size) return c;
  // Full: the oldest goes. A control still drawing with it keeps its own
  // reference, so the font itself lives on until that control lets go.
  if (font_cache_.size() >= kFontCacheSize) font_cache_.pop_back();
  FontCache entry;
  entry.face = info.face;
  entry.size = info.size;
  entry.font = provider().create_font(font_request(info));
  ++fonts_created_;
  const platform::TextSize eight = entry.font->measure(U"8"), em = entry.font->measure(U"M");
  // Integer means: widths 7 and 10 give 8.
  entry.average = {(eight.width + em.width) / 2, (eight.height + em.height) / 2};
  // Newest at the front, so pop_back removes the oldest.
  font_cache_.insert(font_cache_.begin(), std::move(entry));
  return font_cache_.front();
}

std::shared_ptr<const platform::Font> SkinManager::GetFont(const SkinFontInfo& info) {
  auto lock = Lock();
  return cached_font(info).font;
}

platform::TextSize SkinManager::GetAverageCharSize(const SkinFontInfo& info) {
  auto lock = Lock();
  return cached_font(info).average;
}

SkinManager& GetSkinManager() {
  static SkinManager manager;
  return manager;
}

// ---- SkinTextScope -----------------------------------------------------------

SkinTextScope::SkinTextScope(const SkinInfo* skin, Canvas& canvas, const std::string& category, unsigned align,
                             SkinManager& manager)
    : canvas_(canvas), info_(manager.GetFontInfo(skin, category)) {
  // Each setter returns the previous value, kept for the destructor.
  old_font_ = canvas_.SelectFont(manager.GetFont(info_));
  old_align_ = canvas_.SetTextAlign(align);
  old_colour_ = canvas_.SetTextColor(info_.colour);
  old_mode_ = canvas_.SetBkMode(BK_TRANSPARENT);
}

SkinTextScope::~SkinTextScope() {
  // Restored in the reverse order of setting, the font last.
  canvas_.SetBkMode(old_mode_);
  canvas_.SetTextColor(old_colour_);
  canvas_.SetTextAlign(old_align_);
  canvas_.SelectFont(std::move(old_font_));
}

}  // namespace mv
