// The patch document: owns the root container "Main" and the patch-level
// settings of the file header, tells its views (hints), and reaches the
// application object through the DocumentHost interface, which the
// application implements (engine start and stop, embedded files, values
// for running units).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/notifier.h"
#include "document/patch_header.h"

namespace mv {

class CContainer;
class CDocOb;
class imbedded_file;
class ug_base;

// What the document asks of the application object.
class DocumentHost {
 public:
  virtual ~DocumentHost() = default;
  virtual bool engine_running() const { return false; }
  // Stops a running engine and tears it down.
  virtual void stop_engine() {}
  // Builds and starts the engine again.
  virtual void restart_engine() {}
  // The embedded-file records read with a patch; the application keeps or
  // installs them (see EmbeddedFileStore).
  virtual void take_embedded_files(std::vector<std::unique_ptr<imbedded_file>> /*files*/) {}
  // A plug's value text for the engine plug `engine_plug_index` of a
  // running unit.
  virtual void send_plug_value(ug_base* /*unit*/, int /*engine_plug_index*/, const std::string& /*text*/) {}
  // An object that wants idle calls.
  virtual void add_idle(CDocOb* /*object*/) {}
  // The user's choice of a file to save or open, with the extension ("fxp",
  // "fxb"); empty when cancelled or when there is no way to ask.
  virtual std::string ask_file_name(bool /*save*/, const std::string& /*extension*/) { return {}; }
};

// Stops a running engine for the lifetime of the guard and restarts it
// afterwards (structure changes while sound runs).
class EngineRestartGuard {
 public:
  explicit EngineRestartGuard(DocumentHost* host);
  ~EngineRestartGuard();
  EngineRestartGuard(const EngineRestartGuard&) = delete;
  EngineRestartGuard& operator=(const EngineRestartGuard&) = delete;

 private:
  DocumentHost* host_;
  bool was_running_ = false;
};

// The document's views are its listeners: UpdateAllViews tells them the hint.
// Its patch-level settings are those of the file header.
class CMorvatoneDocBase : public Notifier, public PatchHeader {
 public:
  static constexpr int kCurrentVersion = 94990;

  explicit CMorvatoneDocBase(DocumentHost* app = nullptr);
  ~CMorvatoneDocBase() override;

  CContainer* GetRoot() const { return root_.get(); }
  // Takes the root and sets its document.
  void SetRoot(std::unique_ptr<CContainer> root);
  // Drops the current contents: the tree and the header settings.
  void DeleteContents();
  // Changes the patch title and marks the document modified.
  void SetTitle(const std::string& text);
  const std::string& GetTitle() const { return title; }

  void SetModifiedFlag(bool modified = true) { modified_ = modified; }
  bool IsModified() const { return modified_; }
  void UpdateAllViews(int hint, const NotifyArg& arg = {}) { Notify(hint, arg); }

  DocumentHost* GetApp() const { return app_; }
  void SetApp(DocumentHost* app) { app_ = app; }
  // The embedded files read with a patch go to the application object;
  // without one they are dropped.
  void HandEmbeddedFiles(std::vector<std::unique_ptr<imbedded_file>> files);

  // Reads a patch archive (any version up to the current one) and takes
  // its contents; in plug-in mode the title, aux flag A, the private-copy
  // switch and aux text A are read but not stored. A newer or damaged
  // archive is reported and leaves the document empty (false).
  bool LoadFromArchive(const std::uint8_t* data, std::size_t size, bool plugin_mode);
  // The patch of a running plug-in: the library's resource "MV1" 165
  // (scrambled), else the ".dat" file beside the library. True when a root
  // container was read.
  bool LoadPluginData(const std::string& library_path);

  // The file version while a patch is read.
  int version = kCurrentVersion;

 private:
  std::unique_ptr<CContainer> root_;
  DocumentHost* app_ = nullptr;
  bool modified_ = false;
};

}  // namespace mv
