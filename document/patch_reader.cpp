// Reading a patch archive. The archive is read whole into objects that
// refer to one another only by their archive numbers; the object graph is
// then checked (each object owned once, lines joining plugs of the tree,
// wall plugs paired both ways, panel references inside the tree) and only
// then linked into a tree. A damaged archive therefore leaves nothing
// half-built behind: every object it created is simply destroyed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <unordered_set>

#include "archive/archive.h"
#include "document/control.h"
#include "document/line.h"
#include "document/module_records.h"
#include "document/panel_objects.h"
#include "document/patch_classes.h"
#include "document/patch_file.h"
#include "document/plug.h"
#include "engine/module_registry.h"
#include "skin/png_info.h"

namespace mv {

namespace {

// Nested object records (a container inside a container, a plug met inside
// a line inside a plug...) are read recursively; the bound keeps a hostile
// file from exhausting the stack of the host's thread.
constexpr int kMaxNesting = 400;
// Entries of a pattern sequencer's chain.
constexpr std::size_t kChainLength = 100;

using L = RecordLayout;

// Where a reference stands decides which classes fit there.
enum class Want { DocOb, Container, Plug, WallPlug, Line, Bitmap, Font, EmbeddedFile };

// Wording for error messages naming what a reference position expected.
const char* want_text(Want w) {
  switch (w) {
    case Want::DocOb: return "a patch object";
    case Want::Container: return "a container";
    case Want::Plug: return "a plug";
    case Want::WallPlug: return "a container plug";
    case Want::Line: return "a line";
    case Want::Bitmap: return "a skin image";
    case Want::Font: return "a skin font";
    case Want::EmbeddedFile: return "an embedded file";
  }
  return "an object";
}

// How a document object's type is named in the file.
struct TypeSpec {
  // None means no type was read for the object. resolve_types then leaves its type as it is,
  // unless forced is set.
  enum Kind { None, ByName, ByIndex } kind = None;
  std::string name;
  std::int32_t index = 0;
  // When set, it replaces any stored name or index in resolve_types.
  const char* forced = nullptr;  // a type the reader gives it (old files)
};

// One number of the archive's numbering: a class or an object.
struct Entry {
  // Set for both class entries and object entries; an object entry points to the table row of its
  // class.
  const StoredClass* cls = nullptr;
  bool is_class = false;
  // owned holds the object until link or run moves it out. object keeps the raw pointer, so as<>
  // still finds the object after ownership has moved into the tree.
  std::unique_ptr<CObject> owned;
  CObject* object = nullptr;
  std::size_t offset = 0;
  // Set by claim when the object is reached from the root. A second claim fails the read, and
  // anything never claimed is destroyed with the reader.
  bool claimed = false;
  // Set once the object's whole record, including nested objects, has been read.
  bool complete = false;
  TypeSpec type;
  // References by number (0: none).
  std::vector<std::uint32_t> plugs;
  std::vector<std::uint32_t> children;
  std::vector<std::uint32_t> lines;
  std::vector<std::uint32_t> members;
  std::vector<std::int32_t> tabs;
  // from and to are a line's ends, partner is a container plug's twin, and target is a control
  // object's served object.
  std::uint32_t from = 0, to = 0, partner = 0, target = 0;
};

// A skin's images come from a list ended by a null reference; its fonts come from a counted list.
struct SkinRecord {
  std::string name;
  std::vector<std::uint32_t> bitmaps;
  std::vector<std::uint32_t> fonts;
};

class PatchReader {
 public:
  // Entry 0 is an empty placeholder, so archive numbers start at 1 and 0 can stand for no object.
  PatchReader(const std::uint8_t* data, std::size_t size) : in_(data, size) { entries_.emplace_back(); }

  PatchReadResult run(const PatchReadHooks& hooks);

 private:
  // Header and references.
  void read_header(PatchContents& out);
  [[gnu::noinline]] std::uint32_t read_ref(Want want);
  [[gnu::noinline]] std::uint32_t read_new_object(const StoredClass& cls, std::size_t at, Want want);
  const StoredClass& read_new_class(std::size_t at);
  bool fits(const CObject* object, const StoredClass* cls, Want want) const;
  Entry& entry(std::uint32_t n) { return entries_[n]; }

  // Records.
  [[gnu::noinline]] void read_record(Entry& e);
  [[gnu::noinline]] void read_docob_part(Entry& e);
  TypeSpec read_type_name();
  [[gnu::noinline]] void read_module(CUG& m, Entry& e);
  [[gnu::noinline]] void read_container(CContainer& c, Entry& e);
  [[gnu::noinline]] void read_line(CLine2& l, Entry& e);
  [[gnu::noinline]] void read_plug(CPlug2& p, Entry& e);
  [[gnu::noinline]] void read_plug_io(CPlugIO2& p, Entry& e);
  [[gnu::noinline]] void read_control(CControl& c, Entry& e);
  [[gnu::noinline]] void read_control_tail(CControl& c);
  [[gnu::noinline]] void skip_old_selector_control();
  [[gnu::noinline]] void read_vst(Ctl_VST_Plugin& v, Entry& e);
  [[gnu::noinline]] void read_step_seq(CStepSeq& s, Entry& e);
  [[gnu::noinline]] void read_patt_seq(CPattSeq& s, Entry& e);
  [[gnu::noinline]] void read_bitmap(CSkinBitmap& b);
  [[gnu::noinline]] void read_legacy_graphic(Entry& e, Rect& rect);
  std::int32_t direction(std::int32_t v, bool io);
  std::int32_t data_type(std::int32_t v, bool io);

  // After reading.
  void claim(std::uint32_t n, const char* what);
  void check_graph(std::uint32_t root);
  void resolve_types();
  void link(PatchContents& out, std::uint32_t root);
  // Reports the byte where the object's reference began, not the current input position.
  [[noreturn]] void fail_at_entry(std::uint32_t n, const std::string& what) {
    ArchiveReader::fail_at(what, entries_[n].offset);
  }
  template <class T>
  T* as(std::uint32_t n) {
    return n ? dynamic_cast<T*>(entries_[n].object) : nullptr;
  }

  ArchiveReader in_;
  int version_ = 0;
  std::vector<std::string> warnings_;
  // Nesting depth of read_new_object, checked against kMaxNesting.
  int depth_ = 0;
  std::deque<Entry> entries_;  // references to entries stay valid as it grows
  // Archive numbers of the embedded files listed in the header, in stored order.
  std::vector<std::uint32_t> embedded_;
  std::vector<SkinRecord> skins_;
  // Claimed objects in tree order.
  std::vector<std::uint32_t> tree_;
};

// ---- Header ----------------------------------------------------------------

void PatchReader::read_header(PatchContents& out) {
  // Each version test mirrors the order in which fields were written, so moving any read shifts
  // every later field. For example, a version-60 file has a unique id, unused value, about text
  // and panel size, but no aux text A, mono flag or option flags.
  const int v = version_;
  PatchHeader& h = out.header;
  if (v > 82) {
    const std::uint32_t n = in_.count();
    // The count is checked against the input at 2 bytes per entry, the size of the smallest tag.
    in_.need_items(n, 2, "embedded file");
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t at = in_.offset();
      const std::uint32_t f = read_ref(Want::EmbeddedFile);
      // A null tag in this counted list fails the read instead of leaving a hole.
      if (!f) ArchiveReader::fail_at("an empty entry in the list of embedded files", at);
      embedded_.push_back(f);
    }
  }
  // These two fields are read only to skip them.
  if (v > 15 && v < 49) in_.string();
  if (v > 20 && v < 48) in_.skip(180, "the header");
  h.title = in_.string();
  if (v > 8) h.aux_flag_a = in_.i32() != 0;
  // Read and dropped from version 20 to version 94959.
  if (v > 19 && v < 94960) in_.i32();
  if (v > 44) h.private_copy = in_.i32() != 0;
  if (v > 55) {
    h.unique_id_text = in_.string();
    if (v > 61) h.aux_text_a = in_.string();
    if (v > 57) {
      h.unused_value = in_.i32();
      h.about_text = in_.string();
    }
    if (v > 63) h.mono = in_.i32() != 0;
    if (v > 56) {
      h.panel_width = in_.i32();
      h.panel_height = in_.i32();
    }
    if (v > 68) {
      h.option_flags = in_.u32();
      h.program_count = in_.i32();
      if (v > 70) h.vendor_text = in_.string();
      if (v > 85) h.aux_text_c = in_.string();
      if (v < 94400) in_.string();
      h.product_text = in_.string();
    }
    // A nonzero flag introduces the skin list. Files of version 55 and lower store neither the
    // flag nor any skins.
    if (in_.i32() != 0) {
      const std::uint32_t n = in_.int_count("skin count");
      in_.need_items(n, 5, "skin");
      for (std::uint32_t i = 0; i < n; ++i) {
        SkinRecord skin;
        skin.name = in_.string();
        // Unlike the font list, the image list has no count and ends at the first null reference.
        for (;;) {
          const std::uint32_t b = read_ref(Want::Bitmap);
          if (!b) break;
          skin.bitmaps.push_back(b);
        }
        const std::uint32_t fonts = in_.count();
        in_.need_items(fonts, 2, "skin font");
        for (std::uint32_t f = 0; f < fonts; ++f) {
          const std::size_t at = in_.offset();
          const std::uint32_t font = read_ref(Want::Font);
          if (!font) ArchiveReader::fail_at("an empty entry in a skin's font list", at);
          skin.fonts.push_back(font);
        }
        skins_.push_back(std::move(skin));
      }
    }
  }
}

// ---- References ----------------------------------------------------------------

const StoredClass& PatchReader::read_new_class(std::size_t at) {
  // Reads schema, name length and name. A non-versionable class must match its table schema
  // exactly: CLine2 accepts only 1, while CPlug2 accepts any. The class takes the next archive
  // number.
  const std::uint16_t schema = in_.u16();
  const std::uint16_t length = in_.u16();
  // The length is bounded before the name bytes are read.
  if (length > kMaxClassNameLength)
    ArchiveReader::fail_at("class name of " + std::to_string(length) + " characters", at);
  const std::vector<std::uint8_t> chars = in_.bytes(length, "a class name");
  const std::string name(chars.begin(), chars.end());
  const StoredClass* cls = find_stored_class(name);
  if (!cls) ArchiveReader::fail_at("unknown class \"" + name + "\"", at);
  if (!cls->versionable && schema != cls->schema)
    ArchiveReader::fail_at("class \"" + name + "\" of schema " + std::to_string(schema) + " (expected " +
                               std::to_string(cls->schema) + ")",
                           at);
  Entry e;
  e.is_class = true;
  e.cls = cls;
  e.offset = at;
  entries_.push_back(std::move(e));
  return *cls;
}

// Only the object's dynamic type decides the fit; the class argument is not consulted.
bool PatchReader::fits(const CObject* o, const StoredClass*, Want want) const {
  switch (want) {
    case Want::DocOb: return dynamic_cast<const CDocOb*>(o) != nullptr;
    case Want::Container: return dynamic_cast<const CContainer*>(o) != nullptr;
    case Want::Plug: return dynamic_cast<const CPlug2*>(o) != nullptr;
    case Want::WallPlug: return dynamic_cast<const CPlugIO2*>(o) != nullptr;
    case Want::Line: return dynamic_cast<const CLine2*>(o) != nullptr;
    case Want::Bitmap: return dynamic_cast<const CSkinBitmap*>(o) != nullptr;
    case Want::Font: return dynamic_cast<const SkinFontInfo*>(o) != nullptr;
    case Want::EmbeddedFile: return dynamic_cast<const imbedded_file*>(o) != nullptr;
  }
  return false;
}

// Decodes one tag. The null tag gives 0. The new-class tag reads a class and then an object of it.
// The big tag carries a 32-bit number whose class bit marks a new object. A 16-bit tag with the
// class bit names an earlier class and starts a new object. Any other tag refers back to an
// earlier object, whose type must fit want.
std::uint32_t PatchReader::read_ref(Want want) {
  const std::size_t at = in_.offset();
  const std::uint16_t tag = in_.u16();
  if (tag == kNullTag) return 0;
  std::uint32_t number = 0;
  bool new_object = false;
  if (tag == kNewClassTag) {
    const StoredClass& cls = read_new_class(at);
    (void)cls;
    // The class that read_new_class just appended is the last entry.
    number = static_cast<std::uint32_t>(entries_.size() - 1);
    new_object = true;
  } else if (tag == kBigObjectTag) {
    const std::uint32_t big = in_.u32();
    new_object = (big & kBigClassTag) != 0;
    number = big & ~kBigClassTag;
  } else if (tag & kClassTag) {
    number = tag & ~kClassTag;
    new_object = true;
  } else {
    number = tag;
  }
  // Only numbers already handed out are valid, so forward references fail and 0 can never name the
  // placeholder.
  if (number == 0 || number >= entries_.size())
    ArchiveReader::fail_at("tag " + std::to_string(number) + " names no class or object read so far", at);
  Entry& e = entries_[number];
  if (new_object) {
    if (!e.is_class) ArchiveReader::fail_at("tag " + std::to_string(number) + " names an object, not a class", at);
    const StoredClass& cls = *e.cls;
    const std::uint32_t n = read_new_object(cls, at, want);
    return n;
  }
  if (e.is_class) ArchiveReader::fail_at("tag " + std::to_string(number) + " names a class, not an object", at);
  if (!fits(e.object, e.cls, want))
    ArchiveReader::fail_at("reference to a " + std::string(e.cls->name) + " where " + want_text(want) + " belongs", at);
  return number;
}

std::uint32_t PatchReader::read_new_object(const StoredClass& cls, std::size_t at, Want want) {
  std::unique_ptr<CObject> object = create_stored_object(cls);
  if (!object) ArchiveReader::fail_at("class \"" + std::string(cls.name) + "\" that cannot be created", at);
  if (!fits(object.get(), &cls, want))
    ArchiveReader::fail_at("a " + std::string(cls.name) + " where " + want_text(want) + " belongs", at);
  // A throw abandons the whole read, so depth_ is never restored on that path.
  if (++depth_ > kMaxNesting) ArchiveReader::fail_at("objects nested too deeply", at);
  Entry e;
  e.cls = &cls;
  e.object = object.get();
  e.owned = std::move(object);
  e.offset = at;
  // The entry is appended before its record is read, so this object takes its number before any
  // nested object does. The deque keeps the reference passed to read_record valid while nested
  // reads append entries.
  entries_.push_back(std::move(e));
  const auto number = static_cast<std::uint32_t>(entries_.size() - 1);
  read_record(entries_[number]);
  entries_[number].complete = true;
  --depth_;
  return number;
}

// ---- Records ------------------------------------------------------------------

TypeSpec PatchReader::read_type_name() {
  // Before version 79 a type is stored as an index and later as a name. Index 12 is looked up as
  // "BI12" in resolve_types.
  TypeSpec t;
  if (version_ < 79) {
    t.kind = TypeSpec::ByIndex;
    t.index = in_.i32();
  } else {
    t.kind = TypeSpec::ByName;
    t.name = in_.string();
  }
  return t;
}

void PatchReader::read_docob_part(Entry& e) {
  if (version_ > 7) e.type = read_type_name();
  // Files before version 59 store a reference to the parent container. It is read only to consume
  // it, and it still numbers any new object it contains.
  if (version_ < 59) read_ref(Want::Container);  // the parent container: not used
}

std::int32_t PatchReader::direction(std::int32_t v, bool io) {
  // Values outside DR_IN..DR_PARAMETER fail the read; the io argument makes no difference.
  if (v < DR_IN || v > DR_PARAMETER) in_.fail("plug direction " + std::to_string(v) + " out of range");
  (void)io;
  return v;
}

std::int32_t PatchReader::data_type(std::int32_t v, bool io) {
  // Container plugs accept -1 below DT_ENUM; every other plug starts at DT_ENUM.
  if (v < (io ? -1 : DT_ENUM) || v > DT_FLOAT) in_.fail("plug data type " + std::to_string(v) + " out of range");
  return v;
}

// The document-object part is present from version 37. Before version 8, the type index follows
// the title instead.
void PatchReader::read_module(CUG& m, Entry& e) {
  if (version_ > 36) read_docob_part(e);
  const std::uint32_t n = in_.count();
  in_.need_items(n, 2, "plug");
  e.plugs.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t at = in_.offset();
    const std::uint32_t p = read_ref(Want::Plug);
    if (!p) ArchiveReader::fail_at("an empty entry in a plug list", at);
    e.plugs.push_back(p);
  }
  m.title = in_.string();
  if (version_ <= 7) {
    e.type.kind = TypeSpec::ByIndex;
    e.type.index = in_.i32();
  }
  m.disabled = in_.i16() != 0;
  // Before version 37 the structure rect is not stored and keeps its default.
  if (version_ > 36) m.structure_rect = in_.rect();
}

void PatchReader::read_container(CContainer& c, Entry& e) {
  read_module(c, e);
  // Before version 10 the child count is read with count() and old CLine children pass. Later
  // files use int_count, and a CLine child is refused from version 45.
  if (version_ < 10) {
    const std::uint32_t n = in_.count();
    in_.need_items(n, 2, "panel object");
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t at = in_.offset();
      const std::uint32_t child = read_ref(Want::DocOb);
      if (!child) ArchiveReader::fail_at("an empty entry in a child list", at);
      e.children.push_back(child);
    }
  } else {
    const std::uint32_t n = in_.int_count("child count");
    in_.need_items(n, 2, "child");
    e.children.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t at = in_.offset();
      const std::uint32_t child = read_ref(Want::DocOb);
      if (!child) ArchiveReader::fail_at("an empty entry in a child list", at);
      const StoredClass* cls = entries_[child].cls;
      if (cls->layout == L::LegacyLine && version_ >= 45)
        ArchiveReader::fail_at("an old line in a file of version " + std::to_string(version_), at);
      e.children.push_back(child);
    }
  }
  if (version_ > 94950) c.panel_rect = in_.rect();
  c.panel_window_rect = in_.rect();
  c.structure_window_rect = in_.rect();
  if (version_ > 27) {
    c.panel_scroll = in_.point();
    c.structure_scroll = in_.point();
  }
  if (version_ > 8) c.open_flags = in_.u32();
  // Files before version 48 store no skin name and get "default".
  c.skin_name = version_ >= 48 ? in_.string() : std::string("default");
  if (version_ >= 50) {
    const std::uint32_t n = in_.count();
    in_.need_items(n, 1, "patch name");
    std::vector<std::string> names;
    // Every stored name is read to advance the input, but only the first kPatchCount are kept.
    names.reserve(std::min<std::uint32_t>(n, CUG_with_patches::kPatchCount));
    for (std::uint32_t i = 0; i < n; ++i) {
      std::string name = in_.string();
      if (i < static_cast<std::uint32_t>(CUG_with_patches::kPatchCount)) names.push_back(std::move(name));
    }
    c.LoadPatchNames(std::move(names));
    c.LoadCurrentPatch(in_.i32());
  }
  if (version_ > 94950) c.hide_spare = in_.u8() != 0;
  // Before version 94811 a container's type is forced to "Container", whatever was stored.
  if (version_ < 94811) e.type.forced = "Container";
}

void PatchReader::read_line(CLine2& l, Entry& e) {
  if (version_ > 36) read_docob_part(e);
  // Only the numbers of the ends are kept; linking waits until check_graph has accepted them.
  e.from = read_ref(Want::Plug);
  e.to = read_ref(Want::Plug);
  (void)l;
}

void PatchReader::read_plug(CPlug2& p, Entry& e) {
  p.plug_index = in_.u16();
  p.value_text = in_.string();
  // From version 36 a plug lists its lines. For older files, link builds the lists from each
  // line's ends.
  if (version_ > 35) {
    const std::uint32_t n = in_.count();
    in_.need_items(n, 2, "line");
    e.lines.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t at = in_.offset();
      const std::uint32_t line = read_ref(Want::Line);
      if (!line) ArchiveReader::fail_at("an empty entry in a plug's line list", at);
      e.lines.push_back(line);
    }
  }
}

void PatchReader::read_plug_io(CPlugIO2& p, Entry& e) {
  read_plug(p, e);
  p.user_name = in_.string();
  p.io_direction = static_cast<std::int16_t>(direction(in_.i16(), true));
  e.partner = read_ref(Want::WallPlug);
  // Before version 94962 no data type is stored, and -1 is used.
  p.io_type = version_ >= 94962 ? static_cast<std::int16_t>(data_type(in_.i16(), true)) : std::int16_t{-1};
}

// From version 19 each control stores one value per patch. Ints and doubles are counted by k.
// Texts carry their own count, so k serves them only as the patch count.
void PatchReader::read_control_tail(CControl& c) {
  if (version_ > 83) c.control_option = in_.i32();
  if (version_ > 18) {
    const std::size_t at = in_.offset();
    const std::int32_t k = in_.i32();
    if (k < 0) ArchiveReader::fail_at("negative patch count " + std::to_string(k), at);
    const auto n = static_cast<std::uint32_t>(k);
    // A single value stored for a control of several patches is kept as that one value.
    // single_value_loaded leaves the control's patch count alone, so the value can later be copied
    // into every patch.
    const bool single = n == 1 && c.patch_count > 1;
    switch (c.value_kind) {
      case VK_INT:
        in_.need_items(n, 4, "patch value");
        c.int_values.assign(n, 0);
        for (auto& v : c.int_values) v = in_.i32();
        break;
      case VK_TEXT: {
        const std::uint32_t count = in_.count();
        in_.need_items(count, 1, "patch value");
        c.text_values.assign(count, std::string());
        for (auto& v : c.text_values) v = in_.string();
        break;
      }
      default:
        in_.need_items(n, 8, "patch value");
        c.float_values.assign(n, 0.0);
        for (auto& v : c.float_values) v = in_.f64();
        break;
    }
    if (single) {
      c.single_value_loaded = true;
    } else {
      // With k of 16, three stored texts and a kPatchCount of at least 16, the text list is padded
      // with empty strings to 16.
      c.patch_count = k;
      // Texts stored for fewer patches than the count: the rest are empty,
      // made for the patches that can exist (reads past them give "" anyway).
      const std::size_t padded = std::min<std::size_t>(n, CContainer::kPatchCount);
      if (c.value_kind == VK_TEXT && c.text_values.size() < padded) c.text_values.resize(padded);
    }
  }
  c.panel_rect = in_.rect();
  if (version_ >= 61) c.hint = in_.string();
}

// An old selector's control part is read into a throwaway control and discarded. A patch count of
// 1 keeps one stored value from being taken as single.
void PatchReader::skip_old_selector_control() {
  CControl inner;
  inner.patch_count = 1;
  read_control_tail(inner);
}

void PatchReader::read_control(CControl& c, Entry& e) {
  read_module(c, e);
  read_control_tail(c);
}

// Before version 50 there is no module part. Before version 55 the library name may carry a path,
// and only the part after the last backslash is kept.
void PatchReader::read_vst(Ctl_VST_Plugin& v, Entry& e) {
  if (version_ > 49) read_module(v, e);
  std::string name = in_.string();
  if (version_ < 55) {
    const std::size_t slash = name.find_last_of('\\');
    if (slash != std::string::npos) name = name.substr(slash + 1);
  }
  v.library_name = name;
  if (version_ >= 55) v.stored_unique_id = in_.i32();
  // The counts are kept as stored (the plug-in's own figures, compared with
  // it later); a count, chunk size or assignment count of 0 or less stands
  // for nothing stored.
  auto size_or_none = [](std::int32_t n) { return static_cast<std::uint32_t>(std::max(n, 0)); };
  v.chunk_flag = in_.i32() != 0;
  v.parameter_count = in_.i32();
  v.program_count = in_.i32();
  v.current_program = in_.i32();
  const std::uint32_t parameters = size_or_none(v.parameter_count);
  const std::uint32_t programs = size_or_none(v.program_count);
  if (version_ > 38 && v.chunk_flag) v.chunk = in_.bytes(size_or_none(in_.i32()), "plug-in chunk");
  // Each program takes its name and, without chunks, a float per parameter.
  const std::uint64_t per_program =
      1 + (v.chunk_flag ? (version_ < 39 ? 4u : 0u) : 4ull * static_cast<std::uint64_t>(parameters));
  // Comparing by division keeps programs times per_program from overflowing. For example, 128
  // programs of 41 bytes need 5248 bytes to remain.
  if (per_program > in_.remaining() || static_cast<std::uint64_t>(programs) > in_.remaining() / per_program)
    in_.fail("plug-in program count " + std::to_string(programs) + " larger than the data that remains");
  v.programs.resize(programs);
  for (auto& program : v.programs) {
    program.name = in_.string();
    if (!v.chunk_flag) {
      program.values.resize(parameters);
      for (float& f : program.values) f = in_.f32();
    } else if (version_ < 39) {
      program.chunk = in_.bytes(in_.int_count("plug-in program chunk size"), "plug-in program chunk");
    }
  }
  if (version_ > 41) {
    const std::uint32_t m = size_or_none(in_.i32());
    in_.need_items(m, 4, "controller assignment");
    v.controller_assignments.resize(m);
    for (auto& a : v.controller_assignments) a = in_.i32();
  }
}

void PatchReader::read_step_seq(CStepSeq& s, Entry& e) {
  read_module(s, e);
  s.panel_rect = in_.rect();
  const std::uint32_t n = in_.int_count("pattern count");
  in_.need_items(n, 4, "pattern");
  s.setting = in_.i32();
  // Version-14 files store a fifth word per step, which is read and dropped.
  const std::size_t words = version_ == 14 ? 5 : 4;
  s.patterns.assign(n, {});
  for (auto& steps : s.patterns) {
    const std::uint32_t j = in_.int_count("step count");
    in_.need_items(j, 4 * words, "step");
    steps.resize(j);
    for (auto& step : steps) {
      for (auto& w : step) w = in_.i32();
      if (words == 5) in_.i32();
    }
  }
  // Read after the last pattern, then a counted tail of ints.
  s.flag = in_.i32();
  const std::uint32_t m = in_.int_count("count");
  in_.need_items(m, 4, "value");
  s.tail.resize(m);
  for (auto& t : s.tail) t = in_.i32();
}

void PatchReader::read_patt_seq(CPattSeq& s, Entry& e) {
  read_control(s, e);
  // Files before version 18 carry 16 extra bytes here, which are skipped.
  if (version_ < 18) in_.skip(16, "a sequencer record");
  // One int is read and dropped before the tempo.
  in_.i32();
  s.tempo = in_.f32();
  s.chain_mode = in_.i32() != 0;
  const std::uint32_t n = in_.int_count("chain length");
  in_.need_items(n, 4, "chain entry");
  s.chain.resize(n);
  for (auto& c : s.chain) c = in_.i32();
  // The chain has 100 entries; those not stored end it.
  if (s.chain.size() < kChainLength) s.chain.resize(kChainLength, -1);
  if (version_ >= 25) s.current_pattern = in_.i32();
}

// Height comes before width. From version 94961 the image is a PNG whose header decides the size.
// Before that, raw 32-bit pixels follow, whose count must equal width times height.
void PatchReader::read_bitmap(CSkinBitmap& b) {
  const std::size_t at = in_.offset();
  // The height comes first.
  b.height = in_.i32();
  b.width = in_.i32();
  b.name = in_.string();
  if (b.width < 0 || b.height < 0)
    ArchiveReader::fail_at("skin image size " + std::to_string(b.width) + " x " + std::to_string(b.height), at);
  if (version_ > 94960) {
    const std::size_t png_at = in_.offset();
    b.png = in_.bytes(in_.int_count("PNG image size"), "PNG image");
    if (!b.png.empty()) {
      PngHeader header;
      std::string why;
      // png_at + 4 is the first PNG byte, just past the size field.
      if (!read_png_header(b.png.data(), b.png.size(), header, &why)) ArchiveReader::fail_at(why, png_at + 4);
      // The image decides its size: a stored pair naming it the other way
      // round (width first) is accepted, any other pair is only reported.
      const bool same = header.width == b.width && header.height == b.height;
      // Stored as 20 x 10 with a PNG 10 wide and 20 high counts as swapped and gives no warning.
      const bool swapped = header.width == b.height && header.height == b.width;
      if (!same && !swapped)
        warnings_.push_back("skin image \"" + b.name + "\" is stored as " + std::to_string(b.width) + " x " +
                            std::to_string(b.height) + " pixels but its PNG is " + std::to_string(header.width) +
                            " x " + std::to_string(header.height) + ": the PNG's size is used");
      b.width = header.width;
      b.height = header.height;
    }
  } else {
    const std::size_t count_at = in_.offset();
    const std::uint32_t k = in_.int_count("pixel count");
    // One int after the pixel count is read and dropped.
    in_.i32();
    // The product is taken in 64 bits, so a large width and height cannot wrap to match the count.
    if (static_cast<std::uint64_t>(k) != static_cast<std::uint64_t>(b.width) * static_cast<std::uint64_t>(b.height))
      ArchiveReader::fail_at(std::to_string(k) + " pixels stored for an image of " + std::to_string(b.width) + " x " +
                                 std::to_string(b.height),
                             count_at);
    in_.need_items(k, 4, "pixel");
    b.pixels.resize(k);
    for (auto& p : b.pixels) p = in_.u32();
  }
}

void PatchReader::read_legacy_graphic(Entry& e, Rect& rect) {
  (void)e;
  // From version 8 an int precedes the parent reference; it is read and dropped.
  if (version_ >= 8) in_.i32();
  read_ref(Want::Container);  // the parent container: not used
  rect = in_.rect();
}

// Dispatches on the class's layout. need fails the read when the created object is not the C++
// type the layout reads into.
void PatchReader::read_record(Entry& e) {
  CObject* o = e.object;
  auto need = [&](auto* p) {
    if (!p) in_.fail("class \"" + std::string(e.cls->name) + "\" of an unexpected kind");
    return p;
  };
  switch (e.cls->layout) {
    case L::DocOb: read_docob_part(e); break;
    case L::Module: read_module(*need(dynamic_cast<CUG*>(o)), e); break;
    case L::Container: read_container(*need(dynamic_cast<CContainer*>(o)), e); break;
    case L::Line: read_line(*need(dynamic_cast<CLine2*>(o)), e); break;
    case L::Plug: read_plug(*need(dynamic_cast<CPlug2*>(o)), e); break;
    case L::PlugNameable: {
      auto* p = need(dynamic_cast<CPlugNameable*>(o));
      read_plug(*p, e);
      p->user_name = in_.string();
      break;
    }
    case L::PlugIO: read_plug_io(*need(dynamic_cast<CPlugIO2*>(o)), e); break;
    case L::PlugControled: {
      auto* p = need(dynamic_cast<CPlugControled*>(o));
      read_plug(*p, e);
      p->user_name = in_.string();
      p->own_direction = direction(in_.i32(), false);
      p->own_type = data_type(in_.i32(), false);
      p->own_list_text = in_.string();
      break;
    }
    case L::PlugFeature:
    case L::PlugFeature3: {
      auto* p = need(dynamic_cast<CPlugFeature*>(o));
      read_plug(*p, e);
      p->feature_direction = direction(in_.i32(), false);
      p->feature_type = data_type(in_.i32(), false);
      p->feature_index = in_.i32();
      p->feature_name = in_.string();
      p->feature_list_text = in_.string();
      if (e.cls->layout == L::PlugFeature3) need(dynamic_cast<CPlugFeature3*>(o))->relay = in_.u8();
      break;
    }
    case L::Control: read_control(*need(dynamic_cast<CControl*>(o)), e); break;
    case L::ModuleRect: {
      auto* m = need(dynamic_cast<CUG*>(o));
      read_module(*m, e);
      const Rect r = in_.rect();
      // Of the table's classes, only CLED and Ctl_Keyboard2 use this layout, and each keeps the
      // rect as its panel rect.
      if (auto* led = dynamic_cast<CLED*>(m)) led->panel_rect = r;
      if (auto* keyboard = dynamic_cast<Ctl_Keyboard2*>(m)) keyboard->panel_rect = r;
      break;
    }
    case L::PatchSel: {
      auto* m = need(dynamic_cast<CUG*>(o));
      if (version_ >= 50) {
        read_module(*m, e);
      } else {
        // An older selector was a control of one patch; its module part
        // is the selector's own, the rest is not kept.
        read_module(*m, e);
        skip_old_selector_control();
        // The old selector's stored type is replaced by "Patch Select".
        e.type.forced = "Patch Select";
      }
      break;
    }
    case L::ModulePlugin: {
      auto* m = need(dynamic_cast<CPlugin*>(o));
      read_module(*m, e);
      m->plugin_file = in_.string();
      break;
    }
    case L::VstPlugin: read_vst(*need(dynamic_cast<Ctl_VST_Plugin*>(o)), e); break;
    case L::StepSeq: read_step_seq(*need(dynamic_cast<CStepSeq*>(o)), e); break;
    case L::PattSeq: read_patt_seq(*need(dynamic_cast<CPattSeq*>(o)), e); break;
    case L::StepSeq2: {
      auto* s = need(dynamic_cast<CStepSeq2*>(o));
      read_patt_seq(*s, e);
      // Four words per step, plus one for slide from version 23, plus one dropped word in version
      // 14. Version 14 therefore reads 5 words and version 30 also 5.
      const std::size_t words = 4 + (version_ >= 23 ? 1 : 0) + (version_ == 14 ? 1 : 0);
      // Always kPatterns patterns, each with its own step count.
      s->patterns.assign(CPattSeq::kPatterns, {});
      for (auto& steps : s->patterns) {
        const std::uint32_t j = in_.int_count("step count");
        in_.need_items(j, 4 * words, "step");
        steps.resize(j);
        for (auto& step : steps) {
          step.note = in_.i32();
          step.velocity = in_.i32();
          step.spare = in_.i32();
          step.modulation = in_.i32();
          step.slide = version_ >= 23 ? in_.i32() : 0;
          if (version_ == 14) in_.i32();
        }
      }
      break;
    }
    case L::DrumSeq: {
      auto* s = need(dynamic_cast<CDrumSeq*>(o));
      read_patt_seq(*s, e);
      s->patterns.assign(CPattSeq::kPatterns, {});
      for (auto& steps : s->patterns) {
        const std::uint32_t j = in_.int_count("step count");
        in_.need_items(j, 4, "step");
        steps.resize(j);
        for (auto& step : steps) step = in_.i32();
      }
      break;
    }
    case L::ControlObBase:
    case L::ControlGroup:
    case L::ControlOb: {
      auto* c = need(dynamic_cast<control_ob_base*>(o));
      read_module(*c, e);
      e.target = read_ref(Want::DocOb);
      c->panel_rect = in_.rect();
      if (e.cls->layout == L::ControlGroup) {
        need(dynamic_cast<control_group_ob*>(o));
        for (;;) {
          const std::uint32_t m = read_ref(Want::DocOb);
          if (!m) break;
          e.members.push_back(m);
        }
      } else if (e.cls->layout == L::ControlOb) {
        while (in_.i32() != -1) in_.skip(12, "a control object's settings");
      }
      break;
    }
    case L::PanelBox: {
      auto* b = need(dynamic_cast<CPanelBox2*>(o));
      if (version_ <= 40)
        e.type.forced = "Panel Group";
      else
        read_docob_part(e);
      b->caption = in_.string();
      b->panel_rect = in_.rect();
      break;
    }
    case L::Portal: {
      auto* p = need(dynamic_cast<CPortal*>(o));
      read_docob_part(e);
      p->target_name = in_.string();
      p->panel_rect = in_.rect();
      // Files before version 68 store no scroll mode and get 3.
      p->scroll_mode = version_ >= 68 ? in_.i32() : 3;
      break;
    }
    case L::TabBox: {
      auto* t = need(dynamic_cast<CTabBox*>(o));
      if (version_ <= 40)
        e.type.forced = "Panel Group";
      else
        read_docob_part(e);
      t->tab_list = in_.string();
      t->panel_rect = in_.rect();
      // Each member is followed by its tab number, and the list ends at a null reference.
      for (;;) {
        const std::uint32_t m = read_ref(Want::DocOb);
        if (!m) break;
        e.members.push_back(m);
        e.tabs.push_back(in_.i32());
      }
      break;
    }
    case L::SkinBitmap: read_bitmap(*need(dynamic_cast<CSkinBitmap*>(o))); break;
    case L::AnimBitmap: {
      auto* b = need(dynamic_cast<CAnimBitmap*>(o));
      read_bitmap(*b);
      b->segment_count = in_.i32();
      b->anim_mode = in_.i32();
      b->range_b = in_.i32();
      b->range_a = in_.i32();
      b->handle_rect = in_.rect();
      b->frame_size = in_.point();
      b->last_frame = in_.i32();
      b->type = in_.i32();
      break;
    }
    case L::Font: {
      auto* f = need(dynamic_cast<SkinFontInfo*>(o));
      f->category = in_.string();
      f->face = in_.string();
      f->size = in_.i32();
      f->colour = in_.u32();
      break;
    }
    case L::EmbeddedFile: {
      auto* f = need(dynamic_cast<imbedded_file*>(o));
      f->name = in_.string();
      f->data = in_.bytes(in_.int_count("embedded file size"), "embedded file");
      // The size is taken from the bytes actually read, so it always matches the data.
      f->size = static_cast<std::int32_t>(f->data.size());
      break;
    }
    case L::LegacyGraphic: {
      Rect r;
      // The rect is read only to consume it; the object is dropped by check_graph and link.
      read_legacy_graphic(e, r);
      break;
    }
    case L::LegacyLine: {
      auto* l = need(dynamic_cast<CLine2*>(o));
      read_legacy_graphic(e, l->rect);
      e.from = read_ref(Want::Plug);
      e.to = read_ref(Want::Plug);
      // An old line gets the "Line" type in place of any stored one.
      e.type.forced = "Line";
      break;
    }
    case L::LegacyPanelBox: {
      auto* b = need(dynamic_cast<CPanelBox2*>(o));
      read_legacy_graphic(e, b->panel_rect);
      b->caption = in_.string();
      e.type.forced = "Panel Group";
      break;
    }
  }
}

// ---- After reading: ownership, graph and types -------------------------------

void PatchReader::claim(std::uint32_t n, const char* what) {
  // The order of claims becomes tree_ order, which drives the later checks, the plug-in hook, type
  // lookup and linking.
  Entry& e = entries_[n];
  if (e.claimed) fail_at_entry(n, std::string(what) + " owned twice");
  e.claimed = true;
  tree_.push_back(n);
}

// Breadth-first from the root: each queued module claims its plugs and children, and children that
// are modules are queued in turn. Lines, plugs and wall plugs are then checked against what was
// claimed. Anything read but never claimed stays with the reader and is destroyed with it.
void PatchReader::check_graph(std::uint32_t root) {
  claim(root, "container");
  std::vector<std::uint32_t> modules{root};
  for (std::size_t i = 0; i < modules.size(); ++i) {
    const std::uint32_t m = modules[i];
    for (std::uint32_t p : entries_[m].plugs) claim(p, "plug");
    for (std::uint32_t child : entries_[m].children) {
      // Legacy graphics are neither claimed nor linked; they are dropped.
      if (entries_[child].cls->layout == L::LegacyGraphic) continue;
      claim(child, "patch object");
      if (as<CUG>(child)) modules.push_back(child);
    }
  }

  // From version 36 plugs list their lines, so each end of a line must find the line in its plug's
  // list.
  const bool stored_line_lists = version_ > 35;
  std::unordered_set<std::uint64_t> listed;  // (plug, line) pairs of the plugs' lists
  for (std::uint32_t n : tree_) {
    if (!as<CPlug2>(n)) continue;
    for (std::uint32_t l : entries_[n].lines) {
      const Entry& line = entries_[l];
      // A listed line must also be a claimed child of some container.
      if (!line.claimed) fail_at_entry(l, "line that belongs to no container");
      if (line.from != n && line.to != n) fail_at_entry(n, "plug listing a line that does not end at it");
      if (!listed.insert((static_cast<std::uint64_t>(n) << 32) | l).second)
        fail_at_entry(n, "plug listing one line twice");
    }
  }
  for (std::uint32_t n : tree_) {
    const Entry& e = entries_[n];
    if (as<CLine2>(n)) {
      if (!e.from || !e.to) fail_at_entry(n, "line without a plug at one end");
      if (e.from == e.to) fail_at_entry(n, "line joining a plug to itself");
      for (std::uint32_t end : {e.from, e.to}) {
        // Both ends must be plugs that some claimed module owns.
        if (!entries_[end].claimed) fail_at_entry(n, "line to a plug that belongs to no module");
        if (stored_line_lists && !listed.count((static_cast<std::uint64_t>(end) << 32) | n))
          fail_at_entry(n, "line missing from the line list of its plug");
      }
    }
    if (auto* wall = as<CPlugIO2>(n)) {
      (void)wall;
      if (e.partner) {
        const Entry& twin = entries_[e.partner];
        if (!twin.claimed) fail_at_entry(n, "container plug paired with a plug of no module");
        // Pairing must be mutual and never with itself: if A names B, then B must name A.
        if (e.partner == n || twin.partner != n) fail_at_entry(n, "container plug paired one way only");
      }
    }
    if (e.target && !entries_[e.target].claimed) fail_at_entry(n, "control object serving an object outside the patch");
    for (std::uint32_t m : e.members)
      if (!entries_[m].claimed) fail_at_entry(n, "panel object holding an object outside the patch");
  }

  // Files and fonts are claimed, so one listed twice fails. Images are not claimed, because link
  // shares an image between skins.
  for (std::uint32_t f : embedded_) claim(f, "embedded file");
  for (const SkinRecord& skin : skins_)
    for (std::uint32_t f : skin.fonts) claim(f, "skin font");
}

// The name comes from forced, else the stored name, else "BI" plus the index. A lookup that finds
// nothing keeps the name in unresolved_type_name. Containers and container types must agree both
// ways.
void PatchReader::resolve_types() {
  ModuleRegistry& reg = registry();
  for (std::uint32_t n : tree_) {
    auto* d = as<CDocOb>(n);
    if (!d) continue;
    const TypeSpec& stored = entries_[n].type;
    std::string name;
    if (stored.forced)
      name = stored.forced;
    else if (stored.kind == TypeSpec::ByName)
      name = stored.name;
    else if (stored.kind == TypeSpec::ByIndex)
      name = "BI" + std::to_string(stored.index);
    if (stored.forced || stored.kind != TypeSpec::None) {
      // An empty stored name gives no type and an empty unresolved name.
      d->type = name.empty() ? nullptr : reg.find(name);
      if (!d->type) d->unresolved_type_name = name;
    }
    // Lines from files before version 94811 that found no type get "Line", and any unresolved name
    // is dropped.
    if (auto* line = dynamic_cast<CLine2*>(d); line && !line->type && version_ < 94811) {
      line->type = reg.find("Line");
      line->unresolved_type_name.clear();
    }
    auto* module = dynamic_cast<CUG*>(d);
    if (!module) continue;
    const bool is_container_type = d->type && d->type->document_class == "CContainer";
    if (dynamic_cast<CContainer*>(d)) {
      // A container with no name, or an empty one, gets "Container". One whose name failed to
      // resolve keeps that name and no type.
      if (!d->type && d->unresolved_type_name.empty()) d->type = reg.find("Container");
      // A container whose resolved type belongs to another document class fails, and so does a
      // non-container of a container type.
      if (d->type && !is_container_type) fail_at_entry(n, "container of module type \"" + d->TypeName() + "\"");
    } else if (is_container_type) {
      fail_at_entry(n, "module of type \"" + d->TypeName() + "\" that is not a container");
    }
    // A stored plug its type no longer declares (a file from a version
    // whose module had more plugs) stays as it was stored: it carries
    // nothing, takes no part in the engine, and is written back unchanged.
  }
}

// Ownership moves first, with the root taken last. Then references are set between objects, and
// finally skins are built.
void PatchReader::link(PatchContents& out, std::uint32_t root) {
  auto take = [this](std::uint32_t n) {
    Entry& e = entries_[n];
    return std::move(e.owned);
  };
  // Ownership first: modules take their plugs, containers their children.
  for (std::uint32_t n : tree_) {
    Entry& e = entries_[n];
    // Casts only where there is something to link: they dominate the cost.
    auto* module = e.plugs.empty() ? nullptr : as<CUG>(n);
    if (module) {
      for (std::uint32_t p : e.plugs) {
        std::unique_ptr<CObject> o = take(p);
        // Plug entries were read through Want::Plug, so each one is a CPlug2.
        module->AppendLoadedPlug(std::unique_ptr<CPlug2>(static_cast<CPlug2*>(o.release())));
      }
    }
    if (auto* container = e.children.empty() ? nullptr : as<CContainer>(n)) {
      for (std::uint32_t child : e.children) {
        if (entries_[child].cls->layout == L::LegacyGraphic) continue;
        std::unique_ptr<CObject> o = take(child);
        container->AppendLoadedChild(std::unique_ptr<CDocOb>(dynamic_cast<CDocOb*>(o.release())));
      }
    }
  }
  {
    // The root is never a child, so its entry still owns it here.
    std::unique_ptr<CObject> o = take(root);
    out.root.reset(static_cast<CContainer*>(o.release()));
  }
  // Then the references between them.
  for (std::uint32_t n : tree_) {
    Entry& e = entries_[n];
    if (auto* line = e.from || e.to ? as<CLine2>(n) : nullptr) {
      line->from_plug = as<CPlug2>(e.from);
      line->to_plug = as<CPlug2>(e.to);
      // Before version 36 plugs stored no line lists, so each line adds itself to both of its
      // ends. check_graph made sure both ends are set.
      if (version_ <= 35) {
        line->from_plug->lines.push_back(line);
        line->to_plug->lines.push_back(line);
      }
    }
    if (auto* plug = e.lines.empty() ? nullptr : as<CPlug2>(n)) {
      for (std::uint32_t l : e.lines) plug->lines.push_back(as<CLine2>(l));
    }
    if (auto* wall = e.partner ? as<CPlugIO2>(n) : nullptr) wall->partner = as<CPlugIO2>(e.partner);
    if (auto* c = e.target ? as<control_ob_base>(n) : nullptr) c->target = as<CDocOb>(e.target);
    if (e.members.empty()) continue;
    if (auto* g = as<control_group_ob>(n))
      for (std::uint32_t m : e.members) g->members.push_back(as<CDocOb>(m));
    if (auto* t = as<CTabBox>(n))
      for (std::size_t i = 0; i < e.members.size(); ++i) t->assignments.emplace_back(as<CDocOb>(e.members[i]), e.tabs[i]);
  }
  // Skins: images may be shared, fonts are owned.
  std::vector<std::shared_ptr<CSkinBitmap>> shared(entries_.size());
  for (const SkinRecord& record : skins_) {
    auto skin = std::make_unique<SkinInfo>(record.name, 0);
    for (std::uint32_t b : record.bitmaps) {
      if (!shared[b]) shared[b].reset(static_cast<CSkinBitmap*>(take(b).release()));
      skin->bitmaps.push_back(shared[b]);
    }
    for (std::uint32_t f : record.fonts)
      skin->fonts.emplace_back(static_cast<SkinFontInfo*>(take(f).release()));
    out.skins.push_back(std::move(skin));
  }
}

// Reads the version and header, then the root reference and all nested objects, then checks the
// graph. Embedded files are handed over and the module plug-in hook runs before types are looked
// up, so types the hooks add are found. Linking comes last.
PatchReadResult PatchReader::run(const PatchReadHooks& hooks) {
  PatchReadResult result;
  try {
    const std::int32_t version = in_.i32();
    result.version = version;
    // A newer file stops before anything else is read; its version is kept for the message.
    if (version > kPatchFileVersion) {
      result.status = PatchReadStatus::too_new;
      return result;
    }
    // A version below 1 is reported at byte 0.
    if (version < 1) ArchiveReader::fail_at("unknown file version " + std::to_string(version), 0);
    version_ = version;
    result.contents.version = version;
    read_header(result.contents);
    const std::size_t root_at = in_.offset();
    const std::uint32_t root = read_ref(Want::Container);
    if (!root) ArchiveReader::fail_at("a patch without its top container", root_at);
    // Versions 11 to 15 store a string after the root, which is read and dropped.
    if (version_ > 10 && version_ < 16) in_.string();
    check_graph(root);

    // The files leave the reader now (the hook may take and destroy them).
    for (std::uint32_t f : embedded_) {
      result.contents.embedded_files.emplace_back(static_cast<imbedded_file*>(entries_[f].owned.release()));
      // The pointer is cleared because the hook may destroy the file, and as<> must not reach it
      // afterwards.
      entries_[f].object = nullptr;
    }
    if (hooks.embedded_files) hooks.embedded_files(result.contents.embedded_files);
    if (hooks.module_plugin) {
      for (std::uint32_t n : tree_)
        if (auto* plugin = as<CPlugin>(n)) hooks.module_plugin(plugin->plugin_file);
    }
    resolve_types();
    link(result.contents, root);
    result.status = PatchReadStatus::ok;
    result.warnings = std::move(warnings_);
  } catch (const ArchiveError& e) {
    result.status = PatchReadStatus::damaged;
    result.error = e.what_text();
    result.error_offset = e.offset();
  } catch (const std::bad_alloc&) {
    result.status = PatchReadStatus::damaged;
    result.error = "not enough memory for the patch";
    result.error_offset = in_.offset();
  } catch (const std::exception& e) {
    result.status = PatchReadStatus::damaged;
    result.error = e.what();
    result.error_offset = in_.offset();
  }
  // Contents are cleared on failure, so a caller never sees a partial tree.
  if (result.status != PatchReadStatus::ok) {
    // Objects of the failed read go with the reader; nothing is linked.
    result.contents.root.reset();
    result.contents.skins.clear();
    result.contents.embedded_files.clear();
  }
  return result;
}

}  // namespace

PatchReadResult read_patch(const std::uint8_t* data, std::size_t size, const PatchReadHooks& hooks) {
  try {
    PatchReader reader(data, size);
    // Building the reader allocates its placeholder entry, so a failure there is caught here and
    // reported as damaged.
    return reader.run(hooks);
  } catch (const std::exception& e) {
    PatchReadResult result;
    result.status = PatchReadStatus::damaged;
    result.error = e.what();
    return result;
  }
}

void finish_loaded_tree(CContainer& root, int version) {
  // Only files older than the current version are upgraded; every tree is then told OnLoaded.
  if (version < kPatchFileVersion) root.UpgradeFromVersion(version);
  root.OnLoaded();
}

std::string patch_damaged_message(const std::string& what, std::size_t offset) {
  return "Patch file is damaged: " + what + " at byte " + std::to_string(offset) + ".";
}

std::string patch_too_new_message(int version) {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "Load Cancelled.  File created by a newer version of Morvatone (V%.2f). See Morvatone web site for "
                "latest version.",
                version * 0.01);
  return buf;
}

std::string PatchReadResult::message() const {
  switch (status) {
    case PatchReadStatus::too_new: return patch_too_new_message(version);
    case PatchReadStatus::damaged: return patch_damaged_message(error, error_offset);
    // An ok result has no message and returns an empty string.
    default: return {};
  }
}

}  // namespace mv
