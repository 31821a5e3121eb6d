#include "shell/mv_vst.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "document/container.h"
#include "document/generic_parameter.h"
#include "document/plug.h"
#include "engine/audio_master.h"
#include "engine/module_registry.h"
#include "engine/ug_control.h"
#include "platform/platform.h"
#include "shell/vendor_queries.h"

namespace mv {

namespace {

// Copies text into a host buffer of `size` bytes, cut to fit with its
// terminator.
void copy_text(void* buffer, const std::string& text, std::size_t size) {
  if (!buffer || size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  static_cast<char*>(buffer)[n] = '\0';
}

// A text the host hands in: at most limit characters are read.
std::string host_text(const void* ptr, std::size_t limit = kVstSafeStringBuffer - 1) {
  if (!ptr) return {};
  const char* s = static_cast<const char*>(ptr);
  std::size_t n = 0;
  while (n < limit && s[n]) ++n;
  return std::string(s, n);
}

std::string cut(const std::string& text, std::size_t chars) { return text.substr(0, std::min(text.size(), chars)); }

// A host's count carried in a pointer-sized value, kept within int.
int narrow_count(VstIntPtr value) { return static_cast<int>(std::clamp<VstIntPtr>(value, 0, INT_MAX)); }

int leading_int(const std::string& text) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  return static_cast<int>(std::clamp<long>(v, -2147483647L, 2147483647L));
}

VstIntPtr VSTCALLBACK dispatcher_entry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                       float opt) {
  MvVst* vst = MvVst::from(e);
  if (!vst) return 0;
  if (opcode == effClose) {
    delete vst;
    return 1;
  }
  try {
    return vst->dispatch(opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;  // nothing may unwind into the host
  }
}

void VSTCALLBACK process_entry(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
  if (MvVst* vst = MvVst::from(e)) vst->process(inputs, outputs, frames);
}

void VSTCALLBACK process_replacing_entry(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
  if (MvVst* vst = MvVst::from(e)) vst->process_replacing(inputs, outputs, frames);
}

void VSTCALLBACK set_parameter_entry(AEffect* e, VstInt32 index, float value) {
  if (MvVst* vst = MvVst::from(e)) vst->set_parameter(index, value);
}

float VSTCALLBACK get_parameter_entry(AEffect* e, VstInt32 index) {
  MvVst* vst = MvVst::from(e);
  return vst ? vst->get_parameter(index) : 0.0f;
}

}  // namespace

// ---- Construction -----------------------------------------------------------------

MvVst::MvVst(audioMasterCallback host, const std::string& library_path, bool* construction_failed)
    : host_(host), app_(this) {
  construct_effect_record();
  bool ok = false;
  try {
    ok = start_up(app_.load(library_path));
  } catch (...) {
    ok = false;
  }
  if (!ok && construction_failed) *construction_failed = true;
}

MvVst::MvVst(audioMasterCallback host, std::unique_ptr<CMorvatoneDocVST> document, bool* construction_failed)
    : host_(host), app_(this) {
  construct_effect_record();
  bool ok = false;
  try {
    ok = start_up(app_.load(std::move(document)));
  } catch (...) {
    ok = false;
  }
  if (!ok && construction_failed) *construction_failed = true;
}

void MvVst::construct_effect_record() {
  effect_.magic = kEffectMagic;
  effect_.dispatcher = &dispatcher_entry;
  effect_.process = &process_entry;
  effect_.setParameter = &set_parameter_entry;
  effect_.getParameter = &get_parameter_entry;
  effect_.numPrograms = 16;
  effect_.numParams = 0;
  effect_.numInputs = 0;
  effect_.numOutputs = 0;
  effect_.flags = effFlagsProgramChunks;
  effect_.ioRatio = 1.0f;
  effect_.object = this;
  effect_.uniqueID = vst_fourcc('M', 'v', 't', 'n');
  effect_.version = 1;
  effect_.processReplacing = &process_replacing_entry;
}

bool MvVst::start_up(bool loaded) {
  patch_ = loaded ? app_.patch() : nullptr;
  if (!patch_) return false;
  CMorvatoneDocVST& doc = *app_.document();

  patch_->SetProgram(0);
  current_program_ = 0;
  // A count from the file is kept within the patch memory.
  const int programs = OffersPrograms(*patch_) ? std::clamp(doc.program_count, 1, kMaxPrograms) : 1;
  effect_.numPrograms = programs;

  Watch(patch_->FindParameter("Program", false));
  app_.connect_host_io();

  const std::vector<generic_parameter*> parameters = CollectParameters(*patch_);
  param_infos_.reserve(parameters.size());
  for (generic_parameter* p : parameters) {
    auto info = std::make_unique<param_info>();
    info->Init(this, p, static_cast<int>(param_infos_.size()));
    param_infos_.push_back(std::move(info));
  }
  effect_.numParams = static_cast<VstInt32>(param_infos_.size());

  effect_.numInputs = count_plugs(DR_IN, DT_VOLTS);
  effect_.numOutputs = count_plugs(DR_OUT, DT_VOLTS);
  effect_.flags = effFlagsProgramChunks | effFlagsCanReplacing;
  if (doc.mono) effect_.flags |= effFlagsCanMono;
  if (doc.option_flags & 1) effect_.flags |= effFlagsIsSynth;
  effect_.flags |= effFlagsHasEditor;
  editor_ = std::make_unique<mv_vst_editor>(*this, patch_, doc.panel_width, doc.panel_height);

  call_host(audioMasterNeedIdle);
  const std::string id = doc.unique_id_text + "    ";
  effect_.uniqueID = vst_fourcc(id[0], id[1], id[2], id[3]);
  return true;
}

MvVst::~MvVst() {
  // The panel goes first: it listens to the document.
  editor_.reset();
  suspend();
  Watch(nullptr);
  // The document goes before the records that listen to its parameters.
  app_.release_document();
  while (!param_infos_.empty()) param_infos_.pop_back();
}

VstIntPtr MvVst::call_host(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return host_ ? host_(&effect_, opcode, index, value, ptr, opt) : 0;
}

// ---- Counts and names ------------------------------------------------------------------

int MvVst::count_plugs(int direction, int data_type) const {
  if (!patch_) return 0;
  int n = 0;
  for (std::size_t i = 0; i < patch_->PlugCount(); ++i) {
    const CPlug2* p = patch_->PlugAt(i);
    if (!p->IsDeclared() || p->IsSpare()) continue;
    if (p->GetDataType() == data_type && p->GetDirection() == direction) ++n;
  }
  return n;
}

bool MvVst::has_midi_plug(int direction) const { return count_plugs(direction, DT_MIDI) > 0; }

std::string MvVst::effect_name() const {
  std::string name = patch_ ? cut(patch_->GetTitle(), 31) : std::string();
  // The suffix stays whole within the host's 32 bytes.
  if (!app_.uses_own_branding()) name = cut(name, kVstMaxEffectNameLen - 1 - std::strlen(kNameSuffix)) + kNameSuffix;
  return name;
}

std::string MvVst::vendor_string() const { return app_.display_name(); }

std::string MvVst::product_string() const { return app_.document() ? app_.document()->product_text : std::string(); }

int MvVst::can_do(const char* text) const {
  if (!text) return 0;
  const std::string what = host_text(text);
  if (what == "receiveVstMidiEvent") return has_midi_plug(DR_IN) ? 1 : -1;
  if (what == "sendVstMidiEvent") return has_midi_plug(DR_OUT) ? 1 : -1;
  return 0;
}

bool MvVst::output_properties(int index, VstPinProperties* properties) const {
  if (!properties) return false;
  std::memset(properties, 0, sizeof *properties);
  if (!patch_ || index < 0 || index >= effect_.numOutputs) return false;
  const CPlug2* found = nullptr;
  int n = index;
  for (std::size_t i = 0; i < patch_->PlugCount() && !found; ++i) {
    const CPlug2* p = patch_->PlugAt(i);
    if (!p->IsDeclared() || p->IsSpare()) continue;
    if (p->GetDirection() == DR_OUT && p->GetDataType() == DT_VOLTS && n-- == 0) found = p;
  }
  if (!found) return false;
  const int outputs = effect_.numOutputs;
  const bool stereo = outputs >= 2 && outputs % 2 == 0 && app_.document() && (app_.document()->option_flags & 2);
  properties->flags = kVstPinIsActive | (stereo ? kVstPinIsStereo : 0);
  const std::string name = found->GetName();
  copy_text(properties->label, name, sizeof properties->label);
  copy_text(properties->shortLabel, name, sizeof properties->shortLabel);
  return true;
}

// ---- Programs ---------------------------------------------------------------------------

bool MvVst::set_program(int index) {
  if (!patch_ || index < 0 || index >= effect_.numPrograms) return false;
  current_program_ = index;
  changing_program_ = true;
  patch_->SetProgram(index);
  changing_program_ = false;
  // The engine switches at the first sample of the next audio call.
  if (engine_ready_.load()) pending_program_.store(index);
  return true;
}

void MvVst::OnValueChanged() {
  generic_parameter* p = Watched();
  if (!p || changing_program_) return;
  const int program = leading_int(p->GetValueText());
  if (program == current_program_) return;
  if (set_program(program)) call_host(audioMasterUpdateDisplay);
}

// ---- Parameters ------------------------------------------------------------------------

void MvVst::set_parameter(int index, float value) {
  if (index < 0 || index >= num_params()) return;
  // Values are normalised: a host's NaN is dropped, anything else is kept
  // within 0 ... 1 for the controls that take it.
  if (std::isnan(value)) return;
  value = std::clamp(value, 0.0f, 1.0f);
  param_info& info = *param_infos_[static_cast<std::size_t>(index)];
  if (value == info.cached_value.load()) return;
  info.cached_value.store(value);
  info.to_patch.store(true);
  info.changed.store(true);
  // On the user-interface thread without an engine the patch takes the value
  // at once; otherwise it waits for the audio thread (or the next idle).
  // This call never touches the engine, so it cannot meet a suspend that is
  // destroying it.
  if (app_.on_ui_thread() && !app_.has_engine()) {
    apply_host_values_to_patch();
    return;
  }
  host_values_pending_.store(true);
}

float MvVst::get_parameter(int index) const {
  const param_info* info = parameter_info(index);
  return info ? info->cached_value.load() : 0.0f;
}

void MvVst::apply_host_values_to_patch() {
  for (auto& info : param_infos_) {
    // Without an engine nothing else takes the value.
    if (!app_.has_engine()) info->changed.store(false);
    if (!info->to_patch.exchange(false) || !info->parameter) continue;
    info->updating = true;
    info->parameter->SetNormalized(info->cached_value.load());
    info->updating = false;
  }
}

void MvVst::flush_host_parameters() {
  for (std::size_t i = param_infos_.size(); i-- > 0;) {
    param_info& info = *param_infos_[i];
    if (!info.changed.exchange(false)) continue;
    // Only a panel control's own unit (and its voice copies) takes the value
    // while an engine runs.
    auto* module = dynamic_cast<CUG*>(info.parameter);
    if (!module || !dynamic_cast<ug_control*>(module->ug)) continue;
    const float value = info.cached_value.load();
    for (it_ug_clones it(module->ug); !it.IsDone(); it.Next())
      if (auto* control = dynamic_cast<ug_control*>(it.CurrentItem())) control->set_from_controller(value);
  }
}

void MvVst::automate(int index, float value) {
  call_host(audioMasterAutomate, index, 0, nullptr, value);
}

const VstTimeInfo* MvVst::host_time(std::int32_t filter) {
  return reinterpret_cast<const VstTimeInfo*>(call_host(audioMasterGetTime, 0, filter));
}

// ---- Engine life ------------------------------------------------------------------------

void MvVst::wait_for_audio_call() {
  while (in_process_.load()) platform::yield_thread();
}

void MvVst::suspend() {
  engine_ready_.store(false);
  wait_for_audio_call();
  app_.EngineOwner::stop_engine();
}

void MvVst::resume() {
  engine_ready_.store(false);
  wait_for_audio_call();
  app_.EngineOwner::stop_engine();
  app_.set_sample_rate(sample_rate_);
  app_.set_host_block_size(block_size_);
  pending_events_.store(nullptr);
  pending_program_.store(-1);
  if (has_midi_plug(DR_IN)) call_host(audioMasterWantMidi, 0, 1);
  // The new engine is built from the patch with every host value in it.
  host_values_pending_.store(false);
  apply_host_values_to_patch();
  const bool running = app_.start_engine();
  call_host(audioMasterNeedIdle);
  engine_ready_.store(running);
}

void MvVst::set_sample_rate(float rate) {
  // A rate no engine can run at is not taken.
  if (!(rate > 0.0f) || !std::isfinite(rate) || rate == sample_rate_) return;
  sample_rate_ = rate;
  if (engine_ready_.load()) {
    suspend();
    resume();
  }
}

void MvVst::set_block_size(int frames) { block_size_ = std::max(frames, 1); }

// ---- Audio --------------------------------------------------------------------------

void MvVst::run_audio(float** inputs, float** outputs, int frames, bool replacing) {
  in_process_.store(true);
  if (engine_ready_.load() && frames >= 0) {
    MvAudioMaster* master = app_.master();  // runs with denormals off
    // A plain load first: most calls have nothing waiting, and a locked
    // exchange on every call costs more than the rest of a quiet call.
    if (host_values_pending_.load(std::memory_order_relaxed) && host_values_pending_.exchange(false))
      master->set_parameters_changed();
    // The host's program switches the controls at this call's first sample.
    if (pending_program_.load(std::memory_order_relaxed) >= 0)
      if (const int program = pending_program_.exchange(-1); program >= 0)
        if (ug_container* top = app_.top_unit()) top->program_change(top, program, master->sample_clock());
    if (vst_out) vst_out->set_host_buffers(outputs, effect_.numOutputs, replacing, frames);
    if (vst_in) vst_in->set_host_buffers(inputs, effect_.numInputs);
    if (pending_events_.load(std::memory_order_relaxed)) take_host_midi(pending_events_.exchange(nullptr));
    master->run(frames);
    if (vst_out) {
      vst_out->finish_host_block();
      UPlug* plug = vst_out->midi_in();
      midi_reader* reader = plug ? plug->reader() : nullptr;
      if (reader && !reader->empty()) {
        // The output unit may rest: the engine's clock tells where the call began.
        collect_midi_out(*reader, master->sample_clock() - static_cast<std::uint32_t>(frames), frames);
        if (midi_out_list_.size() > 0) call_host(audioMasterProcessEvents, 0, 0, midi_out_list_.block());
      }
    }
  } else if (replacing && outputs && frames > 0) {
    // Without an engine a replacing call still owns its outputs: silence,
    // not whatever the host's buffers held (a stale block would loop).
    for (int c = 0; c < effect_.numOutputs; ++c)
      if (outputs[c]) std::fill_n(outputs[c], frames, 0.0f);
  }
  in_process_.store(false);
}

void MvVst::take_host_midi(VstEvents* events) {
  if (!events || !vst_in) return;
  UPlug* plug = vst_in->midi_out();
  UMidiBuffer* buffer = plug ? plug->midi_buffer() : nullptr;
  if (!buffer) return;
  const int n = std::max(events->numEvents, 0);
  // The block holds numEvents pointers, more than its declared two.
  VstEvent* const* list = events->events;
  const std::uint32_t start = app_.master()->sample_clock();  // this call's first sample
  for (int i = 0; i < n; ++i) {
    VstEvent* e = list[i];
    if (!e || e->type != kVstMidiType) continue;
    auto* m = reinterpret_cast<VstMidiEvent*>(e);
    if (m->deltaFrames < 0) m->deltaFrames = 0;
    const int message = static_cast<unsigned char>(m->midiData[0]) |
                        (static_cast<unsigned char>(m->midiData[1]) << 8) |
                        (static_cast<unsigned char>(m->midiData[2]) << 16);
    buffer->append(start + static_cast<std::uint32_t>(m->deltaFrames), message);
  }
  plug->announce_midi();
}

void MvVst::collect_midi_out(midi_reader& reader, std::uint32_t start, int frames) {
  midi_out_list_.clear();
  while (!reader.empty()) {
    const MidiRecord r = reader.peek();
    int delta = clock_diff(r.time, start);
    if (delta >= frames) break;  // goes out with a later block
    reader.take();
    if (delta < 0) delta = 0;
    const int status = r.message & 0xFF;
    const int data1 = (r.message >> 8) & 0xFF;
    int data2 = (r.message >> 16) & 0xFF;
    if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) data2 = 0xFF;
    VstMidiEvent& e = midi_out_list_.append();
    e.type = kVstMidiType;
    e.byteSize = 24;
    e.deltaFrames = delta;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
  }
}

void MvVst::idle_work() {
  // Values the engine took are kept by the patch too (saved, shown).
  apply_host_values_to_patch();
  app_.idle();
}

// ---- Dispatcher ----------------------------------------------------------------------

VstIntPtr MvVst::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effOpen: return 0;
    case effSetProgram:
      // Checked before narrowing: a wide value must not wrap onto a program.
      if (value >= 0 && value < effect_.numPrograms) set_program(static_cast<int>(value));
      return 0;
    case effGetProgram: return current_program_;
    case effSetProgramName:
      if (patch_ && ptr) patch_->SetProgramName(host_text(ptr));
      return 0;
    case effGetProgramName:
      copy_text(ptr, patch_ ? patch_->GetProgramName() : std::string(), kVstMaxProgNameLen);
      return 0;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName: {
      const param_info* info = parameter_info(index);
      std::string text;
      if (info && info->parameter) {
        if (opcode == effGetParamName)
          text = info->parameter->GetName();
        else if (opcode == effGetParamLabel)
          text = info->parameter->GetUnitLabel();
        else
          text = info->parameter->GetDisplayText(info->cached_value.load());
      }
      copy_text(ptr, cut(text, kParamTextChars), kParamTextChars + 1);
      return 0;
    }
    case effSetSampleRate: set_sample_rate(opt); return 0;
    case effSetBlockSize: set_block_size(narrow_count(value)); return 0;
    case effMainsChanged:
      if (value)
        resume();
      else
        suspend();
      return 0;
    case effIdentify: return kVstIdentifyAnswer;
    case effGetChunk: {
      if (!patch_ || !ptr) return 0;
      const std::uint8_t* data = nullptr;
      const std::size_t size = patch_->GetChunk(&data, index != 0);
      *static_cast<void**>(ptr) = const_cast<std::uint8_t*>(data);
      return static_cast<VstIntPtr>(size);
    }
    case effSetChunk:
      // 1 when the chunk was taken; a refused one changed nothing.
      if (!patch_ || !ptr || value <= 0) return 0;
      return patch_->SetChunk(static_cast<const std::uint8_t*>(ptr), static_cast<std::size_t>(value), index != 0) ? 1
                                                                                                                 : 0;
    case effProcessEvents:
      pending_events_.store(static_cast<VstEvents*>(ptr));
      return 1;
    case effCanBeAutomated: {
      const param_info* info = parameter_info(index);
      return info && info->parameter && info->parameter->CanBeAutomated() ? 1 : 0;
    }
    case effGetProgramNameIndexed:
      if (!patch_ || index < 0 || index >= effect_.numPrograms) return 0;
      copy_text(ptr, patch_->GetPatchName(index), kVstMaxProgNameLen);
      return 1;
    case effCopyProgram:
      if (!patch_ || index < 0 || index >= effect_.numPrograms) return 0;
      // Onto itself: nothing to copy, and the name stays as it is.
      if (index != patch_->CurrentPatch()) patch_->CopyPatches(index, index);
      return 1;
    case effGetOutputProperties: return output_properties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return (effect_.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
    case effSetBlockSizeAndSampleRate:
      set_block_size(narrow_count(value));
      set_sample_rate(opt);
      return 0;
    case effGetEffectName: copy_text(ptr, effect_name(), kVstMaxEffectNameLen); return 1;
    case effGetVendorString: copy_text(ptr, vendor_string(), kVstMaxVendorStrLen); return 1;
    case effGetProductString: copy_text(ptr, product_string(), kVstMaxProductStrLen); return 1;
    case effGetVendorVersion: return 1;
    case effCanDo: return can_do(static_cast<const char*>(ptr));
    case effIdle:
      // While the editor is open its own idle call does the idle work, so
      // it never runs twice per host idle; the window's events are taken.
      if (editor_ && editor_->is_open())
        editor_->pump();
      else
        idle_work();
      return 1;
    case effEditGetRect:
      if (!editor_ || !ptr) return 0;
      *static_cast<ERect**>(ptr) = editor_->getRect();
      return 1;
    case effEditOpen: return editor_ && editor_->open(ptr) ? 1 : 0;
    case effEditClose:
      if (editor_) editor_->close();
      return 0;
    case effEditIdle:
      if (editor_ && editor_->is_open()) editor_->idle();
      return 0;
    case effVendorSpecific:
      if (index == mv_vst_editor::kRenderPanelCode && editor_ && value > 0)
        return editor_->render(static_cast<std::uint32_t*>(ptr), static_cast<std::size_t>(value)) ? 1 : 0;
      if (index == kVendorNonFiniteSamples)
        return static_cast<VstIntPtr>(std::min<std::uint64_t>(app_.non_finite_samples(), INT32_MAX));
      return 0;
    case effGetVstVersion: return kVstVersion;
    // No MIDI program names: the "none" a host looks for.
    case effGetCurrentMidiProgram: return -1;
    default: return 0;
  }
}

}  // namespace mv
