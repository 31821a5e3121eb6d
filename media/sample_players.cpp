// SoundFont players: "Soundfont Player" (polyphonic MIDI instrument),
// "Soundfont Oscillator" (one zone per gate) and the obsolete sample player.
#include <memory>

#include "engine/module_registry.h"
#include "modules/declarations.h"

namespace mv {

namespace {

// The lists are placeholders; the module's panel supplies the real choices.
void bank_and_patch(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Bank", DR_IN, DT_ENUM, "0", "1,2,3", 0,
                 "Provides external choice of bank. NOTE: Changing bank via external control only works while audio "
                 "engine is running");
  d.emplace_back(nullptr, "Patch", DR_IN, DT_ENUM, "0", "1,2,3", 0,
                 "Provides external choice of patch. NOTE: Changing patch via external control only works while audio "
                 "engine is running");
}

}  // namespace

void declare_soundfont_player(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "0");
  d.emplace_back(nullptr, "Left Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Right Out", DR_OUT, DT_VOLTS);
  bank_and_patch(d);
}

void declare_soundfont_oscillator(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Unused", DR_PARAMETER, DT_TEXT, "", "sf2", 0x112,
                 "A Soundfont-2 (*.sf2) file. (Use a 'Audio In' module for wave files, *.wav)");
  bank_and_patch(d);
  d.emplace_back(nullptr, "Gate", DR_IN, DT_VOLTS, "0", "", 0x001, "Triggers the sample when greater then 0 V ");
  d.emplace_back(nullptr, "Pitch", DR_IN, DT_VOLTS, "5", "100, 0, 10, 0", 0x001, kPitchHelp);
  d.emplace_back(nullptr, "Velocity", DR_IN, DT_VOLTS, "8", "100, 0, 10, 0", 0x001,
                 "Chooses between velocity-split samples in soundfont file (if any)");
  d.emplace_back(nullptr, "Left (mono)", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Right", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "1", "", 0, kIgnoreProgramChangeHelp);
}

void declare_sample_player_obsolete(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "File Name", DR_IN, DT_TEXT, "SoundFont", "sf2", 0x010);
  d.emplace_back(nullptr, "Left Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Right Out", DR_OUT, DT_VOLTS);
}

namespace {
const RegisterModule reg_soundfont_oscillator{[] {
  auto info = std::make_unique<Module_Info>("Soundfont Oscillator", 114, MT_INSERTABLE | MT_PANEL, nullptr, nullptr,
                                            "Waveform");
  info->declare = &declare_soundfont_oscillator;
  info->document_class = "Cosc_sf";
  return info;
}()};
}  // namespace

}  // namespace mv
