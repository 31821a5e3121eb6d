// Files of every layout generation, built byte by byte from the file layout
// (not with the writer), read at the versions where fields appear or go.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "document/control.h"
#include "document/line.h"
#include "document/module_records.h"
#include "document/panel_objects.h"
#include "document/patch_file.h"
#include "document/plug.h"
#include "patch_bytes.h"
#include "platform/platform.h"
#include "support/patch_samples.h"
#include "tools/patchwriter/patch_writer.h"
#include "tools/patchwriter/png_encoder.h"

namespace mv::test {
namespace {

// Plug indexes written as the u16 at the head of each plug record, by plug_record or inline in
// old_patch.
constexpr std::uint16_t kVolume = 1;      // "VCA" plug "Volume"
constexpr std::uint16_t kSignalOut = 6;   // "Slider" plug "Signal Out"

// Only the byte image; every test hands it to read_patch.
struct Built {
  std::vector<std::uint8_t> bytes;
};

// CDocOb part: a type index before 79, a name from then on; the parent
// container before 59.
void docob_part(Bytes& b, int v, int index, const std::string& name, std::uint32_t parent) {
  // Versions 1 to 7 store neither index nor name, 8 to 78 a 32-bit index, 79 on the name. For
  // example v=40 writes the index and then the parent, v=60 only the index, and v=79 only the
  // name.
  if (v > 7) {
    if (v < 79)
      b.i32(index);
    else
      b.str(name);
  }
  // A zero parent id writes a null reference instead of a back reference; the root passes 0.
  if (v < 59) {
    if (parent)
      b.ref(parent);
    else
      b.null();
  }
}

// The line list (a count, then one reference per line) exists only from version 36. At v=35 a plug
// is just the u16 index and the value string.
void plug_record(Bytes& b, int v, std::uint16_t index, const std::string& value, const std::vector<std::uint32_t>& lines) {
  b.u16(index).str(value);
  if (v > 35) {
    b.count(static_cast<std::uint32_t>(lines.size()));
    for (std::uint32_t l : lines) b.ref(l);
  }
}

// A patch of version v: a root container holding a "VCA", a "Slider"
// feeding its "Volume", and the line between them (a panel box only before
// version 10, when children were old panel objects).
Built old_patch(int v, bool with_skin) {
  Bytes b;
  // The version leads the file, and every branch below keys on it.
  b.i32(v);
  // Versions above 82 carry a count here; 0 is written, so no entries follow.
  if (v > 82) b.count(0);
  // This string is present only in versions 16 to 48. Its content is never checked, so the reader
  // only has to step over it.
  if (v > 15 && v < 49) b.str("skipped");
  // 180 zero bytes in versions 21 to 47 only.
  if (v > 20 && v < 48) b.raw(std::vector<std::uint8_t>(180, 0));
  b.str("Old");
  // The test expects aux_flag_a set exactly where this word exists, from version 9.
  if (v > 8) b.i32(1);
  // A word in versions 20 to 94959; its value is not checked.
  if (v > 19 && v < 94960) b.i32(7);
  // Stored from 45; the test expects private_copy only then.
  if (v > 44) b.i32(1);
  // The rest of the header block exists only above 55. Below that, the test expects empty texts
  // and zero sizes.
  if (v > 55) {
    b.str("Abcd");
    if (v > 61) b.str("auxA");
    if (v > 57) b.i32(5).str("About");
    // Stored 0 from 64. Below that the field is absent and mono is expected true.
    if (v > 63) b.i32(0);
    if (v > 56) b.i32(640).i32(480);
    if (v > 68) {
      // option_flags 3 and program_count 32 from 69. Where this is absent, program_count is
      // expected to be 16.
      b.i32(3).i32(32);
      if (v > 70) b.str("Vendor");
      if (v > 85) b.str("auxC");
      // A string only below 94400, never checked.
      if (v < 94400) b.str("skip");
      b.str("Product");
    }
    // Skin count, 1 or 0.
    b.i32(with_skin ? 1 : 0);
    if (with_skin) {
      // A word 1 and the skin name, followed by the skin's single bitmap object.
      b.i32(1).str("Chrome");
      b.object("CSkinBitmap");
      b.i32(1).i32(2).str("knob");  // height, width, name
      const std::vector<std::uint32_t> pixels{0x00112233u, 0x80445566u};
      // From 94961 the image is stored as a PNG length and its bytes. At or below 94960 it is two
      // words and then the two raw 32-bit pixels, and the test expects the png member empty and
      // two pixels.
      if (v > 94960) {
        const std::vector<std::uint8_t> png = encode_png(pixels, 2, 1);
        b.i32(static_cast<std::int32_t>(png.size())).raw(png);
      } else {
        b.i32(2).i32(0).u32(pixels[0]).u32(pixels[1]);
      }
      b.null();
      // One font follows; of its fields the test checks only the face.
      b.count(1);
      b.object("SkinFontInfo");
      b.str("tty").str("Courier").i32(11).u32(0x00FF00);
    }
  }

  // The root's object id is what the children, old panel objects and lines reference as their
  // parent.
  const std::uint32_t root = b.object("CContainer", 95);
  // From 37 the root carries a CDocOb part with no parent, which writes a null before 59.
  if (v > 36) docob_part(b, v, 3, "Container", 0);
  // Plug count 0, then the title.
  b.count(0).str("Main");
  // Up to version 7 a type index follows the title. From 37 the type lives in the CDocOb part, so
  // 8 to 36 store no type at all.
  if (v <= 7) b.i32(3);
  b.i16(0);
  // From 37 the structure rectangle is stored.
  if (v > 36) b.rect(1, 2, 3, 4);
  // Before 10 the list holds an old panel box and a plugless module. The test expects them to load
  // as CPanelBox2 and CUG.
  if (v < 10) {
    // Old panel objects and modules share the list.
    b.count(2);
    b.object("CPanelBox");
    // From version 8 an extra word precedes the parent reference.
    if (v >= 8) b.i32(0);
    // Back reference to the root, then the panel rectangle and the caption the test checks.
    b.ref(root).rect(5, 6, 7, 8).str("Box");
    b.object("CUG");
    b.count(0).str("Amp");
    // Type index 13 appears only up to 7. At 8 and 9 the test expects an empty TypeName.
    if (v <= 7) b.i32(13);
    b.i16(0);
  } else {
    // Child count: VCA, slider, line.
    b.i32(3);
    // The "VCA"; its plug lists the line, which is read right there and
    // brings the slider's plug with it (met before its module).
    b.object("CUG");
    if (v > 36) docob_part(b, v, 13, "VCA", root);
    b.count(1);
    // The id of the volume plug is kept so that the line's to-end can refer back to it.
    const std::uint32_t volume = b.object("CPlug2", 2);
    std::uint32_t line = 0, signal_out = 0;
    // From 36 the VCA's plug lists its line. The line object and the slider's plug are therefore
    // written in full here, where they are first met, and later records only reference them.
    if (v > 35) {
      b.u16(kVolume).str("8").count(1);
      // CLine before 45 and CLine2 from then on; the test expects both to load as CLine2.
      line = b.object(v < 45 ? "CLine" : "CLine2");
      if (v < 45) {
        if (v >= 8) b.i32(0);
        b.ref(root).rect(0, 0, 0, 0);
      } else if (v > 36) {
        docob_part(b, v, 42, "Line", root);
      }
      // The line's from-end: the slider's plug, written in full before the slider module itself,
      // with this line as its only entry.
      signal_out = b.object("CPlug2", 2);
      plug_record(b, v, kSignalOut, "", {line});
      // The line's to-end is a back reference to the volume plug, whose object is already open.
      b.ref(volume);
    } else {
      // Before 36 plugs keep no line list. The line comes last, and the test still expects both
      // plugs to list it.
      plug_record(b, v, kVolume, "8", {});
    }
    b.str("Amp").i16(0);
    if (v > 36) b.rect(10, 10, 50, 40);

    b.object("Ctl_Slider");
    if (v > 36) docob_part(b, v, 5, "Slider", root);
    b.count(1);
    // If the plug was already written inside the line, the slider only references it; otherwise
    // its full record comes here.
    if (signal_out) {
      b.ref(signal_out);
    } else {
      signal_out = b.object("CPlug2", 2);
      plug_record(b, v, kSignalOut, "", {});
    }
    b.str("Cutoff").i16(0);
    if (v > 36) b.rect(60, 10, 100, 40);
    // control_option from 84.
    if (v > 83) b.i32(9);
    // From 19, 128 stored doubles with value i*0.5, so GetPatchDouble(3) reads 1.5. Before 19 the
    // test expects 0.0.
    if (v > 18) {
      b.i32(128);
      for (int i = 0; i < 128; ++i) b.f64(i * 0.5);
    }
    // Panel rectangle, written at every version.
    b.rect(10, 20, 110, 40);
    if (v >= 61) b.str("Hint");

    // The root's third child is a reference when the line was already written inside the VCA's
    // plug. Otherwise it is the full line record: header, from-plug reference, to-plug reference.
    if (line) {
      b.ref(line);
    } else {
      b.object(v < 45 ? "CLine" : "CLine2");
      if (v < 45) {
        if (v >= 8) b.i32(0);
        b.ref(root).rect(0, 0, 0, 0);
      } else if (v > 36) {
        docob_part(b, v, 42, "Line", root);
      }
      b.ref(signal_out).ref(volume);
    }
  }
  // Root panel_rect from 94951; before that it is expected to be Rect{}.
  if (v > 94950) b.rect(11, 12, 13, 14);
  // Two rectangles the test does not check.
  b.rect(30, 30, 530, 330).rect(0, 0, 500, 400);
  // Two points from 28; the test expects the structure view's scroll position to read (2,2).
  if (v > 27) b.point(1, 1).point(2, 2);
  // open_flags from 9.
  if (v > 8) b.u32(0x180);
  // Skin name from 48; before that the root's skin_name is expected to be "default".
  if (v >= 48) b.str("Chrome");
  // From 50: two program names, then current program 1. Programs with no stored name read as
  // "Patch N" with N one-based, for example index 2 gives "Patch 3".
  if (v >= 50) b.count(2).str("Init").str("Bright").i32(1);
  // hide_spare byte from 94951.
  if (v > 94950) b.u8(1);
  // A string in versions 11 to 15 only.
  if (v > 10 && v < 16) b.str("trailer");
  return {b.b};
}

class Versions : public ::testing::TestWithParam<int> {};

TEST_P(Versions, FieldsAppearAtTheirVersions) {
  const int v = GetParam();
  // Every version is built with a skin, but the skin bytes are written only above 55.
  const Built built = old_patch(v, true);
  PatchReadResult r = read_patch(built.bytes.data(), built.bytes.size());
  ASSERT_EQ(r.status, PatchReadStatus::ok) << r.message();
  ASSERT_NE(r.contents.root, nullptr);
  finish_loaded_tree(*r.contents.root, v);
  const PatchHeader& h = r.contents.header;
  const CContainer& root = *r.contents.root;

  EXPECT_EQ(h.title, "Old");
  EXPECT_EQ(h.aux_flag_a, v > 8);
  EXPECT_EQ(h.private_copy, v > 44);
  EXPECT_EQ(h.unique_id_text, v > 55 ? "Abcd" : "");
  EXPECT_EQ(h.aux_text_a, v > 61 ? "auxA" : "");
  EXPECT_EQ(h.about_text, v > 57 ? "About" : "");
  EXPECT_EQ(h.mono, v <= 63);  // stored 0; 1 when absent
  EXPECT_EQ(h.panel_width, v > 56 ? 640 : 0);
  EXPECT_EQ(h.option_flags, v > 68 ? 3u : 0u);
  // 16 is the count expected where the field is absent.
  EXPECT_EQ(h.program_count, v > 68 ? 32 : 16);
  EXPECT_EQ(h.vendor_text, v > 70 ? "Vendor" : "");
  EXPECT_EQ(h.aux_text_c, v > 85 ? "auxC" : "");
  EXPECT_EQ(h.product_text, v > 68 ? "Product" : "");

  // Skins: pixels before 94961, a PNG from then on.
  ASSERT_EQ(r.contents.skins.size(), v > 55 ? 1u : 0u);
  if (v > 55) {
    const SkinInfo& skin = *r.contents.skins[0];
    EXPECT_EQ(skin.name, "Chrome");
    ASSERT_EQ(skin.bitmaps.size(), 1u);
    EXPECT_EQ(skin.bitmaps[0]->width, 2);
    EXPECT_EQ(skin.bitmaps[0]->height, 1);
    // Exactly one of png and pixels is filled, on either side of 94960.
    EXPECT_EQ(skin.bitmaps[0]->png.empty(), v <= 94960);
    EXPECT_EQ(skin.bitmaps[0]->pixels.size(), v <= 94960 ? 2u : 0u);
    ASSERT_EQ(skin.fonts.size(), 1u);
    EXPECT_EQ(skin.fonts[0]->face, "Courier");
  }

  EXPECT_EQ(root.TypeName(), "Container");
  EXPECT_EQ(root.title, "Main");
  EXPECT_EQ(root.panel_rect, v > 94950 ? (Rect{11, 12, 13, 14}) : Rect{});
  EXPECT_EQ(root.hide_spare, v > 94950);
  EXPECT_EQ(root.skin_name, v >= 48 ? "Chrome" : "default");
  EXPECT_EQ(root.GetPatchName(0), v >= 50 ? "Init" : "Patch 1");
  EXPECT_EQ(root.GetPatchName(2), "Patch 3");
  EXPECT_EQ(root.CurrentPatch(), v >= 50 ? 1 : 0);
  EXPECT_EQ(root.open_flags, v > 8 ? 0x180u : 0u);
  EXPECT_EQ(root.GetScrollPosition(VIEW_STRUCTURE), v > 27 ? (Point{2, 2}) : Point{});

  // Versions below 10 end here with the old two-child layout.
  if (v < 10) {
    ASSERT_EQ(root.ChildCount(), 2u);
    auto* box = dynamic_cast<CPanelBox2*>(root.ChildAt(0));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->TypeName(), "Panel Group");
    EXPECT_EQ(box->caption, "Box");
    EXPECT_EQ(box->panel_rect, (Rect{5, 6, 7, 8}));
    auto* amp = dynamic_cast<CUG*>(root.ChildAt(1));
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->title, "Amp");
    // The type index follows the title up to version 7.
    EXPECT_EQ(amp->TypeName(), v <= 7 ? "VCA" : "");
    return;
  }
  ASSERT_EQ(root.ChildCount(), 3u);
  auto* vca = dynamic_cast<CUG*>(root.ChildAt(0));
  auto* slider = dynamic_cast<Ctl_Slider*>(root.ChildAt(1));
  // Both CLine and CLine2 records are expected as CLine2 children.
  auto* line = dynamic_cast<CLine2*>(root.ChildAt(2));
  ASSERT_TRUE(vca && slider && line);
  // No type is stored in module records of versions 8 to 36.
  EXPECT_EQ(vca->TypeName(), v > 36 ? "VCA" : "");
  EXPECT_EQ(slider->TypeName(), v > 36 ? "Slider" : "");
  EXPECT_EQ(line->TypeName(), "Line");
  EXPECT_EQ(vca->title, "Amp");
  // Where no rectangle is stored, the module keeps {0, 0, 20, 20}.
  EXPECT_EQ(vca->structure_rect, v > 36 ? (Rect{10, 10, 50, 40}) : (Rect{0, 0, 20, 20}));

  // The line joins the slider's output and the VCA's volume, and both plugs
  // list it, whatever the version (older plugs kept no list).
  ASSERT_EQ(vca->PlugCount(), 1u);
  ASSERT_EQ(slider->PlugCount(), 1u);
  CPlug2* volume = vca->PlugAt(0);
  CPlug2* out = slider->PlugAt(0);
  EXPECT_EQ(volume->owner, vca);
  EXPECT_EQ(out->owner, slider);
  EXPECT_EQ(line->from_plug, out);
  EXPECT_EQ(line->to_plug, volume);
  EXPECT_EQ(volume->lines, std::vector<CLine2*>{line});
  EXPECT_EQ(out->lines, std::vector<CLine2*>{line});
  // The parent is expected to be the root even in versions that store no parent reference for the
  // line.
  EXPECT_EQ(line->parent, &root);

  EXPECT_EQ(slider->control_option, v > 83 ? 9 : 0);
  EXPECT_EQ(slider->hint, v >= 61 ? "Hint" : "");
  EXPECT_EQ(slider->panel_rect, (Rect{10, 20, 110, 40}));
  EXPECT_EQ(slider->GetPatchDouble(3), v > 18 ? 1.5 : 0.0);
}

// Each pair is the last version without and the first with a change.
INSTANTIATE_TEST_SUITE_P(Boundaries, Versions,
                         ::testing::Values(1, 7, 8, 9, 10, 11, 15, 16, 18, 19, 20, 21, 27, 28, 35, 36, 37, 44, 45, 47,
                                           48, 49, 50, 55, 56, 57, 58, 60, 61, 62, 63, 64, 68, 69, 70, 71, 78, 79, 82,
                                           83, 84, 85, 86, 94399, 94400, 94810, 94811, 94950, 94951, 94959, 94960,
                                           94961, 94962, 94990));

// A file of version v without skins whose root holds what `children`
// writes (n objects).
std::vector<std::uint8_t> patch_of(int v, int n, const std::function<void(Bytes&, std::uint32_t)>& children) {
  // Same header layout as old_patch, with every field empty or zero and no skins. The word at 64
  // and above is 1 here, so mono reads false.
  Bytes b;
  b.i32(v);
  if (v > 82) b.count(0);
  if (v > 15 && v < 49) b.str("");
  if (v > 20 && v < 48) b.raw(std::vector<std::uint8_t>(180, 0));
  b.str("");
  if (v > 8) b.i32(0);
  if (v > 19 && v < 94960) b.i32(0);
  if (v > 44) b.i32(0);
  if (v > 55) {
    b.str("");
    if (v > 61) b.str("");
    if (v > 57) b.i32(0).str("");
    if (v > 63) b.i32(1);
    if (v > 56) b.i32(0).i32(0);
    if (v > 68) {
      // Option flags 0 and program count 16.
      b.i32(0).i32(16);
      if (v > 70) b.str("");
      if (v > 85) b.str("");
      if (v < 94400) b.str("");
      b.str("");
    }
    // Skin count 0.
    b.i32(0);
  }
  const std::uint32_t root = b.object("CContainer", 95);
  if (v > 36) docob_part(b, v, 3, "Container", 0);
  b.count(0).str("Main");
  if (v <= 7) b.i32(3);
  b.i16(0);
  if (v > 36) b.rect(0, 0, 20, 20);
  // The child count must equal what children writes, or the trailer is misread.
  b.i32(n);
  children(b, root);
  if (v > 94950) b.rect(0, 0, 0, 0);
  b.rect(0, 0, 0, 0).rect(0, 0, 0, 0);
  if (v > 27) b.point(0, 0).point(0, 0);
  if (v > 8) b.u32(0);
  if (v >= 48) b.str("default");
  // No program names, current program 0.
  if (v >= 50) b.count(0).i32(0);
  if (v > 94950) b.u8(0);
  if (v > 10 && v < 16) b.str("");
  return b.b;
}

// The module record of version v, without plugs.
void module_record(Bytes& b, int v, int index, const std::string& type, std::uint32_t root, const std::string& title) {
  // At v=14 this writes plug count 0, the title and the i16, with no type and no rectangle.
  if (v > 36) docob_part(b, v, index, type, root);
  b.count(0).str(title);
  // The type index follows the title only up to 7.
  if (v <= 7) b.i32(index);
  b.i16(0);
  if (v > 36) b.rect(0, 0, 20, 20);
}

// The control fields after the module record: one stored value 0.5.
void control_tail(Bytes& b, int v) {
  // Control option from 84.
  if (v > 83) b.i32(0);
  // From 19, one stored double; earlier versions store none.
  if (v > 18) b.i32(1).f64(0.5);
  b.rect(1, 2, 3, 4);
  // Hint from 61.
  if (v >= 61) b.str("hint");
}

// The pattern sequencer fields after the control record.
void patt_seq_tail(Bytes& b, int v) {
  // 16 filler bytes below 18, which the reader must skip.
  if (v < 18) b.raw(std::vector<std::uint8_t>(16, 0xEE));
  // Tempo 90 among plain words. The test expects chain[1] to read 4 and every unstored chain entry
  // up to 100 to read -1.
  b.i32(0).f32(90.0f).i32(1).i32(2).i32(3).i32(4);
  // Current pattern 7 from 25.
  if (v >= 25) b.i32(7);
}

// A case with a null write and check reuses the writer and checker of the nearest earlier case
// that has them, at its own version.
struct RecordCase {
  const char* name;
  int version;
  std::function<void(Bytes&, int v, std::uint32_t root)> write;
  std::function<void(const CDocOb&, int v)> check;
};

// Records whose layout changes with the version, each read at the versions
// around its changes; a module titled "End" after it shows that the record
// took exactly its bytes.
TEST(OlderRecords, ReadAtTheirVersions) {
  const std::vector<RecordCase> cases = {
      {"portal without scroll mode", 67,
       [](Bytes& b, int v, std::uint32_t root) {
         b.object("CPortal");
         docob_part(b, v, 102, "Sub Panel", root);
         b.str("Inner").rect(1, 2, 3, 4);
         // Scroll mode from 68; the check expects 3 where it is absent.
         if (v >= 68) b.i32(1);
       },
       [](const CDocOb& d, int v) {
         const auto& p = dynamic_cast<const CPortal&>(d);
         EXPECT_EQ(p.target_name, "Inner");
         EXPECT_EQ(p.scroll_mode, v >= 68 ? 1 : 3);
       }},
      {"portal with scroll mode", 68, nullptr, nullptr},
      {"tab box without type", 40,
       [](Bytes& b, int v, std::uint32_t root) {
         b.object("CTabBox");
         // The CDocOb part appears from 41. At 40 the test expects the box to report "Panel
         // Group".
         if (v > 40) docob_part(b, v, 97, "Tabbed Box", root);
         b.str("A,B").rect(1, 2, 3, 4).null();
       },
       [](const CDocOb& d, int v) {
         EXPECT_EQ(d.TypeName(), v > 40 ? "Tabbed Box" : "Panel Group");
         EXPECT_EQ(dynamic_cast<const CTabBox&>(d).tab_list, "A,B");
       }},
      {"tab box with type", 41, nullptr, nullptr},
      {"panel box without type", 40,
       [](Bytes& b, int v, std::uint32_t root) {
         b.object("CPanelBox2");
         if (v > 40) docob_part(b, v, 35, "Panel Group", root);
         b.str("Box").rect(1, 2, 3, 4);
       },
       [](const CDocOb& d, int) {
         EXPECT_EQ(d.TypeName(), "Panel Group");
         EXPECT_EQ(dynamic_cast<const CPanelBox2&>(d).caption, "Box");
       }},
      {"panel box with type", 41, nullptr, nullptr},
      {"patch selector as a control", 49,
       [](Bytes& b, int v, std::uint32_t root) {
         b.object("Ctl_PatchSel");
         module_record(b, v, 15, "Patch Select", root, "Sel");
         // From 50 the selector record ends with the module record; below 50 the control fields
         // follow it.
         if (v < 50) control_tail(b, v);
       },
       [](const CDocOb& d, int) {
         EXPECT_EQ(d.TypeName(), "Patch Select");
         EXPECT_EQ(d.GetTitle(), "Sel");
       }},
      {"patch selector as a module", 50, nullptr, nullptr},
      // Before 39 each program carries a chunk; no assignments before 42;
      // no module record up to 49; a full path and no identifier before 55.
      {"hosted plug-in, program chunks", 38,
       [](Bytes& b, int v, std::uint32_t root) {
         b.object("Ctl_VST_Plugin");
         // The module record appears only from 50.
         if (v > 49) module_record(b, v, 40, "VST Plugin", root, "Synth");
         // A full path below 55 and a bare file name from then on. The check expects library_name
         // "synth.dll" either way.
         b.str(v < 55 ? "C:\\Plugins\\synth.dll" : "synth.dll");
         // Identifier from 55; 0 is expected before.
         if (v >= 55) b.i32(0x41424344);
         b.i32(1).i32(2).i32(1).i32(0);  // chunks, parameters, programs, current program
         // One 3-byte chunk for the whole plug-in from 39.
         if (v > 38) b.i32(3).u8(1).u8(2).u8(3);
         b.str("First");
         // Below 39 each program carries its own 2-byte chunk instead.
         if (v < 39) b.i32(2).u8(9).u8(8);
         // Controller assignments from 42; the leading word is their count, 2.
         if (v > 41) b.i32(2).i32(0x10000).i32(5);
       },
       [](const CDocOb& d, int v) {
         const auto& p = dynamic_cast<const Ctl_VST_Plugin&>(d);
         EXPECT_EQ(p.library_name, "synth.dll");
         EXPECT_EQ(p.stored_unique_id, v >= 55 ? 0x41424344 : 0);
         EXPECT_EQ(p.chunk.size(), v > 38 ? 3u : 0u);
         ASSERT_EQ(p.programs.size(), 1u);
         EXPECT_EQ(p.programs[0].name, "First");
         EXPECT_EQ(p.programs[0].chunk.size(), v < 39 ? 2u : 0u);
         EXPECT_EQ(p.controller_assignments.size(), v > 41 ? 2u : 0u);
       }},
      {"hosted plug-in, one chunk", 39, nullptr, nullptr},
      {"hosted plug-in, assignments", 42, nullptr, nullptr},
      {"hosted plug-in, module record", 50, nullptr, nullptr},
      {"hosted plug-in, identifier", 55, nullptr, nullptr},
      // Five words per step in version 14 only.
      {"old step sequencer, five words", 14,
       [](Bytes& b, int v, std::uint32_t root) {
         b.object("CStepSeq");
         module_record(b, v, 44, "Step Sequencer", root, "Seq");
         b.rect(1, 2, 3, 4).i32(1).i32(6);  // one pattern, setting
         // One step of four words; the check reads its second word, 60, as the first value.
         b.i32(1).i32(60).i32(100).i32(1).i32(0);
         // A fifth word per step only at 14.
         if (v == 14) b.i32(-5);
         b.i32(1).i32(1).i32(9);  // flag, one trailing value
       },
       [](const CDocOb& d, int) {
         const auto& s = dynamic_cast<const CStepSeq&>(d);
         EXPECT_EQ(s.setting, 6);
         ASSERT_EQ(s.patterns.size(), 1u);
         ASSERT_EQ(s.patterns[0].size(), 1u);
         EXPECT_EQ(s.patterns[0][0][0], 60);
         EXPECT_EQ(s.tail, std::vector<std::int32_t>{9});
       }},
      {"old step sequencer, four words", 15, nullptr, nullptr},
      // A skipped block before 18, the slide flag from 23, the current
      // pattern from 25; version 14 has an extra word per step.
      {"step sequencer, version 14", 14,
       [](Bytes& b, int v, std::uint32_t root) {
         b.object("CStepSeq2");
         module_record(b, v, 44, "Step Sequencer", root, "Seq");
         control_tail(b, v);
         patt_seq_tail(b, v);
         // Thirty-two patterns, each led by its step count; only pattern 0 has one step.
         for (int p = 0; p < 32; ++p) {
           b.i32(p == 0 ? 1 : 0);
           if (p == 0) {
             b.i32(61).i32(90).i32(1).i32(2);
             // Slide flag from 23.
             if (v >= 23) b.i32(1);
             // The extra word per step again exists only at 14.
             if (v == 14) b.i32(-5);
           }
         }
       },
       [](const CDocOb& d, int v) {
         const auto& s = dynamic_cast<const CStepSeq2&>(d);
         EXPECT_EQ(s.tempo, 90.0f);
         // Chain entries not stored end the chain.
         ASSERT_EQ(s.chain.size(), 100u);
         EXPECT_EQ(s.chain[1], 4);
         EXPECT_EQ(s.chain[2], -1);
         EXPECT_EQ(s.chain[99], -1);
         EXPECT_EQ(s.current_pattern, v >= 25 ? 7 : 0);
         ASSERT_EQ(s.patterns.size(), 32u);
         ASSERT_EQ(s.patterns[0].size(), 1u);
         EXPECT_EQ(s.patterns[0][0].note, 61);
         EXPECT_EQ(s.patterns[0][0].slide, v >= 23 ? 1 : 0);
         EXPECT_TRUE(s.patterns[31].empty());
       }},
      {"step sequencer, version 17", 17, nullptr, nullptr},
      {"step sequencer, version 18", 18, nullptr, nullptr},
      {"step sequencer, version 23", 23, nullptr, nullptr},
      {"step sequencer, version 25", 25, nullptr, nullptr},
      {"drum sequencer", 25,
       [](Bytes& b, int v, std::uint32_t root) {
         b.object("CDrumSeq");
         module_record(b, v, 46, "Drum Sequencer", root, "Drums");
         control_tail(b, v);
         patt_seq_tail(b, v);
         // Only the last of the 32 patterns holds two values, 5 and 6.
         for (int p = 0; p < 32; ++p) {
           b.i32(p == 31 ? 2 : 0);
           if (p == 31) b.i32(5).i32(6);
         }
       },
       [](const CDocOb& d, int) {
         const auto& s = dynamic_cast<const CDrumSeq&>(d);
         EXPECT_EQ(s.patterns[31], (std::vector<std::int32_t>{5, 6}));
         EXPECT_TRUE(s.patterns[0].empty());
       }},
      // Container plugs store their data type from 94962 on.
      {"container plug without type", 94961,
       [](Bytes& b, int v, std::uint32_t root) {
         b.object("CUG");
         docob_part(b, v, 4, "IO Mod", root);
         b.count(1);
         b.object("CPlugIO2");
         // Plug fields: index, empty value, no lines, user name, direction 1, then a null
         // reference.
         b.u16(0).str("").count(0).str("Left").i16(1).null();
         // io_type from 94962; -1 is expected where it is absent.
         if (v >= 94962) b.i16(5);
         b.str("IO").i16(0).rect(0, 0, 20, 20);
       },
       [](const CDocOb& d, int v) {
         const auto& m = dynamic_cast<const CUG&>(d);
         ASSERT_EQ(m.PlugCount(), 1u);
         const auto* p = dynamic_cast<const CPlugIO2*>(m.PlugAt(0));
         ASSERT_NE(p, nullptr);
         EXPECT_EQ(p->user_name, "Left");
         EXPECT_EQ(p->io_direction, 1);
         EXPECT_EQ(p->io_type, v >= 94962 ? 5 : -1);
       }},
      {"container plug with type", 94962, nullptr, nullptr},
  };
  // The first case must have a writer, because cases without one reuse last.
  const RecordCase* last = nullptr;
  for (const RecordCase& c : cases) {
    if (c.write) last = &c;
    const int v = c.version;
    // Two children: the record under test, then an "End" module.
    const auto bytes = patch_of(v, 2, [&](Bytes& b, std::uint32_t root) {
      last->write(b, v, root);
      b.object("CUG");
      module_record(b, v, 13, "VCA", root, "End");
    });
    PatchReadResult r = read_patch(bytes.data(), bytes.size());
    ASSERT_EQ(r.status, PatchReadStatus::ok) << c.name << ": " << r.message();
    const CContainer& root = *r.contents.root;
    // If the record took too few or too many bytes, the End module would be missing or misread.
    ASSERT_EQ(root.ChildCount(), 2u) << c.name;
    EXPECT_EQ(root.ChildAt(1)->GetTitle(), "End") << c.name;
    // Labels any failure inside check with the case name.
    SCOPED_TRACE(c.name);
    last->check(*root.ChildAt(0), v);
  }
}

// Writes the seed files of the patch reader's fuzz target into MV_SEED_DIR
// (run with --gtest_also_run_disabled_tests): files of several layout
// generations and two written by the writer.
TEST(SeedCorpus, DISABLED_Write) {
  const auto dir = platform::get_env("MV_SEED_DIR");
  // Only runs when a folder is given.
  if (!dir) GTEST_SKIP() << "MV_SEED_DIR not set";
  auto save = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps the bytes unchanged.
    std::ofstream out(*dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
  };
  // Versions spread across the layout generations, all with skins.
  for (int v : {5, 9, 30, 40, 47, 60, 80, 94900, 94955, 94990}) save("v" + std::to_string(v) + ".dat", old_patch(v, true).bytes);
  save("sample.dat", write_patch(sample_patch()));
  save("generated.dat", write_patch(generated_patch(12)));
}

}  // namespace
}  // namespace mv::test
