// What the engine asks of the object that owns it (the application object of
// a plug-in instance): host musical time, the flush of host parameter
// changes, messages for the user and panel refreshes. Every operation has a
// harmless default, so an engine also runs without an owner (tests, tools).
#pragma once

#include <cstdint>
#include <string>

namespace mv {

class CUG;
class CommandRunner;
class SharedTables;

// The host's time record, field for field and byte for byte like the VST 2
// time-information record (88 bytes), so the shell can copy it across.
struct TimeInfo {
  double samplePos = 0;
  double sampleRate = 0;
  double nanoSeconds = 0;
  double ppqPos = 0;
  double tempo = 0;
  double barStartPos = 0;
  double cycleStartPos = 0;
  double cycleEndPos = 0;
  std::int32_t timeSigNumerator = 0;
  std::int32_t timeSigDenominator = 0;
  std::int32_t smpteOffset = 0;
  std::int32_t smpteFrameRate = 0;
  std::int32_t samplesToNextClock = 0;
  std::int32_t flags = 0;
};
static_assert(sizeof(TimeInfo) == 88, "TimeInfo must match the host's record");

// Time-information flag bits (same values as the host's).
enum TimeInfoFlags : std::int32_t {
  TIF_TRANSPORT_CHANGED = 1,
  TIF_TRANSPORT_PLAYING = 2,
  TIF_TRANSPORT_CYCLE_ACTIVE = 4,
  TIF_TRANSPORT_RECORDING = 8,
  TIF_NANOS_VALID = 1 << 8,
  TIF_PPQ_POS_VALID = 1 << 9,
  TIF_TEMPO_VALID = 1 << 10,
  TIF_BARS_VALID = 1 << 11,
  TIF_CYCLE_POS_VALID = 1 << 12,
  TIF_TIME_SIG_VALID = 1 << 13,
  TIF_SMPTE_VALID = 1 << 14,
  TIF_CLOCK_VALID = 1 << 15,
};

class EngineHost {
 public:
  virtual ~EngineHost() = default;
  // The host's time for the current audio call, or null when it gives none.
  // Audio thread.
  virtual const TimeInfo* host_time_info(std::int32_t /*filter*/) { return nullptr; }
  // Host parameter values changed: write them into the panel-control units.
  // Audio thread, at the start of a run.
  virtual void flush_host_parameters() {}
  // A message for the user, raised on the audio thread; shown at the next
  // idle call.
  virtual void report_message(const std::string& /*text*/) {}
  // A module whose displayed values changed (refreshed at the next idle).
  virtual void queue_module_refresh(CUG* /*module*/) {}
  // The name of a module, for message texts.
  virtual std::string module_name(const CUG* /*module*/) { return {}; }
  // The value a panel-control module keeps for a program (-1: the current
  // patch) as text, empty when it keeps none. Build thread only (units read
  // it while they open, never on the audio thread).
  virtual std::string module_value_text(const CUG* /*module*/, int /*program*/) { return {}; }
  // The same as a number (volts, list values); 0 when it keeps none. Build
  // thread only.
  virtual double module_value(const CUG* /*module*/, int /*program*/) { return 0.0; }
  // The value list of a list control: its own, else that of the input its
  // plug (by position) feeds; empty when it has none. Build thread only.
  virtual std::string module_list_text(const CUG* /*module*/, int /*plug*/) { return {}; }
  // The value list of the input that the module's plug (by position) feeds
  // through its first line, followed through container walls; empty when
  // it feeds none. Build thread only.
  virtual std::string fed_list_text(const CUG* /*module*/, int /*plug*/) { return {}; }
  // The owner's shared lookup tables (kept across engine rebuilds), or null.
  virtual SharedTables* shared_tables() { return nullptr; }
  // Where "OS Command" units post their commands (kept across engine
  // rebuilds), or null when nothing runs them.
  virtual CommandRunner* command_runner() { return nullptr; }
};

}  // namespace mv
