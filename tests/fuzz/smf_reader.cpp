// Fuzz target: the host's Standard MIDI File reader must refuse or read any
// bytes without crashing, and read messages in time order.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/vsthost/smf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  mv::host::SmfFile file;
  std::string error;
  if (mv::host::parse_smf(bytes, file, error)) {
    for (std::size_t i = 1; i < file.messages.size(); ++i)
      if (file.messages[i].seconds < file.messages[i - 1].seconds) std::abort();
  }
  return 0;
}
