// mvhost info: what a plug-in says about itself.
#include <cstdio>

#include "tools/mvhost/commands.h"

namespace mv::tools {

namespace {

using namespace mv::host;

// Appends the name of each set bit in table order while collecting every bit the table knows. Any
// set bits outside the table are added as one hex "unknown:" value, and no bits at all gives
// "none".
std::string flags_text(VstInt32 flags) {
  static const struct {
    VstInt32 bit;
    const char* name;
  } kFlags[] = {
      {effFlagsHasEditor, "HasEditor"},         {effFlagsHasClip, "HasClip"},
      {effFlagsHasVu, "HasVu"},                 {effFlagsCanMono, "CanMono"},
      {effFlagsCanReplacing, "CanReplacing"},   {effFlagsProgramChunks, "ProgramChunks"},
      {effFlagsIsSynth, "IsSynth"},             {effFlagsNoSoundInStop, "NoSoundInStop"},
      {effFlagsExtIsAsync, "ExtIsAsync"},       {effFlagsExtHasBuffer, "ExtHasBuffer"},
      {effFlagsCanDoubleReplacing, "CanDoubleReplacing"},
  };
  std::string out;
  VstInt32 known = 0;
  for (const auto& f : kFlags) {
    known |= f.bit;
    if (flags & f.bit) out += (out.empty() ? "" : " ") + std::string(f.name);
  }
  // flags & ~known keeps only the set bits that no table entry named.
  if (flags & ~known) {
    char extra[32];
    std::snprintf(extra, sizeof extra, "0x%X", static_cast<unsigned>(flags & ~known));
    out += (out.empty() ? "" : " ") + std::string("unknown:") + extra;
  }
  return out.empty() ? "none" : out;
}

// Indexed by the value that effGetPlugCategory returns; the twelve names follow the VST 2 category
// order from unknown (0) to generator (11), and anything else is "invalid".
const char* category_text(VstIntPtr c) {
  static const char* kNames[] = {"unknown",     "effect",  "synth",       "analysis",
                                 "mastering",   "spacializer", "room fx", "surround fx",
                                 "restoration", "offline process", "shell", "generator"};
  return c >= 0 && c < 12 ? kNames[c] : "invalid";
}

// Reads the pin count from the AEffect but asks for the properties of at most 256 pins, which
// bounds the output when the count is bogus.
void print_pins(Plugin& p, bool inputs) {
  const int n = inputs ? p.effect()->numInputs : p.effect()->numOutputs;
  std::printf("%s: %d\n", inputs ? "inputs" : "outputs", n);
  for (int i = 0; i < n && i < 256; ++i) {
    // Room beyond the record for plug-ins that write past it.
    union {
      VstPinProperties pin;
      char bytes[kVstSafeStringBuffer * 2];
    } u{};
    // u{} zero-fills the whole union, so fields the plug-in leaves untouched read as empty labels
    // and clear flags.
    VstIntPtr ok = p.dispatch(inputs ? effGetInputProperties : effGetOutputProperties, i, 0, &u.pin);
    // A zero answer still lists the pin, only without its properties.
    if (!ok) {
      std::printf("  %d: (no properties)\n", i);
      continue;
    }
    std::printf("  %d: \"%s\" short \"%s\" flags%s%s%s arrangement %d\n", i,
                printable(u.pin.label, sizeof u.pin.label).c_str(),
                printable(u.pin.shortLabel, sizeof u.pin.shortLabel).c_str(),
                (u.pin.flags & kVstPinIsActive) ? " active" : "", (u.pin.flags & kVstPinIsStereo) ? " stereo" : "",
                (u.pin.flags & kVstPinUseSpeaker) ? " speaker" : "", u.pin.arrangementType);
  }
}

struct InfoOptions {
  std::string plugin;
  bool editor_rect = false;
};

// Loads and opens the plug-in at the default rate and block size from commands.h, then prints
// everything it reports. It returns kExitFailed only when loading fails.
int run_info(const InfoOptions& o) {
  Loaded l;
  if (!load_plugin(o.plugin, l)) return kExitFailed;
  Plugin& p = *l.plugin;
  AEffect* e = p.effect();
  std::printf("file: %s\n", o.plugin.c_str());
  std::printf("entry point: %s\n", p.library().entry_name().c_str());
  std::printf("name: %s\n", p.effect_name().c_str());
  std::printf("vendor: %s\n", p.vendor().c_str());
  std::printf("product: %s\n", p.product().c_str());
  std::printf("vendor version: %ld\n", static_cast<long>(p.dispatch(effGetVendorVersion)));
  std::printf("unique id: '%s' %d (0x%08X)\n", fourcc_text(e->uniqueID).c_str(), e->uniqueID,
              static_cast<unsigned>(e->uniqueID));
  std::printf("version: %d\n", e->version);
  std::printf("vst version: %ld\n", static_cast<long>(p.dispatch(effGetVstVersion)));
  std::printf("category: %s\n", category_text(p.dispatch(effGetPlugCategory)));
  std::printf("flags: %s\n", flags_text(e->flags).c_str());
  std::printf("initial delay: %d\n", e->initialDelay);
  std::printf("tail size: %ld\n", static_cast<long>(p.dispatch(effGetTailSize)));
  print_pins(p, true);
  print_pins(p, false);

  const int params = e->numParams;
  std::printf("parameters: %d\n", params);
  // The cap of 100000 bounds the loop when numParams is bogus; the same cap applies to programs
  // below.
  for (int i = 0; i < params && i < 100000; ++i) {
    PluginText name = p.param_name(i), label = p.param_label(i), display = p.param_display(i);
    std::printf("  %d: name \"%s\" label \"%s\" display \"%s\" value %.6g%s\n", i, name.text.c_str(),
                label.text.c_str(), display.text.c_str(), static_cast<double>(p.get_parameter(i)),
                p.dispatch(effCanBeAutomated, i) ? "" : " (not automatable)");
  }
  const int programs = e->numPrograms;
  std::printf("programs: %d (current %ld)\n", programs, static_cast<long>(p.dispatch(effGetProgram)));
  for (int i = 0; i < programs && i < 100000; ++i) {
    PluginText name = p.program_name_indexed(i);
    std::printf("  %d: \"%s\"\n", i, name.text.c_str());
  }
  std::printf("can do:\n");
  for (const char* what : vst_plug_can_do::all) {
    VstIntPtr answer = p.can_do(what);
    // canDo answers are three-valued: positive means yes, negative means no and zero means don't
    // know.
    std::printf("  %s: %s\n", what, answer > 0 ? "yes" : answer < 0 ? "no" : "don't know");
  }
  if (o.editor_rect) {
    // Some plug-ins crash here without a display: say what was asked first.
    std::printf("editor rect: asking...\n");
    // The flush puts the "asking" line on stdout before a call that may crash the process.
    std::fflush(stdout);
    ERect* rect = nullptr;
    // The plug-in answers by storing a pointer to its own rectangle in rect, hence the address of
    // the pointer.
    VstIntPtr ok = p.dispatch(effEditGetRect, 0, 0, &rect);
    if (ok && rect)
      std::printf("editor rect: %d x %d\n", rect->right - rect->left, rect->bottom - rect->top);
    else
      std::printf("editor rect: none\n");
  }
  // Output is flushed before returning so that all of it reaches stdout.
  std::fflush(stdout);
  return 0;
}

}  // namespace

// Registers the info sub-command with its shared options kept alive by the closure.
Command add_info_command(CLI::App& app) {
  auto o = std::make_shared<InfoOptions>();
  CLI::App* sub = app.add_subcommand("info", "Show what a plug-in says about itself");
  sub->footer("Prints names, IDs, flags, pins, parameters, programs and canDo answers.");
  sub->add_option("plugin", o->plugin, "The plug-in library (.so, .dll)")->required()->type_name("PLUGIN");
  sub->add_flag("--editor-rect", o->editor_rect, "Also ask the editor's size (some plug-ins need a display)");
  return {sub, [o] { return run_info(*o); }};
}

}  // namespace mv::tools
