// Questions of our own that a host may ask the plug-in through the VST 2
// vendor-specific call (index = the question, everything else 0). Hosts
// that do not know them never ask; other plug-ins answer 0.
#pragma once

#include <cstdint>

namespace mv {

// Samples of NaN or infinity the patch produced since the effect was made,
// which "VST Output" wrote to the host as 0. The four characters "MvNF".
inline constexpr std::int32_t kVendorNonFiniteSamples = 0x4D764E46;

// The editor's panel drawn without a window: value the capacity of the
// pixel buffer in pixels, ptr the buffer; answers 1 when drawn. The size is
// the editor rectangle's; pixels 0x00RRGGBB, rows top to bottom. "MvPn".
inline constexpr std::int32_t kVendorRenderPanel = 0x4D76506E;

}  // namespace mv
