// Plug-in libraries, instances and the host callback.
#include "tools/vsthost/plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace mv::host {

namespace {

// Instances by effect, so the callback never trusts a pointer it was handed.
std::mutex g_registry_mutex;
// Each entry pairs an effect with its Plugin. create appends an entry only after the magic check
// passes, and the destructor erases the entry whose Plugin is this one. Every access holds
// g_registry_mutex, because callbacks may arrive on the audio thread and on the calling thread at
// once.
std::vector<std::pair<const AEffect*, Plugin*>> g_registry;
// The instance whose entry point is running on this thread: plug-ins call back
// before the host knows their effect.
thread_local Plugin* t_constructing = nullptr;
// Set on the thread that makes the audio calls.
thread_local bool t_audio_thread = false;

// A registered effect gives its Plugin. A null or unknown effect falls back to t_constructing,
// which is set only while create runs the entry point on this thread. Otherwise the result is
// null, and the callback then answers without an instance.
Plugin* find_instance(const AEffect* effect) {
  if (effect) {
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    for (auto& [e, p] : g_registry)
      if (e == effect) return p;
  }
  return t_constructing;
}

// snprintf writes at most capacity-1 characters plus the terminator, so a longer text is cut. A
// null ptr writes nothing.
void copy_bounded(void* ptr, const char* text, std::size_t capacity) {
  if (ptr) std::snprintf(static_cast<char*>(ptr), capacity, "%s", text);
}

constexpr const char* kHostVendor = "Morvatone";
constexpr const char* kHostProduct = "mvhost";

// What this host says to audioMasterCanDo.
VstIntPtr host_can_do(const char* what) {
  if (!what) return 0;
  // The query is copied into a zeroed 64-byte buffer reading at most 63 bytes, so an unterminated
  // string is never read further. A query longer than that is cut and then matches nothing.
  char text[64] = {};
  std::memcpy(text, what, strnlen(what, sizeof text - 1));
  namespace h = vst_host_can_do;
  // 1 means the host does this.
  for (const char* yes : {h::sendVstEvents, h::sendVstMidiEvent, h::sendVstTimeInfo, h::receiveVstEvents,
                          h::receiveVstMidiEvent, h::supplyIdle, h::startStopProcess,
                          h::sendVstMidiEventFlagIsRealtime})
    if (!std::strcmp(text, yes)) return 1;
  // -1 means the host declines.
  for (const char* no : {h::sizeWindow, h::supportShell, h::shellCategory, h::reportConnectionChanges,
                         h::acceptIOChanges, h::offline, h::openFileSelector, h::closeFileSelector,
                         h::asyncProcessing, h::editFile})
    if (!std::strcmp(text, no)) return -1;
  // Any other query, or a null one, gets 0: not known.
  return 0;
}

}  // namespace

std::string printable(const char* text, std::size_t max) {
  std::string out;
  // Stops at max or at the first NUL. Each byte outside 32..126, such as a tab or 0xE9, becomes
  // '?'.
  for (std::size_t i = 0; i < max && text[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    out.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : '?');
  }
  return out;
}

std::string fourcc_text(VstInt32 id) {
  char chars[5] = {};
  // The most significant byte comes first, so 0x41424344 gives "ABCD".
  for (int i = 0; i < 4; ++i) chars[i] = static_cast<char>((static_cast<std::uint32_t>(id) >> (24 - 8 * i)) & 0xFF);
  std::string out;
  for (int i = 0; i < 4; ++i) {
    unsigned char c = static_cast<unsigned char>(chars[i]);
    out.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : '?');
  }
  return out;
}

// ---- PluginLibrary ------------------------------------------------------------

std::shared_ptr<PluginLibrary> PluginLibrary::load(const std::string& path, std::string& error) {
  std::shared_ptr<PluginLibrary> lib(new PluginLibrary);
  lib->path_ = path;
  std::string why;
  std::string load_path = path;
  // A bare name that exists in the current folder gets "." and the separator in front, so the
  // loader takes it from there. The error text still shows the path as given.
  if (path.find_first_of("/\\") == std::string::npos && platform::file_exists(path))
    load_path = std::string(".") + platform::path_separator() + path;
  lib->handle_ = platform::load_library(load_path, &why);
  if (!lib->handle_) {
    error = "cannot load " + path + ": " + why;
    return nullptr;
  }
  // VSTPluginMain is tried before main, and the first symbol found is used.
  for (const char* name : {"VSTPluginMain", "main"}) {
    if (void* sym = platform::find_symbol(lib->handle_, name)) {
      lib->entry_ = reinterpret_cast<VstPluginMainProc>(sym);
      lib->entry_name_ = name;
      return lib;
    }
  }
  error = path + " has no VST 2 entry point (VSTPluginMain or main)";
  return nullptr;  // the destructor unloads it
}

PluginLibrary::~PluginLibrary() { platform::unload_library(handle_); }

// ---- Plugin --------------------------------------------------------------------

Plugin::Plugin(std::shared_ptr<PluginLibrary> library) : library_(std::move(library)) {
  const std::string& path = library_->path();
  std::size_t slash = path.find_last_of("/\\");
  // Everything before the last slash or backslash, or "." for a bare name. It is answered to
  // audioMasterGetDirectory.
  directory_ = slash == std::string::npos ? "." : path.substr(0, slash);
}

std::unique_ptr<Plugin> Plugin::create(std::shared_ptr<PluginLibrary> library, std::string& error,
                                       double sample_rate, int max_block) {
  if (!library || !library->entry()) {
    error = "no library";
    return nullptr;
  }
  std::unique_ptr<Plugin> plugin(new Plugin(library));
  plugin->sample_rate_ = sample_rate;
  plugin->max_block_ = max_block;
  // Callbacks made during the entry call reach this Plugin, already holding the rate and block
  // size. The pointer is cleared whether the call returns, throws or answers null. A thrown
  // exception counts as null.
  t_constructing = plugin.get();
  AEffect* effect = nullptr;
  try {
    effect = library->entry()(&Plugin::host_callback);
  } catch (...) {
    effect = nullptr;
  }
  t_constructing = nullptr;
  if (!effect) {
    error = "the plug-in created no instance (its entry point answered null)";
    return nullptr;
  }
  if (effect->magic != kEffectMagic || !effect->dispatcher) {
    char text[96];
    std::snprintf(text, sizeof text, "not a VST 2 effect (magic 0x%08X)", static_cast<unsigned>(effect->magic));
    error = text;
    // Nothing can be closed safely: the object is left alone.
    return nullptr;
  }
  plugin->effect_ = effect;
  // The host's reserved field holds the Plugin. find_instance does not read it; lookups go by the
  // registry.
  effect->resvd1 = reinterpret_cast<VstIntPtr>(plugin.get());
  {
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    g_registry.emplace_back(effect, plugin.get());
  }
  return plugin;
}

Plugin::~Plugin() {
  // A Plugin that never got an effect, because create failed, closes nothing.
  if (!effect_) return;
  if (resumed_) suspend();
  // effClose runs before the registry entry is removed, so callbacks made while closing still find
  // this instance.
  dispatch(effClose);
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  for (auto it = g_registry.begin(); it != g_registry.end(); ++it)
    if (it->second == this) {
      g_registry.erase(it);
      break;
    }
}

VstIntPtr Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // effect_ is set by create before any Plugin is handed out, so this never runs on a null effect.
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void Plugin::open() {
  // Rate and block size before effOpen, then program 0 and every pin
  // connected: plug-ins set themselves up from what hosts send here.
  dispatch(effIdentify);
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sample_rate_));
  dispatch(effSetBlockSize, 0, max_block_);
  dispatch(effOpen);
  opened_ = true;
  // No effSetProgram for a plug-in that reports no programs.
  if (effect_->numPrograms > 0) dispatch(effSetProgram, 0, 0);
  // A negative pin count connects no pins; a huge one stops at kMaxPins.
  for (int i = 0; i < std::min(effect_->numInputs, kMaxPins); ++i) dispatch(effConnectInput, i, 1);
  for (int i = 0; i < std::min(effect_->numOutputs, kMaxPins); ++i) dispatch(effConnectOutput, i, 1);
}

void Plugin::idle() {
  // The count comes from answer, so idle calls start only after the plug-in has called
  // audioMasterNeedIdle at least once.
  if (log_.count(audioMasterNeedIdle) > 0) dispatch(effIdle);
}

void Plugin::configure(double sample_rate, int max_block) {
  // Rate and block size change only while suspended, so a running plug-in is suspended first and
  // left suspended.
  if (resumed_) suspend();
  sample_rate_ = sample_rate;
  max_block_ = max_block;
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sample_rate));
  dispatch(effSetBlockSize, 0, max_block);
}

void Plugin::resume() {
  if (resumed_) return;
  // The transport restarts at sample 0. kVstTransportChanged marks the first block after resume,
  // and process drops it after that block.
  std::memset(&time_, 0, sizeof time_);
  time_.sampleRate = sample_rate_;
  time_.flags = kVstTransportChanged;
  dispatch(effMainsChanged, 0, 1);
  dispatch(effStartProcess);
  resumed_ = true;
}

void Plugin::suspend() {
  if (!resumed_) return;
  dispatch(effStopProcess);
  dispatch(effMainsChanged, 0, 0);
  resumed_ = false;
}

void Plugin::process(float** inputs, float** outputs, int frames, VstEvents* events) {
  // Every output of the effect is cleared for frames samples. outputs must hold numOutputs
  // channels of at least that length.
  for (int c = 0; c < effect_->numOutputs; ++c) std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));

  // Transport: playing from the start of the render at the tempo set, 4/4.
  const double position = time_.samplePos;
  const double tempo = tempo_;
  const double seconds = position / sample_rate_;
  const double ppq = seconds * tempo / 60.0;
  // At 44100 Hz and 120 bpm a clock is 44100*60/120/24 = 918.75 samples. At position 1000,
  // ceil(1.088)*918.75 - 1000 = 837.5, so samplesToNextClock is 837.
  const double clock = sample_rate_ * 60.0 / tempo / 24.0;  // samples per MIDI clock
  // Read before the flags are overwritten below, so the change flag survives into exactly one
  // block.
  const bool first = (time_.flags & kVstTransportChanged) != 0;
  time_.sampleRate = sample_rate_;
  time_.nanoSeconds = seconds * 1e9;
  time_.ppqPos = ppq;
  time_.tempo = tempo;
  time_.barStartPos = std::floor(ppq / 4.0) * 4.0;
  time_.timeSigNumerator = 4;
  time_.timeSigDenominator = 4;
  time_.samplesToNextClock = static_cast<VstInt32>(std::ceil(position / clock) * clock - position);
  time_.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                kVstTimeSigValid | kVstClockValid | (first ? kVstTransportChanged : 0);

  // Calls made from this thread from now on get the realtime process level.
  t_audio_thread = true;
  if (events && events->numEvents > 0) dispatch(effProcessEvents, 0, 0, events);
  // processReplacing is used only when the flag and the pointer are both set. Otherwise the
  // accumulating process adds into the outputs cleared above.
  if ((effect_->flags & effFlagsCanReplacing) && effect_->processReplacing)
    effect_->processReplacing(effect_, inputs, outputs, frames);
  else if (effect_->process)
    effect_->process(effect_, inputs, outputs, frames);
  // Advanced only after the block, so time info and captured MIDI within the block use its start
  // position.
  time_.samplePos = position + frames;
}

PluginText Plugin::text(VstInt32 opcode, VstInt32 index, std::size_t nominal, VstIntPtr value) {
  // Plug-ins write past the nominal lengths; 256 zeroed bytes hold what they do.
  char buffer[kVstSafeStringBuffer] = {};
  dispatch(opcode, index, value, buffer);
  // Forcing the last byte to zero keeps strnlen inside the buffer. A 10-character name with
  // nominal 8 gives length 10, overran true, and all 10 characters in text.
  buffer[sizeof buffer - 1] = '\0';
  PluginText t;
  t.length = strnlen(buffer, sizeof buffer);
  t.overran = t.length > nominal;
  t.text = printable(buffer, sizeof buffer - 1);
  return t;
}

std::string Plugin::effect_name() { return text(effGetEffectName, 0, kVstMaxEffectNameLen).text; }
std::string Plugin::vendor() { return text(effGetVendorString, 0, kVstMaxVendorStrLen).text; }
std::string Plugin::product() { return text(effGetProductString, 0, kVstMaxProductStrLen).text; }

void Plugin::capture_midi(bool on) {
  std::lock_guard<std::mutex> lock(capture_mutex_);
  capturing_ = on;
}

std::vector<MidiMessage> Plugin::take_midi_out() {
  std::lock_guard<std::mutex> lock(capture_mutex_);
  std::vector<MidiMessage> out;
  // The swap leaves the capture empty for the next take.
  out.swap(captured_);
  // The sort is stable, so events with equal times keep their arrival order.
  std::stable_sort(out.begin(), out.end(),
                   [](const MidiMessage& a, const MidiMessage& b) { return a.seconds < b.seconds; });
  return out;
}

void Plugin::keep_midi(const VstEvents& events) {
  std::lock_guard<std::mutex> lock(capture_mutex_);
  if (!capturing_) return;
  // Counts and sizes come from the plug-in: believe none beyond reason.
  const int count = std::min(events.numEvents, 65536);
  for (int i = 0; i < count; ++i) {
    const VstEvent* e = events.events[i];
    if (!e) continue;
    MidiMessage m;
    // Time is block start plus the event's delta, with a negative delta taken as 0. At 44100 Hz,
    // samplePos 44100 with delta 441 gives 1.01 seconds.
    m.seconds = (time_.samplePos + std::max(e->deltaFrames, 0)) / sample_rate_;
    if (e->type == kVstMidiType) {
      const auto* midi = reinterpret_cast<const VstMidiEvent*>(e);
      const auto status = static_cast<std::uint8_t>(midi->midiData[0]);
      // A first byte below 0x80 is no status byte, and the event is skipped.
      if (status < 0x80) continue;
      const std::size_t length = midi_message_length(status);
      // Never more than three bytes, whatever length the status implies.
      for (std::size_t k = 0; k < length && k < 3; ++k) m.bytes.push_back(static_cast<std::uint8_t>(midi->midiData[k]));
    } else if (e->type == kVstSysExType) {
      const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(e);
      // A null, empty or oversize dump is skipped.
      if (!sysex->sysexDump || sysex->dumpBytes <= 0 || sysex->dumpBytes > static_cast<VstInt32>(kSmfMaxSysex)) continue;
      m.bytes.assign(reinterpret_cast<const std::uint8_t*>(sysex->sysexDump),
                     reinterpret_cast<const std::uint8_t*>(sysex->sysexDump) + sysex->dumpBytes);
      // F0 is added in front when the dump lacks it, so every kept SysEx starts with F0.
      if (m.bytes[0] != 0xF0) m.bytes.insert(m.bytes.begin(), 0xF0);
    } else {
      continue;
    }
    // Once kSmfMaxEvents are kept, later events are dropped.
    if (captured_.size() < kSmfMaxEvents) captured_.push_back(std::move(m));
  }
}

std::vector<std::uint8_t> Plugin::get_chunk(bool program) {
  void* data = nullptr;
  // Index 1 asks for the program, 0 for the bank. The plug-in answers with the size and points
  // data at memory of its own.
  VstIntPtr size = dispatch(effGetChunk, program ? 1 : 0, 0, &data);
  constexpr VstIntPtr kMaxChunk = VstIntPtr(1) << 30;
  // A non-positive size, one over 1 GiB, or a null pointer gives an empty vector.
  if (size <= 0 || size > kMaxChunk || !data) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

void Plugin::set_chunk(const std::vector<std::uint8_t>& data, bool program) {
  std::vector<std::uint8_t> copy = data;  // the plug-in gets memory it may not keep
  dispatch(effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(copy.size()), copy.data());
}

namespace {

// The answers that need no instance: given to every effect, known or not.
VstIntPtr answer_without_instance(VstInt32 opcode, void* ptr) {
  // Used both for effects not yet known and as the default of answer.
  switch (opcode) {
    case audioMasterVersion:
      return kVstVersion;
    case audioMasterGetVendorString:
      copy_bounded(ptr, kHostVendor, kVstMaxVendorStrLen);
      return 1;
    case audioMasterGetProductString:
      copy_bounded(ptr, kHostProduct, kVstMaxProductStrLen);
      return 1;
    case audioMasterGetVendorVersion:
      return 1000;
    case audioMasterCanDo:
      return host_can_do(static_cast<const char*>(ptr));
    case audioMasterGetLanguage:
      return kVstLangEnglish;
    default:
      return 0;
  }
}

}  // namespace

VstIntPtr VSTCALLBACK Plugin::host_callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt) {
  // A known instance answers first; only otherwise do the instance-free answers apply.
  if (Plugin* plugin = find_instance(effect)) return plugin->answer(opcode, index, value, ptr, opt);
  // Calls from an effect this host does not know (yet).
  return answer_without_instance(opcode, ptr);
}

VstIntPtr Plugin::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  (void)value, (void)opt;
  // Counting happens before the switch, so each opcode from 0 to 63 is logged, handled or not,
  // matching the 64 counters of CallbackLog.
  if (opcode >= 0 && opcode < 64) log_.opcode_counts[static_cast<std::size_t>(opcode)].fetch_add(1);
  switch (opcode) {
    case audioMasterAutomate:
      log_.automations.fetch_add(1);
      return 0;
    case audioMasterCurrentId:
      return 0;
    case audioMasterIdle:
      return 0;
    case audioMasterPinConnected:  // 0 means connected
      if (!effect_) return 1;
      // A nonzero value asks about an output. With 2 inputs and value 0, index 1 gives 0
      // (connected) and index 2 gives 1.
      return index >= 0 && index < (value ? effect_->numOutputs : effect_->numInputs) ? 0 : 1;
    case audioMasterWantMidi:
      return 1;
    case audioMasterGetTime:
      // The plug-in reads time_ in place; process refreshes it every block.
      return reinterpret_cast<VstIntPtr>(&time_);
    case audioMasterProcessEvents: {
      const auto* events = static_cast<const VstEvents*>(ptr);
      if (events && events->numEvents > 0) {
        // Every handed-over event is counted, including those keep_midi skips or drops.
        log_.midi_events_out.fetch_add(events->numEvents);
        keep_midi(*events);
      }
      return 1;
    }
    case audioMasterIOChanged:
      return 0;
    case audioMasterNeedIdle:
      return 1;
    case audioMasterSizeWindow:
      return 0;
    case audioMasterGetSampleRate:
      // The rate is cut to an integer: 44100.0 gives 44100, and 22050.5 gives 22050.
      return static_cast<VstIntPtr>(sample_rate_);
    case audioMasterGetBlockSize:
      return max_block_;
    case audioMasterGetInputLatency:
    case audioMasterGetOutputLatency:
      return 0;
    case audioMasterWillReplaceOrAccumulate:
      return 1;
    case audioMasterGetCurrentProcessLevel:
      // The answer depends on the calling thread, not on the plug-in.
      return t_audio_thread ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    case audioMasterGetAutomationState:
      return kVstAutomationOff;
    case audioMasterGetDirectory:
      // The pointer stays valid while this Plugin lives and directory_ is unchanged.
      return reinterpret_cast<VstIntPtr>(directory_.c_str());
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
      return 1;
    default:
      // Whatever is not handled here gets the instance-free answer.
      return answer_without_instance(opcode, ptr);
  }
}

}  // namespace mv::host
