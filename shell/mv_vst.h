// The effect object: the one object a VST 2 host talks to. It answers the
// host's calls through the AEffect record it holds, runs the engine from the
// host's audio calls, moves host MIDI into the engine and the patch's MIDI to
// the host at their exact samples, caches host parameter values, and forwards
// everything about the patch to the application object and the document.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "document/host_parameters.h"
#include "engine/midi_buffer.h"
#include "platform/vst2.h"
#include "shell/app_vst.h"
#include "shell/editor.h"
#include "shell/vst_event_list.h"

namespace mv {

class MvVst : public ParamWatcher, public HostAutomation {
 public:
  static constexpr int kVstVersion = 2300;
  static constexpr int kMaxPrograms = 128;
  // Texts for parameters are cut to this many characters.
  static constexpr std::size_t kParamTextChars = 31;
  static constexpr const char* kNameSuffix = " - Morvatone";

  // Loads the patch of the library at library_path. On failure
  // *construction_failed is set and the object must be destroyed.
  MvVst(audioMasterCallback host, const std::string& library_path, bool* construction_failed);
  // With a document read elsewhere (tools, tests).
  MvVst(audioMasterCallback host, std::unique_ptr<CMorvatoneDocVST> document, bool* construction_failed);
  ~MvVst() override;
  MvVst(const MvVst&) = delete;
  MvVst& operator=(const MvVst&) = delete;

  AEffect* aeffect() { return &effect_; }
  static MvVst* from(AEffect* e) { return e ? static_cast<MvVst*>(e->object) : nullptr; }

  // ---- Host calls
  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  void set_parameter(int index, float value);
  float get_parameter(int index) const;
  // The accumulating call adds to the host's outputs; the replacing call
  // overwrites them. Each call does what its kind says.
  void process(float** inputs, float** outputs, int frames) { run_audio(inputs, outputs, frames, false); }
  void process_replacing(float** inputs, float** outputs, int frames) { run_audio(inputs, outputs, frames, true); }

  void suspend();
  void resume();
  void set_sample_rate(float rate);
  void set_block_size(int frames);
  bool set_program(int index);
  int program() const { return current_program_; }

  // ---- Names
  std::string effect_name() const;
  std::string vendor_string() const;
  std::string product_string() const;
  int can_do(const char* text) const;
  bool output_properties(int index, VstPinProperties* properties) const;

  // ---- Engine side
  // Audio thread, at the start of a run: host values into the controls.
  void flush_host_parameters();
  // The host's time for this call, or null.
  const VstTimeInfo* host_time(std::int32_t filter);
  // HostAutomation: a panel change the host should record.
  void automate(int index, float value) override;
  // ParamWatcher: the "Program" parameter changed.
  void OnValueChanged() override;

  // Set by the units while an engine is open.
  ug_vst_in* vst_in = nullptr;
  ug_vst_out* vst_out = nullptr;

  // The idle work of the user-interface thread: host values that came while
  // no engine ran, then the application's idle processing.
  void idle_work();
  // The editor (null when no patch was loaded).
  mv_vst_editor* editor() const { return editor_.get(); }

  CMorvatoneAppVST& app() { return app_; }
  CContainer* patch() const { return patch_; }
  bool engine_ready() const { return engine_ready_.load(); }
  int num_inputs() const { return effect_.numInputs; }
  int num_outputs() const { return effect_.numOutputs; }
  int num_params() const { return static_cast<int>(param_infos_.size()); }
  const param_info* parameter_info(int index) const {
    return index >= 0 && index < num_params() ? param_infos_[static_cast<std::size_t>(index)].get() : nullptr;
  }
  // The events handed to the host after the last audio call (tests).
  const vst_event_list& midi_out_list() const { return midi_out_list_; }

 private:
  void construct_effect_record();
  bool start_up(bool loaded);
  bool has_midi_plug(int direction) const;
  int count_plugs(int direction, int data_type) const;
  void run_audio(float** inputs, float** outputs, int frames, bool replacing);
  void take_host_midi(VstEvents* events);
  void collect_midi_out(midi_reader& reader, std::uint32_t start, int frames);
  // Host values that arrived while no engine ran, handed to the patch on the
  // user-interface thread.
  void apply_host_values_to_patch();
  void wait_for_audio_call();
  VstIntPtr call_host(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

  AEffect effect_{};
  audioMasterCallback host_ = nullptr;
  CMorvatoneAppVST app_;
  CContainer* patch_ = nullptr;
  float sample_rate_ = 44100.0f;
  int block_size_ = 1024;
  int current_program_ = 0;
  bool changing_program_ = false;

  std::atomic<VstEvents*> pending_events_{nullptr};
  // The hand-shake with the user-interface thread (sequentially consistent:
  // an audio call raises in_process before it looks at engine_ready; suspend
  // lowers engine_ready before it looks at in_process).
  std::atomic<bool> engine_ready_{false};
  std::atomic<bool> in_process_{false};
  // Host parameter values wait for the audio thread (or the next idle).
  std::atomic<bool> host_values_pending_{false};
  // A program the host (or the panel) chose, for the next audio call; -1 none.
  std::atomic<int> pending_program_{-1};

  std::vector<std::unique_ptr<param_info>> param_infos_;
  std::unique_ptr<mv_vst_editor> editor_;
  // A MIDI buffer's reader never holds more than the buffer, so the audio
  // thread never grows this list.
  vst_event_list midi_out_list_{UMidiBuffer::kSize};
};

}  // namespace mv
