/*
 * The application object of one plug-in instance. It loads a patch document and takes the root's
 * first container as the patch. It adds host input and output modules and joins them to the
 * container's plugs, and it builds and tears down the engine through EngineOwner. Messages from
 * any thread pass as heap strings through a bounded queue, which the idle work drains and shows.
 * Objects that want idle calls sit in a list guarded by a mutex. Stopping and restarting go
 * through the effect, which first waits out any audio call.
 */
#include "shell/app_vst.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "document/container.h"
#include "document/line.h"
#include "document/patch_check.h"
#include "document/plug.h"
#include "engine/module_registry.h"
#include "platform/platform.h"
#include "shell/mv_vst.h"

namespace mv {

// The root's children are searched in order and the first container wins; a root without one, or
// no root, gives null.
CContainer* find_top_container(const CMorvatoneDocBase& document) {
  CContainer* root = document.GetRoot();
  if (!root) return nullptr;
  for (std::size_t i = 0; i < root->ChildCount(); ++i)
    if (auto* c = dynamic_cast<CContainer*>(root->ChildAt(i))) return c;
  return nullptr;
}

CMorvatoneAppVST::CMorvatoneAppVST(MvVst* effect) : effect_(effect), ui_thread_(std::this_thread::get_id()) {}

CMorvatoneAppVST::~CMorvatoneAppVST() {
  // The engine goes first, while the document its teardown makes forget the units still exists.
  teardown_engine();
  release_document();
  // Queued strings were allocated by report_message and never shown, so they are freed here.
  std::string* text = nullptr;
  while (messages_.pop(text)) delete text;
}

bool CMorvatoneAppVST::load(const std::string& library_path) {
  vendor_name_ = kVendorName;
  // The loading thread counts as the user-interface thread for on_ui_thread.
  ui_thread_ = std::this_thread::get_id();
  // No length limit: deep folders are ordinary.
  if (library_path.empty()) return false;
  registry().set_library_path(library_path);
  auto document = std::make_unique<CMorvatoneDocVST>(this);
  if (!document->LoadPluginData(library_path)) return false;
  return load(std::move(document));
}

bool CMorvatoneAppVST::load(std::unique_ptr<CMorvatoneDocVST> document) {
  if (vendor_name_.empty()) vendor_name_ = kVendorName;
  document_ = std::move(document);
  if (!document_) return false;
  document_->SetApp(this);
  patch_ = find_top_container(*document_);
  if (!patch_ && document_->GetRoot()) {
    platform::message_box("The patch holds no container to play: its top level has no Container module.",
                          "Morvatone", platform::MB_OK_ONLY | platform::MB_ICON_WARNING);
  }
  // The told set is static, so each distinct problem text is shown at most once per process,
  // whichever instance loads it; the mutex guards it across instances, and an empty problem list
  // shows nothing.
  if (patch_) {
    // What will not sound is said once, when the patch is first loaded:
    // hosts create instance after instance of one library.
    const std::vector<PatchProblem> problems = check_patch(*document_->GetRoot());
    static std::mutex told_mutex;
    static std::set<std::string> told;
    const std::string text = patch_problems_message(problems);
    bool first = false;
    if (!problems.empty()) {
      std::lock_guard<std::mutex> lock(told_mutex);
      first = told.insert(text).second;
    }
    if (first) platform::message_box(text, "Morvatone", platform::MB_OK_ONLY | platform::MB_ICON_WARNING);
  }
  // Only a found top container counts as loaded; a document without a root fails without a
  // message.
  return patch_ != nullptr;
}

void CMorvatoneAppVST::release_document() {
  teardown_engine();
  patch_ = nullptr;
  document_.reset();
}

bool CMorvatoneAppVST::uses_own_branding() const { return document_ && (document_->option_flags & 4) != 0; }

void CMorvatoneAppVST::get_vendor_texts(std::string& vendor, std::string& second) const {
  vendor = document_ ? document_->vendor_text : std::string();
  second = document_ ? document_->aux_text_c : std::string();
}

std::string CMorvatoneAppVST::display_name() const {
  if (uses_own_branding()) {
    std::string vendor, second;
    get_vendor_texts(vendor, second);
    return vendor;
  }
  return kFixedVendor;
}

void CMorvatoneAppVST::connect_host_io() {
  if (!patch_) return;
  // A created object that is not a CUG is destroyed with its unique_ptr; a CUG is handed to the
  // patch, which then owns it.
  auto make = [this](const char* type) -> CUG* {
    std::unique_ptr<CDocOb> object(registry().create_document_object(type));
    auto* module = dynamic_cast<CUG*>(object.get());
    if (!module) return nullptr;
    patch_->AddChild(std::move(object));
    return module;
  };
  CUG* out = make("VST Output");
  CUG* in = make("VST Input");
  // If either module cannot be made, no plug is joined, though the one that was made stays in the
  // patch.
  if (!out || !in) return;
  auto last_plug = [](CUG* m) { return m->PlugCount() ? m->PlugAt(m->PlugCount() - 1) : nullptr; };
  // The plug list grows as lines are made: take the plugs first.
  std::vector<CPlug2*> plugs;
  for (std::size_t i = 0; i < patch_->PlugCount(); ++i) plugs.push_back(patch_->PlugAt(i));
  for (CPlug2* p : plugs) {
    // The same plugs the effect counts for its inputs and outputs: declared and not spare.
    if (!p->IsDeclared() || p->IsSpare()) continue;
    const bool input = p->GetDirection() == DR_IN;
    // Data flows from the input module into the container's input plugs and from its output plugs
    // into the output module; other data types stay unjoined.
    switch (p->GetDataType()) {
      case DT_VOLTS:
        if (input) {
          if (CPlug2* from = last_plug(in)) from->Connect(p);
        } else if (CPlug2* to = last_plug(out)) {
          p->Connect(to);
        }
        break;
      case DT_MIDI:
        if (input) {
          if (CPlug2* from = in->FindPlug("MIDI Out")) from->Connect(p);
        } else if (CPlug2* to = out->FindPlug("MIDI In")) {
          p->Connect(to);
        }
        break;
      default: break;
    }
  }
}

bool CMorvatoneAppVST::start_engine() { return patch_ && EngineOwner::start_engine(patch_); }

void CMorvatoneAppVST::stop_engine() {
  // The document stops the engine through the effect, which first makes sure
  // no audio call is inside.
  effect_->suspend();
}

void CMorvatoneAppVST::restart_engine() { effect_->resume(); }

void CMorvatoneAppVST::idle() {
  refresh_queue().drain();
  start_posted_commands();
  std::vector<CDocOb*> objects;
  {
    std::lock_guard<std::mutex> lock(idle_mutex_);
    // The list is copied under the lock so an OnIdle may call add_idle, which takes the same
    // mutex.
    objects = idle_list_;
  }
  std::vector<CDocOb*> done;
  for (CDocOb* o : objects)
    if (!o->OnIdle()) done.push_back(o);
  if (!done.empty()) {
    std::lock_guard<std::mutex> lock(idle_mutex_);
    for (CDocOb* o : done) idle_list_.erase(std::remove(idle_list_.begin(), idle_list_.end(), o), idle_list_.end());
  }
  refresh();
}

void CMorvatoneAppVST::refresh() {
  std::string* text = nullptr;
  while (messages_.pop(text)) {
    platform::message_box(*text, "Morvatone", platform::MB_OK_ONLY | platform::MB_ICON_WARNING);
    delete text;
  }
  // An engine whose master stopped is of no further use.
  if (master() && !master()->running.load()) effect_->suspend();
}

std::size_t CMorvatoneAppVST::pending_messages() const { return messages_.size(); }

const TimeInfo* CMorvatoneAppVST::host_time_info(std::int32_t filter) {
  const VstTimeInfo* t = effect_->host_time(filter);
  if (!t) return nullptr;
  // Copied into the member so the returned pointer stays valid after the host's own record
  // changes.
  static_assert(sizeof(TimeInfo) == sizeof(VstTimeInfo));
  std::memcpy(static_cast<void*>(&time_info_), t, sizeof time_info_);
  return &time_info_;
}

void CMorvatoneAppVST::flush_host_parameters() { effect_->flush_host_parameters(); }

void CMorvatoneAppVST::report_message(const std::string& text) {
  // No throwing allocation and no waiting, since units report from the audio thread; a message
  // that cannot be copied is dropped.
  std::string* copy = new (std::nothrow) std::string;
  if (!copy) return;
  try {
    *copy = text;
  } catch (...) {
    delete copy;
    return;
  }
  // A full queue drops the newest message rather than wait.
  if (!messages_.push(copy)) delete copy;
}

void CMorvatoneAppVST::add_idle(CDocOb* object) {
  if (!object) return;
  // On the user-interface thread the object gets one call at once and is listed only if it wants
  // more; other threads just list it, once.
  if (on_ui_thread() && !object->OnIdle()) return;
  std::lock_guard<std::mutex> lock(idle_mutex_);
  if (std::find(idle_list_.begin(), idle_list_.end(), object) == idle_list_.end()) idle_list_.push_back(object);
}

void CMorvatoneAppVST::set_vst_in(ug_vst_in* unit) { effect_->vst_in = unit; }

void CMorvatoneAppVST::set_vst_out(ug_vst_out* unit) { effect_->vst_out = unit; }

void CMorvatoneAppVST::on_engine_gone() {
  // The effect must not reach input or output units of an engine that is gone.
  effect_->vst_in = nullptr;
  effect_->vst_out = nullptr;
  refresh();
}

}  // namespace mv
