#include "document/document.h"

#include "document/container.h"
#include "document/embedded_files.h"

namespace mv {

EngineRestartGuard::EngineRestartGuard(DocumentHost* host) : host_(host) {
  if (host_ && host_->engine_running()) {
    host_->stop_engine();
    was_running_ = true;
  }
}

EngineRestartGuard::~EngineRestartGuard() {
  if (was_running_) host_->restart_engine();
}

CMorvatoneDocBase::CMorvatoneDocBase(DocumentHost* app) : app_(app) {}

CMorvatoneDocBase::~CMorvatoneDocBase() {
  // The tree goes first, while the views can still be told.
  root_.reset();
}

void CMorvatoneDocBase::SetRoot(std::unique_ptr<CContainer> root) {
  root_ = std::move(root);
  if (root_) root_->document = this;
}

void CMorvatoneDocBase::DeleteContents() {
  root_.reset();
  title.clear();
  aux_flag_a = false;
  private_copy = false;
  unique_id_text.clear();
  aux_text_a.clear();
  unused_value = 0;
  about_text.clear();
  mono = true;
  panel_width = panel_height = 0;
  option_flags = 0;
  program_count = 16;
  vendor_text.clear();
  aux_text_c.clear();
  product_text.clear();
  version = kCurrentVersion;
  modified_ = false;
}

void CMorvatoneDocBase::SetTitle(const std::string& text) {
  title = text;
  SetModifiedFlag(true);
}

void CMorvatoneDocBase::HandEmbeddedFiles(std::vector<std::unique_ptr<imbedded_file>> files) {
  if (app_) app_->take_embedded_files(std::move(files));
}

}  // namespace mv
