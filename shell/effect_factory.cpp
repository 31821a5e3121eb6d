// The entry point's factory: checks the host, creates the effect object and
// hands the host its AEffect record.
#include "shell/effect_factory.h"

#include <new>

#include "engine/module_registry.h"
#include "platform/platform.h"
#include "shell/mv_vst.h"

namespace mv {

namespace {

// Once an instance has failed to load its patch, later ones in this process
// fail too.
bool construction_failed = false;

}  // namespace

AEffect* create_effect(audioMasterCallback host) {
  // Messages kept while the library loaded can be shown now.
  registry().messages_allowed();
  if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  MvVst* vst = new (std::nothrow) MvVst(host, platform::own_library_path(), &construction_failed);
  if (!vst) return nullptr;
  if (construction_failed) {
    delete vst;
    return nullptr;
  }
  return vst->aeffect();
}

}  // namespace mv
