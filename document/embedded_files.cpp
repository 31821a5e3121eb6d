/*
 * Validates the names of files carried in a patch and installs embedded module libraries. Each
 * "dll" or "mvp" record with a plain name is written into the registry's plug-in folder when
 * needed, then registered. Other records stay in the store, which find searches by exact name.
 * Only the first list handed to a store is processed.
 */
#include "document/embedded_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "engine/module_registry.h"
#include "platform/platform.h"

namespace mv {

const RuntimeClassInfo imbedded_file::kRuntimeClass{"imbedded_file", 1, false};

imbedded_file::imbedded_file(std::string file_name, std::vector<std::uint8_t> bytes)
    : name(std::move(file_name)), size(static_cast<std::int32_t>(bytes.size())), data(std::move(bytes)) {}

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool is_device_name(std::string_view name) {
  // The part before the first dot, trailing spaces ignored, names a device
  // on Windows whatever the extension.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  // Trailing spaces are trimmed before comparing, so "nul .txt" and "com3.log" count as devices;
  // "COM0" and "COM10" do not.
  const std::string b = upper(base);
  if (b == "CON" || b == "PRN" || b == "AUX" || b == "NUL" || b == "CONIN$" || b == "CONOUT$") return true;
  if (b.size() == 4 && (b.compare(0, 3, "COM") == 0 || b.compare(0, 3, "LPT") == 0) && b[3] >= '1' && b[3] <= '9')
    return true;
  return false;
}

bool write_whole_file(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty vector skips fwrite; fclose is checked as well, since buffered writes can fail only
  // when the file is closed.
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (std::fclose(f) == 0) && ok;
  // A half-written library must never be loaded later.
  if (!ok) std::remove(path.c_str());
  return ok;
}

void report(const std::string& text) {
  platform::message_box(text, "Morvatone", platform::MB_OK_ONLY | platform::MB_ICON_WARNING);
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  if (name == "." || name == "..") return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20) return false;
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return false;
  }
  // Windows drops a trailing dot or space, so the file created would not carry this name.
  if (name.back() == '.' || name.back() == ' ') return false;
  return !is_device_name(name);
}

std::string file_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // "a.b.dll" gives "dll"; "readme" and "x." give empty. Case is kept, so "X.DLL" yields "DLL",
  // which take does not treat as a library.
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

void EmbeddedFileStore::take(std::vector<std::unique_ptr<imbedded_file>> records, ModuleRegistry& registry,
                             const std::string& own_library_path) {
  // A list from an earlier load stays; the new records are dropped.
  if (holds_list_) return;
  holds_list_ = true;

  std::string folder = registry.kind_for_extension("dll").folder;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += platform::path_separator();
  // register_folder is the folder without its final separator: both "mods" and "mods/" give
  // "mods/" to write into and "mods" to register.
  const std::string register_folder = folder.empty() ? folder : folder.substr(0, folder.size() - 1);

  bool prepared = false;
  std::optional<std::int64_t> library_time;
  for (auto& record : records) {
    if (!record) continue;
    const std::string ext = file_extension(record->name);
    if (ext != "dll" && ext != "mvp") {
      records_.push_back(std::move(record));
      continue;
    }
    // A module plug-in library is installed or refused; it never stays in
    // the list.
    if (!is_plain_file_name(record->name)) {
      report("Embedded file not installed: \"" + record->name + "\" is not a plain file name.");
      continue;
    }
    if (folder.empty()) {
      report("Embedded file not installed: can't write " + record->name);
      continue;
    }
    if (!prepared) {
      // The library's time is read and the folder created once, and only when a library record
      // gets this far.
      prepared = true;
      library_time = platform::file_time(own_library_path);
      platform::make_folder(folder);
    }
    const std::string path = folder + record->name;
    // A missing file is written. An existing one is rewritten only when both times are known and
    // it is older, e.g. 100 against 200.
    bool write = !platform::file_exists(path);
    if (!write && library_time) {
      const std::optional<std::int64_t> existing = platform::file_time(path);
      write = existing && *existing < *library_time;
    }
    if (write && !write_whole_file(path, record->data)) {
      report("Embedded file not installed: can't write " + path);
      continue;
    }
    // A file that was not rewritten is still registered.
    registry.register_file(register_folder, record->name);
  }
}

const imbedded_file* EmbeddedFileStore::find(const std::string& name) const {
  // The first record with exactly that name wins.
  for (const auto& r : records_)
    if (r->name == name) return r.get();
  return nullptr;
}

}  // namespace mv
