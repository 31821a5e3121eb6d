/*
 * Defines the runtime class records of the three stored skin types and registers a factory for
 * each during static initialisation. It also compares skin names ignoring ASCII case.
 */
#include "skin/skin_data.h"

#include "archive/runtime_classes.h"

namespace mv {

const RuntimeClassInfo CSkinBitmap::kRuntimeClass{"CSkinBitmap", 1, false};
const RuntimeClassInfo CAnimBitmap::kRuntimeClass{"CAnimBitmap", 1, false};
const RuntimeClassInfo SkinFontInfo::kRuntimeClass{"SkinFontInfo", 1, false};

namespace {

// The bool exists only so that this lambda runs while the file's statics are initialised.
[[maybe_unused]] const bool kRegistered = [] {
  register_runtime_class(CSkinBitmap::kRuntimeClass, &make_runtime_object<CSkinBitmap>);
  register_runtime_class(CAnimBitmap::kRuntimeClass, &make_runtime_object<CAnimBitmap>);
  register_runtime_class(SkinFontInfo::kRuntimeClass, &make_runtime_object<SkinFontInfo>);
  return true;
}();

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool same_skin_name(const std::string& a, const std::string& b) {
  // Only A to Z are folded, so any other byte, non-ASCII included, must match exactly.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace mv
