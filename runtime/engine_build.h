// Building the sound engine from the patch document, and owning it while it
// exists. EngineOwner holds the audio master and the top engine container
// (the application object derives from it); build_engine turns the document
// tree into units: one per enabled module, plugs from the same declarations
// as the document's plugs, connections for the lines, containers without a
// voice source flattened into their parent, container plugs resolved into
// direct connections, and a sort order that runs sources first. A plug or
// line the engine cannot take (a damaged or hand-edited file) is left out
// and the rest is built; one message says what was left out. A failure
// (feedback loop, voice sources sharing a scope, lack of memory) is shown in
// a message box and leaves no engine behind; no exception leaves
// build_engine.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/document.h"
#include "runtime/refresh_queue.h"
#include "engine/audio_master.h"
#include "engine/command_runner.h"
#include "engine/engine_host.h"
#include "engine/shared_tables.h"
#include "engine/ug_container.h"

namespace mv {

class CContainer;
class CUG;

// The messages of a failed build.
extern const char kMsgFeedbackFormat[];     // highlight text, container.module -> container.module
extern const char kMsgFeedbackHighlighted[];
extern const char kMsgTwoVoiceSources[];
extern const char kMsgBuildFailed[];        // followed by what went wrong
extern const char kMsgOutOfMemory[];
// Followed by one line per plug or line left out of the engine.
extern const char kMsgLeftOut[];

// A patch the engine cannot be built from (a container whose type makes no
// container unit). The text says which module.
class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EngineOwner : public EngineHost, public DocumentHost {
 public:
  EngineOwner() = default;
  // Tears down any engine.
  ~EngineOwner() override;
  EngineOwner(const EngineOwner&) = delete;
  EngineOwner& operator=(const EngineOwner&) = delete;

  // Whether a build may proceed (the plug-in always allows it).
  virtual bool may_build() { return true; }

  // Applied to the audio master of each new engine.
  void set_sample_rate(float rate) { sample_rate_ = rate; }
  float sample_rate() const { return sample_rate_; }
  void set_host_block_size(int frames) { host_block_size_ = frames; }
  int host_block_size() const { return host_block_size_; }

  MvAudioMaster* master() const { return master_.get(); }
  ug_container* top_unit() const { return top_unit_.get(); }
  CContainer* top_container() const { return top_container_; }
  bool has_engine() const { return master_ != nullptr; }

  // Builds an engine for the patch, resets the master, opens every unit and
  // marks the master running; a running engine is stopped first. False when
  // no engine could be built (the user has been told why).
  bool start_engine(CContainer* top);

  // DocumentHost: edits of the patch stop the engine and build it again
  // from the top container last started (which must outlive the owner's
  // engines); values set on the panel reach the running units.
  bool engine_running() const override;
  // Closes and destroys the engine, if there is one.
  void stop_engine() override;
  void restart_engine() override;
  void send_plug_value(ug_base* unit, int engine_plug_index, const std::string& text) override;
  // Destroys the engine without closing it: the refresh queue is emptied,
  // the document forgets its units, the units go, then the master.
  void teardown_engine() noexcept;

  // Modules whose units have values for the panel; drained by the idle work.
  RefreshQueue& refresh_queue() { return refresh_queue_; }

  // EngineHost: modules are refreshed through the queue; messages name a
  // module by its title.
  void queue_module_refresh(CUG* module) override { refresh_queue_.add(module); }
  std::string module_name(const CUG* module) override;
  std::string module_value_text(const CUG* module, int program) override;
  double module_value(const CUG* module, int program) override;
  std::string fed_list_text(const CUG* module, int plug) override;
  std::string module_list_text(const CUG* module, int plug) override;
  // Lookup tables the engines asked for, kept across rebuilds.
  SharedTables* shared_tables() override { return &shared_tables_; }
  // Commands "OS Command" units posted, kept across rebuilds.
  CommandRunner* command_runner() override { return &commands_; }
  // Idle work (user-interface thread): starts the posted commands in the
  // base folder; one that cannot start is reported.
  void start_posted_commands();

 protected:
  // Called after an engine is gone (the application shows reported
  // messages here).
  virtual void on_engine_gone() {}

 private:
  friend bool build_engine(CContainer* top, EngineOwner& owner);
  friend class EngineBuilder;

  float sample_rate_ = 44100.0f;
  int host_block_size_ = 512;
  CContainer* top_container_ = nullptr;
  CContainer* last_top_ = nullptr;
  SharedTables shared_tables_;
  CommandRunner commands_;
  // Declared after the master: the units go first.
  std::unique_ptr<MvAudioMaster> master_;
  std::unique_ptr<ug_container> top_unit_;
  RefreshQueue refresh_queue_;
  // What the last build that left something out said (shown once).
  std::string last_left_out_report_;
};

// Builds the engine of the patch whose top container is top into owner. False
// when there is no top container, owner already has an engine, the owner
// refuses, the top container makes no unit, or the build failed (then a
// message box tells why and the partial engine is gone). The caller resets
// the master and opens the top unit (start_engine does all of it).
bool build_engine(CContainer* top, EngineOwner& owner);

// Marks the lines of the loop through two modules (a feedback path) for
// highlighting; false when no such loop of lines is found.
bool highlight_feedback_path(CUG* first, CUG* source);

}  // namespace mv
