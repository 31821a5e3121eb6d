// Loading VST 2 plug-in libraries and driving one instance the way real hosts
// do: entry point, magic check, rate and block size then effOpen, program 0
// and pins connected, resume + effStartProcess, events then processReplacing
// per block on an audio thread while the calling thread gives idle calls, and
// the reverse on the way out. Every text call gets a zeroed 256-byte buffer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/vst2.h"
#include "tools/vsthost/smf.h"

namespace mv::host {

class PluginLibrary {
 public:
  // Loads the library and finds its entry point ("VSTPluginMain", then "main").
  // A bare file name found in the current folder is loaded from there (the
  // system would look only in its library folders).
  static std::shared_ptr<PluginLibrary> load(const std::string& path, std::string& error);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  VstPluginMainProc entry() const { return entry_; }
  const std::string& path() const { return path_; }
  const std::string& entry_name() const { return entry_name_; }

 private:
  PluginLibrary() = default;
  platform::LibraryHandle handle_ = nullptr;
  VstPluginMainProc entry_ = nullptr;
  std::string path_, entry_name_;
};

// What the plug-in asked of the host, for tests and the validator.
struct CallbackLog {
  std::array<std::atomic<int>, 64> opcode_counts{};
  std::atomic<int> midi_events_out{0};  // events handed over with audioMasterProcessEvents
  std::atomic<int> automations{0};
  int count(VstInt32 opcode) const {
    return opcode >= 0 && opcode < 64 ? opcode_counts[static_cast<std::size_t>(opcode)].load() : 0;
  }
};

// A text read from the plug-in, and whether it wrote past the nominal length.
struct PluginText {
  std::string text;      // printable, at most 255 characters
  std::size_t length = 0;  // characters the plug-in wrote before its terminator
  bool overran = false;    // longer than the nominal limit of the call
};

class Plugin {
 public:
  // Pins connected at open; counts beyond are not believed.
  static constexpr int kMaxPins = 256;
  // Calls the entry point and checks the result; null with an error text when
  // the plug-in declines or answers something that is not an effect. The
  // sample rate and block size are what the host answers from the start:
  // some plug-ins ask for them while being created and never again.
  static std::unique_ptr<Plugin> create(std::shared_ptr<PluginLibrary> library, std::string& error,
                                        double sample_rate = 44100, int max_block = 1024);
  // Suspends when needed, then effClose.
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  AEffect* effect() const { return effect_; }
  const PluginLibrary& library() const { return *library_; }
  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f);

  // effIdentify, rate and block size, effOpen, effSetProgram(0) and
  // effConnectInput/Output for every pin, as hosts load a plug-in; the flags
  // and counts are read afresh afterwards.
  void open();
  // effIdle, once the plug-in asked for idle calls (audioMasterNeedIdle).
  // User-interface thread.
  void idle();
  // effSetSampleRate and effSetBlockSize; suspends first when resumed.
  void configure(double sample_rate, int max_block);
  // effMainsChanged(1) + effStartProcess / effStopProcess + effMainsChanged(0).
  void resume();
  void suspend();
  bool resumed() const { return resumed_; }

  // One audio block: effProcessEvents (when there are events) then
  // processReplacing; outputs are cleared first. Plug-ins without replacing
  // get the accumulating call into the cleared outputs.
  void process(float** inputs, float** outputs, int frames, VstEvents* events);

  double sample_rate() const { return sample_rate_; }
  int max_block() const { return max_block_; }
  // The transport's tempo (120 beats per minute until set).
  void set_tempo(double bpm) { tempo_ = bpm; }
  double tempo() const { return tempo_; }
  // Keeps the MIDI the plug-in sends (audioMasterProcessEvents) with its
  // time; take_midi_out hands it over, oldest first.
  void capture_midi(bool on);
  std::vector<MidiMessage> take_midi_out();
  VstTimeInfo& time_info() { return time_; }
  const CallbackLog& log() const { return log_; }

  // Texts (nominal limits: names 8, programs 24, effect name 32, vendor 64).
  PluginText text(VstInt32 opcode, VstInt32 index, std::size_t nominal, VstIntPtr value = 0);
  std::string effect_name();
  std::string vendor();
  std::string product();
  PluginText param_name(int index) { return text(effGetParamName, index, kVstMaxParamStrLen); }
  PluginText param_label(int index) { return text(effGetParamLabel, index, kVstMaxParamStrLen); }
  PluginText param_display(int index) { return text(effGetParamDisplay, index, kVstMaxParamStrLen); }
  PluginText program_name_indexed(int index) {
    return text(effGetProgramNameIndexed, index, kVstMaxProgNameLen, -1);
  }
  float get_parameter(int index) { return effect_->getParameter(effect_, index); }
  void set_parameter(int index, float value) { effect_->setParameter(effect_, index, value); }
  VstIntPtr can_do(const char* what) { return dispatch(effCanDo, 0, 0, const_cast<char*>(what)); }

  // Chunk exchange (bank when program is false); the bytes are copied at once.
  std::vector<std::uint8_t> get_chunk(bool program);
  void set_chunk(const std::vector<std::uint8_t>& data, bool program);

  // Answers the plug-in's calls. Public so tests can drive it directly.
  static VstIntPtr VSTCALLBACK host_callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                             void* ptr, float opt);

 private:
  explicit Plugin(std::shared_ptr<PluginLibrary> library);
  VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  void keep_midi(const VstEvents& events);

  std::shared_ptr<PluginLibrary> library_;
  AEffect* effect_ = nullptr;
  double sample_rate_ = 44100;
  int max_block_ = 1024;
  bool opened_ = false, resumed_ = false;
  VstTimeInfo time_{};
  double tempo_ = 120.0;
  CallbackLog log_;
  std::mutex capture_mutex_;
  bool capturing_ = false;  // under capture_mutex_
  std::vector<MidiMessage> captured_;
  std::string directory_;
};

// Printable form of a plug-in's text: control characters and bytes above 126
// become '?', cut at max characters.
std::string printable(const char* text, std::size_t max);

// The four characters of a unique ID ("Nkbi"), non-printable ones as '?'.
std::string fourcc_text(VstInt32 id);

}  // namespace mv::host
