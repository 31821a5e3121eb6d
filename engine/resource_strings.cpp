// The library's string table: display and group names that module types take
// from resources instead of their type names.
#include "engine/module_registry.h"

namespace mv {

std::string resource_string(int id) {
  switch (id) {
    case IDS_ADSR: return "ADSR";
    case IDS_WAVEFORM: return "Waveform";
    case IDS_PHASE_DIST_OSC: return "Phase Dist Osc";
    default: return {};  // not in the library
  }
}

}  // namespace mv
