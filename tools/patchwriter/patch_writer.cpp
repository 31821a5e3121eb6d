// Writing a patch archive of the current version: every object is written
// in full where it is first met and by number afterwards, in the layouts the
// reader takes.
#include "tools/patchwriter/patch_writer.h"

#include <map>
#include <stdexcept>
#include <unordered_map>

#include "archive/archive.h"
#include "document/control.h"
#include "document/document.h"
#include "document/line.h"
#include "document/module_records.h"
#include "document/panel_objects.h"
#include "document/patch_classes.h"
#include "document/patch_file.h"
#include "document/plug.h"
#include "engine/module_registry.h"
#include "tools/patchwriter/png_encoder.h"

namespace mv {

namespace {

using L = RecordLayout;

// Serialises one patch. Classes and objects draw numbers from a single counter, so a later mention
// of either is written as a short tag instead of in full. Each writer is meant for a single run.
class PatchWriter {
 public:
  std::vector<std::uint8_t> run(const PatchContents& contents);

 private:
  // Writes null, a back-reference or a full record. Every link between objects in the tree passes
  // through here.
  void ref(const CObject* object);
  // Small numbers fit in one u16 with kClassTag set for classes. From kBigObjectTag upward, that
  // marker is followed by a u32 carrying kBigClassTag.
  void tag(std::uint32_t number, bool is_class);
  void record(const CObject& object, const StoredClass& cls);
  void docob_part(const CDocOb& d);
  void module(const CUG& m);
  void plug(const CPlug2& p);
  void control(const CControl& c);
  void patt_seq(const CPattSeq& s);
  void bitmap(const CSkinBitmap& b);
  template <class T>
  const T& as(const CObject& o, const StoredClass& cls) {
    const T* p = dynamic_cast<const T*>(&o);
    if (!p) throw std::invalid_argument(std::string("object of class ") + cls.name + " of an unexpected kind");
    return *p;
  }

  ArchiveWriter out_;
  // Shared by classes and objects and starting at 1. The first object of a new class takes 1 for
  // its class and 2 for itself, and the next object of that class takes 3.
  std::uint32_t next_ = 1;
  // Keyed by runtime class name. It decides whether a class is announced with kNewClassTag or
  // given as a class tag.
  std::map<std::string, std::uint32_t> classes_;
  // Keyed by address, so an object reached twice is written in full only the first time.
  std::unordered_map<const CObject*, std::uint32_t> objects_;
};

void PatchWriter::tag(std::uint32_t number, bool is_class) {
  if (number < kBigObjectTag) {
    out_.u16(static_cast<std::uint16_t>(is_class ? (number | kClassTag) : number));
  } else {
    out_.u16(kBigObjectTag);
    out_.u32(is_class ? (number | kBigClassTag) : number);
  }
}

void PatchWriter::ref(const CObject* object) {
  if (!object) {
    out_.u16(kNullTag);
    return;
  }
  // An object seen before costs only its number, with no class information.
  if (auto it = objects_.find(object); it != objects_.end()) {
    tag(it->second, false);
    return;
  }
  const RuntimeClassInfo& info = object->GetRuntimeClass();
  const StoredClass* cls = find_stored_class(info.name);
  // Legacy layouts can appear in the class table but are refused here, before any byte of the
  // object is written.
  if (!cls || cls->layout == L::LegacyGraphic || cls->layout == L::LegacyLine || cls->layout == L::LegacyPanelBox)
    throw std::invalid_argument(std::string("class ") + info.name + " has no stored form");
  if (auto it = classes_.find(info.name); it != classes_.end()) {
    tag(it->second, true);
  } else {
    // A new class is announced as tag, schema, name length and name bytes, and then takes the next
    // number.
    const std::string name = info.name;
    out_.u16(kNewClassTag);
    out_.u16(static_cast<std::uint16_t>(cls->schema));
    out_.u16(static_cast<std::uint16_t>(name.size()));
    out_.bytes(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    classes_[name] = next_++;
  }
  // The number is recorded before the body is written, so a cycle such as plug, line, plug ends in
  // a back-reference instead of endless recursion.
  objects_[object] = next_++;
  record(*object, *cls);
}

// Uses the resolved type's name when there is one, and otherwise the stored unresolved name, so
// unknown module types keep their name.
void PatchWriter::docob_part(const CDocOb& d) { out_.string(d.type ? d.type->type_name() : d.unresolved_type_name); }

void PatchWriter::module(const CUG& m) {
  docob_part(m);
  out_.count(static_cast<std::uint32_t>(m.PlugCount()));
  // Plugs are written in full inside their module. Their lines follow through ref, and so do the
  // lines' other plugs.
  for (std::size_t i = 0; i < m.PlugCount(); ++i) ref(m.PlugAt(i));
  out_.string(m.title);
  out_.i16(m.disabled ? 1 : 0);
  out_.rect(m.structure_rect);
}

void PatchWriter::plug(const CPlug2& p) {
  out_.u16(p.plug_index);
  out_.string(p.value_text);
  out_.count(static_cast<std::uint32_t>(p.lines.size()));
  for (const CLine2* line : p.lines) ref(line);
}

void PatchWriter::control(const CControl& c) {
  module(c);
  out_.i32(c.control_option);
  // A negative patch count is written as 0. The int and float arrays are then padded with zeros,
  // or cut, to exactly that many entries.
  const std::int32_t k = c.patch_count > 0 ? c.patch_count : 0;
  out_.i32(k);
  const auto n = static_cast<std::size_t>(k);
  switch (c.value_kind) {
    case VK_INT:
      for (std::size_t i = 0; i < n; ++i) out_.i32(i < c.int_values.size() ? c.int_values[i] : 0);
      break;
    case VK_TEXT:
      // Text values carry their own count and do not follow patch_count.
      out_.count(static_cast<std::uint32_t>(c.text_values.size()));
      for (const std::string& t : c.text_values) out_.string(t);
      break;
    default:
      for (std::size_t i = 0; i < n; ++i) out_.f64(i < c.float_values.size() ? c.float_values[i] : 0.0);
      break;
  }
  out_.rect(c.panel_rect);
  out_.string(c.hint);
}

void PatchWriter::patt_seq(const CPattSeq& s) {
  control(s);
  // Always a constant 0 between the control part and the tempo.
  out_.i32(0);
  out_.f32(s.tempo);
  out_.i32(s.chain_mode ? 1 : 0);
  out_.i32(static_cast<std::int32_t>(s.chain.size()));
  for (std::int32_t c : s.chain) out_.i32(c);
  out_.i32(s.current_pattern);
}

void PatchWriter::bitmap(const CSkinBitmap& b) {
  out_.i32(b.height);
  out_.i32(b.width);
  out_.string(b.name);
  // Stored PNG bytes are preferred. Pixels are encoded only when their count equals width*height
  // (4×2 needs 8), and anything else is written with length 0.
  if (!b.png.empty()) {
    out_.i32(static_cast<std::int32_t>(b.png.size()));
    out_.bytes(b.png);
  } else if (b.width > 0 && b.height > 0 &&
             b.pixels.size() == static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height)) {
    const std::vector<std::uint8_t> png = encode_png(b.pixels, b.width, b.height);
    out_.i32(static_cast<std::int32_t>(png.size()));
    out_.bytes(png);
  } else {
    out_.i32(0);  // no image
  }
}

// Writes the body for the object's stored layout. Each layout begins with the part of its base
// layout, for example module or control, and then appends its own fields.
void PatchWriter::record(const CObject& o, const StoredClass& cls) {
  switch (cls.layout) {
    case L::DocOb: docob_part(as<CDocOb>(o, cls)); break;
    case L::Module: module(as<CUG>(o, cls)); break;
    case L::Container: {
      const auto& c = as<CContainer>(o, cls);
      module(c);
      out_.i32(static_cast<std::int32_t>(c.ChildCount()));
      // Children go through ref, so the whole tree is written depth first from the root container.
      for (std::size_t i = 0; i < c.ChildCount(); ++i) ref(c.ChildAt(i));
      out_.rect(c.panel_rect);
      out_.rect(c.panel_window_rect);
      out_.rect(c.structure_window_rect);
      out_.point(c.panel_scroll);
      out_.point(c.structure_scroll);
      out_.u32(c.open_flags);
      out_.string(c.skin_name);
      out_.count(static_cast<std::uint32_t>(c.PatchNames().size()));
      for (const std::string& name : c.PatchNames()) out_.string(name);
      out_.i32(c.CurrentPatch());
      out_.u8(c.hide_spare ? 1 : 0);
      break;
    }
    case L::Line: {
      const auto& l = as<CLine2>(o, cls);
      docob_part(l);
      ref(l.from_plug);
      ref(l.to_plug);
      break;
    }
    case L::Plug: plug(as<CPlug2>(o, cls)); break;
    case L::PlugNameable: {
      const auto& p = as<CPlugNameable>(o, cls);
      plug(p);
      out_.string(p.user_name);
      break;
    }
    case L::PlugIO: {
      const auto& p = as<CPlugIO2>(o, cls);
      plug(p);
      out_.string(p.user_name);
      out_.i16(p.io_direction);
      ref(p.partner);
      out_.i16(p.io_type);
      break;
    }
    case L::PlugControled: {
      const auto& p = as<CPlugControled>(o, cls);
      plug(p);
      out_.string(p.user_name);
      out_.i32(p.own_direction);
      out_.i32(p.own_type);
      out_.string(p.own_list_text);
      break;
    }
    case L::PlugFeature:
    case L::PlugFeature3: {
      const auto& p = as<CPlugFeature>(o, cls);
      plug(p);
      out_.i32(p.feature_direction);
      out_.i32(p.feature_type);
      out_.i32(p.feature_index);
      out_.string(p.feature_name);
      out_.string(p.feature_list_text);
      // PlugFeature3 differs from PlugFeature only by this trailing relay byte.
      if (cls.layout == L::PlugFeature3) out_.u8(as<CPlugFeature3>(o, cls).relay);
      break;
    }
    case L::Control: control(as<CControl>(o, cls)); break;
    case L::ModuleRect: {
      const auto& m = as<CUG>(o, cls);
      module(m);
      // LEDs and keyboards write their stored panel rect; other modules write what GetRect gives
      // for the panel view.
      if (auto* led = dynamic_cast<const CLED*>(&m))
        out_.rect(led->panel_rect);
      else if (auto* keyboard = dynamic_cast<const Ctl_Keyboard2*>(&m))
        out_.rect(keyboard->panel_rect);
      else
        out_.rect(m.GetRect(VIEW_PANEL));
      break;
    }
    case L::PatchSel: module(as<CUG>(o, cls)); break;
    case L::ModulePlugin: {
      const auto& m = as<CPlugin>(o, cls);
      module(m);
      out_.string(m.plugin_file);
      break;
    }
    case L::VstPlugin: {
      const auto& v = as<Ctl_VST_Plugin>(o, cls);
      module(v);
      out_.string(v.library_name);
      out_.i32(v.stored_unique_id);
      out_.i32(v.chunk_flag ? 1 : 0);
      // Negative counts are clamped to 0, so the loops below write nothing for them.
      const std::int32_t parameters = std::max(v.parameter_count, 0);
      const std::int32_t programs = std::max(v.program_count, 0);
      out_.i32(parameters);
      out_.i32(programs);
      out_.i32(v.current_program);
      // With a chunk, each program gets only its name; without one, each name is followed by one
      // float for every parameter. For example, 2 programs and 3 parameters without a chunk gives
      // 2 names, each with 3 floats.
      if (v.chunk_flag) {
        out_.i32(static_cast<std::int32_t>(v.chunk.size()));
        out_.bytes(v.chunk);
      }
      for (std::int32_t i = 0; i < programs; ++i) {
        const auto pi = static_cast<std::size_t>(i);
        // Programs beyond the stored list are written with an empty name and zero values.
        const Ctl_VST_Plugin::StoredProgram* program = pi < v.programs.size() ? &v.programs[pi] : nullptr;
        out_.string(program ? program->name : std::string());
        if (!v.chunk_flag) {
          for (std::int32_t k = 0; k < parameters; ++k) {
            const auto ki = static_cast<std::size_t>(k);
            out_.f32(program && ki < program->values.size() ? program->values[ki] : 0.0f);
          }
        }
      }
      out_.i32(static_cast<std::int32_t>(v.controller_assignments.size()));
      for (std::int32_t a : v.controller_assignments) out_.i32(a);
      break;
    }
    case L::StepSeq: {
      const auto& s = as<CStepSeq>(o, cls);
      module(s);
      out_.rect(s.panel_rect);
      out_.i32(static_cast<std::int32_t>(s.patterns.size()));
      out_.i32(s.setting);
      for (const auto& steps : s.patterns) {
        out_.i32(static_cast<std::int32_t>(steps.size()));
        for (const auto& step : steps)
          for (std::int32_t w : step) out_.i32(w);
      }
      out_.i32(s.flag);
      out_.i32(static_cast<std::int32_t>(s.tail.size()));
      for (std::int32_t t : s.tail) out_.i32(t);
      break;
    }
    case L::PattSeq: patt_seq(as<CPattSeq>(o, cls)); break;
    case L::StepSeq2: {
      const auto& s = as<CStepSeq2>(o, cls);
      patt_seq(s);
      // Exactly kPatterns patterns are written, each with its count. A missing pattern is written
      // as the static empty list, which means count 0.
      for (std::size_t p = 0; p < static_cast<std::size_t>(CPattSeq::kPatterns); ++p) {
        static const std::vector<CStepSeq2::Step> kNone;
        const auto& steps = p < s.patterns.size() ? s.patterns[p] : kNone;
        out_.i32(static_cast<std::int32_t>(steps.size()));
        for (const auto& step : steps) {
          out_.i32(step.note);
          out_.i32(step.velocity);
          out_.i32(step.spare);
          out_.i32(step.modulation);
          out_.i32(step.slide);
        }
      }
      break;
    }
    case L::DrumSeq: {
      const auto& s = as<CDrumSeq>(o, cls);
      patt_seq(s);
      for (std::size_t p = 0; p < static_cast<std::size_t>(CPattSeq::kPatterns); ++p) {
        static const std::vector<std::int32_t> kNone;
        const auto& steps = p < s.patterns.size() ? s.patterns[p] : kNone;
        out_.i32(static_cast<std::int32_t>(steps.size()));
        for (std::int32_t step : steps) out_.i32(step);
      }
      break;
    }
    case L::ControlObBase:
    case L::ControlGroup:
    case L::ControlOb: {
      const auto& c = as<control_ob_base>(o, cls);
      module(c);
      ref(c.target);
      out_.rect(c.panel_rect);
      // A group lists its members through ref and closes the list with kNullTag. A plain control
      // object writes -1 instead, and the base layout writes nothing more.
      if (cls.layout == L::ControlGroup) {
        for (const CDocOb* m : as<control_group_ob>(o, cls).members) ref(m);
        out_.u16(kNullTag);
      } else if (cls.layout == L::ControlOb) {
        out_.i32(-1);
      }
      break;
    }
    case L::PanelBox: {
      const auto& b = as<CPanelBox2>(o, cls);
      docob_part(b);
      out_.string(b.caption);
      out_.rect(b.panel_rect);
      break;
    }
    case L::Portal: {
      const auto& p = as<CPortal>(o, cls);
      docob_part(p);
      out_.string(p.target_name);
      out_.rect(p.panel_rect);
      out_.i32(p.scroll_mode);
      break;
    }
    case L::TabBox: {
      const auto& t = as<CTabBox>(o, cls);
      docob_part(t);
      out_.string(t.tab_list);
      out_.rect(t.panel_rect);
      // Null objects are skipped. A non-null ref never writes kNullTag, so that terminator is
      // unambiguous.
      for (const auto& [object, tab] : t.assignments) {
        if (!object) continue;
        ref(object);
        out_.i32(tab);
      }
      out_.u16(kNullTag);
      break;
    }
    case L::SkinBitmap: bitmap(as<CSkinBitmap>(o, cls)); break;
    case L::AnimBitmap: {
      const auto& b = as<CAnimBitmap>(o, cls);
      bitmap(b);
      out_.i32(b.segment_count);
      out_.i32(b.anim_mode);
      out_.i32(b.range_b);
      out_.i32(b.range_a);
      out_.rect(b.handle_rect);
      out_.point(b.frame_size);
      out_.i32(b.last_frame);
      out_.i32(b.type);
      break;
    }
    case L::Font: {
      const auto& f = as<SkinFontInfo>(o, cls);
      out_.string(f.category);
      out_.string(f.face);
      out_.i32(f.size);
      out_.u32(f.colour);
      break;
    }
    case L::EmbeddedFile: {
      const auto& f = as<imbedded_file>(o, cls);
      out_.string(f.name);
      out_.i32(static_cast<std::int32_t>(f.data.size()));
      out_.bytes(f.data);
      break;
    }
    case L::LegacyGraphic:
    case L::LegacyLine:
    case L::LegacyPanelBox: throw std::invalid_argument("old classes are not written");
  }
}

// Order: version, embedded files, header fields, skins, then the root container. Objects are
// numbered in that order, so a skin bitmap met here is written in full, and later uses inside the
// tree become back-references.
std::vector<std::uint8_t> PatchWriter::run(const PatchContents& c) {
  const PatchHeader& h = c.header;
  out_.i32(kPatchFileVersion);
  out_.count(static_cast<std::uint32_t>(c.embedded_files.size()));
  for (const auto& f : c.embedded_files) ref(f.get());
  out_.string(h.title);
  out_.i32(h.aux_flag_a ? 1 : 0);
  out_.i32(h.private_copy ? 1 : 0);
  out_.string(h.unique_id_text);
  out_.string(h.aux_text_a);
  out_.i32(h.unused_value);
  out_.string(h.about_text);
  out_.i32(h.mono ? 1 : 0);
  out_.i32(h.panel_width);
  out_.i32(h.panel_height);
  out_.u32(h.option_flags);
  out_.i32(h.program_count);
  out_.string(h.vendor_text);
  out_.string(h.aux_text_c);
  out_.string(h.product_text);
  // A 0/1 flag comes first, and a count and the skins follow only when there is at least one skin.
  out_.i32(c.skins.empty() ? 0 : 1);
  if (!c.skins.empty()) {
    out_.i32(static_cast<std::int32_t>(c.skins.size()));
    // Each skin writes its name, its non-null bitmaps ended by kNullTag, and then a counted list
    // of fonts.
    for (const auto& skin : c.skins) {
      out_.string(skin->name);
      for (const auto& b : skin->bitmaps)
        if (b) ref(b.get());
      out_.u16(kNullTag);
      out_.count(static_cast<std::uint32_t>(skin->fonts.size()));
      for (const auto& f : skin->fonts) ref(f.get());
    }
  }
  // Checked last, after the rest has been written. The thrown error still discards that buffer,
  // because the writer is local to write_patch.
  if (!c.root) throw std::invalid_argument("a patch without its top container");
  ref(c.root.get());
  // Moves the buffer out of the writer, which must not be used afterwards.
  return std::move(out_.data());
}

}  // namespace

// A fresh writer for each call, so numbering starts at 1 for every archive.
std::vector<std::uint8_t> write_patch(const PatchContents& contents) { return PatchWriter().run(contents); }

}  // namespace mv
