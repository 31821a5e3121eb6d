// Pattern sequencers: "Step Sequencer" and "Drum Sequencer" share one unit
// and one plug list; the patterns live in the document module.
#include "engine/module_registry.h"
#include "engine/value_lists.h"

namespace mv {

namespace {

// ---- "Step Sequencer", "Drum Sequencer" ---------------------------------------------

namespace sequencer {
enum PlugIndex : int { PN_CHANNEL, PN_MIDI_IN, PN_IGNORE_PROGRAM_CHANGE, PN_MIDI_OUT, PN_SYNC };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "-1")
      .list(kMidiChannelList)
      .flags(IO_IGNORE_PATCH_CHANGE | IO_POLY_DEFAULT)
      .help("MIDI Channel");
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI, "0").help("Used to Sync tempo to an external MIDI clock source.");
  p.param(PN_IGNORE_PROGRAM_CHANGE, "Ignore Program Change", DT_BOOL, "0")
      .help("Prevents this responding to patch changes from 'Patch Select' module");
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI).help("Connect this to a Synth.  Also outputs MIDI time sync info.");
  p.param(PN_SYNC, "Sync", DT_ENUM, "0")
      .list("Internal,MIDI In")
      .help("Synchronise Timing to MIDI Input, or Self-Generate Timing");
}

const RegisterModule reg_step{
    ModuleType("Step Sequencer", 44, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("CStepSeq2")};
const RegisterModule reg_drum{
    ModuleType("Drum Sequencer", 46, MT_INSERTABLE | MT_PANEL).declare(&declare).document_class("CDrumSeq")};
}  // namespace sequencer

}  // namespace

}  // namespace mv
