// Base of the panel-control units ("Slider", "List Entry", the envelopes...):
// a control files itself with its container under its MIDI controller number
// so the container can route controllers to it, and recalls its value when
// the program changes. The concrete controls bind their "MIDI Controller
// ID", "MIDI NRPN" and "Ignore Program Change" plugs to the fields below.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ug_base.h"

namespace mv {

class ug_control : public ug_base {
 public:
  // Leaves the container's controller list.
  ~ug_control() override;

  // UET_PROG_CHANGE -> on_program_change, UET_CONTROLLER ->
  // set_from_controller; everything else -> base.
  void handle_event(ug_event* e) override;
  // Base open, then files itself with its container.
  void open() override;
  // A change of "MIDI Controller ID" files the control again. Units that
  // override it call this too.
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;

  // Recalls the program's value unless program changes are ignored, and
  // tells the container (MIDI automation out).
  virtual void on_program_change(int program);
  virtual int controller_id() const { return controller_id_; }
  virtual int nrpn() const { return nrpn_; }
  // The value of the program (-1: the current patch) from the document.
  virtual void load_value(int /*program*/, bool /*glide*/) {}
  // Sets the value from a controller value x (0 ... 1); true when it changed.
  virtual bool set_from_controller(float /*x*/) { return false; }
  virtual std::string display_text() const { return {}; }
  virtual float normalised_value() const { return 0.0f; }

  // Links of the container's controller list the control is filed in.
  ug_control* filed_prev = nullptr;
  ug_control* filed_next = nullptr;
  int filed_in = -1;

 protected:
  std::int16_t controller_id_ = -1;  // -1 none; 99 NRPN, 101 RPN
  std::int16_t nrpn_ = 0;
  std::uint8_t ignore_program_change_ = 0;
};

// The unit that sends the controls' changes out as MIDI ("MIDI Automator
// Output"); the container calls it while "MIDI Automation" is on.
class controller_sender {
 public:
  virtual ~controller_sender() = default;
  virtual void send_control(std::uint32_t time, int controller, int number, float x) = 0;
};

}  // namespace mv
