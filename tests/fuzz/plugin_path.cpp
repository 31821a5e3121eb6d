// Fuzz target: the whole path a host takes with a patch (support/host_path.h):
// bytes -> patch -> plug-in instance -> engine built on resume -> blocks with
// notes, a program change and a parameter change -> suspend -> close.
// Nothing may crash, touch memory it does not own, or hand the host a sample
// that is not a finite number.
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "support/host_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silent = [] {
    mv::platform::set_message_boxes_silent(true);
    return true;
  }();
  (void)silent;
  mv::platform::clear_message_sink();
  const mv::test::HostPathResult r = mv::test::play_host_path(data, size);
  mv::platform::clear_message_sink();
  if (!r.finite) __builtin_trap();
  return 0;
}
