// Oscillator family: "Oscillator" (band-limited wavetable oscillator) and
// "Phase Dist Osc" (phase-distortion oscillator). Declarations and type
// registration; the units follow.
#include <memory>

#include "engine/module_registry.h"
#include "modules/declarations.h"

namespace mv {

const char kFreqScaleList[] = "1 Volt/Octave, 1 Volt/kHz ";
const char kFreqScaleHelp[] = "Switches between 1 Volt per Octave or 1 Volt per kHz response.";
const char kPitchHelp[] = "1 Volt per Octave, 5V = Middle A";
const char kIgnoreProgramChangeHelp[] = "Prevents this control responding to patch changes from 'Patch Select' module";

void declare_oscillator(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Pitch", DR_IN, DT_VOLTS, "5", "100, 0, 10, 0", 0x001, kPitchHelp);
  d.emplace_back(nullptr, "Pulse Width", DR_IN, DT_VOLTS, "5", "", 0x001,
                 "Width of rectangular pulse. -10 to 10 Volts = 0 to 100%");
  d.emplace_back(nullptr, "Waveform", DR_IN, DT_ENUM, "1", "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise",
                 0x001, "Selects different wave shapes");
  d.emplace_back(nullptr, "Audio Out", DR_OUT, DT_VOLTS, "0", "", 0);
  d.emplace_back(nullptr, "Sync", DR_IN, DT_VOLTS, "0", "100, 0, 5, -5", 0x001,
                 "Syncs this Oscillator to an external signal, usually another oscillator to produce a gnarly sound.");
  d.emplace_back(nullptr, "Phase Mod", DR_IN, DT_VOLTS, "0", "100, 0, 10, 0", 0x001,
                 "Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't work on Pulse "
                 "waveform.");
  d.emplace_back(nullptr, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", kFreqScaleList, 0, kFreqScaleHelp);
  d.emplace_back(nullptr, "PM Depth", DR_IN, DT_VOLTS, "5", "100, 0, 10, 0", 0x001,
                 "Varies the phase modulation depth (0 to 10 Volts)");
  d.emplace_back(nullptr, "Smooth Peaks (Gibbs Effect)", DR_PARAMETER, DT_BOOL, "1", "", 0,
                 "Improves the Wave Appearance by rolling off upper harmonics, reduces wave 'brightness' though.");
  d.emplace_back(nullptr, "Sync X-Fade (Anti Alias)", DR_PARAMETER, DT_BOOL, "1", "", 0,
                 "Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide precise note-on phase "
                 "sync (usefull for phase modulation patches)");
}

void declare_phase_dist_osc(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Pitch", DR_IN, DT_VOLTS, "5", "100, 0, 10, 0", 0x001, kPitchHelp);
  d.emplace_back(nullptr, "Modulation Depth", DR_IN, DT_VOLTS, "5", "", 0x001,
                 "Controls Waveshape distortion. 0 to 10 Volts = 0 to 100%");
  d.emplace_back(nullptr, "Audio Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Wave1", DR_IN, DT_ENUM, "0", "Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 0x001,
                 "Selects different wave shapes");
  d.emplace_back(nullptr, "Wave2", DR_IN, DT_ENUM, "0",
                 "None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 0x001,
                 "Selects different wave shapes");
  d.emplace_back(nullptr, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", kFreqScaleList);
}

namespace {
const RegisterModule reg_oscillator{[] {
  auto info = std::make_unique<Module_Info>("Oscillator", 0, MT_INSERTABLE, nullptr, nullptr, "Waveform");
  info->declare = &declare_oscillator;
  return info;
}()};
}  // namespace

}  // namespace mv
