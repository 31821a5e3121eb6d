// The library's string table: display and group names that module types take
// from resources instead of their type names.
#include "engine/module_registry.h"

namespace mv {

std::string resource_string(int id) {
  switch (id) {
    case 1001: return "ADSR";
    case 1002: return "Waveform";
    case 1003: return "Phase Dist Osc";
    default: return {};  // not in the library
  }
}

}  // namespace mv
