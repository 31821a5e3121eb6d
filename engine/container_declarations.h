// Plug declarations of the engine's own module types: "Container", its
// "IO Mod", the "VoiceMonitor" that the voice preparation adds, and the
// "Control Plugs" module. Their units call these from list_plugs (see
// modules/declarations.h for the convention).
#pragma once

#include "engine/interface_object.h"

namespace mv {

void declare_container(InterfaceObjectArray& d);      // "Container"
void declare_io_mod(InterfaceObjectArray& d);         // "IO Mod"
void declare_voice_monitor(InterfaceObjectArray& d);  // "VoiceMonitor"
void declare_control_plugs(InterfaceObjectArray& d);  // "Control Plugs"

}  // namespace mv
