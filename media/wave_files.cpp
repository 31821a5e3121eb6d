// WAV file modules: "Audio In" and "Wave Player" play a file at each gate;
// "Audio Out" and "Wave Recorder" write their inputs to a file.
#include <memory>

#include "engine/module_registry.h"
#include "modules/declarations.h"

namespace mv {

namespace {

const char kWaveFileHelp[] =
    "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.";
const char kLengthHelp[] = "Sets length of WAV file, in seconds";

void player_plugs(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Gate", DR_IN, DT_VOLTS, "1", "", 0x001, "Triggers wave file playback");
  d.emplace_back(nullptr, "Pitch Shift", DR_IN, DT_VOLTS, "5", "100, 0, 10, 0", 0x001,
                 "1 Volt per Octave, 5V = Original Pitch");
  d.emplace_back(nullptr, "Left Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Right Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "File Name", DR_IN, DT_TEXT, "Wavefile", "wav", 0x010, kWaveFileHelp);
}

void recorder_inputs(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Left (Mono)", DR_IN, DT_VOLTS, "", "", 0x200);
  d.emplace_back(nullptr, "Right", DR_IN, DT_VOLTS, "", "", 0x200);
  d.emplace_back(nullptr, "File Name", DR_IN, DT_TEXT, "Wavefile", "wav", 0x010, kWaveFileHelp);
}

void play_and_stats(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Play Wavefile", DR_PARAMETER, DT_BOOL, "1", "", 0,
                 "Plays sound once it is written to file (only applies to 'File' mode)");
  d.emplace_back(nullptr, "Report Stats", DR_PARAMETER, DT_BOOL, "0", "", 0,
                 "After writing to File, shows efficiency statistics");
}

void format(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Format", DR_PARAMETER, DT_ENUM, "0", "16 bit, 32 bit float", 0,
                 "Sets the file format when recording to disk");
}

}  // namespace

void declare_audio_in(InterfaceObjectArray& d) {
  player_plugs(d);
  d.emplace_back(nullptr, "Mode", DR_IN, DT_ENUM, "1", "File,Soundcard In", 0,
                 "Selects either live audio or Wave file playback");
}

void declare_wave_player(InterfaceObjectArray& d) { player_plugs(d); }

void declare_audio_out(InterfaceObjectArray& d) {
  recorder_inputs(d);
  d.emplace_back(nullptr, "Mode", DR_IN, DT_ENUM, "1", "File,Speaker,No Audio", 0,
                 "'File' mode directs output to a WAV file, 'Speaker' to the default DirectSound device");
  d.emplace_back(nullptr, "Sample Time", DR_PARAMETER, DT_DOUBLE, "4", "", 0, kLengthHelp);
  play_and_stats(d);
  format(d);
}

void declare_wave_recorder(InterfaceObjectArray& d) {
  recorder_inputs(d);
  format(d);
  d.emplace_back(nullptr, "Time Limit", DR_PARAMETER, DT_DOUBLE, "4", "", 0, kLengthHelp);
  play_and_stats(d);
}

namespace {

std::unique_ptr<Module_Info> self_registered(const char* name, int index, DeclareFn declare) {
  auto info = std::make_unique<Module_Info>(name, index, MT_INSERTABLE, nullptr);
  info->declare = declare;
  return info;
}

const RegisterModule reg_wave_player{self_registered("Wave Player", 122, &declare_wave_player)};
const RegisterModule reg_wave_recorder{self_registered("Wave Recorder", 123, &declare_wave_recorder)};

}  // namespace

}  // namespace mv
