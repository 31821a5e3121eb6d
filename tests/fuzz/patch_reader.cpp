// Fuzz target: any bytes given to the patch reader are either refused with
// a message or read into a tree that finishes loading, writes, and reads
// back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/patch_file.h"
#include "platform/platform.h"
#include "tools/patchwriter/patch_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silent = [] {
    mv::platform::set_message_boxes_silent(true);
    return true;
  }();
  (void)silent;
  mv::PatchReadResult r = mv::read_patch(data, size);
  if (r.status != mv::PatchReadStatus::ok) {
    if (r.message().empty()) __builtin_trap();
    return 0;
  }
  mv::finish_loaded_tree(*r.contents.root, r.version);
  const std::vector<std::uint8_t> written = mv::write_patch(r.contents);
  mv::PatchReadResult again = mv::read_patch(written.data(), written.size());
  if (again.status != mv::PatchReadStatus::ok) __builtin_trap();
  return 0;
}
