// Envelope family: "ADSR", "8 Stage Env" and "Multistage Env", which share
// one segment engine.
#include <string>

#include "modules/declarations.h"

namespace mv {

namespace {

void gate(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Gate", DR_IN, DT_VOLTS, "1", "", 0x001, "Triggers the Attack phase when greater then 0 V ");
}

void overall_level(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Overall Level", DR_IN, DT_VOLTS, "10", "", 0x001,
                 "Controls the overall output level.  Handy for adding Velocity sensitivity");
}

}  // namespace

void declare_adsr(InterfaceObjectArray& d) {
  gate(d);
  d.emplace_back(nullptr, "Attack", DR_IN, DT_VOLTS, "0", "", 0x001,
                 "Controls the rate of the attack, 0 V is quickest, 10 V slowest");
  d.emplace_back(nullptr, "Decay", DR_IN, DT_VOLTS, "5", "", 0x001, "The Decay rate");
  d.emplace_back(nullptr, "Sustain", DR_IN, DT_VOLTS, "7", "", 0x001,
                 "The 'hold' level, while the gate is high (key is down)");
  d.emplace_back(nullptr, "Release", DR_IN, DT_VOLTS, "4", "", 0x001, "The Release rate");
  overall_level(d);
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
}

void declare_8_stage_env(InterfaceObjectArray& d) {
  static const char* const kRates[8] = {"2", "5", "6", "3", "6", "6", "6", "6"};
  static const char* const kLevels[8] = {"10", "6", "8", "2", "0", "0", "0", "0"};
  gate(d);
  for (int i = 0; i < 8; ++i) {
    d.emplace_back(nullptr, "Rate " + std::to_string(i), DR_IN, DT_VOLTS, kRates[i], "", 0x001,
                   "Segment rate ( 0 - fastest, 10 - slowest )");
    d.emplace_back(nullptr, "Level " + std::to_string(i), DR_IN, DT_VOLTS, kLevels[i], "", 0x001,
                   "End level    (0 - 10V)");
  }
  overall_level(d);
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Sus Seg", DR_IN, DT_ENUM, "2", "None=10,0=0,1,2,3,4,5,6,7", 0,
                 "Which segment to 'hold' at until key is released");
  d.emplace_back(nullptr, "End Seg", DR_IN, DT_ENUM, "4", "range 0,7", 0,
                 "Which segment to stop at, subsequent segments are ignored.");
}

void declare_multistage_env(InterfaceObjectArray& d) {
  gate(d);
  overall_level(d);
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0, kIgnoreProgramChangeHelp);
}

}  // namespace mv
