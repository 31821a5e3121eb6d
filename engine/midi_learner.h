// A unit that teaches a control its MIDI controller ("MIDI Automator"):
// armed from the user-interface thread, it takes the next controller (or
// the parameter number of an NRPN or RPN data entry) that arrives, keeps it
// and has its document module refreshed, which assigns it to the control.
#pragma once

namespace mv {

class midi_learner {
 public:
  virtual ~midi_learner() = default;
  // Any thread.
  virtual void arm_learn(bool on) = 0;
  // The controller learnt (99 or 101 with the parameter number), once; false
  // when none came.
  virtual bool take_learned(int& controller, int& number) = 0;
};

}  // namespace mv
