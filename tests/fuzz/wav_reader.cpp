// Fuzz target: the host's WAV reader must refuse or read any bytes without
// crashing, and give channels of equal length.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/vsthost/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  mv::host::WavData wav;
  std::string error;
  if (mv::host::parse_wav(bytes, wav, error)) {
    for (const auto& channel : wav.channels)
      if (channel.size() != wav.frames()) std::abort();
  }
  return 0;
}
