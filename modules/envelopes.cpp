// Envelope family: "ADSR", "8 Stage Env" and "Multistage Env", which share
// one segment engine.
#include <string>

#include "engine/module_registry.h"

namespace mv {

namespace {

// Every envelope starts with its gate.
enum SharedPlugIndex : int { PN_GATE };

void gate(PlugList& p) {
  p.in(PN_GATE, "Gate", DT_VOLTS, "1").help("Triggers the Attack phase when greater then 0 V ");
}

void overall_level(PlugList& p, int index) {
  p.in(index, "Overall Level", DT_VOLTS, "10")
      .help("Controls the overall output level.  Handy for adding Velocity sensitivity");
}

// ---- "ADSR" -------------------------------------------------------------------------

namespace adsr {
enum PlugIndex : int { PN_ATTACK = PN_GATE + 1, PN_DECAY, PN_SUSTAIN, PN_RELEASE, PN_LEVEL, PN_OUT };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  gate(p);
  p.in(PN_ATTACK, "Attack", DT_VOLTS, "0").help("Controls the rate of the attack, 0 V is quickest, 10 V slowest");
  p.in(PN_DECAY, "Decay", DT_VOLTS, "5").help("The Decay rate");
  p.in(PN_SUSTAIN, "Sustain", DT_VOLTS, "7").help("The 'hold' level, while the gate is high (key is down)");
  p.in(PN_RELEASE, "Release", DT_VOLTS, "4").help("The Release rate");
  overall_level(p, PN_LEVEL);
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
}

const RegisterModule reg{
    ModuleType("ADSR", 2, MT_INSERTABLE).declare(&declare).name_string(IDS_ADSR).group_string(IDS_WAVEFORM)};
}  // namespace adsr

// ---- "8 Stage Env" ------------------------------------------------------------------

namespace eight_stage {
constexpr int kStages = 8;
// Segment i has its rate at PN_RATE0 + 2i and its end level right after.
enum PlugIndex : int { PN_RATE0 = PN_GATE + 1, PN_LEVEL0, PN_OVERALL_LEVEL = PN_RATE0 + 2 * kStages, PN_OUT,
                       PN_SUSTAIN_SEGMENT, PN_END_SEGMENT };

void declare(InterfaceObjectArray& d) {
  static const char* const kRates[kStages] = {"2", "5", "6", "3", "6", "6", "6", "6"};
  static const char* const kLevels[kStages] = {"10", "6", "8", "2", "0", "0", "0", "0"};
  PlugList p{d};
  gate(p);
  for (int i = 0; i < kStages; ++i) {
    p.in(PN_RATE0 + 2 * i, "Rate " + std::to_string(i), DT_VOLTS, kRates[i])
        .help("Segment rate ( 0 - fastest, 10 - slowest )");
    p.in(PN_LEVEL0 + 2 * i, "Level " + std::to_string(i), DT_VOLTS, kLevels[i]).help("End level    (0 - 10V)");
  }
  overall_level(p, PN_OVERALL_LEVEL);
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  p.in(PN_SUSTAIN_SEGMENT, "Sus Seg", DT_ENUM, "2")
      .list("None=10,0=0,1,2,3,4,5,6,7")
      .help("Which segment to 'hold' at until key is released");
  p.in(PN_END_SEGMENT, "End Seg", DT_ENUM, "4")
      .list("range 0,7")
      .help("Which segment to stop at, subsequent segments are ignored.");
}

const RegisterModule reg{ModuleType("8 Stage Env", 50, MT_INSERTABLE).declare(&declare).group_string(IDS_WAVEFORM)};
}  // namespace eight_stage

// ---- "Multistage Env" ---------------------------------------------------------------

namespace multistage {
// The segments live in the document module, edited on the panel.
enum PlugIndex : int { PN_LEVEL = PN_GATE + 1, PN_OUT, PN_IGNORE_PROGRAM_CHANGE };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  gate(p);
  overall_level(p, PN_LEVEL);
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  p.param(PN_IGNORE_PROGRAM_CHANGE, "Ignore Program Change", DT_BOOL, "0").help(kIgnoreProgramChangeHelp);
}

const RegisterModule reg{
    ModuleType("Multistage Env", 96, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("Ctl_Env_Edit")};
}  // namespace multistage

}  // namespace

}  // namespace mv
