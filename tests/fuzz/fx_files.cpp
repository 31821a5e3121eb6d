// Fuzz target: any bytes loaded as a program or bank file, by the plug-in
// (into a container) and by the host tools, are either refused with nothing
// changed or read; what the host tools read writes back to a file they read
// the same way.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/document.h"
#include "document/notifier.h"
#include "fuzz/patch_memory.h"
#include "platform/platform.h"
#include "tools/vsthost/fx_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using Listener = mv::fuzz::NameListener;

struct Patch : mv::fuzz::ControlPatch {
  Patch() {
    doc->unique_id_text = "Fzz1";
    for (const char* type : {"Slider", "List Entry", "Text Entry"}) add(box, type, type);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Patch* patch = [] {
    mv::platform::set_message_boxes_silent(true);
    return new Patch();
  }();
  static Listener names;
  static const bool listening = [] {
    patch->box->AddListener(&names);
    return true;
  }();
  (void)listening;
  mv::platform::clear_message_sink();
  for (bool is_program : {true, false}) {
    // Every value stored marks the document modified; every name tells 28.
    patch->doc->SetModifiedFlag(false);
    names.heard = false;
    if (!patch->box->LoadFxBytes(is_program, data, size) && (patch->doc->IsModified() || names.heard))
      __builtin_trap();  // refused means unchanged
  }

  mv::host::FxFile f;
  std::string error;
  if (!mv::host::decode_fx(data, size, f, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const Bytes written = mv::host::encode_fx(f);
  mv::host::FxFile again;
  if (!mv::host::decode_fx(written.data(), written.size(), again, error)) __builtin_trap();
  if (mv::host::encode_fx(again) != written) __builtin_trap();
  return 0;
}
