// Fuzz target: any text given to the patch text form is either refused with
// a message or compiled into a patch that writes and reads back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/patch_file.h"
#include "platform/platform.h"
#include "tools/mvpatch/patch_text.h"
#include "tools/patchwriter/patch_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silent = [] {
    mv::platform::set_message_boxes_silent(true);
    return true;
  }();
  (void)silent;
  const auto text = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
  if (text.is_discarded()) return 0;
  mv::PatchContents patch;
  try {
    // No files beside a fuzzed text.
    patch = mv::patch_from_text(text, "/nonexistent");
  } catch (const mv::PatchTextError& e) {
    if (e.what()[0] == '\0') __builtin_trap();
    return 0;
  }
  const std::vector<std::uint8_t> written = mv::write_patch(patch);
  mv::PatchReadResult again = mv::read_patch(written.data(), written.size());
  if (again.status != mv::PatchReadStatus::ok) __builtin_trap();
  return 0;
}
