// The seam between the library's entry point and the effect object: the entry
// point knows only this factory.
#pragma once

#include "platform/vst2.h"

namespace mv {

// Creates one effect instance for the host; null when the host is not a VST 2
// host or the instance cannot be built. Never throws.
AEffect* create_effect(audioMasterCallback host);

}  // namespace mv
