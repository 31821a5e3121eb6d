// The readable text form of a patch (JSON): header fields, embedded files,
// skins, and the container tree with modules by type name, their plug
// values, lines by module and plug, panel rectangles, patch names and
// stored values. Dumping a patch and compiling the text again gives the
// same patch; omitted fields take the defaults of a new object.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "document/patch_file.h"

namespace mv {

class PatchTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The patch as text. The tree must be loaded (finish_loaded_tree).
nlohmann::ordered_json patch_to_text(const PatchContents& patch);
// A patch from its text; files named in it ("png_file", "file") are taken
// relative to base_dir. Throws PatchTextError saying where and what.
PatchContents patch_from_text(const nlohmann::ordered_json& text, const std::string& base_dir = ".");

std::string base64_encode(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> base64_decode(const std::string& text);

}  // namespace mv
