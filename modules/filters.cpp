// Filter family: "SV Filter", "Moog Filter" (also "Filter2 obsolete" and
// "Filter obs"), "Parametric EQ", "1 Pole LP", "1 Pole HP", "All Pass".
#include "engine/module_registry.h"

namespace mv {

namespace {

const char kPitchOctaveHelp[] = "Controls the Filter's 'Cutoff'. 1 Volt per Octave";
const char kPitchSwitchableHelp[] = "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable";
const char kResonanceHelp[] = "Emphasises the Cutoff frequency";

// Every filter starts with the signal and the cutoff pitch.
enum SharedPlugIndex : int { PN_SIGNAL, PN_PITCH };

void signal_and_pitch(PlugList& p, const char* pitch_help) {
  p.in(PN_SIGNAL, "Signal", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
  p.in(PN_PITCH, "Pitch", DT_VOLTS, "5").help(pitch_help);
}

// ---- "SV Filter" --------------------------------------------------------------------

namespace sv_filter {
enum PlugIndex : int {
  PN_RESONANCE = PN_PITCH + 1,
  PN_LOW_PASS,
  PN_HIGH_PASS,
  PN_BAND_PASS,
  PN_BAND_REJECT,
  PN_FREQ_SCALE,
};

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  signal_and_pitch(p, kPitchOctaveHelp);
  p.in(PN_RESONANCE, "Resonance", DT_VOLTS, "5").help(kResonanceHelp);
  p.out(PN_LOW_PASS, "Low Pass", DT_VOLTS);
  p.out(PN_HIGH_PASS, "Hi Pass", DT_VOLTS);
  p.out(PN_BAND_PASS, "Band Pass", DT_VOLTS);
  p.out(PN_BAND_REJECT, "Band Reject", DT_VOLTS);
  p.param(PN_FREQ_SCALE, "Freq Scale", DT_ENUM, "0").list(kFreqScaleList).help(kFreqScaleHelp);
}

const RegisterModule reg{ModuleType("SV Filter", 12, MT_INSERTABLE).declare(&declare)};
}  // namespace sv_filter

// ---- "Moog Filter" (and its older names), "Parametric EQ" ---------------------------

// The two differ only in the flags of the settings the ladder filter does not
// use.
namespace biquad {
enum PlugIndex : int { PN_RESONANCE = PN_PITCH + 1, PN_OUT, PN_MODE, PN_BOOST_CUT, PN_FREQ_SCALE };

void declare_with(InterfaceObjectArray& d, std::uint32_t mode_flags, std::uint32_t boost_flags) {
  PlugList p{d};
  signal_and_pitch(p, kPitchSwitchableHelp);
  p.in(PN_RESONANCE, "Resonance", DT_VOLTS, "5").help(kResonanceHelp);
  p.out(PN_OUT, "Output", DT_VOLTS);
  p.in(PN_MODE, "Mode", DT_ENUM, "0").list("4 Pole LP").flags(mode_flags).help("Not used at present");
  p.in(PN_BOOST_CUT, "Boost/Cut", DT_VOLTS, "0")
      .list("10,-10,10,-10")
      .flags(boost_flags)
      .help("For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT");
  p.param(PN_FREQ_SCALE, "Freq Scale", DT_ENUM, "0").list(kFreqScaleList).help(kFreqScaleHelp);
}

void declare_moog(InterfaceObjectArray& d) { declare_with(d, IO_HIDE, IO_HIDE | IO_POLY_DEFAULT); }
void declare_parametric_eq(InterfaceObjectArray& d) { declare_with(d, 0, IO_POLY_DEFAULT); }

const RegisterModule reg_filter2{ModuleType("Filter2 obsolete", 21, MT_INSERTABLE).declare(&declare_moog)};
const RegisterModule reg_filter_obs{ModuleType("Filter obs", 25, MT_INSERTABLE | MT_INTERNAL).declare(&declare_moog)};
const RegisterModule reg_moog{ModuleType("Moog Filter", 48, MT_INSERTABLE).declare(&declare_moog)};
const RegisterModule reg_eq{ModuleType("Parametric EQ", 109, MT_INSERTABLE).declare(&declare_parametric_eq)};
}  // namespace biquad

// ---- "1 Pole LP", "1 Pole HP" -------------------------------------------------------

namespace one_pole {
enum PlugIndex : int { PN_OUT = PN_PITCH + 1, PN_FREQ_SCALE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  signal_and_pitch(p, kPitchSwitchableHelp);
  p.out(PN_OUT, "Output", DT_VOLTS);
  p.param(PN_FREQ_SCALE, "Freq Scale", DT_ENUM, "0")
      .list(kFreqScaleList)
      .flags(IO_POLY_DEFAULT)
      .help(kFreqScaleHelp);
}

const RegisterModule reg_lp{ModuleType("1 Pole LP", 58, MT_INSERTABLE).declare(&declare)};
const RegisterModule reg_hp{ModuleType("1 Pole HP", 101, MT_INSERTABLE).declare(&declare)};
}  // namespace one_pole

// ---- "All Pass" ---------------------------------------------------------------------

namespace all_pass {
enum PlugIndex : int { PN_RESONANCE = PN_PITCH + 1, PN_OUT, PN_FREQ_SCALE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  signal_and_pitch(p, kPitchOctaveHelp);
  p.in(PN_RESONANCE, "Resonance", DT_VOLTS, "5").help("Controls the rollover frequency band width");
  p.out(PN_OUT, "Output", DT_VOLTS);
  p.param(PN_FREQ_SCALE, "Freq Scale", DT_ENUM, "0").list(kFreqScaleList).help(kFreqScaleHelp);
}

const RegisterModule reg{ModuleType("All Pass", 67, MT_INSERTABLE).declare(&declare)};
}  // namespace all_pass

}  // namespace

}  // namespace mv
