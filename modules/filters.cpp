// Filter family: "SV Filter", "Moog Filter" (also "Filter2 obsolete" and
// "Filter obs"), "Parametric EQ", "1 Pole LP", "1 Pole HP", "All Pass".
#include "modules/declarations.h"

namespace mv {

namespace {

const char kPitchOctaveHelp[] = "Controls the Filter's 'Cutoff'. 1 Volt per Octave";
const char kPitchSwitchableHelp[] = "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable";
const char kResonanceHelp[] = "Emphasises the Cutoff frequency";

void signal_and_pitch(InterfaceObjectArray& d, const char* pitch_help) {
  d.emplace_back(nullptr, "Signal", DR_IN, DT_VOLTS, "0", "", 0x200);
  d.emplace_back(nullptr, "Pitch", DR_IN, DT_VOLTS, "5", "", 0x001, pitch_help);
}

void freq_scale(InterfaceObjectArray& d, std::uint32_t flags) {
  d.emplace_back(nullptr, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", kFreqScaleList, flags, kFreqScaleHelp);
}

// "Moog Filter" and "Parametric EQ" differ only in the flags of the two
// settings the ladder filter does not use.
void biquad_shape(InterfaceObjectArray& d, std::uint32_t mode_flags, std::uint32_t boost_flags) {
  signal_and_pitch(d, kPitchSwitchableHelp);
  d.emplace_back(nullptr, "Resonance", DR_IN, DT_VOLTS, "5", "", 0x001, kResonanceHelp);
  d.emplace_back(nullptr, "Output", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Mode", DR_IN, DT_ENUM, "0", "4 Pole LP", mode_flags, "Not used at present");
  d.emplace_back(nullptr, "Boost/Cut", DR_IN, DT_VOLTS, "0", "10,-10,10,-10", boost_flags,
                 "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT");
  freq_scale(d, 0);
}

void one_pole_shape(InterfaceObjectArray& d) {
  signal_and_pitch(d, kPitchSwitchableHelp);
  d.emplace_back(nullptr, "Output", DR_OUT, DT_VOLTS);
  freq_scale(d, 0x001);
}

}  // namespace

void declare_sv_filter(InterfaceObjectArray& d) {
  signal_and_pitch(d, kPitchOctaveHelp);
  d.emplace_back(nullptr, "Resonance", DR_IN, DT_VOLTS, "5", "", 0x001, kResonanceHelp);
  d.emplace_back(nullptr, "Low Pass", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Hi Pass", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Band Pass", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Band Reject", DR_OUT, DT_VOLTS);
  freq_scale(d, 0);
}

void declare_moog_filter(InterfaceObjectArray& d) { biquad_shape(d, 0x100, 0x101); }

void declare_parametric_eq(InterfaceObjectArray& d) { biquad_shape(d, 0, 0x001); }

void declare_1_pole_lp(InterfaceObjectArray& d) { one_pole_shape(d); }

void declare_1_pole_hp(InterfaceObjectArray& d) { one_pole_shape(d); }

void declare_all_pass(InterfaceObjectArray& d) {
  signal_and_pitch(d, kPitchOctaveHelp);
  d.emplace_back(nullptr, "Resonance", DR_IN, DT_VOLTS, "5", "", 0x001, "Controls the rollover frequency band width");
  d.emplace_back(nullptr, "Output", DR_OUT, DT_VOLTS);
  freq_scale(d, 0);
}

}  // namespace mv
