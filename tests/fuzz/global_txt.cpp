// Fuzz target: global.txt of any text gives categories with lower-case
// names and faces that are either the default or an installed family.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "skin/skin_manager.h"
#include "skin/skin_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> installed{"Arial", "Verdana", "DejaVu Sans"};
  std::vector<std::unique_ptr<mv::SkinFontInfo>> fonts;
  mv::ParseGlobalTxt(text, installed, fonts);
  for (const auto& f : fonts) {
    for (char c : f->category)
      if (c >= 'A' && c <= 'Z') std::abort();
    bool known = f->face == "Arial";
    for (const auto& i : installed) known = known || f->face == i;
    if (!known) std::abort();
    (void)mv::font_request(*f);
  }
  return 0;
}
