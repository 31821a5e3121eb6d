// The stored patch: reading an archive of any version into a checked tree
// (nothing is applied until the whole file has been read and its object
// graph checked), and the scrambled form the patch takes as the plug-in
// library's resource "MV1" 165. The writer serves the tools and tests
// (tools/patchwriter/patch_writer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/embedded_files.h"
#include "document/patch_header.h"
#include "skin/skin_data.h"

namespace mv {

class CMorvatoneDocBase;

constexpr int kPatchFileVersion = 94990;
// Resource of the plug-in library that carries its patch.
constexpr const char kPatchResourceType[] = "MV1";
constexpr int kPatchResourceId = 165;

// The resource bytes are scrambled: each visited byte is exclusive-or'ed
// with one mask, and the walk steps 3 bytes after a byte whose stored value
// is odd, else 1. The mask lives only here.
void scramble_patch_resource(std::vector<std::uint8_t>& bytes);
void unscramble_patch_resource(std::vector<std::uint8_t>& bytes);

// Everything a patch file holds.
struct PatchContents {
  int version = kPatchFileVersion;
  PatchHeader header;
  std::vector<std::unique_ptr<imbedded_file>> embedded_files;
  std::vector<std::unique_ptr<SkinInfo>> skins;
  std::unique_ptr<CContainer> root;
};

enum class PatchReadStatus { ok, too_new, damaged };

struct PatchReadResult {
  PatchReadStatus status = PatchReadStatus::damaged;
  int version = 0;
  std::string error;            // what was wrong (damaged)
  std::size_t error_offset = 0;  // and at which byte
  PatchContents contents;        // complete only when ok
  // Things read in a form other than stored, with what was done (ok).
  std::vector<std::string> warnings;
  // The text for the user: the too-new or damaged message.
  std::string message() const;
};

// Steps of a load that reach outside the patch; each runs only once the
// whole archive has been read and found sound, before module types are
// looked up by name (so types they add are found).
struct PatchReadHooks {
  // The embedded files (the hook may take them; those left stay in the
  // contents).
  std::function<void(std::vector<std::unique_ptr<imbedded_file>>&)> embedded_files;
  // A module plug-in library named by a "Plugin" module, in stored order.
  std::function<void(const std::string& file_name)> module_plugin;
};

// Reads an archive. Never throws; a damaged archive yields status damaged
// with what and where. The tree is linked but not yet told OnLoaded (see
// finish_loaded_tree).
PatchReadResult read_patch(const std::uint8_t* data, std::size_t size, const PatchReadHooks& hooks = {});
// Upgrades a tree read from an older version and lets every object finish
// loading (single control values copied into every patch, value holders...).
void finish_loaded_tree(CContainer& root, int version);

// The header of a document and back.
PatchHeader header_of(const CMorvatoneDocBase& doc);

// The data file of a plug-in library: the path up to its last "." with
// ".dat" appended (the whole path when the name has no ".").
std::string plugin_data_path(const std::string& library_path);

std::string patch_damaged_message(const std::string& what, std::size_t offset);
std::string patch_too_new_message(int version);

}  // namespace mv
