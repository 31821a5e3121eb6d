// Skins and fonts: global.txt, choosing a skin, font categories, the font
// cache, skins read with a patch, and text drawn in a category's style.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "document/patch_file.h"
#include "fuzz/skin_block.h"
#include "platform/platform.h"
#include "skin/skin_image.h"
#include "skin/skin_manager.h"
#include "skin/skin_text.h"
#include "skin/png_info.h"
#include "tools/patchwriter/png_encoder.h"
#include "skin_fixture.h"

namespace mv::test {
namespace {

std::vector<std::unique_ptr<SkinFontInfo>> parse(const std::string& text, const std::vector<std::string>& installed) {
  std::vector<std::unique_ptr<SkinFontInfo>> fonts;
  ParseGlobalTxt(text, installed, fonts);
  return fonts;
}

TEST(GlobalTxt, CategoryWithQuotedFacesAndComments) {
  const std::string text =
      "FONT_CATEGORY Title\n"
      "font-family \"Not Installed Sans\", Verdana\n"
      "font-size 14\n";
  auto with = parse(text, {"Arial", "Verdana"});
  ASSERT_EQ(with.size(), 1u);
  EXPECT_EQ(with[0]->category, "title");
  EXPECT_EQ(with[0]->face, "Verdana");
  EXPECT_EQ(with[0]->size, 14);
  EXPECT_EQ(with[0]->colour, 0x7070FFu);
  auto without = parse(text, {"Arial"});
  EXPECT_EQ(without.at(0)->face, "Arial");
  // The installed spelling wins; a quoted name may hold spaces and commas.
  auto quoted = parse("FONT_CATEGORY tty\nfont-family 'DejaVu Sans, Mono' 'dejavu sans'\n", {"DejaVu Sans"});
  EXPECT_EQ(quoted.at(0)->face, "DejaVu Sans");
  EXPECT_EQ(GlobalTxtTokens("font-family \"Foo, Bar\" , 'Baz'x ;rest"),
            (std::vector<std::string>{"font-family", "Foo, Bar", "Baz'x"}));
}

TEST(GlobalTxt, ColoursSizesAndIgnoredLines) {
  struct Case {
    const char* line;
    std::int32_t size;
    std::uint32_t colour;
  };
  for (const Case c : {Case{"font-color #0000FF", 12, 255}, Case{"font-color 255", 12, 255},
                       Case{"font-size 12 ; and more words", 12, 0x7070FF}, Case{"; font-size 30", 12, 0x7070FF},
                       Case{"font-size", 12, 0x7070FF}, Case{"font-color", 12, 0x7070FF},
                       Case{"font-size 9", 9, 0x7070FF}, Case{"Font-Size 30", 12, 0x7070FF},
                       Case{"font-color #FF8040", 12, 0xFF8040}}) {
    auto f = parse(std::string("FONT_CATEGORY x\nfont-size 12\n") + c.line + "\n", {});
    ASSERT_EQ(f.size(), 1u) << c.line;
    EXPECT_EQ(f[0]->size, c.size) << c.line;
    EXPECT_EQ(f[0]->colour, c.colour) << c.line;
  }
  // Settings before the first category change nothing that is kept.
  auto f = parse("font-size 40\nFONT_CATEGORY a\nFONT_CATEGORY\n", {});
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0]->size, 12);
}

std::unique_ptr<SkinInfo> named(const std::string& name) { return std::make_unique<SkinInfo>(name, 0); }

TEST(SkinManagerTest, FindSkinFallsBackToDefaultThenTheFirst) {
  SkinManager m;
  // No skins: a built-in fallback, never none.
  SkinInfo* none = m.FindSkin("metal");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->name, "default");
  EXPECT_EQ(m.SkinAt(3), none);
  EXPECT_EQ(m.GetFontInfo(none, "title").face, "System");

  m.AddSkin(named("global"));
  m.AddSkin(named("Default"));
  m.AddSkin(named("metal"));
  EXPECT_EQ(m.FindSkin("none")->name, "Default");
  EXPECT_EQ(m.FindSkin("METAL")->name, "metal");
  EXPECT_EQ(m.SkinAt(0)->name, "global");
  EXPECT_EQ(m.SkinAt(7)->name, "Default");
  SkinManager two;
  two.AddSkin(named("global"));
  two.AddSkin(named("metal"));
  EXPECT_EQ(two.FindSkin("none")->name, "global");
}

TEST(SkinManagerTest, FontInfoOfAMissingCategoryIsTheFallback) {
  SkinManager m;
  auto skin = named("default");
  auto title = std::make_unique<SkinFontInfo>();
  title->category = "title";
  title->face = "Arial";
  skin->fonts.push_back(std::move(title));
  EXPECT_EQ(m.GetFontInfo(skin.get(), "title").face, "Arial");
  const SkinFontInfo& missing = m.GetFontInfo(skin.get(), "Title");
  EXPECT_EQ(missing.face, "System");
  EXPECT_EQ(missing.size, 12);
  EXPECT_EQ(missing.colour, 0xFFFFFFu);
  EXPECT_EQ(font_request(missing).height, -12);
  SkinFontInfo mono;
  mono.face = "monospace";
  EXPECT_EQ(font_request(mono).face, "Courier New");
  EXPECT_EQ(font_request(mono).family, platform::FF_HINT_MODERN);
}

TEST(SkinManagerTest, TheTwelfthFontEvictsTheFirstButNotUnderItsUser) {
  SkinManager m;
  auto fonts = pinned_fonts();
  ASSERT_NE(fonts, nullptr) << "the pinned font file is missing: " << pinned_font_path();
  m.SetFontProvider(std::move(fonts));
  std::vector<SkinFontInfo> infos(12);
  for (int i = 0; i < 12; ++i) {
    infos[static_cast<std::size_t>(i)].face = "DejaVu Sans";
    infos[static_cast<std::size_t>(i)].size = 8 + i;
  }
  // A control keeps drawing with the first font.
  std::shared_ptr<const platform::Font> held = m.GetFont(infos[0]);
  for (int i = 1; i < 11; ++i) m.GetFont(infos[static_cast<std::size_t>(i)]);
  EXPECT_EQ(m.FontsCreated(), 11u);
  EXPECT_EQ(m.GetFont(infos[0]), held);  // still cached: a hit
  EXPECT_EQ(m.FontsCreated(), 11u);
  m.GetFont(infos[11]);  // the 12th: the first goes
  EXPECT_EQ(m.FontsCreated(), 12u);
  EXPECT_EQ(m.GetFont(infos[1]), m.GetFont(infos[1]));
  EXPECT_EQ(m.FontsCreated(), 12u);
  std::weak_ptr<const platform::Font> weak = held;
  auto again = m.GetFont(infos[0]);
  EXPECT_EQ(m.FontsCreated(), 13u);
  EXPECT_NE(again, held);
  // The evicted font still works for the control that holds it.
  EXPECT_FALSE(weak.expired());
  Surface s(60, 30, 0xFFFFFF);
  s.canvas().SelectFont(held);
  s.canvas().SetTextColor(0);
  s.canvas().TextOut(2, 2, "Ag");
  int ink = 0;
  for (std::uint32_t p : s.pixels()) ink += p != 0xFFFFFFu;
  EXPECT_GT(ink, 10);
  held.reset();
  s.canvas().SelectFont(nullptr);
  EXPECT_TRUE(weak.expired());
  // Average character size: the mean of "8" and "M".
  const platform::TextSize avg = m.GetAverageCharSize(infos[4]);
  const auto font = m.GetFont(infos[4]);
  EXPECT_EQ(avg.width, (font->measure(U"8").width + font->measure(U"M").width) / 2);
  EXPECT_EQ(avg.height, font->ascent() + font->descent());
}

TEST(SkinManagerTest, TextScopeDrawsInTheCategoryStyleAndRestores) {
  SkinManager m;
  m.SetFontProvider(pinned_fonts());
  auto skin = named("default");
  auto label = std::make_unique<SkinFontInfo>();
  label->category = "control_label";
  label->face = "DejaVu Sans";
  label->size = 14;
  label->colour = RGB_COLOUR(255, 0, 0);
  skin->fonts.push_back(std::move(label));
  Surface s(100, 40, 0x000000);
  Canvas& c = s.canvas();
  c.SetTextColor(RGB_COLOUR(0, 255, 0));
  c.SetTextAlign(TA_LEFT | TA_TOP);
  {
    SkinTextScope scope(skin.get(), c, "control_label", TA_CENTER | TA_TOP, m);
    c.TextOut(50, 5, "Cutoff");
  }
  // Red ink, centred on x = 50, inside the cell below y = 5.
  int left = 100, right = -1, top = 40, reds = 0, others = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) {
      const std::uint32_t p = s.pixel(x, y);
      if (!p) continue;
      if ((p & 0x00FFFF) == 0) ++reds; else ++others;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y);
    }
  EXPECT_GT(reds, 20);
  EXPECT_EQ(others, 0);
  EXPECT_GE(top, 5);
  EXPECT_LE(std::abs((left + right) / 2 - 50), 3);
  // Everything set by the scope is back.
  EXPECT_EQ(c.SetTextColor(0), RGB_COLOUR(0, 255, 0));
  EXPECT_EQ(c.SetTextAlign(0), static_cast<unsigned>(TA_LEFT | TA_TOP));
  EXPECT_EQ(c.SetBkMode(BK_OPAQUE), BK_OPAQUE);
  EXPECT_EQ(c.CurrentFont(), nullptr);
}

// Skins read with a patch: global.txt categories first, the stored ones
// after; a second skin of the same name (case ignored) is dropped; stored
// PNG images are decoded, and one that does not decode to its stored size
// is absent.
TEST(SkinManagerTest, ReadSkinsFromAPatch) {
  platform::set_message_boxes_silent(true);
  const std::string folder = skins_folder("read_skins");
  write_text(folder + "global.txt", "FONT_CATEGORY Title\nfont-size 20\n");
  SkinManager m;
  m.SetSkinsFolder(folder);
  m.SetFontProvider(pinned_fonts());
  std::vector<std::unique_ptr<SkinInfo>> read;
  auto first = named("Metal");
  auto good = std::make_shared<CAnimBitmap>();
  good->name = "knob";
  good->width = 2;
  good->height = 1;
  good->png = encode_png({0x00102030u, 0x80405060u}, 2, 1);
  auto wrong = std::make_shared<CSkinBitmap>();
  wrong->name = "bad";
  wrong->width = 3;
  wrong->height = 1;
  wrong->png = encode_png({1, 2}, 2, 1);
  first->bitmaps = {good, wrong};
  auto stored_title = std::make_unique<SkinFontInfo>();
  stored_title->category = "title";
  stored_title->size = 9;
  first->fonts.push_back(std::move(stored_title));
  read.push_back(std::move(first));
  read.push_back(named("METAL"));
  m.ReadSkins(read);
  ASSERT_EQ(m.SkinCount(), 1u);
  SkinInfo* metal = m.FindSkin("metal");
  ASSERT_EQ(metal->fonts.size(), 2u);
  EXPECT_EQ(m.GetFontInfo(metal, "title").size, 20);  // global.txt's comes first
  auto knob = GetBitmap(metal, "knob", SBM_COLOUR, m);
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->pixels, (std::vector<std::uint32_t>{0x00102030u, 0x80405060u}));
  platform::clear_message_sink();
  EXPECT_EQ(GetBitmap(metal, "bad", SBM_COLOUR, m), nullptr);
  EXPECT_TRUE(platform::message_sink().empty());  // found in the skin: absent, not missing
}

// A patch without skins: the panel still gets a skin, its categories fall
// back, and the "Skin" setting lists nothing.
TEST(SkinManagerTest, APatchWithoutSkinsGetsTheFallback) {
  SkinManager m;
  std::vector<std::unique_ptr<SkinInfo>> none;
  m.ReadSkins(none);
  SkinInfo* s = m.FindSkin("default");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->bitmaps.empty());
  EXPECT_EQ(m.GetFontInfo(s, "control_label").face, "System");
  EXPECT_TRUE(m.SkinNames().empty());
  EXPECT_EQ(m.SkinAt(0), s);
}

// The system's own fonts: families are listed, a face that is installed is
// realised, one that is not gets a substitute, and text has ink.
TEST(SystemFonts, RealiseInstalledAndSubstituteMissingFaces) {
  auto fonts = platform::system_font_provider();
  ASSERT_NE(fonts, nullptr);
  const std::vector<std::string> families = fonts->families();
#if !defined(_WIN32)
  EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
#endif
  for (const char* face : {"DejaVu Sans", "No Such Face At All"}) {
    platform::FontRequest r;
    r.height = -14;
    r.face = face;
    auto font = fonts->create_font(r);
    ASSERT_NE(font, nullptr) << face;
    const platform::TextSize m = font->measure(U"Mg");
    EXPECT_GT(m.width, 0) << face;
    EXPECT_EQ(m.height, font->ascent() + font->descent()) << face;
    if (families.empty()) continue;  // an emulator without fonts still measures
    const platform::TextMask mask = font->render(U"Mg");
    int ink = 0;
    for (std::uint8_t c : mask.coverage) ink += c > 128;
    EXPECT_GT(ink, 10) << face;
  }
}

// A skin made from a skin folder: its own global.txt, its images loaded
// when asked for.
TEST(SkinManagerTest, SkinsFromSkinFolders) {
  platform::set_message_boxes_silent(true);
  const std::string folder = skins_folder("folder_skins");
  write_text(folder + "metal/global.txt", "FONT_CATEGORY tabbox\nfont-size 11\n");
  write_text(folder + "default/global.txt", "FONT_CATEGORY tty\n");
  write_file(folder + "metal/knob.bmp", bmp24_filled(4, 4, 0x445566));
  SkinManager m;
  m.SetSkinsFolder(folder);
  m.SetFontProvider(pinned_fonts());
  SkinInfo* metal = m.AddFolderSkin("metal");
  SkinInfo* plain = m.AddFolderSkin("plain");  // no global.txt: the default folder's
  EXPECT_EQ(m.AddFolderSkin("METAL"), metal);
  EXPECT_EQ(metal->index, 0);
  EXPECT_EQ(plain->index, 1);
  EXPECT_EQ(m.GetFontInfo(metal, "tabbox").size, 11);
  EXPECT_EQ(m.GetFontInfo(plain, "tty").face, "Arial");
  auto knob = GetBitmap(metal, "knob", SBM_COLOUR, m);
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->pixels[0], 0x445566u);
}

// The seeds of the skin-record fuzz target are whole, readable skins.
TEST(SkinManagerTest, FuzzSeedsReadAsSkins) {
  const std::filesystem::path seeds = std::filesystem::path(MV_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "skin_records";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    std::ifstream f(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> seed{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    const std::vector<std::uint8_t> bytes = skin_block_archive(seed.data(), seed.size());
    PatchReadResult r = read_patch(bytes.data(), bytes.size());
    ASSERT_EQ(r.status, PatchReadStatus::ok) << entry.path() << ": " << r.message();
    SkinManager m;
    m.SetSkinsFolder(skins_folder("seeds"));
    m.ReadSkins(r.contents.skins);
    ASSERT_GE(m.SkinCount(), 1u) << entry.path();
    for (const auto& b : m.SkinAt(0)->bitmaps) EXPECT_TRUE(HasImage(*b)) << entry.path() << " " << b->name;
    ++read;
  }
  EXPECT_EQ(read, 2);
}

}  // namespace
}  // namespace mv::test
