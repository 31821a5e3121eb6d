/*
 * Converts a patch between PatchContents and a JSON text, in both directions. Dumper first gives
 * each non-line object a name unique across the patch. It then writes every object with only the
 * fields that differ from a new object's or a default header's, naming plugs as [module id, plug
 * name or position]. Compiler builds objects depth first, records each id, and queues every
 * reference to another object as a Pending step that runs after the whole root exists, so
 * references may point forward in the text. Failures throw PatchTextError with a path such as
 * "patch.root.children[2].rect".
 */
#include "tools/mvpatch/patch_text.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "document/control.h"
#include "document/line.h"
#include "document/module_records.h"
#include "document/panel_objects.h"
#include "document/patch_classes.h"
#include "document/plug.h"
#include "engine/module_registry.h"
#include "skin/png_info.h"
#include "tools/patchwriter/patch_writer.h"
#include "tools/patchwriter/png_encoder.h"

namespace mv {

using json = nlohmann::ordered_json;

namespace {

// ---- Small helpers -------------------------------------------------------------

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// nlohmann's dump throws on a string that is not valid UTF-8, which makes it the test.
bool valid_utf8(const std::string& s) {
  try {
    (void)json(s).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

// Stored texts are 8-bit; those that are not UTF-8 are taken as Latin-1.
std::string text(const std::string& s) {
  // Only a string that is not valid UTF-8 as a whole is converted. Bytes below 0x80 pass through;
  // each byte from 0x80 up becomes two bytes, so 0xE9 gives 0xC3 (0xC0 | 0xE9 >> 6) and then 0xA9
  // (0x80 | 0xE9 & 0x3F).
  if (valid_utf8(s)) return s;
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// JSON has no NaN or infinity, so these become the strings "nan", "inf" and "-inf", which
// get_number reads back.
json number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

json rect(const Rect& r) { return json::array({r.left, r.top, r.right, r.bottom}); }
json point(const Point& p) { return json::array({p.x, p.y}); }

// Where in the text a value stands, for messages.
struct Where {
  // The dotted path of a value in the text, built as the reader walks down: Where{"patch"} /
  // "root" / "children" and then [3] gives "patch.root.children[3]". Pending steps capture a copy,
  // so a failed reference is reported at the place where it was written.
  std::string path;
  [[noreturn]] void fail(const std::string& what) const { throw PatchTextError(path + ": " + what); }
  Where operator/(const std::string& key) const { return {path + "." + key}; }
  Where operator[](std::size_t i) const { return {path + "[" + std::to_string(i) + "]"}; }
};

double get_number(const json& j, const Where& w) {
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s == "nan") return std::nan("");
    if (s == "inf") return INFINITY;
    if (s == "-inf") return -INFINITY;
  }
  // Strings other than the three above fall through to here; fail never returns.
  w.fail("a number was expected");
}

std::int32_t get_int(const json& j, const Where& w) {
  if (!j.is_number_integer()) w.fail("a whole number was expected");
  const auto v = j.get<std::int64_t>();
  // Accepts INT32_MIN up to UINT32_MAX, so 32-bit unsigned values such as colours and flag sets
  // can be written as positive numbers. Values above INT32_MAX wrap in the cast (4294967295
  // becomes -1), and callers that cast back to std::uint32_t get the same bits.
  if (v < INT32_MIN || v > static_cast<std::int64_t>(UINT32_MAX)) w.fail("number out of range");
  return static_cast<std::int32_t>(v);
}

std::string get_string(const json& j, const Where& w) {
  if (!j.is_string()) w.fail("a text was expected");
  return j.get<std::string>();
}

bool get_bool(const json& j, const Where& w) {
  if (!j.is_boolean()) w.fail("true or false was expected");
  return j.get<bool>();
}

Rect get_rect(const json& j, const Where& w) {
  if (!j.is_array() || j.size() != 4) w.fail("a rectangle [left, top, right, bottom] was expected");
  // Each element is checked with its own index in the path, so a bad right edge is reported at
  // "...rect[2]".
  return {get_int(j[0], w[0]), get_int(j[1], w[1]), get_int(j[2], w[2]), get_int(j[3], w[3])};
}

Point get_point(const json& j, const Where& w) {
  if (!j.is_array() || j.size() != 2) w.fail("a point [x, y] was expected");
  return {get_int(j[0], w[0]), get_int(j[1], w[1])};
}

const json* field(const json& j, const char* key) {
  // nullptr when the key is absent, which lets callers test for a field and read it in one step.
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

std::vector<std::uint8_t> read_file(const std::string& path, const Where& w) {
  // The path is used as given; callers resolve relative names through Compiler::path first.
  std::ifstream in(path, std::ios::binary);
  if (!in) w.fail("cannot read the file \"" + path + "\"");
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The class a new object of the type gets.
std::string default_class(const Module_Info* type) {
  // Builds a throwaway object of the type only to read its runtime class name. A null type, or a
  // type that makes no object, gives an empty text. Dumper writes "class" only when it differs
  // from this.
  if (!type) return "";
  std::unique_ptr<CDocOb> fresh = create_document_object(const_cast<Module_Info*>(type));
  return fresh ? fresh->GetRuntimeClass().name : "";
}

// ---- Dumping -------------------------------------------------------------------------

class Dumper {
 public:
  // Call once per Dumper: the names in ids_ and used_ are never cleared.
  json run(const PatchContents& p);

 private:
  void name_objects(const CContainer& c);
  json object(const CDocOb& d);
  json module_fields(const CUG& m, json& o);
  json plug_ref(const CPlug2* p) const;
  json line(const CLine2& l) const;
  json plug_entry(const CPlug2& p, std::size_t position, const CUG& m) const;
  bool plugs_are_fresh(const CUG& m) const;
  std::string id(const CDocOb* d) const {
    auto it = ids_.find(d);
    return it == ids_.end() ? std::string() : it->second;
  }
  // ids_ maps each object to its name in the text. used_ holds every name taken so far across the
  // whole tree, so no two objects share a name.
  std::map<const CDocOb*, std::string> ids_;
  std::set<std::string> used_;
};

std::string title_of(const CDocOb& d) {
  // A panel box is named by its caption, everything else by its title.
  if (auto* box = dynamic_cast<const CPanelBox2*>(&d)) return box->caption;
  return d.GetTitle();
}

void Dumper::name_objects(const CContainer& c) {
  // A pre-order walk that skips lines, which are never referred to by id. The name is the title,
  // else the type name, else "object". A taken name gets " (2)", " (3)" and so on, so two modules
  // titled "Osc" become "Osc" and "Osc (2)".
  for (std::size_t i = 0; i < c.ChildCount(); ++i) {
    const CDocOb* d = c.ChildAt(i);
    if (dynamic_cast<const CLine2*>(d)) continue;
    std::string base = text(title_of(*d));
    if (base.empty()) base = text(d->TypeName());
    if (base.empty()) base = "object";
    std::string name = base;
    for (int n = 2; used_.count(name); ++n) name = base + " (" + std::to_string(n) + ")";
    used_.insert(name);
    ids_[d] = name;
    if (auto* inner = dynamic_cast<const CContainer*>(d)) name_objects(*inner);
  }
}

json Dumper::plug_ref(const CPlug2* p) const {
  // A missing plug, or one without an owning module, is written as null.
  if (!p || !p->owner) return nullptr;
  const CUG& m = *p->owner;
  const int position = m.IndexOfPlug(p);
  // By name when the name is unique on the module, else by position.
  if (p->IsDeclared()) {
    const std::string name = p->GetName();
    // Only declared plugs count. With two declared plugs named "In", each is written by its
    // position, e.g. ["Mixer", 3]; an empty name also falls back to the position.
    int same = 0;
    for (std::size_t i = 0; i < m.PlugCount(); ++i)
      if (m.PlugAt(i)->IsDeclared() && m.PlugAt(i)->GetName() == name) ++same;
    if (same == 1 && !name.empty()) return json::array({id(&m), text(name)});
  }
  return json::array({id(&m), position});
}

json Dumper::line(const CLine2& l) const {
  json o;
  o["from"] = plug_ref(l.from_plug);
  o["to"] = plug_ref(l.to_plug);
  // "Line" is the default type and is left out. A type the registry did not know keeps its stored
  // name.
  if (l.TypeName() != "Line") o["type"] = text(l.type ? l.TypeName() : l.unresolved_type_name);
  return o;
}

// Plugs exactly as a new module of the type makes them.
bool Dumper::plugs_are_fresh(const CUG& m) const {
  // True only when a new module of the same type has as many plugs and each matches in class, plug
  // index and user name. No container plug may have a partner or differ in direction or type, and
  // no plug may be controlled or a feature. Then module_fields writes only "values", since
  // Compiler rebuilds such plugs from the type alone. A module without a type never counts.
  if (!m.type) return false;
  std::unique_ptr<CDocOb> fresh_object = create_document_object(m.type);
  auto* fresh = dynamic_cast<CUG*>(fresh_object.get());
  if (!fresh || fresh->PlugCount() != m.PlugCount()) return false;
  for (std::size_t i = 0; i < m.PlugCount(); ++i) {
    const CPlug2* a = m.PlugAt(i);
    const CPlug2* b = fresh->PlugAt(i);
    if (std::string(a->GetRuntimeClass().name) != b->GetRuntimeClass().name || a->plug_index != b->plug_index)
      return false;
    auto* an = dynamic_cast<const CPlugNameable*>(a);
    auto* bn = dynamic_cast<const CPlugNameable*>(b);
    // The class names matched above, so bn has the same class as an.
    if (an && an->user_name != bn->user_name) return false;
    if (auto* io = dynamic_cast<const CPlugIO2*>(a)) {
      auto* fio = static_cast<const CPlugIO2*>(b);
      if (io->partner || io->io_direction != fio->io_direction || io->io_type != fio->io_type) return false;
    }
    if (dynamic_cast<const CPlugControled*>(a) || dynamic_cast<const CPlugFeature*>(a)) return false;
  }
  return true;
}

json Dumper::plug_entry(const CPlug2& p, std::size_t position, const CUG& m) const {
  json o;
  const std::string cls = p.GetRuntimeClass().name;
  const InterfaceObjectArray& decl = m.GetDeclarations();
  const InterfaceObject* d = p.plug_index < decl.size() ? &decl[p.plug_index] : nullptr;
  // The class Compiler::plug picks when the text gives none: CPlugIO2 for a container declaration,
  // CPlugNameable for a renamable one, else CPlug2. "class" and "index" are written only when they
  // differ from that default and from the plug's position.
  std::string expected = "CPlug2";
  if (d && d->direction == DR_CONTAINER_IO)
    expected = "CPlugIO2";
  else if (d && (d->flags & IO_RENAME))
    expected = "CPlugNameable";
  if (cls != expected) o["class"] = cls;
  if (p.plug_index != position) o["index"] = p.plug_index;
  // A nameable plug gives its user name, a feature plug its feature name, and a plain plug its
  // declared name. A plug beyond the declarations gets no name.
  if (auto* n = dynamic_cast<const CPlugNameable*>(&p))
    o["name"] = text(n->user_name);
  else if (auto* f = dynamic_cast<const CPlugFeature*>(&p))
    o["name"] = text(f->feature_name);
  else if (d)
    o["name"] = text(d->name);
  o["value"] = text(p.value_text);
  if (auto* io = dynamic_cast<const CPlugIO2*>(&p)) {
    o["direction"] = io->io_direction;
    o["data_type"] = io->io_type;
    o["partner"] = plug_ref(io->partner);
  } else if (auto* c = dynamic_cast<const CPlugControled*>(&p)) {
    o["direction"] = c->own_direction;
    o["data_type"] = c->own_type;
    o["list"] = text(c->own_list_text);
  } else if (auto* f = dynamic_cast<const CPlugFeature*>(&p)) {
    o["direction"] = f->feature_direction;
    o["data_type"] = f->feature_type;
    o["feature_index"] = f->feature_index;
    o["list"] = text(f->feature_list_text);
    if (auto* f3 = dynamic_cast<const CPlugFeature3*>(&p)) o["relay"] = f3->relay;
  }
  return o;
}

json Dumper::module_fields(const CUG& m, json& o) {
  if (m.disabled) o["disabled"] = true;
  // {0, 0, 20, 20} is the module rectangle left out of the text.
  if (!(m.structure_rect == Rect{0, 0, 20, 20})) o["rect"] = rect(m.structure_rect);
  if (plugs_are_fresh(m)) {
    json values = json::object();
    const InterfaceObjectArray& decl = m.GetDeclarations();
    for (std::size_t i = 0; i < m.PlugCount(); ++i) {
      const CPlug2* p = m.PlugAt(i);
      // A container plug's default is taken as an empty text, as in Compiler::plug, so only
      // changed values are written.
      const std::string def = p->plug_index < decl.size() && !dynamic_cast<const CPlugIO2*>(p)
                                  ? decl[p->plug_index].default_value
                                  : std::string();
      if (p->value_text == def) continue;
      const json ref = plug_ref(p);
      // The key is the plug's name when plug_ref chose a name, else "#" and its position, e.g.
      // "#4". Compiler::module_fields reads both forms.
      values[ref[1].is_string() ? ref[1].get<std::string>() : "#" + std::to_string(i)] = text(p->value_text);
    }
    if (!values.empty()) o["values"] = values;
  } else {
    json plugs = json::array();
    for (std::size_t i = 0; i < m.PlugCount(); ++i) plugs.push_back(plug_entry(*m.PlugAt(i), i, m));
    o["plugs"] = plugs;
  }
  return o;
}

json Dumper::object(const CDocOb& d) {
  json o;
  const std::string own_id = id(&d);
  const std::string cls = d.GetRuntimeClass().name;
  o["type"] = text(d.type ? d.TypeName() : d.unresolved_type_name);
  if (cls != default_class(d.type)) o["class"] = cls;
  auto* m = dynamic_cast<const CUG*>(&d);
  if (m) {
    // A module's id is written only when its title would not give the same name. Another object's
    // id is written only when neither its title nor, for an empty title, its type name would give
    // it. This matches the order in which Compiler::object derives a missing id.
    if (own_id != text(m->title)) o["id"] = own_id;
    // The title is written only when it differs from the type name.
    if (m->title != d.TypeName()) o["title"] = text(m->title);
  } else if (own_id != text(title_of(d)) && !(title_of(d).empty() && own_id == text(d.TypeName()))) {
    o["id"] = own_id;
  }
  if (m) module_fields(*m, o);

  if (auto* c = dynamic_cast<const CContainer*>(&d)) {
    if (!(c->panel_rect == Rect{})) o["panel_rect"] = rect(c->panel_rect);
    if (!(c->panel_window_rect == Rect{30, 30, 530, 330})) o["panel_window_rect"] = rect(c->panel_window_rect);
    if (!(c->structure_window_rect == Rect{0, 0, 500, 400})) o["structure_window_rect"] = rect(c->structure_window_rect);
    if (!(c->panel_scroll == Point{})) o["panel_scroll"] = point(c->panel_scroll);
    if (!(c->structure_scroll == Point{})) o["structure_scroll"] = point(c->structure_scroll);
    if (c->open_flags) o["open_flags"] = c->open_flags;
    if (c->skin_name != "default") o["skin"] = text(c->skin_name);
    const auto& names = c->PatchNames();
    std::size_t n = names.size();
    while (n > 0 && names[n - 1] == default_patch_name(static_cast<int>(n - 1))) --n;
    if (n > 0 || names.size() != static_cast<std::size_t>(CUG_with_patches::kPatchCount)) {
      json list = json::array();
      for (std::size_t i = 0; i < n; ++i) list.push_back(text(names[i]));
      o["patch_names"] = list;
    }
    if (c->CurrentPatch()) o["current_patch"] = c->CurrentPatch();
    if (c->hide_spare) o["hide_spare"] = true;
    json children = json::array(), lines = json::array();
    // Stays true only if no non-line child follows a line. Then all lines go into a separate
    // "lines" array; otherwise each line stays in "children" at its own place, so the child order
    // survives a round trip. Compiler tells an inline line by its "from" key.
    bool lines_last = true;
    for (std::size_t i = 0; i < c->ChildCount(); ++i) {
      const bool is_line = dynamic_cast<const CLine2*>(c->ChildAt(i)) != nullptr;
      if (!is_line && !lines.empty()) lines_last = false;
      if (is_line) lines.push_back(line(*static_cast<const CLine2*>(c->ChildAt(i))));
    }
    for (std::size_t i = 0; i < c->ChildCount(); ++i) {
      const CDocOb* child = c->ChildAt(i);
      if (auto* l = dynamic_cast<const CLine2*>(child)) {
        if (!lines_last) children.push_back(line(*l));
      } else {
        children.push_back(object(*child));
      }
    }
    if (!children.empty()) o["children"] = children;
    if (lines_last && !lines.empty()) o["lines"] = lines;
  }
  if (auto* c = dynamic_cast<const CControl*>(&d)) {
    if (c->control_option) o["control_option"] = c->control_option;
    if (c->patch_count != CControl::kDefaultPatchCount) o["patch_count"] = c->patch_count;
    json values = json::array();
    const auto count = static_cast<std::size_t>(std::max(c->patch_count, 0));
    // Integer and number values are padded with zeros, or cut, to patch_count. Text values are
    // taken as stored, whatever their count.
    if (c->value_kind == VK_INT) {
      for (std::size_t i = 0; i < count; ++i) values.push_back(i < c->int_values.size() ? c->int_values[i] : 0);
    } else if (c->value_kind == VK_TEXT) {
      for (const auto& t : c->text_values) values.push_back(text(t));
    } else {
      for (std::size_t i = 0; i < count; ++i) values.push_back(number(i < c->float_values.size() ? c->float_values[i] : 0.0));
    }
    // The shortest form is chosen. With patch_count 4, [7, 7, 7, 7] gives 7 and [5, 0, 0, 0] gives
    // [5], the trailing zeros being restored by Compiler. A text list whose length differs from
    // patch_count, say 2 of 4, is written whole with "value_count": 2.
    const bool exact_size = values.size() == count;
    bool all_same = exact_size && !values.empty();
    for (const auto& v : values) all_same = all_same && v == values[0];
    if (all_same) {
      o["patch_values"] = values[0];
    } else if (!values.empty()) {
      if (exact_size) {
        const json zero = c->value_kind == VK_TEXT ? json("") : c->value_kind == VK_INT ? json(0) : json(0.0);
        while (!values.empty() && values.back() == zero) values.erase(values.size() - 1);
      } else {
        o["value_count"] = values.size();
      }
      o["patch_values"] = values;
    }
    // {0, 0, 10, 10} is the control rectangle left out of the text.
    if (!(c->panel_rect == Rect{0, 0, 10, 10})) o["panel_rect"] = rect(c->panel_rect);
    if (!c->hint.empty()) o["hint"] = text(c->hint);
  }
  if (auto* led = dynamic_cast<const CLED*>(&d)) o["panel_rect"] = rect(led->panel_rect);
  if (auto* keys = dynamic_cast<const Ctl_Keyboard2*>(&d)) o["panel_rect"] = rect(keys->panel_rect);
  if (auto* plugin = dynamic_cast<const CPlugin*>(&d)) o["plugin_file"] = text(plugin->plugin_file);
  if (auto* v = dynamic_cast<const Ctl_VST_Plugin*>(&d)) {
    o["library"] = text(v->library_name);
    o["unique_id"] = v->stored_unique_id;
    o["chunks"] = v->chunk_flag;
    o["parameter_count"] = v->parameter_count;
    o["program_count"] = v->program_count;
    o["current_program"] = v->current_program;
    // With chunks, the plug-in state is the base64 chunk and programs carry only names. Without
    // chunks, each program carries its parameter values.
    if (v->chunk_flag) o["chunk"] = base64_encode(v->chunk);
    json programs = json::array();
    for (const auto& p : v->programs) {
      json e;
      e["name"] = text(p.name);
      if (!v->chunk_flag) {
        json values = json::array();
        for (float f : p.values) values.push_back(number(f));
        e["values"] = values;
      }
      programs.push_back(e);
    }
    o["programs"] = programs;
    o["controllers"] = v->controller_assignments;
  }
  if (auto* s = dynamic_cast<const CStepSeq*>(&d)) {
    o["panel_rect"] = rect(s->panel_rect);
    o["setting"] = s->setting;
    json patterns = json::array();
    for (const auto& steps : s->patterns) {
      json list = json::array();
      for (const auto& step : steps) list.push_back(json::array({step[0], step[1], step[2], step[3]}));
      patterns.push_back(list);
    }
    o["patterns"] = patterns;
    o["flag"] = s->flag;
    o["tail"] = s->tail;
  }
  if (auto* s = dynamic_cast<const CPattSeq*>(&d)) {
    o["tempo"] = number(s->tempo);
    o["chain_mode"] = s->chain_mode;
    o["chain"] = s->chain;
    o["current_pattern"] = s->current_pattern;
    json patterns = json::array();
    if (auto* s2 = dynamic_cast<const CStepSeq2*>(&d)) {
      for (const auto& steps : s2->patterns) {
        json list = json::array();
        // Each step is [note, velocity, spare, modulation, slide], the order Compiler reads the
        // five numbers back in.
        for (const auto& st : steps) list.push_back(json::array({st.note, st.velocity, st.spare, st.modulation, st.slide}));
        patterns.push_back(list);
      }
      o["patterns"] = patterns;
    } else if (auto* dr = dynamic_cast<const CDrumSeq*>(&d)) {
      for (const auto& steps : dr->patterns) patterns.push_back(steps);
      o["patterns"] = patterns;
    }
  }
  if (auto* c = dynamic_cast<const control_ob_base*>(&d)) {
    // null when the control has no target.
    o["target"] = c->target ? json(id(c->target)) : json(nullptr);
    o["panel_rect"] = rect(c->panel_rect);
    if (auto* g = dynamic_cast<const control_group_ob*>(&d)) {
      json members = json::array();
      for (const CDocOb* member : g->members) members.push_back(id(member));
      o["members"] = members;
    }
  }
  if (auto* b = dynamic_cast<const CPanelBox2*>(&d)) {
    o["caption"] = text(b->caption);
    o["panel_rect"] = rect(b->panel_rect);
  }
  if (auto* p = dynamic_cast<const CPortal*>(&d)) {
    o["target_name"] = text(p->target_name);
    o["panel_rect"] = rect(p->panel_rect);
    o["scroll_mode"] = p->scroll_mode;
  }
  if (auto* t = dynamic_cast<const CTabBox*>(&d)) {
    o["tab_list"] = text(t->tab_list);
    o["panel_rect"] = rect(t->panel_rect);
    json list = json::array();
    for (const auto& [object, tab] : t->assignments)
      if (object) list.push_back(json::array({id(object), tab}));
    o["assignments"] = list;
  }
  return o;
}

json Dumper::run(const PatchContents& p) {
  json out;
  out["format"] = "morvatone-patch";
  const PatchHeader& h = p.header;
  // A default-constructed header: each field is written only when it differs from this one.
  const PatchHeader def;
  json header = json::object();
  if (h.title != def.title) header["title"] = text(h.title);
  if (h.unique_id_text != def.unique_id_text) header["unique_id"] = text(h.unique_id_text);
  if (h.about_text != def.about_text) header["about"] = text(h.about_text);
  if (h.mono != def.mono) header["mono"] = h.mono;
  if (h.panel_width || h.panel_height) header["panel_size"] = json::array({h.panel_width, h.panel_height});
  // Bits 1, 2 and 4 get names, and any higher bits go together into other_option_bits. For
  // example, option_flags 0x13 gives instrument, stereo_pairs and other_option_bits 16.
  if (h.option_flags & 1) header["instrument"] = true;
  if (h.option_flags & 2) header["stereo_pairs"] = true;
  if (h.option_flags & 4) header["own_branding"] = true;
  if (h.option_flags & ~7u) header["other_option_bits"] = h.option_flags & ~7u;
  if (h.program_count != def.program_count) header["program_count"] = h.program_count;
  if (h.vendor_text != def.vendor_text) header["vendor"] = text(h.vendor_text);
  if (h.product_text != def.product_text) header["product"] = text(h.product_text);
  if (h.aux_flag_a) header["aux_flag_a"] = true;
  if (h.private_copy) header["private_copy"] = true;
  if (!h.aux_text_a.empty()) header["aux_text_a"] = text(h.aux_text_a);
  if (!h.aux_text_c.empty()) header["aux_text_c"] = text(h.aux_text_c);
  if (h.unused_value) header["unused_value"] = h.unused_value;
  out["header"] = header;
  if (!p.embedded_files.empty()) {
    json files = json::array();
    for (const auto& f : p.embedded_files) files.push_back({{"name", text(f->name)}, {"data", base64_encode(f->data)}});
    out["embedded_files"] = files;
  }
  if (!p.skins.empty()) {
    json skins = json::array();
    for (const auto& s : p.skins) {
      json skin;
      skin["name"] = text(s->name);
      json bitmaps = json::array();
      for (const auto& b : s->bitmaps) {
        if (!b) continue;
        json e;
        e["name"] = text(b->name);
        e["width"] = b->width;
        e["height"] = b->height;
        // A stored PNG is written as is, and raw pixels are encoded to PNG first. A bitmap with
        // neither gets no "png".
        if (!b->png.empty())
          e["png"] = base64_encode(b->png);
        else if (!b->pixels.empty())
          e["png"] = base64_encode(encode_png(b->pixels, b->width, b->height));
        if (auto* a = dynamic_cast<const CAnimBitmap*>(b.get())) {
          e["anim"] = {{"segment_count", a->segment_count}, {"mode", a->anim_mode},
                       {"range", json::array({a->range_a, a->range_b})}, {"handle_rect", rect(a->handle_rect)},
                       {"frame_size", point(a->frame_size)}, {"last_frame", a->last_frame}, {"type", a->type}};
        }
        bitmaps.push_back(e);
      }
      skin["bitmaps"] = bitmaps;
      json fonts = json::array();
      for (const auto& f : s->fonts)
        fonts.push_back({{"category", text(f->category)}, {"face", text(f->face)}, {"size", f->size}, {"colour", f->colour}});
      skin["fonts"] = fonts;
      skins.push_back(skin);
    }
    out["skins"] = skins;
  }
  if (p.root) {
    // The root takes its title as its name before the walk, so no child can take that name.
    ids_[p.root.get()] = text(p.root->title);
    used_.insert(text(p.root->title));
    name_objects(*p.root);
    out["root"] = object(*p.root);
  }
  return out;
}

// ---- Compiling -----------------------------------------------------------------------

class Compiler {
 public:
  // base_dir is the folder that relative file names in the text are taken from.
  explicit Compiler(std::string base_dir) : base_dir_(std::move(base_dir)) {}
  PatchContents run(const json& j);

 private:
  std::unique_ptr<CDocOb> object(const json& j, const Where& w, CContainer* parent);
  void module_fields(CUG& m, const json& j, const Where& w);
  std::unique_ptr<CPlug2> plug(const json& j, const Where& w, std::size_t position, CUG& m);
  CDocOb* find_id(const json& j, const Where& w);
  CPlug2* find_plug(const json& j, const Where& w);
  std::string path(const std::string& name) const {
    // A name starting with "/", or with ":" as its second character (a drive letter), is used as
    // is, and so is an empty name. Anything else is joined to base_dir with "/".
    if (name.empty() || name[0] == '/' || (name.size() > 1 && name[1] == ':')) return name;
    return base_dir_ + "/" + name;
  }

  struct Pending {
    // A deferred step that resolves a reference. Compiler::run runs these in the order they were
    // queued, after the root is complete.
    std::function<void()> apply;
  };
  std::string base_dir_;
  // Every object under each id, duplicates included. A duplicate is an error only when a reference
  // uses that id.
  std::map<std::string, std::vector<CDocOb*>> ids_;
  std::vector<Pending> pending_;
};

CDocOb* Compiler::find_id(const json& j, const Where& w) {
  // Fails when the id is unknown or names more than one object.
  const std::string name = get_string(j, w);
  auto it = ids_.find(name);
  if (it == ids_.end()) w.fail("no object with the id \"" + name + "\"");
  if (it->second.size() != 1) w.fail("the id \"" + name + "\" names " + std::to_string(it->second.size()) + " objects");
  return it->second[0];
}

CPlug2* Compiler::find_plug(const json& j, const Where& w) {
  // A name must be that of a declared plug, and the first match wins. A number is a position in
  // the module's plug list, counted from 0.
  if (!j.is_array() || j.size() != 2) w.fail("a plug [module id, plug name or position] was expected");
  auto* m = dynamic_cast<CUG*>(find_id(j[0], w[0]));
  // find_id succeeded, so j[0] is known to be a string here.
  if (!m) w.fail("\"" + j[0].get<std::string>() + "\" is not a module");
  if (j[1].is_number_integer()) {
    const auto i = j[1].get<std::int64_t>();
    if (i < 0 || static_cast<std::size_t>(i) >= m->PlugCount())
      w[1].fail("module \"" + m->title + "\" has no plug " + std::to_string(i));
    return m->PlugAt(static_cast<std::size_t>(i));
  }
  const std::string name = get_string(j[1], w[1]);
  for (std::size_t i = 0; i < m->PlugCount(); ++i)
    if (m->PlugAt(i)->IsDeclared() && m->PlugAt(i)->GetName() == name) return m->PlugAt(i);
  w[1].fail("module \"" + m->title + "\" has no plug \"" + name + "\"");
}

std::unique_ptr<CPlug2> Compiler::plug(const json& j, const Where& w, std::size_t position, CUG& m) {
  if (!j.is_object()) w.fail("a plug was expected");
  // The plug index defaults to the position in the "plugs" list and must fit in 16 bits.
  std::uint16_t index = static_cast<std::uint16_t>(position);
  if (const json* f = field(j, "index")) {
    const std::int32_t i = get_int(*f, w / "index");
    if (i < 0 || i > 0xFFFF) (w / "index").fail("plug index out of range");
    index = static_cast<std::uint16_t>(i);
  }
  const InterfaceObjectArray& decl = m.GetDeclarations();
  const InterfaceObject* d = index < decl.size() ? &decl[index] : nullptr;
  // The same default-class rule as Dumper::plug_entry, so a dumped plug without "class" comes back
  // with its class.
  std::string cls = d && d->direction == DR_CONTAINER_IO ? "CPlugIO2" : d && (d->flags & IO_RENAME) ? "CPlugNameable" : "CPlug2";
  if (const json* f = field(j, "class")) cls = get_string(*f, w / "class");
  const StoredClass* sc = find_stored_class(cls);
  std::unique_ptr<CObject> o = sc ? create_stored_object(*sc) : nullptr;
  auto* p = dynamic_cast<CPlug2*>(o.get());
  if (!p) (w / "class").fail("\"" + cls + "\" is not a plug class");
  // The object now belongs to owned as a CPlug2; the CObject pointer gives it up so it is not
  // deleted twice.
  o.release();
  std::unique_ptr<CPlug2> owned(p);
  p->plug_index = index;
  const std::string name = field(j, "name") ? get_string(j["name"], w / "name") : (d ? d->name : std::string());
  // Without "value", a plug takes its declaration's default, except a container plug, which starts
  // empty.
  p->value_text = field(j, "value") ? get_string(j["value"], w / "value")
                                    : (d && !dynamic_cast<CPlugIO2*>(p) ? d->default_value : std::string());
  if (auto* n = dynamic_cast<CPlugNameable*>(p)) {
    n->user_name = name;
  } else if (auto* f = dynamic_cast<CPlugFeature*>(p)) {
    f->feature_name = name;
  } else if (d && field(j, "name") && name != d->name) {
    (w / "name").fail("plug " + std::to_string(index) + " of \"" + m.TypeName() + "\" is \"" + d->name + "\", not \"" +
                      name + "\"");
  }
  // Defaults when the text gives none: container plugs get DR_CONTAINER_IO and DT_VOLTS,
  // controlled plugs DR_IN and DT_VOLTS, and feature plugs DR_IN and DT_FLOAT.
  auto direction = [&](int def) { return field(j, "direction") ? get_int(j["direction"], w / "direction") : def; };
  auto data_type = [&](int def) { return field(j, "data_type") ? get_int(j["data_type"], w / "data_type") : def; };
  if (auto* io = dynamic_cast<CPlugIO2*>(p)) {
    io->io_direction = static_cast<std::int16_t>(direction(DR_CONTAINER_IO));
    io->io_type = static_cast<std::int16_t>(data_type(DT_VOLTS));
    if (const json* f = field(j, "partner"); f && !f->is_null()) {
      const json ref = *f;
      const Where pw = w / "partner";
      // Deferred because the partner may belong to a module later in the text. A pair written from
      // both sides passes, since by the second step each plug already points at the other.
      pending_.push_back({[this, io, ref, pw] {
        auto* twin = dynamic_cast<CPlugIO2*>(find_plug(ref, pw));
        if (!twin || twin == io) pw.fail("the partner must be another container plug");
        // Pairs stay two-way at every step, so a refused text leaves a
        // document that can be taken down.
        if ((io->partner && io->partner != twin) || (twin->partner && twin->partner != io))
          pw.fail("a container plug pairs with one plug only");
        io->partner = twin;
        twin->partner = io;
      }});
    }
  } else if (auto* c = dynamic_cast<CPlugControled*>(p)) {
    c->own_direction = direction(DR_IN);
    c->own_type = data_type(DT_VOLTS);
    if (field(j, "list")) c->own_list_text = get_string(j["list"], w / "list");
  } else if (auto* f = dynamic_cast<CPlugFeature*>(p)) {
    f->feature_direction = direction(DR_IN);
    f->feature_type = data_type(DT_FLOAT);
    if (field(j, "feature_index")) f->feature_index = get_int(j["feature_index"], w / "feature_index");
    if (field(j, "list")) f->feature_list_text = get_string(j["list"], w / "list");
    if (auto* f3 = dynamic_cast<CPlugFeature3*>(p); f3 && field(j, "relay"))
      f3->relay = static_cast<std::uint8_t>(get_int(j["relay"], w / "relay"));
  }
  return owned;
}

void Compiler::module_fields(CUG& m, const json& j, const Where& w) {
  // Runs on a module already created, so fields absent from the text keep the new module's values.
  if (const json* f = field(j, "disabled")) m.disabled = get_bool(*f, w / "disabled");
  if (const json* f = field(j, "rect")) m.structure_rect = get_rect(*f, w / "rect");
  // A "plugs" list replaces every plug. The old plugs are released from the last one down, and
  // each entry is built by plug with its position.
  if (const json* f = field(j, "plugs")) {
    if (!f->is_array()) (w / "plugs").fail("a list of plugs was expected");
    while (m.PlugCount()) m.ReleasePlug(m.PlugAt(m.PlugCount() - 1));
    for (std::size_t i = 0; i < f->size(); ++i) m.AppendLoadedPlug(plug((*f)[i], (w / "plugs")[i], i, m));
  }
  // Applied after "plugs", so names and "#N" positions refer to the plugs just built.
  if (const json* f = field(j, "values")) {
    if (!f->is_object()) (w / "values").fail("plug values by plug name were expected");
    for (auto it = f->begin(); it != f->end(); ++it) {
      const std::string key = it.key();
      const Where vw = w / "values" / key;
      CPlug2* target = nullptr;
      if (!key.empty() && key[0] == '#') {
        // "#N" is read as a position; text that is not a number reads as 0.
        const std::size_t i = std::strtoul(key.c_str() + 1, nullptr, 10);
        target = m.PlugAt(i);
      } else {
        for (std::size_t i = 0; i < m.PlugCount() && !target; ++i)
          if (m.PlugAt(i)->IsDeclared() && m.PlugAt(i)->GetName() == key) target = m.PlugAt(i);
      }
      if (!target) vw.fail("module \"" + m.title + "\" has no plug \"" + key + "\"");
      target->value_text = get_string(it.value(), vw);
    }
  }
}

std::unique_ptr<CDocOb> Compiler::object(const json& j, const Where& w, CContainer* parent) {
  if (!j.is_object()) w.fail("an object was expected");
  // An unknown type name is an error only when no class is given. With a class, the name is kept
  // in unresolved_type_name below.
  const std::string type_name = field(j, "type") ? get_string(j["type"], w / "type") : std::string();
  Module_Info* type = type_name.empty() ? nullptr : registry().find(type_name);
  std::unique_ptr<CDocOb> d;
  // With "class", the object comes from the stored-class table and "type" is optional; legacy
  // graphic, line and panel box layouts are refused. Without "class", the registry type builds a
  // new object.
  if (const json* f = field(j, "class")) {
    const std::string cls = get_string(*f, w / "class");
    const StoredClass* sc = find_stored_class(cls);
    std::unique_ptr<CObject> o = sc ? create_stored_object(*sc) : nullptr;
    if (!dynamic_cast<CDocOb*>(o.get()) || sc->layout == RecordLayout::LegacyGraphic ||
        sc->layout == RecordLayout::LegacyLine || sc->layout == RecordLayout::LegacyPanelBox)
      (w / "class").fail("\"" + cls + "\" is not a patch object class");
    d.reset(static_cast<CDocOb*>(o.release()));
    d->type = type;
    // Without a plug list the module gets the plugs of a new one.
    if (type && !field(j, "plugs")) d->Initialise();
  } else {
    if (!type) (w / "type").fail(type_name.empty() ? "a type or a class is needed" : "unknown module type \"" + type_name + "\"");
    d = create_document_object(type);
    if (!d) (w / "type").fail("module type \"" + type_name + "\" cannot be created");
  }
  // A type name the registry does not know survives here, so Dumper writes it back.
  if (!type && !type_name.empty()) d->unresolved_type_name = type_name;
  auto* m = dynamic_cast<CUG*>(d.get());
  if (m && field(j, "title")) m->title = get_string(j["title"], w / "title");
  // The id is the "id" field, else a panel box's caption, else the object's title, else the type
  // name. Dumper relies on this order when it leaves "id" out.
  std::string id;
  if (const json* f = field(j, "id")) {
    id = get_string(*f, w / "id");
  } else if (auto* box = dynamic_cast<CPanelBox2*>(d.get())) {
    id = field(j, "caption") ? get_string(j["caption"], w / "caption") : box->caption;
  } else {
    id = d->GetTitle();
  }
  if (id.empty()) id = type_name;
  // Registered before the children are built, so a parent's id is in the table first. Nothing is
  // looked up until the pending steps run.
  ids_[id].push_back(d.get());
  if (m) module_fields(*m, j, w);
  (void)parent;

  if (auto* c = dynamic_cast<CContainer*>(d.get())) {
    if (const json* f = field(j, "panel_rect")) c->panel_rect = get_rect(*f, w / "panel_rect");
    if (const json* f = field(j, "panel_window_rect")) c->panel_window_rect = get_rect(*f, w / "panel_window_rect");
    if (const json* f = field(j, "structure_window_rect"))
      c->structure_window_rect = get_rect(*f, w / "structure_window_rect");
    if (const json* f = field(j, "panel_scroll")) c->panel_scroll = get_point(*f, w / "panel_scroll");
    if (const json* f = field(j, "structure_scroll")) c->structure_scroll = get_point(*f, w / "structure_scroll");
    if (const json* f = field(j, "open_flags")) c->open_flags = static_cast<std::uint32_t>(get_int(*f, w / "open_flags"));
    if (const json* f = field(j, "skin")) c->skin_name = get_string(*f, w / "skin");
    if (const json* f = field(j, "patch_names")) {
      if (!f->is_array()) (w / "patch_names").fail("a list of names was expected");
      std::vector<std::string> names;
      for (std::size_t i = 0; i < f->size(); ++i) names.push_back(get_string((*f)[i], (w / "patch_names")[i]));
      c->LoadPatchNames(std::move(names));
    }
    if (const json* f = field(j, "current_patch")) c->LoadCurrentPatch(get_int(*f, w / "current_patch"));
    if (const json* f = field(j, "hide_spare")) c->hide_spare = get_bool(*f, w / "hide_spare");
    std::vector<std::pair<json, Where>> lines;
    // A line becomes a child at once, at its place in the order, and its ends are looked up later.
    // A missing "from" or "to" becomes null, which find_plug refuses.
    auto add_line = [&](const json& lj, const Where& lw) {
      auto line = std::make_unique<CLine2>();
      CLine2* raw = line.get();
      if (const json* t = field(lj, "type")) {
        const std::string name = get_string(*t, lw / "type");
        raw->type = name.empty() ? nullptr : registry().find(name);
        if (!raw->type) raw->unresolved_type_name = name;
      }
      c->AppendLoadedChild(std::move(line));
      const json from = lj.contains("from") ? lj["from"] : json(nullptr);
      const json to = lj.contains("to") ? lj["to"] : json(nullptr);
      pending_.push_back({[this, raw, from, to, lw] {
        CPlug2* a = find_plug(from, lw / "from");
        CPlug2* b = find_plug(to, lw / "to");
        // A line from a plug to itself is refused; otherwise each end then lists the line.
        if (a == b) lw.fail("a line must join two plugs");
        raw->from_plug = a;
        raw->to_plug = b;
        a->lines.push_back(raw);
        b->lines.push_back(raw);
      }});
    };
    if (const json* f = field(j, "children")) {
      if (!f->is_array()) (w / "children").fail("a list of objects was expected");
      for (std::size_t i = 0; i < f->size(); ++i) {
        const json& cj = (*f)[i];
        // Inside "children", an object with a "from" key is a line; anything else is a patch
        // object.
        if (cj.is_object() && cj.contains("from"))
          add_line(cj, (w / "children")[i]);
        else
          c->AppendLoadedChild(object(cj, (w / "children")[i], c));
      }
    }
    if (const json* f = field(j, "lines")) {
      if (!f->is_array()) (w / "lines").fail("a list of lines was expected");
      for (std::size_t i = 0; i < f->size(); ++i) add_line((*f)[i], (w / "lines")[i]);
    }
  }
  if (auto* c = dynamic_cast<CControl*>(d.get())) {
    if (const json* f = field(j, "control_option")) c->control_option = get_int(*f, w / "control_option");
    if (const json* f = field(j, "patch_count")) {
      c->patch_count = get_int(*f, w / "patch_count");
      if (c->patch_count < 0) (w / "patch_count").fail("a patch count cannot be negative");
      // Re-applies the current value kind once the count has changed.
      c->SetValueKind(c->value_kind);
    }
    if (const json* f = field(j, "patch_values")) {
      const Where vw = w / "patch_values";
      const auto count = static_cast<std::size_t>(c->patch_count);
      json list = *f;
      // A single value stands for all patch_count values, the reverse of Dumper's one-value form.
      if (!list.is_array()) list = json::array_t(count, *f);
      // The array length is the larger of patch_count and the list length, unless "value_count"
      // sets it; integer and number arrays are still never shorter than patch_count. patch_count 4
      // with [5] gives 5, 0, 0, 0. Entries past the array length are ignored.
      std::size_t size = std::max(count, list.size());
      if (const json* n = field(j, "value_count")) size = static_cast<std::size_t>(get_int(*n, w / "value_count"));
      if (c->value_kind == VK_INT) {
        c->int_values.assign(std::max(size, count), 0);
        for (std::size_t i = 0; i < list.size() && i < c->int_values.size(); ++i) c->int_values[i] = get_int(list[i], vw[i]);
      } else if (c->value_kind == VK_TEXT) {
        c->text_values.assign(size, std::string());
        for (std::size_t i = 0; i < list.size() && i < size; ++i) c->text_values[i] = get_string(list[i], vw[i]);
      } else {
        c->float_values.assign(std::max(size, count), 0.0);
        for (std::size_t i = 0; i < list.size() && i < c->float_values.size(); ++i)
          c->float_values[i] = get_number(list[i], vw[i]);
      }
    }
    if (const json* f = field(j, "panel_rect")) c->panel_rect = get_rect(*f, w / "panel_rect");
    if (const json* f = field(j, "hint")) c->hint = get_string(*f, w / "hint");
  }
  if (auto* led = dynamic_cast<CLED*>(d.get()); led && field(j, "panel_rect"))
    led->panel_rect = get_rect(j["panel_rect"], w / "panel_rect");
  if (auto* keys = dynamic_cast<Ctl_Keyboard2*>(d.get()); keys && field(j, "panel_rect"))
    keys->panel_rect = get_rect(j["panel_rect"], w / "panel_rect");
  if (auto* plugin = dynamic_cast<CPlugin*>(d.get()); plugin && field(j, "plugin_file"))
    plugin->plugin_file = get_string(j["plugin_file"], w / "plugin_file");
  if (auto* v = dynamic_cast<Ctl_VST_Plugin*>(d.get())) {
    if (field(j, "library")) v->library_name = get_string(j["library"], w / "library");
    if (field(j, "unique_id")) v->stored_unique_id = get_int(j["unique_id"], w / "unique_id");
    if (field(j, "chunks")) v->chunk_flag = get_bool(j["chunks"], w / "chunks");
    if (field(j, "parameter_count")) v->parameter_count = get_int(j["parameter_count"], w / "parameter_count");
    if (field(j, "program_count")) v->program_count = get_int(j["program_count"], w / "program_count");
    if (field(j, "current_program")) v->current_program = get_int(j["current_program"], w / "current_program");
    if (field(j, "chunk")) v->chunk = base64_decode(get_string(j["chunk"], w / "chunk"));
    if (const json* f = field(j, "programs")) {
      for (std::size_t i = 0; i < f->size(); ++i) {
        const json& pj = (*f)[i];
        Ctl_VST_Plugin::StoredProgram program;
        if (field(pj, "name")) program.name = get_string(pj["name"], (w / "programs")[i] / "name");
        if (const json* vals = field(pj, "values"))
          for (std::size_t k = 0; k < vals->size(); ++k)
            program.values.push_back(static_cast<float>(get_number((*vals)[k], (w / "programs")[i] / "values")));
        v->programs.push_back(std::move(program));
      }
    }
    if (const json* f = field(j, "controllers"))
      for (std::size_t i = 0; i < f->size(); ++i) v->controller_assignments.push_back(get_int((*f)[i], (w / "controllers")[i]));
    // Without "program_count", the count is the number of programs given.
    if (!field(j, "program_count")) v->program_count = static_cast<std::int32_t>(v->programs.size());
  }
  if (auto* s = dynamic_cast<CStepSeq*>(d.get())) {
    if (field(j, "panel_rect")) s->panel_rect = get_rect(j["panel_rect"], w / "panel_rect");
    if (field(j, "setting")) s->setting = get_int(j["setting"], w / "setting");
    if (const json* f = field(j, "patterns")) {
      s->patterns.clear();
      for (std::size_t i = 0; i < f->size(); ++i) {
        std::vector<std::array<std::int32_t, 4>> steps;
        for (std::size_t k = 0; k < (*f)[i].size(); ++k) {
          const json& st = (*f)[i][k];
          const Where sw = (w / "patterns")[i][k];
          if (!st.is_array() || st.size() != 4) sw.fail("a step of four numbers was expected");
          steps.push_back({get_int(st[0], sw), get_int(st[1], sw), get_int(st[2], sw), get_int(st[3], sw)});
        }
        s->patterns.push_back(std::move(steps));
      }
    }
    if (field(j, "flag")) s->flag = get_int(j["flag"], w / "flag");
    if (const json* f = field(j, "tail"))
      for (std::size_t i = 0; i < f->size(); ++i) s->tail.push_back(get_int((*f)[i], (w / "tail")[i]));
  }
  if (auto* s = dynamic_cast<CPattSeq*>(d.get())) {
    if (field(j, "tempo")) s->tempo = static_cast<float>(get_number(j["tempo"], w / "tempo"));
    if (field(j, "chain_mode")) s->chain_mode = get_bool(j["chain_mode"], w / "chain_mode");
    if (const json* f = field(j, "chain")) {
      s->chain.clear();
      // For example, [3, 1] becomes 3, 1 and then -1 up to 100 entries; a longer chain is kept
      // whole.
      for (std::size_t i = 0; i < f->size(); ++i) s->chain.push_back(get_int((*f)[i], (w / "chain")[i]));
      // As read from a file: 100 entries, those not given end the chain.
      if (s->chain.size() < 100) s->chain.resize(100, -1);
    }
    if (field(j, "current_pattern")) s->current_pattern = get_int(j["current_pattern"], w / "current_pattern");
    if (const json* f = field(j, "patterns")) {
      if (!f->is_array() || f->size() > static_cast<std::size_t>(CPattSeq::kPatterns))
        (w / "patterns").fail("at most 32 patterns");
      if (auto* s2 = dynamic_cast<CStepSeq2*>(s)) {
        // All kPatterns patterns exist afterwards, and those the text leaves out are empty.
        s2->patterns.assign(CPattSeq::kPatterns, {});
        for (std::size_t i = 0; i < f->size(); ++i)
          for (std::size_t k = 0; k < (*f)[i].size(); ++k) {
            const json& st = (*f)[i][k];
            const Where sw = (w / "patterns")[i][k];
            if (!st.is_array() || st.size() != 5) sw.fail("a step of five numbers was expected");
            s2->patterns[i].push_back(
                {get_int(st[0], sw), get_int(st[1], sw), get_int(st[2], sw), get_int(st[3], sw), get_int(st[4], sw)});
          }
      } else if (auto* dr = dynamic_cast<CDrumSeq*>(s)) {
        dr->patterns.assign(CPattSeq::kPatterns, {});
        for (std::size_t i = 0; i < f->size(); ++i)
          for (std::size_t k = 0; k < (*f)[i].size(); ++k) dr->patterns[i].push_back(get_int((*f)[i][k], (w / "patterns")[i][k]));
      }
    }
  }
  if (auto* c = dynamic_cast<control_ob_base*>(d.get())) {
    if (field(j, "panel_rect")) c->panel_rect = get_rect(j["panel_rect"], w / "panel_rect");
    if (const json* f = field(j, "target"); f && !f->is_null()) {
      const json ref = *f;
      // Deferred, since the target may come later in the text.
      pending_.push_back({[this, c, ref, w] { c->target = find_id(ref, w / "target"); }});
    }
    if (auto* g = dynamic_cast<control_group_ob*>(c)) {
      if (const json* f = field(j, "members")) {
        const json list = *f;
        pending_.push_back({[this, g, list, w] {
          // Members keep the order of the list.
          for (std::size_t i = 0; i < list.size(); ++i) g->members.push_back(find_id(list[i], (w / "members")[i]));
        }});
      }
    }
  }
  if (auto* b = dynamic_cast<CPanelBox2*>(d.get())) {
    if (field(j, "caption")) b->caption = get_string(j["caption"], w / "caption");
    if (field(j, "panel_rect")) b->panel_rect = get_rect(j["panel_rect"], w / "panel_rect");
  }
  if (auto* p = dynamic_cast<CPortal*>(d.get())) {
    if (field(j, "target_name")) p->target_name = get_string(j["target_name"], w / "target_name");
    if (field(j, "panel_rect")) p->panel_rect = get_rect(j["panel_rect"], w / "panel_rect");
    if (field(j, "scroll_mode")) p->scroll_mode = get_int(j["scroll_mode"], w / "scroll_mode");
  }
  if (auto* t = dynamic_cast<CTabBox*>(d.get())) {
    if (field(j, "tab_list")) t->tab_list = get_string(j["tab_list"], w / "tab_list");
    if (field(j, "panel_rect")) t->panel_rect = get_rect(j["panel_rect"], w / "panel_rect");
    if (const json* f = field(j, "assignments")) {
      const json list = *f;
      pending_.push_back({[this, t, list, w] {
        for (std::size_t i = 0; i < list.size(); ++i) {
          const Where aw = (w / "assignments")[i];
          if (!list[i].is_array() || list[i].size() != 2) aw.fail("[object id, tab number] was expected");
          t->assignments.emplace_back(find_id(list[i][0], aw), get_int(list[i][1], aw));
        }
      }});
    }
  }
  return d;
}

PatchContents Compiler::run(const json& j) {
  // The order is header, embedded files, skins, the root tree, then every pending step. A failing
  // step throws, and the half-built patch goes with p as the stack unwinds.
  const Where w{"patch"};
  if (!j.is_object()) w.fail("a patch object was expected");
  PatchContents p;
  if (const json* h = field(j, "header")) {
    const Where hw = w / "header";
    PatchHeader& o = p.header;
    if (field(*h, "title")) o.title = get_string((*h)["title"], hw / "title");
    if (field(*h, "unique_id")) o.unique_id_text = get_string((*h)["unique_id"], hw / "unique_id");
    if (field(*h, "about")) o.about_text = get_string((*h)["about"], hw / "about");
    if (field(*h, "mono")) o.mono = get_bool((*h)["mono"], hw / "mono");
    if (const json* f = field(*h, "panel_size")) {
      const Point size = get_point(*f, hw / "panel_size");
      o.panel_width = size.x;
      o.panel_height = size.y;
    }
    // Each named option sets its bit only when true; false leaves the bit clear.
    if (field(*h, "instrument") && get_bool((*h)["instrument"], hw / "instrument")) o.option_flags |= 1;
    if (field(*h, "stereo_pairs") && get_bool((*h)["stereo_pairs"], hw / "stereo_pairs")) o.option_flags |= 2;
    if (field(*h, "own_branding") && get_bool((*h)["own_branding"], hw / "own_branding")) o.option_flags |= 4;
    if (field(*h, "other_option_bits"))
      o.option_flags |= static_cast<std::uint32_t>(get_int((*h)["other_option_bits"], hw / "other_option_bits")) & ~7u;
    if (field(*h, "program_count")) o.program_count = get_int((*h)["program_count"], hw / "program_count");
    if (field(*h, "vendor")) o.vendor_text = get_string((*h)["vendor"], hw / "vendor");
    if (field(*h, "product")) o.product_text = get_string((*h)["product"], hw / "product");
    if (field(*h, "aux_flag_a")) o.aux_flag_a = get_bool((*h)["aux_flag_a"], hw / "aux_flag_a");
    if (field(*h, "private_copy")) o.private_copy = get_bool((*h)["private_copy"], hw / "private_copy");
    if (field(*h, "aux_text_a")) o.aux_text_a = get_string((*h)["aux_text_a"], hw / "aux_text_a");
    if (field(*h, "aux_text_c")) o.aux_text_c = get_string((*h)["aux_text_c"], hw / "aux_text_c");
    if (field(*h, "unused_value")) o.unused_value = get_int((*h)["unused_value"], hw / "unused_value");
  }
  if (const json* f = field(j, "embedded_files")) {
    for (std::size_t i = 0; i < f->size(); ++i) {
      const json& e = (*f)[i];
      const Where ew = (w / "embedded_files")[i];
      auto file = std::make_unique<imbedded_file>();
      // "name" is required: a missing one reads as null, which get_string refuses.
      file->name = get_string(e.value("name", json(nullptr)), ew / "name");
      // Inline base64 "data" wins over "file"; with neither, the file is empty.
      if (field(e, "data"))
        file->data = base64_decode(get_string(e["data"], ew / "data"));
      else if (field(e, "file"))
        file->data = read_file(path(get_string(e["file"], ew / "file")), ew / "file");
      // The size follows the data actually read.
      file->size = static_cast<std::int32_t>(file->data.size());
      p.embedded_files.push_back(std::move(file));
    }
  }
  if (const json* f = field(j, "skins")) {
    for (std::size_t i = 0; i < f->size(); ++i) {
      const json& s = (*f)[i];
      const Where sw = (w / "skins")[i];
      auto skin = std::make_unique<SkinInfo>(get_string(s.value("name", json(nullptr)), sw / "name"), 0);
      if (const json* bs = field(s, "bitmaps")) {
        for (std::size_t k = 0; k < bs->size(); ++k) {
          const json& b = (*bs)[k];
          const Where bw = (sw / "bitmaps")[k];
          std::shared_ptr<CSkinBitmap> bitmap;
          CAnimBitmap* anim = nullptr;
          // An "anim" key makes the bitmap a CAnimBitmap.
          if (field(b, "anim")) {
            auto a = std::make_shared<CAnimBitmap>();
            anim = a.get();
            bitmap = a;
          } else {
            bitmap = std::make_shared<CSkinBitmap>();
          }
          bitmap->name = get_string(b.value("name", json(nullptr)), bw / "name");
          if (field(b, "png")) bitmap->png = base64_decode(get_string(b["png"], bw / "png"));
          // When both are given, png_file replaces png.
          if (field(b, "png_file")) bitmap->png = read_file(path(get_string(b["png_file"], bw / "png_file")), bw / "png_file");
          if (!bitmap->png.empty()) {
            PngHeader header;
            std::string why;
            // Width and height come from the PNG header, and a given "width" or "height" must then
            // match it. Without a PNG they are taken as given.
            if (!read_png_header(bitmap->png.data(), bitmap->png.size(), header, &why)) bw.fail(why);
            bitmap->width = header.width;
            bitmap->height = header.height;
          }
          if (field(b, "width") && get_int(b["width"], bw / "width") != bitmap->width && !bitmap->png.empty())
            (bw / "width").fail("the PNG image is " + std::to_string(bitmap->width) + " pixels wide");
          if (field(b, "height") && get_int(b["height"], bw / "height") != bitmap->height && !bitmap->png.empty())
            (bw / "height").fail("the PNG image is " + std::to_string(bitmap->height) + " pixels high");
          if (bitmap->png.empty()) {
            if (field(b, "width")) bitmap->width = get_int(b["width"], bw / "width");
            if (field(b, "height")) bitmap->height = get_int(b["height"], bw / "height");
          }
          if (anim) {
            const json& a = b["anim"];
            const Where aw = bw / "anim";
            if (field(a, "segment_count")) anim->segment_count = get_int(a["segment_count"], aw / "segment_count");
            if (field(a, "mode")) anim->anim_mode = get_int(a["mode"], aw / "mode");
            if (const json* r = field(a, "range")) {
              const Point range = get_point(*r, aw / "range");
              anim->range_a = range.x;
              anim->range_b = range.y;
            }
            if (field(a, "handle_rect")) anim->handle_rect = get_rect(a["handle_rect"], aw / "handle_rect");
            if (field(a, "frame_size")) anim->frame_size = get_point(a["frame_size"], aw / "frame_size");
            if (field(a, "last_frame")) anim->last_frame = get_int(a["last_frame"], aw / "last_frame");
            if (field(a, "type")) anim->type = get_int(a["type"], aw / "type");
          }
          skin->bitmaps.push_back(bitmap);
        }
      }
      if (const json* fs = field(s, "fonts")) {
        for (std::size_t k = 0; k < fs->size(); ++k) {
          const json& fj = (*fs)[k];
          const Where fw = (sw / "fonts")[k];
          auto font = std::make_unique<SkinFontInfo>();
          if (field(fj, "category")) font->category = get_string(fj["category"], fw / "category");
          if (field(fj, "face")) font->face = get_string(fj["face"], fw / "face");
          if (field(fj, "size")) font->size = get_int(fj["size"], fw / "size");
          if (field(fj, "colour")) font->colour = static_cast<std::uint32_t>(get_int(fj["colour"], fw / "colour"));
          skin->fonts.push_back(std::move(font));
        }
      }
      p.skins.push_back(std::move(skin));
    }
  }
  const json* root = field(j, "root");
  if (!root) w.fail("the patch needs its \"root\" container");
  std::unique_ptr<CDocOb> r = object(*root, w / "root", nullptr);
  // The root is built like any other object and only then checked to be a container.
  if (!dynamic_cast<CContainer*>(r.get())) (w / "root").fail("the root must be a container");
  p.root.reset(static_cast<CContainer*>(r.release()));
  // Run only now, when every id in the patch is known.
  for (const Pending& pending : pending_) pending.apply();
  return p;
}

}  // namespace

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Four characters for each started group of three bytes.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes of the last group count as zero, and their characters become '=': the single
    // byte 0x4D gives "TQ==".
    const std::uint32_t n = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kB64[(n >> 18) & 63];
    out += kB64[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kB64[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kB64[n & 63] : '=';
  }
  return out;
}

std::vector<std::uint8_t> base64_decode(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    // A NUL character is refused separately, since strchr would find the table's terminator.
    const char* p = c ? std::strchr(kB64, c) : nullptr;
    if (!p) {
      // Padding, line breaks and spaces are skipped wherever they stand; any other character
      // throws.
      if (c == '=' || c == '\n' || c == '\r' || c == ' ') continue;
      throw PatchTextError("invalid base64 text");
    }
    acc = (acc << 6) | static_cast<std::uint32_t>(p - kB64);
    bits += 6;
    // Each character adds six bits, and a byte is taken once eight are held, so four characters
    // give three bytes. Bits left over at the end are dropped, and higher bits shifted out of acc
    // are never needed.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

// A new Dumper for each call, so names from an earlier patch never carry over.
json patch_to_text(const PatchContents& patch) { return Dumper().run(patch); }

PatchContents patch_from_text(const json& text, const std::string& base_dir) {
  try {
    PatchContents patch = Compiler(base_dir).run(text);
    // What the plug-in would refuse is refused here, with the same words,
    // rather than compiled into a file that does not load.
    const std::vector<std::uint8_t> bytes = write_patch(patch);
    const PatchReadResult check = read_patch(bytes.data(), bytes.size());
    if (check.status != PatchReadStatus::ok) throw PatchTextError("patch: " + check.error + ".");
    return patch;
  } catch (const PatchTextError&) {
    throw;
  } catch (const std::exception& e) {
    // Other exceptions get the same "patch: " prefix, while PatchTextError passes through
    // unchanged.
    throw PatchTextError(std::string("patch: ") + e.what());
  }
}

}  // namespace mv
