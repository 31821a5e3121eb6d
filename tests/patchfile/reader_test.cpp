// The patch reader on files built byte by byte: what a current file holds,
// the edge cases of the encoding, and damaged files, each refused with what
// was wrong and where, leaving nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "archive/archive.h"
#include "document/control.h"
#include "document/document.h"
#include "document/line.h"
#include "document/module_records.h"
#include "document/patch_file.h"
#include "document/plug.h"
#include "engine/module_registry.h"
#include "patch_bytes.h"
#include "platform/platform.h"
#include "runtime/engine_build.h"
#include "support/patch_samples.h"
#include "support/paths.h"
#include "tools/patchwriter/patch_writer.h"
#include "tools/patchwriter/png_encoder.h"

namespace mv::test {
namespace {

constexpr std::uint16_t kVolume = 1;     // "VCA" plug "Volume"
constexpr std::uint16_t kSignalOut = 6;  // "Slider" plug "Signal Out"

void current_header(Bytes& b, const std::string& title = "Hand") {
  b.i32(94990).count(0);
  b.str(title).i32(0).i32(0);                       // title, aux flag A, private copy
  b.str("Hnd1").str("").i32(0).str("About box");    // unique id, aux A, unused, About
  b.i32(1).i32(300).i32(200).i32(1).i32(16);        // mono, panel size, options, programs
  b.str("Vendor").str("").str("Product").i32(0);    // vendor, aux C, product, no skins
}

// Container fields after the children (version 94990).
void container_tail(Bytes& b, std::vector<std::string> names = {}, int current = 0) {
  b.rect(0, 0, 400, 300).rect(30, 30, 530, 330).rect(0, 0, 500, 400);
  b.point(0, 0).point(0, 0).u32(0).str("default");
  b.count(static_cast<std::uint32_t>(names.size()));
  for (const auto& n : names) b.str(n);
  b.i32(current).u8(0);
}

// A current file: a "VCA" whose "Volume" plug lists the line from a
// slider's "Signal Out"; that plug is met first inside the line, before the
// slider that owns it. The slider stores one value for a patch memory of
// 128 patches.
struct HandFile {
  Bytes b;
  std::uint32_t root = 0, vca = 0, volume = 0, line = 0, out = 0, slider = 0;
  HandFile() {
    current_header(b);
    root = b.object("CContainer", 95);
    b.str("Container").count(0).str("Main").i16(0).rect(0, 0, 20, 20);
    b.i32(3);
    vca = b.object("CUG");
    b.str("VCA").count(1);
    volume = b.object("CPlug2", 2);
    b.u16(kVolume).str("8").count(1);
    line = b.object("CLine2");
    b.str("Line");
    out = b.object("CPlug2", 2);
    b.u16(kSignalOut).str("").count(1).ref(line);
    b.ref(volume);
    b.str("Amp").i16(0).rect(10, 10, 50, 40);
    slider = b.object("Ctl_Slider");
    b.str("Slider").count(1).ref(out).str("Cutoff").i16(0).rect(60, 10, 100, 40);
    b.i32(0).i32(1).f64(0.75).rect(10, 20, 110, 40).str("Sets the cutoff");
    b.ref(line);
    container_tail(b, {"Init", "Bright"}, 1);
  }
};

TEST(PatchReader, ReadsAFileBuiltFromTheLayout) {
  HandFile f;
  PatchReadResult r = read_patch(f.b.b.data(), f.b.size());
  ASSERT_EQ(r.status, PatchReadStatus::ok) << r.message();
  finish_loaded_tree(*r.contents.root, r.version);
  const PatchHeader& h = r.contents.header;
  EXPECT_EQ(h.title, "Hand");
  EXPECT_EQ(h.unique_id_text, "Hnd1");
  EXPECT_EQ(h.about_text, "About box");
  EXPECT_EQ(h.panel_width, 300);
  EXPECT_EQ(h.option_flags, 1u);
  EXPECT_EQ(h.product_text, "Product");

  CContainer& root = *r.contents.root;
  ASSERT_EQ(root.ChildCount(), 3u);
  auto* vca = dynamic_cast<CUG*>(root.ChildAt(0));
  auto* slider = dynamic_cast<Ctl_Slider*>(root.ChildAt(1));
  auto* line = dynamic_cast<CLine2*>(root.ChildAt(2));
  ASSERT_TRUE(vca && slider && line);
  EXPECT_EQ(vca->TypeName(), "VCA");
  EXPECT_EQ(vca->PlugAt(0)->GetName(), "Volume");
  EXPECT_EQ(vca->PlugAt(0)->GetValueText(), "8");
  // The plug met inside the line belongs to the slider.
  CPlug2* out = slider->PlugAt(0);
  EXPECT_EQ(out->owner, slider);
  EXPECT_EQ(out->GetName(), "Signal Out");
  EXPECT_EQ(line->from_plug, out);
  EXPECT_EQ(line->to_plug, vca->PlugAt(0));
  EXPECT_EQ(line->parent, &root);
  // One stored value shows in every patch.
  EXPECT_EQ(slider->patch_count, 128);
  EXPECT_EQ(slider->GetPatchDouble(0), 0.75);
  EXPECT_EQ(slider->GetPatchDouble(127), 0.75);
  EXPECT_EQ(slider->GetPatchValueText(64), "0.750");
  EXPECT_EQ(slider->hint, "Sets the cutoff");
  EXPECT_EQ(root.GetPatchName(1), "Bright");
  EXPECT_EQ(root.GetPatchName(2), "Patch 3");
  EXPECT_EQ(root.CurrentPatch(), 1);
}

TEST(PatchReader, StringLengthForms) {
  struct Case {
    std::size_t length;
    std::size_t prefix;
  };
  for (const Case c : {Case{0, 1}, Case{254, 1}, Case{255, 3}, Case{65533, 3}, Case{65534, 7}, Case{70000, 7}}) {
    const std::string text(c.length, 'x');
    ArchiveWriter w;
    w.string(text);
    Bytes expected;
    expected.str(text);
    ASSERT_EQ(w.data(), expected.b) << c.length;
    EXPECT_EQ(w.size(), c.prefix + c.length) << c.length;
    ArchiveReader r(w.data().data(), w.size());
    EXPECT_EQ(r.string(), text);
    EXPECT_EQ(r.remaining(), 0u);
  }
  // 255, 65534 marks 16-bit characters; the length follows again.
  Bytes wide;
  wide.u8(255).u16(65534).u8(3).u16('A').u16(0x00E9).u16(0x20AC);
  ArchiveReader r(wide.b.data(), wide.size());
  EXPECT_EQ(r.string(), "A\xC3\xA9\xE2\x82\xAC");
}

TEST(PatchReader, CountForms) {
  for (std::uint32_t n : {0u, 65534u, 65535u, 100000u}) {
    ArchiveWriter w;
    w.count(n);
    EXPECT_EQ(w.size(), n < 65535 ? 2u : 6u);
    ArchiveReader r(w.data().data(), w.size());
    EXPECT_EQ(r.count(), n);
  }
}

// Numbers from 32767 on take the 32-bit tag forms: objects as 32767 and the
// number, classes as 32767 and the number with bit 31 set.
TEST(PatchReader, BigObjectAndClassTags) {
  // Modules of 100 plugs each take the numbering past 32767.
  constexpr std::uint32_t kFillers = 330;
  Bytes b;
  current_header(b);
  const std::uint32_t root = b.object("CContainer", 95);
  b.str("Container").count(0).str("Main").i16(0).rect(0, 0, 20, 20).i32(static_cast<std::int32_t>(kFillers + 4));
  for (std::uint32_t i = 0; i < kFillers; ++i) {
    b.object("CUG");
    b.str("VCA").count(100);
    for (int p = 0; p < 100; ++p) {
      b.object("CPlug2", 2);
      b.u16(0).str("").count(0);
    }
    b.str("").i16(0).rect(0, 0, 20, 20);
  }
  ASSERT_GT(b.next, 0x7FFFu);
  // A: its plug X lists line L (class and object numbered past 32767),
  // which leads to plug Y of B.
  b.object("CUG");
  b.str("VCA").count(1);
  const std::uint32_t x = b.object("CPlug2", 2);
  b.u16(0).str("").count(1);
  const std::uint32_t l = b.object("CLine2");
  ASSERT_GT(b.classes["CLine2"], 0x7FFFu);
  b.str("Line").ref(x);
  const std::uint32_t y = b.object("CPlug2", 2);
  b.u16(1).str("").count(1).ref(l);
  b.str("A").i16(0).rect(0, 0, 20, 20);
  // B: plugs Y, Z and W; line L2 (a known class of a 32-bit number) from Z
  // to W.
  b.object("CUG");
  b.str("VCA").count(3).ref(y);
  const std::uint32_t z = b.object("CPlug2", 2);
  b.u16(0).str("").count(1);
  const std::size_t big_class_at = b.size();
  const std::uint32_t l2 = b.object("CLine2");
  b.str("Line").ref(z);
  const std::uint32_t w = b.object("CPlug2", 2);
  b.u16(1).str("").count(1).ref(l2);
  b.ref(w).str("B").i16(0).rect(0, 0, 20, 20);
  b.ref(l).ref(l2);
  const std::size_t tail_at = b.size();
  container_tail(b);
  (void)root;
  ASSERT_EQ(b.b[big_class_at], 0xFF);
  ASSERT_EQ(b.b[big_class_at + 1], 0x7F);

  PatchReadResult r = read_patch(b.b.data(), b.size());
  ASSERT_EQ(r.status, PatchReadStatus::ok) << r.message();
  const CContainer& top = *r.contents.root;
  ASSERT_EQ(top.ChildCount(), kFillers + 4);
  auto* a = dynamic_cast<CUG*>(top.ChildAt(kFillers));
  auto* m = dynamic_cast<CUG*>(top.ChildAt(kFillers + 1));
  auto* line = dynamic_cast<CLine2*>(top.ChildAt(kFillers + 2));
  auto* line2 = dynamic_cast<CLine2*>(top.ChildAt(kFillers + 3));
  ASSERT_TRUE(a && m && line && line2);
  ASSERT_EQ(a->PlugCount(), 1u);
  ASSERT_EQ(m->PlugCount(), 3u);
  EXPECT_EQ(line->from_plug, a->PlugAt(0));
  EXPECT_EQ(line->to_plug, m->PlugAt(0));
  EXPECT_EQ(line2->from_plug, m->PlugAt(1));
  EXPECT_EQ(line2->to_plug, m->PlugAt(2));
  // The writer numbers and tags the same way (it writes all 128 patch
  // names in the tail, so only what comes before is compared).
  const std::vector<std::uint8_t> written = write_patch(r.contents);
  ASSERT_GE(written.size(), tail_at);
  EXPECT_TRUE(std::equal(b.b.begin(), b.b.begin() + static_cast<std::ptrdiff_t>(tail_at), written.begin()));
}

// The resource walk, by hand: a visited byte is exclusive-or'ed with the
// mask and the walk goes on 3 bytes when the byte as stored is odd, else 1.
TEST(PatchResource, UnscramblingVisitsByTheStoredByte) {
  std::vector<std::uint8_t> zero{0};
  scramble_patch_resource(zero);
  const std::uint8_t mask = zero[0];
  // Visited: 0 (odd, +3), 3 (even, +1), 4 (odd, +3), then the end.
  std::vector<std::uint8_t> bytes{0x01, 0xAA, 0xBB, 0x02, 0x03, 0xCC, 0xDD};
  const std::vector<std::uint8_t> plain{static_cast<std::uint8_t>(0x01 ^ mask), 0xAA, 0xBB,
                                        static_cast<std::uint8_t>(0x02 ^ mask), static_cast<std::uint8_t>(0x03 ^ mask),
                                        0xCC, 0xDD};
  std::vector<std::uint8_t> stored = bytes;
  unscramble_patch_resource(bytes);
  EXPECT_EQ(bytes, plain);
  scramble_patch_resource(bytes);
  EXPECT_EQ(bytes, stored);
}

TEST(PatchReader, NewerVersionIsRefusedWithItsMessage) {
  platform::set_message_boxes_silent(true);
  platform::clear_message_sink();
  Bytes b;
  b.i32(94991);
  CMorvatoneDocBase doc;
  EXPECT_FALSE(doc.LoadFromArchive(b.b.data(), b.size(), true));
  EXPECT_EQ(doc.GetRoot(), nullptr);
  const auto shown = platform::message_sink();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "Load Cancelled.  File created by a newer version of Morvatone (V949.91). See Morvatone web site for "
            "latest version.");
  EXPECT_EQ(shown[0].flags & 0xF0u, unsigned(platform::MB_ICON_INFO));
}

// A damaged file: what the reader must say, and the byte it must name.
struct Damage {
  const char* name;
  std::function<std::vector<std::uint8_t>()> make;
  const char* says;
  std::function<std::size_t()> at;
};

std::vector<std::uint8_t> hand_with(const std::function<void(HandFile&)>& edit) {
  HandFile f;
  edit(f);
  return f.b.b;
}

// Offset of the first occurrence of a byte sequence.
std::size_t find(const std::vector<std::uint8_t>& b, const std::vector<std::uint8_t>& what) {
  return static_cast<std::size_t>(std::search(b.begin(), b.end(), what.begin(), what.end()) - b.begin());
}

std::vector<std::uint8_t> header_then(const std::function<void(Bytes&)>& rest, std::size_t* root_at = nullptr) {
  Bytes b;
  current_header(b);
  if (root_at) *root_at = b.size();
  rest(b);
  return b.b;
}

// A root container with the given children written by `children`.
std::vector<std::uint8_t> root_with(std::uint32_t n, const std::function<void(Bytes&, std::uint32_t)>& children,
                                    std::size_t* child_at = nullptr) {
  return header_then([&](Bytes& b) {
    const std::uint32_t root = b.object("CContainer", 95);
    b.str("Container").count(0).str("Main").i16(0).rect(0, 0, 20, 20).i32(static_cast<std::int32_t>(n));
    if (child_at) *child_at = b.size();
    children(b, root);
    container_tail(b);
  });
}

// A file of version v with one skin holding one image named "knob" whose
// record starts with the two numbers given.
std::vector<std::uint8_t> skin_file(int v, std::int32_t first, std::int32_t second, bool png) {
  Bytes b;
  b.i32(v).count(0).str("").i32(0);
  if (v < 94960) b.i32(0);
  b.i32(0).str("").str("").i32(0).str("").i32(1).i32(0).i32(0).i32(0).i32(16).str("").str("").str("");
  b.i32(1).i32(1).str("s");
  b.object("CSkinBitmap");
  b.i32(first).i32(second).str("knob");
  const std::vector<std::uint32_t> pixels{0x00112233u, 0x80445566u};  // 2 x 1
  if (png) {
    const auto image = encode_png(pixels, 2, 1);
    b.i32(static_cast<std::int32_t>(image.size())).raw(image);
  } else {
    b.i32(2).i32(0).u32(pixels[0]).u32(pixels[1]);
  }
  b.null().count(0);
  b.object("CContainer", 95);
  b.str("Container").count(0).str("Main").i16(0).rect(0, 0, 20, 20).i32(0);
  if (v > 94950) b.rect(0, 0, 0, 0);
  b.rect(0, 0, 0, 0).rect(0, 0, 0, 0).point(0, 0).point(0, 0).u32(0).str("default").count(0).i32(0);
  if (v > 94950) b.u8(0);
  return b.b;
}

// An image record gives the height before the width. A PNG decides the
// size itself, so a pair stored the other way round still reads.
TEST(PatchReader, SkinImageHeightComesFirst) {
  struct Case {
    int version;
    std::int32_t first, second;
    bool png;
  };
  // Any other stored pair: the PNG's size, and the patch says so.
  for (const Case c : {Case{94950, 1, 2, false}, Case{94961, 1, 2, true}, Case{94990, 1, 2, true},
                       Case{94990, 2, 1, true}, Case{94990, 3, 3, true}}) {
    const auto bytes = skin_file(c.version, c.first, c.second, c.png);
    PatchReadResult r = read_patch(bytes.data(), bytes.size());
    ASSERT_EQ(r.status, PatchReadStatus::ok) << c.version << ": " << r.message();
    const CSkinBitmap& knob = *r.contents.skins.at(0)->bitmaps.at(0);
    EXPECT_EQ(knob.width, 2) << c.version << " " << c.first;
    EXPECT_EQ(knob.height, 1) << c.version << " " << c.first;
    EXPECT_EQ(knob.png.empty(), !c.png);
    if (c.first == 3) {
      ASSERT_EQ(r.warnings.size(), 1u);
      EXPECT_NE(r.warnings[0].find("\"knob\" is stored as 3 x 3 pixels but its PNG is 2 x 1"), std::string::npos)
          << r.warnings[0];
    } else {
      EXPECT_TRUE(r.warnings.empty()) << c.version << " " << c.first;
    }
  }
  // The writer puts the height first too.
  const auto bytes = skin_file(94990, 1, 2, true);
  PatchReadResult r = read_patch(bytes.data(), bytes.size());
  ASSERT_EQ(r.status, PatchReadStatus::ok) << r.message();
  const std::vector<std::uint8_t> written = write_patch(r.contents);
  EXPECT_LT(find(written, {1, 0, 0, 0, 2, 0, 0, 0, 4, 'k', 'n', 'o', 'b'}), written.size());
}

// A hosted plug-in's chunk size, assignment count or program count of 0 or
// less means that nothing of it is stored; its parameter count of 0 or less,
// no values per program.
TEST(PatchReader, HostedPluginSizesOfZeroOrLessStoreNothing) {
  for (const std::int32_t none : {0, -1}) {
    const auto bytes = root_with(2, [&](Bytes& b, std::uint32_t) {
      b.object("Ctl_VST_Plugin");
      b.str("VST Plugin").count(0).str("Synth").i16(0).rect(0, 0, 20, 20);
      b.str("synth.dll").i32(0x41424344).i32(1).i32(3).i32(1).i32(0);  // id, chunks, parameters, programs, current
      b.i32(none);                                                     // chunk size
      b.str("First");                                                  // program name
      b.i32(none);                                                     // controller assignments
      b.object("Ctl_VST_Plugin");
      b.str("VST Plugin").count(0).str("Empty").i16(0).rect(0, 0, 20, 20);
      b.str("fx.dll").i32(0).i32(0).i32(none).i32(none).i32(0);  // no chunks, no parameters, no programs
      b.i32(0);
    });
    PatchReadResult r = read_patch(bytes.data(), bytes.size());
    ASSERT_EQ(r.status, PatchReadStatus::ok) << none << ": " << r.message();
    auto* vst = dynamic_cast<Ctl_VST_Plugin*>(r.contents.root->ChildAt(0));
    ASSERT_NE(vst, nullptr);
    EXPECT_TRUE(vst->chunk.empty());
    ASSERT_EQ(vst->programs.size(), 1u);
    EXPECT_EQ(vst->programs[0].name, "First");
    EXPECT_TRUE(vst->controller_assignments.empty());
    auto* empty = dynamic_cast<Ctl_VST_Plugin*>(r.contents.root->ChildAt(1));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->program_count, none);
    EXPECT_TRUE(empty->programs.empty());
  }
}

TEST(PatchReader, APlugItsTypeNoLongerDeclaresIsKeptAndTheEngineBuildsWithoutIt) {
  const auto bytes = root_with(1, [&](Bytes& b, std::uint32_t) {
    b.object("CUG");
    b.str("VCA").count(1);
    b.object("CPlug2", 2);
    b.u16(9).str("1").count(0);
    b.str("Amp").i16(0).rect(0, 0, 20, 20);
  });
  PatchReadResult r = read_patch(bytes.data(), bytes.size());
  ASSERT_EQ(r.status, PatchReadStatus::ok) << r.message();
  finish_loaded_tree(*r.contents.root, r.version);
  auto* amp = dynamic_cast<CUG*>(r.contents.root->ChildAt(0));
  ASSERT_NE(amp, nullptr);
  ASSERT_EQ(amp->PlugCount(), 1u);
  EXPECT_FALSE(amp->PlugAt(0)->IsDeclared());
  // Written back as it was stored.
  const auto again = write_patch(r.contents);
  PatchReadResult r2 = read_patch(again.data(), again.size());
  ASSERT_EQ(r2.status, PatchReadStatus::ok) << r2.message();
  auto* amp2 = dynamic_cast<CUG*>(r2.contents.root->ChildAt(0));
  ASSERT_NE(amp2, nullptr);
  ASSERT_EQ(amp2->PlugCount(), 1u);
  EXPECT_EQ(amp2->PlugAt(0)->plug_index, 9);
  EXPECT_EQ(amp2->PlugAt(0)->GetValueText(), "1");
  EngineOwner engine;
  EXPECT_TRUE(engine.start_engine(r.contents.root.get()));
}

TEST(PatchReader, TextValuesStoredForFewerPatchesThanAHugeCountStayBounded) {
  // The count says two thousand million patches, one text is stored: the
  // rest are not made beyond the patches that can exist.
  const auto bytes = root_with(1, [&](Bytes& b, std::uint32_t) {
    b.object("Ctl_Text");
    b.str("Text Entry").count(0);
    b.str("File").i16(0).rect(0, 0, 20, 20);
    b.i32(0).i32(0x7FFFFFFF).count(1).str("a.wav");
    b.rect(0, 0, 10, 10).str("");
  });
  PatchReadResult r = read_patch(bytes.data(), bytes.size());
  ASSERT_EQ(r.status, PatchReadStatus::ok) << r.message();
  auto* text = dynamic_cast<CControl*>(r.contents.root->ChildAt(0));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text_values.size(), std::size_t(CContainer::kPatchCount));
  EXPECT_EQ(text->GetPatchValueText(0), "a.wav");
  EXPECT_EQ(text->GetPatchValueText(127), "");
}

TEST(PatchReader, DamagedFilesAreRefusedWithWhatAndWhere) {
  std::size_t at = 0;
  const std::vector<Damage> cases = {
      {"truncated", [] { auto b = HandFile().b.b; b.resize(b.size() - 3); return b; }, "the data ends",
       [] { return HandFile().b.size() - 5; }},
      {"unknown class",
       [&] { return header_then([](Bytes& b) { b.object("CNoSuchClass"); }, &at); }, "unknown class \"CNoSuchClass\"",
       [&] { return at; }},
      {"class name too long",
       [&] { return header_then([](Bytes& b) { b.u16(0xFFFF).u16(1).u16(64).raw(std::vector<std::uint8_t>(64, 'A')); }, &at); },
       "class name of 64 characters", [&] { return at; }},
      {"schema mismatch",
       [&] { return header_then([](Bytes& b) { b.object("CLine2", 3); }, &at); }, "class \"CLine2\" of schema 3",
       [&] { return at; }},
      {"tag names nothing", [&] { return header_then([](Bytes& b) { b.ref(9); }, &at); },
       "tag 9 names no class or object", [&] { return at; }},
      {"root of the wrong class",
       [&] { return header_then([](Bytes& b) { b.object("CLine2"); b.str("Line").null().null(); }, &at); },
       "a CLine2 where a container belongs", [&] { return at; }},
      {"child count beyond the data",
       [&] {
         return header_then([&](Bytes& b) {
           b.object("CContainer", 95);
           b.str("Container").count(0).str("Main").i16(0).rect(0, 0, 20, 20);
           at = b.size();
           b.i32(1000000);
         });
       },
       "child count 1000000 larger than the data that remains", [&] { return at + 4; }},
      {"negative child count",
       [&] {
         return header_then([&](Bytes& b) {
           b.object("CContainer", 95);
           b.str("Container").count(0).str("Main").i16(0).rect(0, 0, 20, 20);
           at = b.size();
           b.i32(-1);
         });
       },
       "negative child count -1", [&] { return at; }},
      {"string longer than the data",
       [] { Bytes b; b.i32(94990).count(0).u8(255).u16(60000); return b.b; }, "string of 60000 characters",
       [] { return std::size_t(6); }},
      {"plug owned twice",
       [&] {
         return hand_with([](HandFile& f) {
           // The slider lists the VCA's plug instead of its own.
           auto& b = f.b.b;
           const std::vector<std::uint8_t> slider_plugs{1, 0, static_cast<std::uint8_t>(f.out), 0};
           const std::size_t i = find(b, {6, 'C', 'u', 't', 'o', 'f', 'f'}) - slider_plugs.size();
           b[i + 2] = static_cast<std::uint8_t>(f.volume);
         });
       },
       "plug owned twice", [] { HandFile f; return std::size_t(find(f.b.b, {0xFF, 0xFF, 2, 0, 6, 0, 'C', 'P', 'l', 'u', 'g', '2'})); }},
      {"line missing from its plug's list",
       [&] {
         return hand_with([](HandFile& f) {
           // The slider's plug lists no line.
           auto& b = f.b.b;
           const std::size_t i = find(b, {static_cast<std::uint8_t>(kSignalOut), 0, 0, 1, 0, static_cast<std::uint8_t>(f.line), 0});
           b.erase(b.begin() + static_cast<std::ptrdiff_t>(i + 3), b.begin() + static_cast<std::ptrdiff_t>(i + 7));
           b.insert(b.begin() + static_cast<std::ptrdiff_t>(i + 3), {0, 0});
         });
       },
       "line missing from the line list of its plug",
       [] { HandFile f; return std::size_t(find(f.b.b, {0xFF, 0xFF, 1, 0, 6, 0, 'C', 'L', 'i', 'n', 'e', '2'})); }},
      {"container inside itself",
       [&] {
         return root_with(1, [](Bytes& b, std::uint32_t root) { b.ref(root); });
       },
       "patch object owned twice", [&] { HandFile f; (void)f; return header_then([](Bytes&) {}).size(); }},
      {"line to a plug of no module",
       [&] {
         return root_with(1, [&](Bytes& b, std::uint32_t) {
           at = b.size();
           const std::uint32_t line = b.object("CLine2");
           b.str("Line");
           const std::uint32_t p = b.object("CPlug2", 2);
           b.u16(0).str("").count(1).ref(line);
           const std::uint32_t q = b.object("CPlug2", 2);
           b.u16(0).str("").count(1).ref(line);
           (void)p;
           (void)q;
         });
       },
       "line to a plug that belongs to no module", [&] { return at; }},
      {"container plug paired one way",
       [&] {
         return root_with(1, [&](Bytes& b, std::uint32_t) {
           b.object("CUG");
           b.str("IO Mod").count(1);
           at = b.size();
           const std::uint32_t wall = b.object("CPlugIO2");
           b.u16(0).str("").count(0).str("Spare").i16(2);
           b.object("CPlugIO2");
           b.u16(0).str("").count(0).str("Lost").i16(2).ref(wall).i16(5);
           b.i16(5);
           b.str("IO").i16(0).rect(0, 0, 20, 20);
         });
       },
       "container plug paired with a plug of no module", [&] { return at; }},
      {"objects nested too deeply",
       [&] {
         return header_then([&](Bytes& b) {
           for (int i = 0; i < 500; ++i) {
             if (i == 400) at = b.size();
             b.object("CContainer", 95);
             b.str("Container").count(0).str("C").i16(0).rect(0, 0, 20, 20).i32(1);
           }
         });
       },
       "objects nested too deeply", [&] { return at; }},
      {"pixel block of another size",
       [&] {
         Bytes b;
         b.i32(94950).count(0).str("").i32(0).i32(7).i32(0).str("").str("").i32(0).str("").i32(1).i32(0).i32(0).i32(0);
         b.i32(16).str("").str("").str("").i32(1).i32(1).str("s");
         b.object("CSkinBitmap");
         b.i32(3).i32(3).str("knob");
         at = b.size();
         b.i32(4).i32(0).u32(0).u32(0).u32(0).u32(0);
         return b.b;
       },
       "4 pixels stored for an image of 3 x 3", [&] { return at; }},
  };
  for (const Damage& d : cases) {
    const std::vector<std::uint8_t> bytes = d.make();
    PatchReadResult r = read_patch(bytes.data(), bytes.size());
    EXPECT_EQ(r.status, PatchReadStatus::damaged) << d.name;
    EXPECT_NE(r.error.find(d.says), std::string::npos) << d.name << ": " << r.error;
    EXPECT_EQ(r.error_offset, d.at()) << d.name << ": " << r.error;
    EXPECT_EQ(r.contents.root, nullptr) << d.name;
  }
}

TEST(PatchReader, EveryTruncationIsRefusedCleanly) {
  const std::vector<std::uint8_t> whole = HandFile().b.b;
  for (std::size_t n = 0; n < whole.size(); ++n) {
    PatchReadResult r = read_patch(whole.data(), n);
    ASSERT_EQ(r.status, PatchReadStatus::damaged) << n;
    EXPECT_LE(r.error_offset, n) << n;
  }
}

TEST(PatchReader, DamagedFileLeavesTheDocumentAsItWasAndSaysWhy) {
  platform::set_message_boxes_silent(true);
  platform::clear_message_sink();
  std::vector<std::uint8_t> bytes = HandFile().b.b;
  bytes.resize(bytes.size() - 1);
  CMorvatoneDocBase doc;
  EXPECT_FALSE(doc.LoadFromArchive(bytes.data(), bytes.size(), true));
  EXPECT_EQ(doc.GetRoot(), nullptr);
  const auto shown = platform::message_sink();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.rfind("Patch file is damaged: the data ends inside a number at byte ", 0), 0u)
      << shown[0].text;
}

TEST(PatchReader, PluginModeKeepsTheTitleOut) {
  const std::vector<std::uint8_t> bytes = HandFile().b.b;
  CMorvatoneDocBase doc;
  ASSERT_TRUE(doc.LoadFromArchive(bytes.data(), bytes.size(), true));
  EXPECT_EQ(doc.title, "");
  EXPECT_EQ(doc.unique_id_text, "Hnd1");
  EXPECT_EQ(doc.version, CMorvatoneDocBase::kCurrentVersion);
  ASSERT_NE(doc.GetRoot(), nullptr);
  EXPECT_EQ(doc.GetRoot()->document, &doc);
  CMorvatoneDocBase editor;
  ASSERT_TRUE(editor.LoadFromArchive(bytes.data(), bytes.size(), false));
  EXPECT_EQ(editor.title, "Hand");
}

TEST(PatchResource, ScramblingIsUndoneAndStepsByTheStoredByte) {
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  std::vector<std::uint8_t> scrambled = bytes;
  scramble_patch_resource(scrambled);
  EXPECT_NE(scrambled, bytes);
  // Bytes stepped over are left as they are.
  std::size_t untouched = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) untouched += scrambled[i] == bytes[i];
  EXPECT_GT(untouched, 0u);
  unscramble_patch_resource(scrambled);
  EXPECT_EQ(scrambled, bytes);
}

TEST(PatchResource, DataFileBesideTheLibrary) {
  EXPECT_EQ(plugin_data_path("C:\\Plugins\\Pad.dll"), "C:\\Plugins\\Pad.dat");
  EXPECT_EQ(plugin_data_path("/usr/lib/vst/Pad"), "/usr/lib/vst/Pad.dat");
  EXPECT_EQ(plugin_data_path("C:\\my.plugins\\Pad"), "C:\\my.plugins\\Pad.dat");
  EXPECT_EQ(plugin_data_path("/x/Pad.v2.so"), "/x/Pad.v2.dat");
}

TEST(PatchResource, LoadPluginDataReadsTheDatFileOrSaysItIsMissing) {
  std::vector<std::uint8_t> resource;
  if (platform::own_resource(kPatchResourceType, kPatchResourceId, resource))
    GTEST_SKIP() << "this program carries a patch resource, which comes first";
  platform::set_message_boxes_silent(true);
  platform::clear_message_sink();
  const std::string library = temp_file("Pad.dll");
  const std::string data_path = plugin_data_path(library);
  std::remove(data_path.c_str());
  CMorvatoneDocBase doc;
  EXPECT_FALSE(doc.LoadPluginData(library));
  auto shown = platform::message_sink();
  ASSERT_EQ(shown.size(), 1u);
  // The library's file name, then the data file's path.
  EXPECT_EQ(shown[0].text, "Pad.dll: Can't find plugin data file. (" + data_path + ")");
  EXPECT_EQ(shown[0].flags & 0xF0u, unsigned(platform::MB_ICON_WARNING));

  const std::vector<std::uint8_t> bytes = HandFile().b.b;
  std::FILE* f = std::fopen(data_path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  EXPECT_TRUE(doc.LoadPluginData(library));
  ASSERT_NE(doc.GetRoot(), nullptr);
  EXPECT_EQ(doc.GetRoot()->ChildCount(), 3u);
  std::remove(data_path.c_str());
}

// Embedded files and module plug-in libraries reach outside the patch: they
// are handed on only once the whole file has been read and found sound.
TEST(PatchReader, OutsideStepsRunOnlyForSoundFiles) {
  const std::vector<std::uint8_t> bytes = write_patch(sample_patch());
  std::vector<std::string> embedded, plugins;
  PatchReadHooks hooks;
  hooks.embedded_files = [&](std::vector<std::unique_ptr<imbedded_file>>& files) {
    for (const auto& f : files) embedded.push_back(f->name);
    files.clear();
  };
  hooks.module_plugin = [&](const std::string& file) { plugins.push_back(file); };
  for (std::size_t cut : {std::size_t{100}, bytes.size() / 2, bytes.size() - 1}) {
    PatchReadResult r = read_patch(bytes.data(), cut, hooks);
    EXPECT_EQ(r.status, PatchReadStatus::damaged);
  }
  EXPECT_TRUE(embedded.empty());
  EXPECT_TRUE(plugins.empty());
  PatchReadResult r = read_patch(bytes.data(), bytes.size(), hooks);
  ASSERT_EQ(r.status, PatchReadStatus::ok) << r.message();
  EXPECT_EQ(embedded, std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(plugins, std::vector<std::string>{"extra.mvp"});
  EXPECT_TRUE(r.contents.embedded_files.empty());
}

// The test program carries a patch as its resource "MV1" 165 on Windows
// (patchfile.rc, made with "mvpatch resource resource_patch.json"); it is
// taken before a ".dat" file beside the library.
TEST(PatchResource, ResourceComesBeforeTheDatFile) {
  std::vector<std::uint8_t> resource;
  if (!platform::own_resource(kPatchResourceType, kPatchResourceId, resource))
    GTEST_SKIP() << "no library resources on this system";
  const std::string library = temp_file("WithResource.dll");
  const std::vector<std::uint8_t> bytes = HandFile().b.b;
  std::FILE* f = std::fopen(plugin_data_path(library).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  CMorvatoneDocBase doc;
  ASSERT_TRUE(doc.LoadPluginData(library));
  EXPECT_EQ(doc.unique_id_text, "Rsrc");
  ASSERT_EQ(doc.GetRoot()->ChildCount(), 1u);
  EXPECT_EQ(doc.GetRoot()->ChildAt(0)->GetTitle(), "Resource Amp");
  std::remove(plugin_data_path(library).c_str());
}

}  // namespace
}  // namespace mv::test
