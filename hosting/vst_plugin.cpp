// Hosted VST 2 plug-ins: the "VST Plugin" module's plug list.
#include "engine/value_lists.h"
#include "modules/declarations.h"

namespace mv {

// "Signal in" and "Signal Out" are plug groups: the module keeps one plug per
// channel of the loaded plug-in.
void declare_vst_plugin(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug");
  d.emplace_back(nullptr, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 0x003, "MIDI Channel");
  d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "MIDI Output Plug");
  d.emplace_back(nullptr, "Signal in", DR_IN, DT_VOLTS, "0", "", 0x041);
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS, "", "", 0x040);
  d.emplace_back(nullptr, "ProcessReplacing Fix", DR_PARAMETER, DT_BOOL, "0", "", 0,
                 "Some Plugins malfunction in 'ProcessReplacing' mode. This works around the 'bug'");
  d.emplace_back(nullptr, "Data Alignment Fix", DR_PARAMETER, DT_BOOL, "0", "", 0,
                 "Some Plugins expect audio aligned in memory. This fixes the problem (with some performance "
                 "overhead)");
  d.emplace_back(nullptr, "MIDI Automation", DR_PARAMETER, DT_BOOL, "0", "", 0,
                 "Enables Automation of incoming MIDI to plugin's paramters");
}

}  // namespace mv
