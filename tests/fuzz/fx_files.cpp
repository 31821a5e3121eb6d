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
#include "platform/platform.h"
#include "tools/vsthost/fx_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Hears whether the patch names changed.
struct Listener : mv::Notifiable {
  void OnNotify(mv::Notifier*, int code, const mv::NotifyArg&) override { heard |= code == mv::NC_PATCH_CHANGED; }
  bool heard = false;
};

struct Patch {
  std::unique_ptr<mv::CMorvatoneDocBase> doc = std::make_unique<mv::CMorvatoneDocBase>();
  mv::CContainer* box = nullptr;

  Patch() {
    doc->unique_id_text = "Fzz1";
    doc->SetRoot(container());
    box = static_cast<mv::CContainer*>(doc->GetRoot()->InsertChild(container()));
    for (const char* type : {"Slider", "List Entry", "Text Entry"}) {
      auto* c = static_cast<mv::CUG*>(box->InsertChild(mv::create_document_object(type)));
      if (!c) __builtin_trap();
      c->SetTitle(type);
    }
  }
  static std::unique_ptr<mv::CContainer> container() {
    return std::unique_ptr<mv::CContainer>(static_cast<mv::CContainer*>(mv::create_document_object("Container").release()));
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
