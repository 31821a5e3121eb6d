// Patches made through the document model for tests and benchmarks: one
// holding an object of every stored kind, and generated patches of any size.
#pragma once

#include "document/patch_file.h"

namespace mv::test {

// Header, an embedded file, a skin (a pixel image, an animated PNG image, a
// font), and a root container with controls of every value kind, lines, a
// sub-container wired through its wall, a hosted plug-in, sequencers and
// panel objects.
PatchContents sample_patch();

// A root container with `modules` modules in chains of slider, VCA and
// level adjuster, each wired to the next.
PatchContents generated_patch(int modules);

}  // namespace mv::test
