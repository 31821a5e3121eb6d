// Stand-in effect factory until the effect object exists: it checks the host
// the way the real one will and then declines to create an instance.
#include "shell/effect_factory.h"

namespace mv {

AEffect* create_effect(audioMasterCallback host) {
  if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  return nullptr;
}

}  // namespace mv
