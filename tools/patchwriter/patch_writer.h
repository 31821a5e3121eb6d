// Writing a patch archive of the current version (94990), for the tools and
// tests: the plug-in itself only reads patches.
#pragma once

#include <cstdint>
#include <vector>

#include "document/patch_file.h"

namespace mv {

// Writes the contents as a version 94990 archive. Throws
// std::invalid_argument for an object of a class without a stored form.
std::vector<std::uint8_t> write_patch(const PatchContents& contents);

}  // namespace mv
