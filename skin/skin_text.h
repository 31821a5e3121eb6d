// The two text files of a skin folder: global.txt (font categories) and
// the ".txt" descriptor beside an image (how the image animates).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "skin/skin_data.h"

namespace mv {

// Appends the font categories a global.txt text gives. `installed` are the
// font families of the system: a "font-family" line takes the first of its
// names that is installed (case ignored), with the installed spelling.
void ParseGlobalTxt(const std::string& text, const std::vector<std::string>& installed,
                    std::vector<std::unique_ptr<SkinFontInfo>>& fonts);

// Splits one global.txt line into its tokens (quotes, comments handled).
std::vector<std::string> GlobalTxtTokens(const std::string& line);

struct DescriptorResult {
  bool frame_size_given = false;
  Point transparent{-1, -1};
};
// Applies a descriptor text to the bitmap's animation fields.
DescriptorResult ParseDescriptor(const std::string& text, CAnimBitmap& bitmap);

// Splits one descriptor line into its tokens (comments handled).
std::vector<std::string> DescriptorTokens(const std::string& line);

}  // namespace mv
