// Fuzz target: any bytes handed to a container as a chunk (program or bank)
// are either refused with nothing changed, or applied; what is applied
// writes a chunk that reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/chunk.h"
#include "document/container.h"
#include "document/control.h"
#include "document/document.h"
#include "document/notifier.h"
#include "fuzz/patch_memory.h"
#include "platform/platform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using Listener = mv::fuzz::NameListener;

struct Patch : mv::fuzz::ControlPatch {
  Patch() {
    add(box, "Slider", "Cutoff");
    add(box, "List Entry", "Mode");
    add(box, "Text Entry", "Label");
    add(box, "Peak Meter", "Level");
    auto* inner = static_cast<mv::CContainer*>(box->InsertChild(container()));
    if (mv::CPlug2* show = inner->FindPlug("Show Controls")) show->SetValueText("1");
    add(inner, "Slider", "Attack");
    add(inner, "List Entry", "Cutoff");  // a second of the name
  }
  Bytes chunk(bool is_program) {
    const std::uint8_t* data = nullptr;
    const std::size_t size = box->GetChunk(&data, is_program);
    return Bytes(data, data + size);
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
  // The first byte picks the kind and the current patch; the rest is the chunk.
  if (size < 1) return 0;
  const bool is_program = data[0] & 1;
  patch->box->SetProgram((data[0] >> 1) % 128);
  // Every value stored marks the document modified; every name tells 28.
  patch->doc->SetModifiedFlag(false);
  names.heard = false;
  if (!patch->box->SetChunk(data + 1, size - 1, is_program)) {
    if (patch->doc->IsModified() || names.heard) __builtin_trap();  // refused means unchanged
    return 0;
  }
  // Applied: the state writes chunks that read back to the same bytes (a
  // bank only when a bank came in: it is costly and a program changes one
  // patch).
  const bool bank_in = mv::CheckChunk(data + 1, size - 1).stored_patches != 1;
  for (bool program : {true, false}) {
    if (!program && !bank_in) continue;
    const Bytes written = patch->chunk(program);
    if (!patch->box->SetChunk(written.data(), written.size(), program) || patch->chunk(program) != written)
      __builtin_trap();
  }
  return 0;
}
