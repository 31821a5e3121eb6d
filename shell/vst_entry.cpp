// The library's VST 2 entry points. Hosts look up "VSTPluginMain" first and
// the legacy "main" second; 32-bit Windows exports only "main" (see the .def
// files), Linux exports both (see exports.map).
#include "platform/vst2.h"
#include "shell/effect_factory.h"

#if defined(_WIN32)
#define MV_ENTRY_VISIBILITY
#else
#define MV_ENTRY_VISIBILITY __attribute__((visibility("default")))
#endif

extern "C" MV_ENTRY_VISIBILITY AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback host) {
  // Nothing may unwind into the host.
  try {
    return mv::create_effect(host);
  } catch (...) {
    return nullptr;
  }
}

#if !defined(_WIN32)
// C++ reserves the name main for the program's entry, so the legacy name is an
// assembler alias of the same function.
__asm__(".globl main\n\t.type main, @function\n\t.set main, VSTPluginMain");
#endif
