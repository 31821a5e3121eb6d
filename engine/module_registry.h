// The process-wide module registry: one Module_Info per module type, keyed by
// the type name that patches store; factories for the document object and the
// engine unit; the type's cached plug declarations; the file kinds and their
// folders.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/interface_object.h"
#include "engine/plug_list.h"

namespace mv {

class ug_base;
class CDocOb;
class Module_Info;

using UgFactory = ug_base* (*)();
using DocFactory = CDocOb* (*)(Module_Info*);
using DeclareFn = void (*)(InterfaceObjectArray&);

// Type flags.
enum ModuleTypeFlags : std::uint32_t {
  MT_CONTAINER = 0x003,       // "Container"
  MT_CONTAINER_IO = 0x006,    // "IO Mod", the inside face of a container's plugs
  MT_CONTAINER_BITS = 0x007,  // container and container-IO types
  MT_INTERNAL = 0x008,        // created by the system or kept only to load old patches
  MT_VOICE_SOURCE = 0x020,    // turns MIDI notes into voices; one per container
  MT_PANEL = 0x080,           // has a control or display on the panel
  MT_INSERTABLE = 0x100,      // ordinary module offered for insertion
  MT_AUTOMATOR = 0x400,
};

class Module_Info {
 public:
  Module_Info() = default;
  Module_Info(std::string type_name, int index, std::uint32_t flags, UgFactory ug_factory,
              DocFactory doc_factory = nullptr, std::string group_text = {}, int name_string_id = 0,
              int group_string_id = 0);
  virtual ~Module_Info() = default;
  Module_Info(const Module_Info&) = delete;
  Module_Info& operator=(const Module_Info&) = delete;

  virtual std::string type_name() const { return type_name_; }
  // A new engine unit of this type, or null for types without one.
  virtual ug_base* create_ug() const { return ug_factory ? ug_factory() : nullptr; }
  // True when create_ug gives a unit. Modules of a type without one make no
  // sound and pass nothing on: the patch checks and the engine builder say so.
  bool has_engine_unit() const;

  // Resource string when name_string_id is set and known, else the type name.
  std::string display_name() const;
  // Resource string when group_string_id is set, else group_text.
  std::string group() const;

  UgFactory ug_factory = nullptr;
  DocFactory doc_factory = nullptr;  // null: the plain module factory
  std::uint32_t flags = 0;
  int name_string_id = 0;
  int group_string_id = 0;
  InterfaceObjectArray declarations;
  std::string group_text;
  std::string type_name_;
  std::string help_text;
  int index = -1;
  // The type's declarations. A type with a unit takes them from the unit's
  // list_plugs (which calls the same function); this is used when create_ug
  // gives nothing.
  DeclareFn declare = nullptr;
  // Runtime class name of the type's document object ("CContainer",
  // "Ctl_Slider"...; empty for the plain CUG). The document side maps it to
  // its factory while doc_factory is not set.
  std::string document_class;

 private:
  mutable std::atomic<int> has_unit_{-1};  // -1: not asked yet
};

// The library's string resources (display and group names); an id the
// library does not contain reads as an empty text.
enum ResourceStringId : int {
  IDS_ADSR = 1001,            // display name of "ADSR"
  IDS_WAVEFORM = 1002,        // group of "ADSR", "8 Stage Env", "Phase Dist Osc"
  IDS_PHASE_DIST_OSC = 1003,  // display name of "Phase Dist Osc"
};
std::string resource_string(int id);

struct FileKind {
  std::string description;
  std::string extension;
  std::string folder;
};

class ModuleRegistry {
 public:
  ModuleRegistry();
  ~ModuleRegistry();

  // Adds a record; a duplicate non-empty name is reported and the new record
  // discarded (the first registration stays). Always answers true.
  bool register_module(std::unique_ptr<Module_Info> info);

  // The record for a type name; "BI<n>" (n decimal digits only) names the
  // type registered with index n. Null when nothing matches, including an
  // index that names no type (119, the empty-named record 10) or a negative,
  // non-numeric or overflowing n.
  Module_Info* find(const std::string& name) const;
  // A new engine unit of the named type, or null (unknown type, or a type
  // without a unit).
  std::unique_ptr<ug_base> create_unit(const std::string& name) const;

  // Document objects. The document side supplies the plain module factory
  // (a CUG for the record) and the first initialisation step of a new
  // object; create_document_object finds the record, calls its doc_factory
  // (or the plain one) and initialises the object. Null when the name is not
  // registered or no factory is known yet.
  using DocInit = void (*)(CDocOb*);
  void set_document_hooks(DocFactory plain_factory, DocInit initialise);
  CDocOb* create_document_object(const std::string& name) const;
  // Type name of the record with index n, or an empty text.
  std::string name_of_index(int n) const;
  // All records, in type-name order.
  std::vector<Module_Info*> all() const;

  // File kinds. set_base_folder derives every kind's folder from the folder
  // and file name of the running library.
  void set_library_path(const std::string& library_path);
  const FileKind& kind_for_extension(const std::string& ext) const;
  // Where the file a module names (a "File Name" value) is looked for: a
  // name with a root or drive is taken as it stands, any other in the
  // folder of the kind for the extension ("mid", "wav"); a name without an
  // extension gets the kind's. Either separator may be written; the
  // platform's own is used. No name, no path.
  std::string media_path(const std::string& name, const std::string& extension) const;
  const std::vector<FileKind>& file_kinds() const { return kinds_; }
  std::string base_folder() const;

  // Records a file met in a folder: "mv1" and "dll" files join the file list,
  // "mvp" files are module plug-in libraries handed to the mvp loader.
  void register_file(const std::string& folder, const std::string& file_name);
  std::vector<std::string> registered_files() const;
  std::function<std::unique_ptr<Module_Info>(const std::string& path)> mvp_loader;

  int next_plugin_number() { return ++plugin_counter_; }

  // Messages raised while the library loads (static initialisation) are
  // kept and shown at the first safe moment: when the host first calls in.
  void messages_allowed();
  void report(const std::string& text);

 private:
  Module_Info* find_locked(const std::string& name, int depth) const;
  std::string name_of_index_locked(int n) const;

  mutable std::recursive_mutex mutex_;
  std::map<std::string, std::unique_ptr<Module_Info>> map_;
  std::vector<std::string> files_;
  std::vector<FileKind> kinds_;
  int plugin_counter_ = 0;
  bool messages_allowed_ = false;
  std::vector<std::string> kept_messages_;
  DocFactory plain_doc_factory_ = nullptr;
  DocInit doc_init_ = nullptr;
};

// The process-wide registry. Every module type registers itself while the
// library loads, from its family's source file (RegisterModule below). Safe
// to call from any thread, and from static initialisation of any source file.
ModuleRegistry& registry();

// The module type whose engine unit class is T.
template <class T>
ug_base* make_unit() {
  return new T();
}

// A module type as its family's source file registers it, while the library
// loads:
//
//   const RegisterModule reg_vca{ModuleType("VCA", 13, MT_INSERTABLE).unit<ug_vca>()};
//   const RegisterModule reg_thrasher{ModuleType("Thrasher", 22, MT_INSERTABLE).declare(&thrasher::declare)};
//
// The index is the type's number in older patches ("BI13"), -1 for none.
// A type with a unit takes its declarations from the unit's list_plugs;
// `declare` gives them to a type without one.
class ModuleType {
 public:
  ModuleType(std::string name, int index, std::uint32_t flags) : name_(std::move(name)), index_(index), flags_(flags) {}

  // The unit class; its static `declare`, when it has one, becomes the type's.
  template <class T>
  ModuleType& unit() {
    unit_ = &make_unit<T>;
    if constexpr (requires { &T::declare; }) declare_ = &T::declare;
    return *this;
  }
  ModuleType& declare(DeclareFn fn) {
    declare_ = fn;
    return *this;
  }
  // Runtime class of the document object ("Ctl_Slider"...); none: a plain CUG.
  ModuleType& document_class(std::string name) {
    document_class_ = std::move(name);
    return *this;
  }
  ModuleType& group(std::string text) {
    group_text_ = std::move(text);
    return *this;
  }
  // Display name and group from the library's string resources.
  ModuleType& name_string(int id) {
    name_string_id_ = id;
    return *this;
  }
  ModuleType& group_string(int id) {
    group_string_id_ = id;
    return *this;
  }

  std::unique_ptr<Module_Info> make_info() const;

 private:
  std::string name_;
  int index_;
  std::uint32_t flags_;
  UgFactory unit_ = nullptr;
  DeclareFn declare_ = nullptr;
  std::string document_class_;
  std::string group_text_;
  int name_string_id_ = 0;
  int group_string_id_ = 0;
};

// Registers a module type while the library loads (a namespace-scope object
// in the type's family file).
struct RegisterModule {
  explicit RegisterModule(const ModuleType& type) { registry().register_module(type.make_info()); }
};

}  // namespace mv
