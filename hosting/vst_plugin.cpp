// Hosted VST 2 plug-ins: the "VST Plugin" module's plug list.
#include "engine/module_registry.h"
#include "engine/value_lists.h"

namespace mv {

namespace {

// ---- "VST Plugin" -------------------------------------------------------------------

namespace vst_plugin {
// "Signal in" and "Signal Out" are plug groups: the module keeps one plug per
// channel of the loaded plug-in.
enum PlugIndex : int { PN_MIDI_IN, PN_CHANNEL, PN_MIDI_OUT, PN_SIGNAL_IN, PN_SIGNAL_OUT, PN_PROCESS_REPLACING_FIX,
                       PN_ALIGNMENT_FIX, PN_MIDI_AUTOMATION };

void declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI).help("MIDI Input Plug");
  p.in(PN_CHANNEL, "Channel", DT_ENUM, "-1")
      .list(kMidiChannelList)
      .flags(IO_IGNORE_PATCH_CHANGE | IO_POLY_DEFAULT)
      .help("MIDI Channel");
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI).help("MIDI Output Plug");
  p.in(PN_SIGNAL_IN, "Signal in", DT_VOLTS, "0").flags(IO_PLUG_GROUP | IO_POLY_DEFAULT);
  p.out(PN_SIGNAL_OUT, "Signal Out", DT_VOLTS).flags(IO_PLUG_GROUP);
  p.param(PN_PROCESS_REPLACING_FIX, "ProcessReplacing Fix", DT_BOOL, "0")
      .help("Some Plugins malfunction in 'ProcessReplacing' mode. This works around the 'bug'");
  p.param(PN_ALIGNMENT_FIX, "Data Alignment Fix", DT_BOOL, "0")
      .help("Some Plugins expect audio aligned in memory. This fixes the problem (with some performance "
            "overhead)");
  p.param(PN_MIDI_AUTOMATION, "MIDI Automation", DT_BOOL, "0")
      .help("Enables Automation of incoming MIDI to plugin's paramters");
}

const RegisterModule reg{ModuleType("VST Plugin", 40, MT_INSERTABLE | MT_INTERNAL)
                             .declare(&declare)
                             .document_class("Ctl_VST_Plugin")};
}  // namespace vst_plugin

}  // namespace

}  // namespace mv
