// The writer: a document of every stored kind written, read back and
// written again gives the same bytes, and reads back with its values.
#include <gtest/gtest.h>

#include "document/control.h"
#include "document/line.h"
#include "document/module_records.h"
#include "document/panel_objects.h"
#include "document/patch_file.h"
#include "document/plug.h"
#include "engine/module_registry.h"
#include "skin/png_info.h"
#include "support/patch_samples.h"
#include "tools/patchwriter/patch_writer.h"

namespace mv::test {
namespace {

// The byte equality shows that reading and writing agree on the layout of every field the sample
// holds. The value checks show that the read side gives back the values.
TEST(PatchWriter, EverythingStoredSurvivesARoundTrip) {
  PatchContents patch = sample_patch();
  const std::vector<std::uint8_t> first = write_patch(patch);
  PatchReadResult r = read_patch(first.data(), first.size());
  ASSERT_EQ(r.status, PatchReadStatus::ok) << r.message();
  // The tree is finished with the version read from the file before it is written again.
  finish_loaded_tree(*r.contents.root, r.version);
  const std::vector<std::uint8_t> second = write_patch(r.contents);
  EXPECT_EQ(first, second);

  const PatchContents& back = r.contents;
  EXPECT_EQ(back.header.title, "Sample");
  EXPECT_EQ(back.header.vendor_text, "Morvatone Tests");
  ASSERT_EQ(back.embedded_files.size(), 1u);
  EXPECT_EQ(back.embedded_files[0]->data, (std::vector<std::uint8_t>{1, 2, 3, 250}));
  ASSERT_EQ(back.skins.size(), 1u);
  ASSERT_EQ(back.skins[0]->bitmaps.size(), 2u);
  EXPECT_EQ(back.skins[0]->bitmaps[0]->name, "knob");
  // The second bitmap is expected to come back as the animated kind.
  auto* anim = dynamic_cast<CAnimBitmap*>(back.skins[0]->bitmaps[1].get());
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->frame_size, (Point{32, 32}));

  const CContainer& root = *back.root;
  // Searches only the root's direct children, returning the first title match or null.
  auto find = [&root](const std::string& title) -> CDocOb* {
    for (std::size_t i = 0; i < root.ChildCount(); ++i)
      if (root.ChildAt(i)->GetTitle() == title) return root.ChildAt(i);
    return nullptr;
  };
  auto* slider = dynamic_cast<Ctl_Slider*>(find("Cutoff"));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetPatchDouble(5), 2.5);
  auto* text = dynamic_cast<Ctl_Text*>(find("File"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetPatchValueText(1), "b.wav");
  auto* inner = dynamic_cast<CContainer*>(find("Voice"));
  ASSERT_NE(inner, nullptr);
  // The wall plugs are paired across the container wall.
  auto* wall = dynamic_cast<CPlugIO2*>(inner->PlugAt(0));
  ASSERT_NE(wall, nullptr);
  ASSERT_NE(wall->partner, nullptr);
  // Each side's partner points back to the other.
  EXPECT_EQ(wall->partner->partner, wall);
  // The partner's module sits inside the container.
  EXPECT_EQ(wall->partner->owner->parent, inner);
  auto* vst = dynamic_cast<Ctl_VST_Plugin*>(find("Synth"));
  ASSERT_NE(vst, nullptr);
  ASSERT_EQ(vst->programs.size(), 2u);
  EXPECT_EQ(vst->programs[1].values[2], 0.25f);
  auto* tabs = dynamic_cast<CTabBox*>(find("Tabbed Box"));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->assignments.size(), 1u);
  // The assignment points to the same slider object found by title.
  EXPECT_EQ(tabs->assignments[0].first, slider);
  EXPECT_EQ(root.GetPatchName(3), "Lead");
}

TEST(PatchWriter, StartsWithTheCurrentVersion) {
  PatchContents patch = sample_patch();
  const std::vector<std::uint8_t> bytes = write_patch(patch);
  ASSERT_GE(bytes.size(), 4u);
  // The first four bytes hold the version as a little-endian 32-bit word.
  EXPECT_EQ(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24), 94990);
}

TEST(PatchWriter, PixelImagesAreStoredAsPng) {
  PatchContents patch = sample_patch();
  const std::vector<std::uint8_t> bytes = write_patch(patch);
  PatchReadResult r = read_patch(bytes.data(), bytes.size());
  ASSERT_EQ(r.status, PatchReadStatus::ok) << r.message();
  const CSkinBitmap& knob = *r.contents.skins[0]->bitmaps[0];
  PngHeader header;
  // The stored image must parse as PNG with the sample's 4 by 2 size.
  ASSERT_TRUE(read_png_header(knob.png.data(), knob.png.size(), header));
  EXPECT_EQ(header.width, 4);
  EXPECT_EQ(header.height, 2);
}

}  // namespace
}  // namespace mv::test
