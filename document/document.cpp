/*
 * Document ownership of the root container and header settings, plus a guard that pauses the
 * engine around structural changes.
 */
#include "document/document.h"

#include "document/container.h"
#include "document/embedded_files.h"

namespace mv {

EngineRestartGuard::EngineRestartGuard(DocumentHost* host) : host_(host) {
  // Only an engine running at construction is stopped and restarted; a nested guard sees it
  // stopped and does nothing, so only the outer guard restarts it.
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
  // Only the PatchHeader base is reset to defaults; version and the modified flag are separate
  // members and are reset below.
  static_cast<PatchHeader&>(*this) = PatchHeader();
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
