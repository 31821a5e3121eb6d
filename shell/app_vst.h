// The application object of one plug-in instance: loads the patch from the
// library's own data, connects the patch's top container to the host's audio
// and MIDI, owns the engine while one exists, keeps the messages units raise
// on the audio thread and the objects that want idle calls, and runs the
// idle work on the user-interface thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "runtime/engine_build.h"
#include "engine/bounded_queue.h"
#include "modules/vst_io.h"

namespace mv {

class CContainer;
class MvVst;

// The plug-in's document.
class CMorvatoneDocVST : public CMorvatoneDocBase {
 public:
  using CMorvatoneDocBase::CMorvatoneDocBase;
};

// The patch's top container: the first container among the root's children.
CContainer* find_top_container(const CMorvatoneDocBase& document);

class CMorvatoneAppVST : public EngineOwner, public VstIoHost {
 public:
  // The vendor text given to hosted plug-ins.
  static constexpr const char* kVendorName = "Tallowen";
  // The name and vendor a patch without its own branding presents.
  static constexpr const char* kFixedVendor = "Morvatone - www.morvatone.com";

  explicit CMorvatoneAppVST(MvVst* effect);
  ~CMorvatoneAppVST() override;

  // Reads the patch that belongs to the library at library_path: its
  // resource, else the ".dat" file beside it. False when nothing usable was
  // read (the user has been told why).
  bool load(const std::string& library_path);
  // Takes a document read elsewhere (tools, tests).
  bool load(std::unique_ptr<CMorvatoneDocVST> document);
  CMorvatoneDocVST* document() const { return document_.get(); }
  void release_document();
  // The patch's top container, or null.
  CContainer* patch() const { return patch_; }

  bool uses_own_branding() const;
  void get_vendor_texts(std::string& vendor, std::string& second) const;
  std::string display_name() const;

  // A "VST Output" and a "VST Input" module in the top container, joined to
  // its plugs: host audio and MIDI meet the patch there.
  void connect_host_io();

  // Builds and starts an engine for the patch at the host's rate and block
  // size; false when none runs.
  bool start_engine();

  // Idle work (user-interface thread): refreshes queued modules, gives the
  // idle objects their calls, shows messages.
  void idle();
  // Shows the messages units reported, oldest first.
  void refresh();
  std::thread::id ui_thread() const { return ui_thread_; }
  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

  // ---- EngineHost (audio thread unless said otherwise)
  const TimeInfo* host_time_info(std::int32_t filter) override;
  void flush_host_parameters() override;
  // Any thread; never blocks. Kept until the next idle call.
  void report_message(const std::string& text) override;

  // ---- DocumentHost (user-interface thread): edits of the patch stop and
  // restart the engine through the effect, which first makes sure no audio
  // call is inside.
  void stop_engine() override;
  void restart_engine() override;
  void add_idle(CDocOb* object) override;

  // ---- VstIoHost
  void set_vst_in(ug_vst_in* unit) override;
  void set_vst_out(ug_vst_out* unit) override;
  void count_non_finite(std::uint64_t count) override { non_finite_.fetch_add(count, std::memory_order_relaxed); }
  // NaN and infinite samples replaced by 0 on their way to the host, over
  // every engine of this instance. Any thread.
  std::uint64_t non_finite_samples() const { return non_finite_.load(std::memory_order_relaxed); }

  // Messages waiting to be shown (tests).
  std::size_t pending_messages() const;

 protected:
  void on_engine_gone() override;

 private:
  static constexpr std::size_t kMessageSlots = 32;

  MvVst* effect_;
  std::unique_ptr<CMorvatoneDocVST> document_;
  CContainer* patch_ = nullptr;
  std::string vendor_name_;
  std::thread::id ui_thread_;
  TimeInfo time_info_{};

  // Messages from the audio thread, taken by the idle work in order.
  BoundedQueue<std::string*> messages_{kMessageSlots};

  std::atomic<std::uint64_t> non_finite_{0};

  std::mutex idle_mutex_;
  std::vector<CDocOb*> idle_list_;
};

}  // namespace mv
