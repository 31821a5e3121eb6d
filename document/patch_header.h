// The patch-level settings a patch file stores ahead of its objects, in
// stored order.
#pragma once

#include <cstdint>
#include <string>

namespace mv {

struct PatchHeader {
  std::string title;
  bool aux_flag_a = false;
  bool private_copy = false;
  std::string unique_id_text;
  std::string aux_text_a;
  std::int32_t unused_value = 0;
  std::string about_text;
  bool mono = true;
  std::int32_t panel_width = 0;
  std::int32_t panel_height = 0;
  std::uint32_t option_flags = 0;  // 1 instrument, 2 stereo pairs, 4 name and vendor as stored
  std::int32_t program_count = 16;
  std::string vendor_text;
  std::string aux_text_c;
  std::string product_text;
};

}  // namespace mv
