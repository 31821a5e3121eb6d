/*
 * Holds one record per module type under a recursive mutex and builds units and document objects
 * from those records. Registration fills a record's plug declarations before it becomes visible.
 * Lookups accept the type name or the older "BI<n>" index form, and file kinds take their folders
 * from the running library's path. Messages raised before messages_allowed are queued, then shown
 * together.
 */
#include "engine/module_registry.h"

#include <algorithm>
#include <cctype>

#include "engine/ug_base.h"
#include "platform/platform.h"

namespace mv {

namespace {

bool iequals(const std::string& a, const std::string& b) {
  // Compares bytes regardless of ASCII case; tolower gets unsigned char values, so bytes above 127
  // never become negative arguments.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string extension_of(const std::string& file_name) {
  auto dot = file_name.rfind('.');
  auto sep = file_name.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: "a.b/c" has no extension, while "x.wav"
  // gives "wav".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
  return file_name.substr(dot + 1);
}

}  // namespace

Module_Info::Module_Info(std::string type_name, int index_, std::uint32_t flags_, UgFactory ug_factory_,
                         DocFactory doc_factory_, std::string group_text_, int name_string_id_,
                         int group_string_id_)
    : ug_factory(ug_factory_),
      doc_factory(doc_factory_),
      flags(flags_),
      name_string_id(name_string_id_),
      group_string_id(group_string_id_),
      group_text(std::move(group_text_)),
      type_name_(std::move(type_name)),
      index(index_) {}

std::string Module_Info::display_name() const {
  if (name_string_id != 0) {
    std::string s = resource_string(name_string_id);
    if (!s.empty()) return s;
  }
  return type_name();
}

bool Module_Info::has_engine_unit() const {
  // The first call builds and discards a prototype unit and caches whether one came; later calls
  // only read the cache.
  int known = has_unit_.load(std::memory_order_relaxed);
  if (known < 0) {
    const std::unique_ptr<ug_base> unit{create_ug()};
    known = unit ? 1 : 0;
    has_unit_.store(known, std::memory_order_relaxed);
  }
  return known == 1;
}

std::string Module_Info::group() const {
  // Unlike display_name, a set id returns the resource text even when it is empty, and group_text
  // is then ignored.
  if (group_string_id != 0) return resource_string(group_string_id);
  return group_text;
}

// The first kind, "default", is the fallback for kind_for_extension and base_folder; every folder
// stays empty until set_library_path.
ModuleRegistry::ModuleRegistry()
    : kinds_{{"default", "*", ""},         {"Wave Files", "wav", ""},    {"Morvatone Files", "mv1", ""},
             {"MIDI Files", "mid", ""},    {"SoundFont Files", "sf2", ""}, {"Plugin", "dll", ""},
             {"VST Bank", "fxb", ""},      {"VST Inst", "fxp", ""},      {"Image Files", "bmp", ""},
             {"Embeddable Files", "*", ""}} {}

ModuleRegistry::~ModuleRegistry() = default;

bool ModuleRegistry::register_module(std::unique_ptr<Module_Info> info) {
  if (!info) return true;
  std::string key = info->type_name();
  bool known = false;
  {
    std::lock_guard lock(mutex_);
    known = map_.count(key) != 0;
  }
  // The lock is released while the declarations are built, so unit constructors and list_plugs run
  // without holding it. try_emplace checks the name again, and a record that loses a race there is
  // reported as a duplicate.
  if (!known) {
    // The type's declarations are those of a prototype unit, or the record's
    // own for types without one. They are complete before the record becomes
    // visible, so readers on other threads never see a half-filled list.
    if (std::unique_ptr<ug_base> unit{info->create_ug()}) {
      unit->list_plugs(info->declarations);
      // The prototype's members go with it: keep no pointers into it.
      for (InterfaceObject& d : info->declarations) d.variable = d.block_variable = nullptr;
    } else if (info->declare) {
      info->declare(info->declarations);
    }
    std::lock_guard lock(mutex_);
    if (map_.try_emplace(key, std::move(info)).second) return true;
  }
  // The first registration stays.
  if (!key.empty()) report("RegisterModule Error. Module found twice. " + key);
  return true;
}

Module_Info* ModuleRegistry::find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return find_locked(name, 0);
}

Module_Info* ModuleRegistry::find_locked(const std::string& name, int depth) const {
  auto it = map_.find(name);
  if (it != map_.end()) return it->second.get();
  // Only depth 0 decodes "BI<n>"; the resolved name is searched once more at depth 1, with no
  // further decoding.
  if (depth == 0 && name.size() > 2 && name.compare(0, 2, "BI") == 0) {
    // Older patches name built-in types by number.
    int n = 0;
    for (std::size_t i = 2; i < name.size(); ++i) {
      char c = name[i];
      // Example: "BI13" gives n = 13. Any non-digit, "-" included, returns null. Stopping once n
      // exceeds 99999999 keeps n * 10 + 9 within int.
      if (c < '0' || c > '9' || n > 99999999) return nullptr;
      n = n * 10 + (c - '0');
    }
    std::string indexed = name_of_index_locked(n);
    // Index 10 names the empty key, which is no real type.
    if (indexed.empty()) return nullptr;
    return find_locked(indexed, depth + 1);
  }
  return nullptr;
}

std::unique_ptr<ug_base> ModuleRegistry::create_unit(const std::string& name) const {
  const Module_Info* info = find(name);
  return std::unique_ptr<ug_base>(info ? info->create_ug() : nullptr);
}

void ModuleRegistry::set_document_hooks(DocFactory plain_factory, DocInit initialise) {
  std::lock_guard lock(mutex_);
  plain_doc_factory_ = plain_factory;
  doc_init_ = initialise;
}

CDocOb* ModuleRegistry::create_document_object(const std::string& name) const {
  Module_Info* info = nullptr;
  DocFactory factory = nullptr;
  DocInit initialise = nullptr;
  {
    std::lock_guard lock(mutex_);
    info = find_locked(name, 0);
    if (!info) return nullptr;
    // A record's own doc_factory wins; the plain factory serves records without one, which
    // includes every record made by make_info.
    factory = info->doc_factory ? info->doc_factory : plain_doc_factory_;
    initialise = doc_init_;
  }
  if (!factory) return nullptr;
  CDocOb* object = factory(info);
  if (object && initialise) initialise(object);
  return object;
}

std::string ModuleRegistry::name_of_index(int n) const {
  std::lock_guard lock(mutex_);
  return name_of_index_locked(n);
}

std::string ModuleRegistry::name_of_index_locked(int n) const {
  if (n < 0) return {};
  // A linear scan in type-name order: the first record carrying index n wins, and unused numbers
  // give an empty text.
  for (const auto& [key, info] : map_)
    if (info->index == n) return key;
  return {};
}

std::vector<Module_Info*> ModuleRegistry::all() const {
  std::lock_guard lock(mutex_);
  std::vector<Module_Info*> out;
  out.reserve(map_.size());
  for (const auto& entry : map_) out.push_back(entry.second.get());
  return out;
}

void ModuleRegistry::set_library_path(const std::string& library_path) {
  // Example: "C:\x\Synth.dll" gives folder "C:\x\", stem "Synth" and separator '\'. The "dll" kind
  // then uses "C:\x\Synth\" and every other kind uses "C:\x\".
  auto sep = library_path.find_last_of("/\\");
  std::string folder = sep == std::string::npos ? std::string() : library_path.substr(0, sep + 1);
  std::string file = sep == std::string::npos ? library_path : library_path.substr(sep + 1);
  auto dot = file.rfind('.');
  std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  char separator = sep == std::string::npos ? platform::path_separator() : library_path[sep];
  std::lock_guard lock(mutex_);
  for (FileKind& kind : kinds_) {
    if (iequals(kind.extension, "dll") || iequals(kind.extension, "mvp"))
      kind.folder = folder + stem + separator;
    else
      kind.folder = folder;
  }
}

std::string ModuleRegistry::base_folder() const {
  std::lock_guard lock(mutex_);
  return kinds_.front().folder;
}

const FileKind& ModuleRegistry::kind_for_extension(const std::string& ext) const {
  std::lock_guard lock(mutex_);
  for (const FileKind& kind : kinds_)
    if (iequals(kind.extension, ext)) return kind;
  return kinds_.front();
}

std::string ModuleRegistry::media_path(const std::string& name, const std::string& extension) const {
  if (name.empty()) return {};
  const char separator = platform::path_separator();
  std::string path = name;
  for (char& c : path)
    if (c == '/' || c == '\\') c = separator;
  const std::size_t last = path.find_last_of(separator);
  const std::string file = last == std::string::npos ? path : path.substr(last + 1);
  // Only the last path component is checked for a dot, so "a.b/kick" with "wav" still gains
  // ".wav"; "*" never adds an extension.
  if (!extension.empty() && extension != "*" && file.find('.') == std::string::npos) path += "." + extension;
  const bool rooted = (!path.empty() && path.front() == separator) ||
                      (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])));
  if (rooted) return path;
  std::string folder = kind_for_extension(extension).folder;
  for (char& c : folder)
    if (c == '/' || c == '\\') c = separator;
  // Example: "samples/kick" with "wav" on a '\' platform gives the Wave Files folder, a '\' added
  // if that folder lacks one, then "samples\kick.wav".
  if (!folder.empty() && folder.back() != separator) folder += separator;
  return folder + path;
}

void ModuleRegistry::register_file(const std::string& folder, const std::string& file_name) {
  std::string path = folder.empty() ? file_name : folder + platform::path_separator() + file_name;
  std::string ext = extension_of(file_name);
  if (iequals(ext, "mv1") || iequals(ext, "dll")) {
    std::lock_guard lock(mutex_);
    files_.push_back(path);
  } else if (iequals(ext, "mvp") && mvp_loader) {
    // The loader runs without the lock, and a null result registers nothing.
    if (auto info = mvp_loader(path)) {
      std::string key = info->type_name();
      std::lock_guard lock(mutex_);
      map_.try_emplace(key, std::move(info));  // an existing name stays, silently
    }
  }
}

std::vector<std::string> ModuleRegistry::registered_files() const {
  std::lock_guard lock(mutex_);
  return files_;
}

void ModuleRegistry::messages_allowed() {
  std::vector<std::string> kept;
  {
    std::lock_guard lock(mutex_);
    messages_allowed_ = true;
    kept.swap(kept_messages_);
  }
  // The flag is set and the queue taken under the lock, and the boxes are shown after release. A
  // report arriving meanwhile from another thread therefore shows its own box instead of waiting
  // on the lock.
  for (const std::string& text : kept) platform::message_box(text, "Morvatone", platform::MB_OK_ONLY);
}

void ModuleRegistry::report(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    if (!messages_allowed_) {
      kept_messages_.push_back(text);
      return;
    }
  }
  platform::message_box(text, "Morvatone", platform::MB_OK_ONLY);
}

std::unique_ptr<Module_Info> ModuleType::make_info() const {
  auto info = std::make_unique<Module_Info>(name_, index_, flags_, unit_, nullptr, group_text_, name_string_id_,
                                            group_string_id_);
  info->declare = declare_;
  info->document_class = document_class_;
  return info;
}

ModuleRegistry& registry() {
  // A function-local static is built on first use with thread-safe initialisation, so
  // RegisterModule objects in any source file can reach it whatever the order of static
  // initialisation.
  static ModuleRegistry instance;
  return instance;
}

namespace {
// Number 10 names no type: its empty-named record keeps the number free (88,
// the other free number, has no record at all).
const RegisterModule reg_free_number{ModuleType("", 10, MT_INSERTABLE)};
}  // namespace

}  // namespace mv
