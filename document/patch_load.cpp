// Loading the patch into the document: from an archive in memory, or for a
// running plug-in from its library's resource or the ".dat" file beside it.
#include <cstdio>

#include "document/document.h"
#include "document/patch_file.h"
#include "platform/platform.h"
#include "skin/skin_manager.h"

namespace mv {

namespace {

// The one-byte mask of the resource form.
constexpr std::uint8_t kResourceMask = 0x5A;

// Index where the file name begins: just past the last forward or back slash, or 0 when there is
// none. For example, "C:\x\a.dll" gives 5.
std::size_t file_part_start(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

// The step is taken from the byte after masking, that is, as it will be stored. Unscrambling reads
// the stored byte before unmasking, so both walks visit the same positions. Bytes that are stepped
// over are left unchanged.
void scramble_patch_resource(std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    bytes[i] ^= kResourceMask;
    i += (bytes[i] & 1) ? 3 : 1;  // the step follows the byte as stored
  }
}

// Exclusive-or is its own inverse, and taking the step from the stored value retraces the
// scrambler's walk. An odd stored byte at 0 means bytes 1 and 2 were never masked and byte 3 is
// next.
void unscramble_patch_resource(std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t stored = bytes[i];
    bytes[i] = stored ^ kResourceMask;
    i += (stored & 1) ? 3 : 1;
  }
}

// "C:\p\lib.dll" gives "C:\p\lib.dat". In "C:\p.x\lib" the last dot lies in a directory, so ".dat"
// is appended to the whole path: "C:\p.x\lib.dat".
std::string plugin_data_path(const std::string& library_path) {
  const std::size_t name = file_part_start(library_path);
  const std::size_t dot = library_path.find_last_of('.');
  // A dot before the start of the file name belongs to a directory, so it is treated like no dot
  // at all.
  if (dot == std::string::npos || dot < name) return library_path + ".dat";
  return library_path.substr(0, dot) + ".dat";
}

// Copies every stored setting from the document into a fresh header, in the header's stored order.
PatchHeader header_of(const CMorvatoneDocBase& doc) {
  PatchHeader h;
  h.title = doc.title;
  h.aux_flag_a = doc.aux_flag_a;
  h.private_copy = doc.private_copy;
  h.unique_id_text = doc.unique_id_text;
  h.aux_text_a = doc.aux_text_a;
  h.unused_value = doc.unused_value;
  h.about_text = doc.about_text;
  h.mono = doc.mono;
  h.panel_width = doc.panel_width;
  h.panel_height = doc.panel_height;
  h.option_flags = doc.option_flags;
  h.program_count = doc.program_count;
  h.vendor_text = doc.vendor_text;
  h.aux_text_c = doc.aux_text_c;
  h.product_text = doc.product_text;
  return h;
}

// On a too-new or damaged archive this shows the reader's message and returns false before the
// document is touched. Otherwise it replaces the header, skins and root tree, then finishes
// loading the tree.
bool CMorvatoneDocBase::LoadFromArchive(const std::uint8_t* data, std::size_t size, bool plugin_mode) {
  PatchReadHooks hooks;
  // The hook hands the embedded files to the document and clears the vector, so no moved-from
  // entries stay in the read result.
  hooks.embedded_files = [this](std::vector<std::unique_ptr<imbedded_file>>& files) {
    HandEmbeddedFiles(std::move(files));
    files.clear();
  };
  PatchReadResult r = read_patch(data, size, hooks);
  if (r.status != PatchReadStatus::ok) {
    platform::message_box(r.message(), "Morvatone",
                          platform::MB_OK_ONLY | (r.status == PatchReadStatus::too_new ? platform::MB_ICON_INFO
                                                                                         : platform::MB_ICON_WARNING));
    return false;
  }
  version = r.version;
  const PatchHeader& h = r.contents.header;
  // A plug-in keeps its own title, aux flag A, private-copy switch and aux
  // text A.
  const PatchHeader kept = *this;
  // Assigning through the PatchHeader base replaces every header setting at once. kept still holds
  // the document's previous values for the plug-in case.
  static_cast<PatchHeader&>(*this) = h;
  if (plugin_mode) {
    title = kept.title;
    aux_flag_a = kept.aux_flag_a;
    private_copy = kept.private_copy;
    aux_text_a = kept.aux_text_a;
  }
  GetSkinManager().ReadSkins(r.contents.skins);
  SetRoot(std::move(r.contents.root));
  try {
    // Finishing may throw for a tree that reads cleanly but cannot be upgraded. The size of the
    // whole archive is then reported as the offset.
    finish_loaded_tree(*GetRoot(), r.version);
  } catch (const std::exception& e) {
    // A tree that cannot finish loading is not kept.
    SetRoot(nullptr);
    // The document's version returns to the current one on both paths once the archive's version
    // has served the upgrade.
    version = kCurrentVersion;
    platform::message_box(patch_damaged_message(e.what(), size), "Morvatone",
                          platform::MB_OK_ONLY | platform::MB_ICON_WARNING);
    return false;
  }
  version = kCurrentVersion;
  // A freshly loaded patch counts as unmodified, even when the reader changed things it reports as
  // warnings.
  SetModifiedFlag(false);
  if (!r.warnings.empty()) {
    std::string text = "The patch was loaded, with these changes:";
    for (const std::string& w : r.warnings) text += "\n- " + w;
    platform::message_box(text, "Morvatone", platform::MB_OK_ONLY | platform::MB_ICON_INFO);
  }
  return true;
}

bool CMorvatoneDocBase::LoadPluginData(const std::string& library_path) {
  // Contents are cleared first, so any failure below leaves an empty document rather than the
  // previous patch.
  DeleteContents();
  std::vector<std::uint8_t> data;
  // The library's own resource is preferred; the ".dat" file beside the library is read only when
  // the resource is missing.
  if (platform::own_resource(kPatchResourceType, kPatchResourceId, data)) {
    unscramble_patch_resource(data);
  } else {
    const std::string path = plugin_data_path(library_path);
    std::FILE* f = platform::open_shared_read(path);
    if (!f) {
      // "<library file name>: Can't find plugin data file. (<data file path>)"
      const std::string library = library_path.substr(file_part_start(library_path));
      platform::message_box(library + ": Can't find plugin data file. (" + path + ")", "Morvatone",
                            platform::MB_OK_ONLY | platform::MB_ICON_WARNING);
      return false;
    }
    std::uint8_t buffer[4096];
    // Reads 4096-byte chunks until a short read, which ends the loop both at end of file and on a
    // read error. A file that is an exact multiple of 4096 bytes ends with a zero-length read.
    for (;;) {
      const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
      data.insert(data.end(), buffer, buffer + n);
      if (n < sizeof buffer) break;
    }
    std::fclose(f);
  }
  // Plug-in mode keeps the document's own title, aux flag A, private-copy switch and aux text A.
  return LoadFromArchive(data.data(), data.size(), true) && GetRoot() != nullptr;
}

}  // namespace mv
