// What the patch-memory fuzz targets share: a document whose top container
// holds panel controls, and a listener that hears whether patch names changed.
#pragma once

#include <memory>

#include "document/container.h"
#include "document/document.h"
#include "document/notifier.h"

namespace mv::fuzz {

struct NameListener : Notifiable {
  void OnNotify(Notifier*, int code, const NotifyArg&) override { heard |= code == NC_PATCH_CHANGED; }
  bool heard = false;
};

struct ControlPatch {
  std::unique_ptr<CMorvatoneDocBase> doc = std::make_unique<CMorvatoneDocBase>();
  CContainer* box = nullptr;

  ControlPatch() {
    doc->SetRoot(container());
    box = static_cast<CContainer*>(doc->GetRoot()->InsertChild(container()));
  }
  static std::unique_ptr<CContainer> container() {
    return std::unique_ptr<CContainer>(static_cast<CContainer*>(create_document_object("Container").release()));
  }
  static void add(CContainer* into, const char* type, const char* title) {
    auto* c = static_cast<CUG*>(into->InsertChild(create_document_object(type)));
    if (!c) __builtin_trap();
    c->SetTitle(title);
  }
};

}  // namespace mv::fuzz
