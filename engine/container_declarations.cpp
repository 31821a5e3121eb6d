#include "engine/container_declarations.h"

namespace mv {

void declare_container(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Spare", DR_CONTAINER_IO, DT_VOLTS, "0", "", 0x04C, "Connection to a module inside");
  d.emplace_back(nullptr, "Polyphony", DR_PARAMETER, DT_ENUM, "6", "range 1,200", 0,
                 "Limits the number of notes you can play at once. (Changes take effect next time you re-start the "
                 "sound)");
  d.emplace_back(nullptr, "MIDI Automation", DR_PARAMETER, DT_BOOL, "0", "", 0,
                 "Enables Automation of incoming MIDI Controllers to Knobs. Requires 'MIDI Automator' module inside "
                 "Container");
  d.emplace_back(nullptr, "Show Controls", DR_PARAMETER, DT_ENUM, "0", "Off,On Panel,On Module");
}

// The inside face of the container's plugs: one spare that pairs with the
// container's own spare when either gets a line.
void declare_io_mod(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Spare", DR_CONTAINER_IO, DT_VOLTS, "0", "", 0x04C);
}

// Plug 0 is never connected; plug 1 listens to every voice-path output.
void declare_voice_monitor(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS, "", "", 0x280);
}

// The user adds plugs of their own direction and type (volts or text); they
// all come from this one auto-duplicating declaration, hidden while spare.
void declare_control_plugs(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Spare", DR_IN, DT_VOLTS, "0", "", 0x14C);
}

}  // namespace mv
