// Pattern sequencers: "Step Sequencer" and "Drum Sequencer" share one unit
// and one plug list; the patterns live in the document module.
#include "engine/value_lists.h"
#include "modules/declarations.h"

namespace mv {

void declare_step_sequencer(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 0x003, "MIDI Channel");
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "Used to Sync tempo to an external MIDI clock source.");
  d.emplace_back(nullptr, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0,
                 "Prevents this responding to patch changes from 'Patch Select' module");
  d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0,
                 "Connect this to a Synth.  Also outputs MIDI time sync info.");
  d.emplace_back(nullptr, "Sync", DR_PARAMETER, DT_ENUM, "0", "Internal,MIDI In", 0,
                 "Synchronise Timing to MIDI Input, or Self-Generate Timing");
}

}  // namespace mv
