#include "skin/skin_data.h"

#include "archive/runtime_classes.h"

namespace mv {

const RuntimeClassInfo CSkinBitmap::kRuntimeClass{"CSkinBitmap", 1, false};
const RuntimeClassInfo CAnimBitmap::kRuntimeClass{"CAnimBitmap", 1, false};
const RuntimeClassInfo SkinFontInfo::kRuntimeClass{"SkinFontInfo", 1, false};

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  register_runtime_class(CSkinBitmap::kRuntimeClass, &make_runtime_object<CSkinBitmap>);
  register_runtime_class(CAnimBitmap::kRuntimeClass, &make_runtime_object<CAnimBitmap>);
  register_runtime_class(SkinFontInfo::kRuntimeClass, &make_runtime_object<SkinFontInfo>);
  return true;
}();

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool same_skin_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool SkinManager::AddSkin(std::unique_ptr<SkinInfo> skin) {
  if (!skin) return false;
  std::lock_guard lock(mutex_);
  for (const auto& s : skins_)
    if (same_skin_name(s->name, skin->name)) return false;
  skin->manager = this;
  skins_.push_back(std::move(skin));
  return true;
}

SkinInfo* SkinManager::FindSkin(const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (const auto& s : skins_)
    if (same_skin_name(s->name, name)) return s.get();
  for (const auto& s : skins_)
    if (same_skin_name(s->name, "default")) return s.get();
  return skins_.empty() ? nullptr : skins_.front().get();
}

SkinInfo* SkinManager::SkinAt(int index) const {
  {
    std::lock_guard lock(mutex_);
    if (index >= 0 && static_cast<std::size_t>(index) < skins_.size()) return skins_[static_cast<std::size_t>(index)].get();
  }
  return FindSkin("default");
}

std::size_t SkinManager::SkinCount() const {
  std::lock_guard lock(mutex_);
  return skins_.size();
}

std::vector<std::string> SkinManager::SkinNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& s : skins_) names.push_back(s->name);
  return names;
}

SkinManager& GetSkinManager() {
  static SkinManager manager;
  return manager;
}

}  // namespace mv
