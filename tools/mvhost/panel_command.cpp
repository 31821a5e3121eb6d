// mvhost panel: the picture of a plug-in's editor as a PNG file, drawn by
// the plug-in without a window (only our own plug-in answers the vendor call
// that asks for it).
#include <cstdio>

#include "shell/vendor_queries.h"
#include "tools/mvhost/commands.h"
#include "tools/patchwriter/png_encoder.h"
#include "tools/vsthost/wav.h"

namespace mv::tools {

namespace {

using namespace mv::host;

struct PanelOptions {
  std::string plugin, output;
};

// Checks for an editor, reads the editor's rectangle, allocates one 32-bit pixel per point and
// lets the plug-in draw into it through a vendor call, then encodes and writes a PNG. Each failed
// step returns kExitFailed through fail.
int run_panel(const PanelOptions& o) {
  Loaded l;
  if (!load_plugin(o.plugin, l)) return kExitFailed;
  Plugin& p = *l.plugin;
  if (!(p.effect()->flags & effFlagsHasEditor)) return fail("the plug-in has no editor");
  ERect* rect = nullptr;
  if (!p.dispatch(effEditGetRect, 0, 0, &rect) || !rect) return fail("the plug-in gave no editor rectangle");
  // The size comes from the rectangle's edges; for example, left 0, right 600, top 0 and bottom
  // 400 give 600 x 400.
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (w <= 0 || h <= 0) return fail("the editor rectangle is empty");
  // The product is taken in size_t so that a large editor cannot overflow int, and the buffer
  // starts as zero pixels.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  // The pixel count goes along with the buffer so the plug-in can see how much room it has. A zero
  // answer means the panel was not drawn.
  if (!p.dispatch(effVendorSpecific, kVendorRenderPanel, static_cast<VstIntPtr>(pixels.size()), pixels.data()))
    return fail("the plug-in cannot draw its panel without a window");
  std::string error;
  if (!write_file(o.output, encode_png(pixels, w, h), error)) return fail(error);
  std::printf("panel: %d x %d written to %s\n", w, h, o.output.c_str());
  return 0;
}

}  // namespace

Command add_panel_command(CLI::App& app) {
  auto o = std::make_shared<PanelOptions>();
  CLI::App* sub = app.add_subcommand("panel", "Write the picture of a plug-in's editor to a PNG file");
  sub->footer("Our own plug-in draws its panel without a window; other plug-ins cannot be asked.");
  sub->add_option("plugin", o->plugin, "The plug-in library (.so, .dll)")->required()->type_name("PLUGIN");
  sub->add_option("-o,--output", o->output, "The PNG file to write")->required()->type_name("FILE");
  return {sub, [o] { return run_panel(*o); }};
}

}  // namespace mv::tools
