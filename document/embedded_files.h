// Files carried inside a patch (imbedded_file records) and the application
// object's store of them: module plug-in libraries are written into the
// plug-in folder and registered, everything else is kept for its modules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc_ob.h"

namespace mv {

class ModuleRegistry;

class imbedded_file : public CObject {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  imbedded_file() = default;
  imbedded_file(std::string file_name, std::vector<std::uint8_t> bytes);
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  std::string name;
  std::int32_t size = 0;
  std::vector<std::uint8_t> data;
};

// True when `name` is a bare file name that any file system the plug-in
// runs on creates as it stands: no folder, drive or stream part, not "." or
// "..", no control or reserved characters, no trailing dot or space, not a
// device name, at most 255 characters.
bool is_plain_file_name(std::string_view name);

// The extension after the last "." (empty when none).
std::string file_extension(std::string_view name);

class EmbeddedFileStore {
 public:
  // Takes the records read with a patch. When a list from an earlier load
  // is held the new records are dropped. Records named "*.dll" or "*.mvp"
  // are written into the registry's plug-in folder when missing there or
  // older than the running library, registered, and removed from the list;
  // the others stay. A record whose name is not a plain file name, or whose
  // file cannot be written, is reported and neither written nor registered.
  void take(std::vector<std::unique_ptr<imbedded_file>> records, ModuleRegistry& registry,
            const std::string& own_library_path);

  bool holds_list() const { return holds_list_; }
  const std::vector<std::unique_ptr<imbedded_file>>& records() const { return records_; }
  // The record of that name, or null.
  const imbedded_file* find(const std::string& name) const;

 private:
  bool holds_list_ = false;
  std::vector<std::unique_ptr<imbedded_file>> records_;
};

}  // namespace mv
