// Skin images on the headless canvas: frame and handle positions, the
// blends, loading from skin folders with descriptors and masks, and every
// source rectangle held inside its image.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "skin/canvas.h"
#include "skin/gamma.h"
#include "skin/png_info.h"
#include "tools/patchwriter/png_encoder.h"
#include "skin/skin_image.h"
#include "skin/skin_manager.h"
#include "skin/skin_text.h"
#include "skin_fixture.h"

namespace mv::test {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// The frame a canvas shows, read back from the frame number the strip
// carries in its pixels.
int shown_frame(const Surface& s) { return static_cast<int>(s.pixel(0, 0) & 0xFFFF); }

TEST(SkinImage, KnobStripShowsTheFrameOfItsValue) {
  // 32 x 3200 with 32 x 32 frames: last frame 99.
  auto knob = anim_bitmap(32, 3200, strip_pixels(32, 100), AT_KNOB, {32, 32});
  ASSERT_EQ(knob->last_frame, 99);
  struct Case {
    double value;
    int frame;
  };
  for (const Case c : {Case{50, 50}, Case{0.4, 0}, Case{0.6, 1}, Case{0, 0}, Case{100, 99}, Case{250, 99}, Case{-3, 0}}) {
    Surface s(32, 32, kWhite);
    const int position = AnimPosition(*knob, c.value);
    EXPECT_EQ(position, c.frame * 32) << c.value;
    DrawAnimBitmap(s.canvas(), *knob, position);
    EXPECT_EQ(shown_frame(s), c.frame) << c.value;
    // The whole control shows that one frame: rows 32 f ... 32 f + 31.
    EXPECT_EQ(s.pixel(31, 31) & 0xFFFF, static_cast<std::uint32_t>(c.frame)) << c.value;
  }
}

TEST(SkinImage, SliderHandleTravelsBetweenItsRangeEnds) {
  // Track 20 x 100 (grey), handle 20 x 6 below it in the image (red).
  const int w = 20, track = 100;
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w * (track + 6)), 0x808080);
  for (int i = w * track; i < w * (track + 6); ++i) px[static_cast<std::size_t>(i)] = 0xFF0000;
  auto slider = anim_bitmap(w, track + 6, px, AT_SLIDER, {w, track});
  slider->handle_rect = {0, track, w, track + 6};
  slider->range_a = 10;
  slider->range_b = 90;
  struct Case {
    int mode;
    double value;
    int position;
  };
  for (const Case c : {Case{0, 0, 90}, Case{0, 100, 10}, Case{0, 50, 50}, Case{1, 0, 10}, Case{1, 100, 90}}) {
    slider->anim_mode = c.mode;
    EXPECT_EQ(AnimPosition(*slider, c.value), c.position) << c.mode << " " << c.value;
  }
  // Vertical travel at 0 %: the handle's rows start at 90.
  slider->anim_mode = 0;
  Surface v(w, 120, kWhite);
  DrawAnimBitmap(v.canvas(), *slider, AnimPosition(*slider, 0));
  EXPECT_EQ(v.pixel(5, 89), 0x808080u);
  EXPECT_EQ(v.pixel(5, 90), 0xFF0000u);
  EXPECT_EQ(v.pixel(5, 95), 0xFF0000u);
  EXPECT_EQ(v.pixel(5, 96), 0x808080u);  // the track below it
  EXPECT_EQ(v.pixel(5, 100), kWhite);
  // A negative position cuts the handle's top: 4 of its 6 rows show at 0.
  Surface cut(w, 120, kWhite);
  cut.canvas().FillRect({0, 0, w, 120}, RGB_COLOUR(255, 255, 255));
  DrawAnimBitmap(cut.canvas(), *slider, -2);
  EXPECT_EQ(cut.pixel(5, 3), 0xFF0000u);
  EXPECT_EQ(cut.pixel(5, 4), 0x808080u);
  // Horizontal travel at 100 %: the handle starts at x = 90, row 100.
  slider->anim_mode = 1;
  Surface h(120, 120, kWhite);
  DrawAnimBitmap(h.canvas(), *slider, AnimPosition(*slider, 100));
  EXPECT_EQ(h.pixel(90, 100), 0xFF0000u);
  EXPECT_EQ(h.pixel(89, 100), kWhite);
}

TEST(SkinImage, BarGraphLightsItsSegmentsFromTheBottom) {
  // Frame 0 lit (green), frame 1 unlit (blue), 10 x 80 each.
  std::vector<std::uint32_t> px(10 * 160, 0x00FF00);
  for (int i = 10 * 80; i < 10 * 160; ++i) px[static_cast<std::size_t>(i)] = 0x0000FF;
  auto bar = anim_bitmap(10, 160, px, AT_BARGRAPH, {10, 80});
  bar->segment_count = 9;
  bar->range_a = 0;
  bar->range_b = 8;
  const int lit = AnimPosition(*bar, 55);
  EXPECT_EQ(lit, 39);
  Surface s(10, 80, kWhite);
  DrawAnimBitmap(s.canvas(), *bar, lit);
  int lit_rows = 0;
  for (int y = 0; y < 80; ++y) lit_rows += s.pixel(3, y) == 0x00FF00u;
  EXPECT_EQ(lit_rows, 39);
  EXPECT_EQ(s.pixel(3, 79), 0x00FF00u);
  EXPECT_EQ(s.pixel(3, 40), 0x0000FFu);
  EXPECT_EQ(s.pixel(3, 41), 0x00FF00u);
}

TEST(SkinImage, BlendFollowsTheTransparency) {
  struct Case {
    std::uint32_t source;
    std::uint32_t dest;
    std::uint32_t out;
  };
  for (const Case c : {Case{0x00123456u, kWhite, 0x123456u}, Case{0xFF123456u, kWhite, kWhite},
                       Case{0x80000000u, kWhite, 0x7F7F7Fu}, Case{0x40FF0000u, 0x000000u, 0xBF0000u}}) {
    Surface s(1, 1, c.dest);
    s.canvas().BlendInto({&c.source, 1, 1}, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(s.pixel(0, 0), c.out) << std::hex << c.source;
  }
}

TEST(SkinImage, GammaTablesGoBackToTheirChannel) {
  const GammaTables& g = gamma_tables();
  EXPECT_EQ(g.linear[0], 0);
  EXPECT_EQ(g.linear[255], 16384);
  EXPECT_EQ(g.mid[0], 0);
  // Every channel whose linear value differs from its neighbour's below
  // comes back as itself (the darkest few share the value 0).
  int distinct = 0;
  for (std::size_t k = 1; k < 256; ++k)
    if (g.linear[k] != g.linear[k - 1]) {
      ++distinct;
      EXPECT_EQ(g.back(g.linear[k]), static_cast<int>(k)) << k;
    }
  EXPECT_GT(distinct, 240);
  // Half transparent black over white is lighter than the plain blend.
  const std::uint32_t half = 0x80000000u;
  Surface plain(1, 1, kWhite), gamma(1, 1, kWhite);
  plain.canvas().BlendInto({&half, 1, 1}, 0, 0, 1, 1, 0, 0);
  gamma.canvas().BlendIntoGamma({&half, 1, 1}, 0, 0, 1, 1, 0, 0);
  EXPECT_GT(gamma.pixel(0, 0) & 0xFF, plain.pixel(0, 0) & 0xFF);
  // A mask byte of 0 paints the tint, 255 leaves the panel.
  const std::uint8_t mask[2] = {0, 255};
  Surface tint(2, 1, kWhite);
  tint.canvas().TintMaskInto({mask, 2, 1}, 0, 0, 2, 1, 0, 0, RGB_COLOUR(200, 10, 30));
  EXPECT_EQ(tint.pixel(0, 0), pixel_of(RGB_COLOUR(200, 10, 30)));
  EXPECT_EQ(tint.pixel(1, 0), kWhite);
}

// Source rectangles outside the image, the clip and the viewport origin:
// only pixels inside both are touched, and the source moves with a clipped
// edge.
TEST(SkinImage, SourceAndDestinationAreClipped) {
  const std::vector<std::uint32_t> px{1, 2, 3, 4, 5, 6};  // 3 x 2
  const ImageView image{px.data(), 3, 2};
  Surface s(4, 4, kWhite);
  Canvas& c = s.canvas();
  c.BlendInto(image, 0, 0, 100, 100, -1, -1);  // source starts outside
  EXPECT_EQ(s.pixel(0, 0), kWhite);
  EXPECT_EQ(s.pixel(1, 1), 1u);
  EXPECT_EQ(s.pixel(3, 2), 6u);
  EXPECT_EQ(s.pixel(3, 3), kWhite);
  Surface t(4, 4, kWhite);
  t.canvas().SetViewportOrg(1, 0);
  t.canvas().PushClip({0, 0, 2, 1});
  t.canvas().BlendInto(image, -1, 0, 3, 2, 0, 0);  // left edge clipped: source moves by 1
  EXPECT_EQ(t.pixel(0, 0), kWhite);
  EXPECT_EQ(t.pixel(1, 0), 2u);
  EXPECT_EQ(t.pixel(2, 0), 3u);
  EXPECT_EQ(t.pixel(1, 1), kWhite);
  t.canvas().PopClip();
  // Sources wholly outside, absurd sizes: nothing drawn.
  Surface u(4, 4, kWhite);
  u.canvas().BlendInto(image, 0, 0, 2, 2, 3, 0);
  u.canvas().BlendInto(image, 0, 0, 2147483647, 2147483647, -2147483647, 5);
  u.canvas().BlendInto(image, -2147483647, -2147483647, 2147483647, 2147483647, 0, 0);
  for (std::uint32_t p : u.pixels()) EXPECT_EQ(p, kWhite);
}

// Stored animation fields that do not fit the image: frames of no height,
// frames taller than the image, a handle rectangle outside it, last frames
// beyond the strip.
TEST(SkinImage, StoredFieldsThatDoNotFitDrawOnlyInsideTheImage) {
  for (const Point frame : {Point{32, 0}, Point{32, 5000}, Point{0, 0}, Point{-5, -5}, Point{2147483647, 2147483647}}) {
    for (int type : {0, 1, 2, 3, 77}) {
      auto b = anim_bitmap(32, 64, strip_pixels(32, 2), type, frame);
      b->last_frame = 2147483647;
      b->handle_rect = {-100, 2147483600, 2147483647, -2147483647};
      b->range_a = -2147483647;
      b->range_b = 2147483647;
      b->segment_count = 2147483647;
      Surface s(40, 40, kWhite);
      for (double v : {0.0, 50.0, 100.0}) DrawAnimBitmap(s.canvas(), *b, AnimPosition(*b, v));
      DrawAnimBitmap(s.canvas(), *b, WrapFramePosition(*b, 0.5, 3.0, -7.0));
    }
  }
  // An image whose stored pixels do not match its size is drawn as absent.
  CAnimBitmap short_one;
  short_one.width = 10;
  short_one.height = 10;
  short_one.pixels.assign(50, 0);
  EXPECT_FALSE(HasImage(short_one));
  EXPECT_EQ(ImageOf(short_one).pixels, nullptr);
  EXPECT_EQ(ToDeviceBitmap(short_one).pixels, nullptr);
}

TEST(SkinImage, DescriptorTextSetsTheAnimation) {
  struct Case {
    const char* text;
    int type, mode, range_a, range_b, segments;
    bool frames;
    Point transparent;
  };
  const Case cases[] = {
      {"type slider\nhandle_range 10 90\n", 0, 0, 10, 90, 5, false, {-1, -1}},
      {"type bargraph\nsegment 0, 8\nsegment_count 9\n", 3, 0, 0, 8, 9, false, {-1, -1}},
      {"tiled false\n", 1, 1, 0, 50, 5, false, {-1, -1}},
      {"tiled true\n", 1, 0, 0, 50, 5, false, {-1, -1}},
      {"orientation horizontal\r\n", 1, 1, 0, 50, 5, false, {-1, -1}},
      {"orientation vertical\n", 1, 0, 0, 50, 5, false, {-1, -1}},
      {"mouse_response rotary\n", 1, 3, 0, 50, 5, false, {-1, -1}},
      {"mouse_response step\ntype gauge\n", 1, 4, 0, 50, 5, false, {-1, -1}},
      {"frame_size 32 32 ; comment\n", 1, 0, 0, 50, 5, true, {-1, -1}},
      {"; frame_size 32 32\n handle_range 1 2\nhandle_range 7\n", 1, 0, 0, 50, 5, false, {-1, -1}},
      {"line_end_length 4\ntransparent_pixel 3 4\n", 1, 0, 0, 50, 4, false, {3, 4}},
  };
  for (const Case& c : cases) {
    CAnimBitmap b;
    const DescriptorResult r = ParseDescriptor(c.text, b);
    EXPECT_EQ(b.type, c.type) << c.text;
    EXPECT_EQ(b.anim_mode, c.mode) << c.text;
    EXPECT_EQ(b.range_a, c.range_a) << c.text;
    EXPECT_EQ(b.range_b, c.range_b) << c.text;
    EXPECT_EQ(b.segment_count, c.segments) << c.text;
    EXPECT_EQ(r.frame_size_given, c.frames) << c.text;
    EXPECT_EQ(r.transparent, c.transparent) << c.text;
  }
  EXPECT_EQ(DescriptorTokens("handle_rect 1,2, 3  4"), (std::vector<std::string>{"handle_rect", "1", "2", "3", "4"}));
}

// ---- Files in skin folders -----------------------------------------------------

class SkinFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_message_boxes_silent(true);
    platform::clear_message_sink();
    folder = skins_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    manager.SetSkinsFolder(folder);
  }
  std::size_t messages() const { return platform::message_sink().size(); }
  SkinInfo* skin(const std::string& name) {
    manager.AddSkin(std::make_unique<SkinInfo>(name, 0));
    return manager.FindSkin(name);
  }
  std::string folder;
  SkinManager manager;
};

TEST_F(SkinFolderTest, MaskOfMidGreyBlendsBlackOverWhiteTo127) {
  write_file(folder + "metal/dot.bmp", bmp24_filled(2, 2, 0x000000));
  write_file(folder + "metal/dot_mask.bmp", bmp24_filled(2, 2, 0x808080));
  auto dot = GetBitmap(skin("metal"), "dot", SBM_COLOUR, manager);
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->pixels[0] >> 24, 128u);
  Surface s(2, 2, kWhite);
  DrawAnimBitmap(s.canvas(), *dot, 0);
  EXPECT_EQ(s.pixel(1, 1), 0x7F7F7Fu);
}

TEST_F(SkinFolderTest, AMaskSmallerThanItsImageLeavesTheRestOpaque) {
  write_file(folder + "metal/dot.bmp", bmp24_filled(4, 4, 0x102030));
  write_file(folder + "metal/dot_mask.bmp", bmp24_filled(2, 1, 0xFFFFFF));
  auto dot = GetBitmap(skin("metal"), "dot", SBM_COLOUR, manager);
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->pixels[0], 0xFF102030u);
  EXPECT_EQ(dot->pixels[2], 0x00102030u);
  EXPECT_EQ(dot->pixels[4], 0x00102030u);
}

TEST_F(SkinFolderTest, TransparentPixelInsideTheImageOnly) {
  std::vector<std::uint32_t> px{0x0000FF, 0x00FF00, 0x0000FF, 0x00FF00};
  write_file(folder + "metal/led.bmp", bmp24(2, 2, px));
  write_text(folder + "metal/led.txt", "transparent_pixel 0 0\n");
  write_file(folder + "metal/far.bmp", bmp24(2, 2, px));
  write_text(folder + "metal/far.txt", "transparent_pixel 2 0\n");
  SkinInfo* metal = skin("metal");
  auto led = GetBitmap(metal, "led", SBM_COLOUR, manager);
  ASSERT_NE(led, nullptr);
  EXPECT_EQ(led->pixels, (std::vector<std::uint32_t>{0xFF000000u, 0x00FF00, 0xFF000000u, 0x00FF00}));
  auto far = GetBitmap(metal, "far", SBM_COLOUR, manager);
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->pixels, px);
}

TEST_F(SkinFolderTest, KnobPngAndKnobBmpFindTheSameBitmap) {
  // Stored in the skin (as a patch stores it): found under either name.
  SkinInfo* metal = skin("metal");
  auto stored = anim_bitmap(32, 64, strip_pixels(32, 2), AT_KNOB, {32, 32});
  stored->name = "knob";
  metal->bitmaps.push_back(stored);
  EXPECT_EQ(GetBitmap(metal, "knob.png", SBM_COLOUR, manager), stored);
  EXPECT_EQ(GetBitmap(metal, "knob.bmp", SBM_COLOUR, manager), stored);
  // Loaded from a file under one name, then found under the other.
  write_file(folder + "default/dial.bmp", bmp24_filled(32, 64, 0x112233));
  write_text(folder + "default/dial.txt", "frame_size 32 32\n");
  SkinInfo* def = skin("default");
  auto a = GetBitmap(def, "dial.bmp", SBM_COLOUR, manager);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetBitmap(def, "dial.png", SBM_COLOUR, manager), a);
  EXPECT_EQ(GetBitmap(def, "dial", SBM_COLOUR, manager), a);
  EXPECT_EQ(def->bitmaps.size(), 1u);
  EXPECT_EQ(AnimOf(*a).last_frame, 1);
  EXPECT_EQ(messages(), 0u);
}

TEST_F(SkinFolderTest, AnImageMissingFromItsSkinComesFromDefault) {
  write_file(folder + "default/led.bmp", bmp24_filled(3, 3, 0x010203));
  SkinInfo* metal = skin("metal");
  auto led = GetBitmap(metal, "led", SBM_COLOUR, manager);
  ASSERT_NE(led, nullptr);
  EXPECT_EQ(led->pixels[0], 0x010203u);
  // The skin named "global" keeps its files in the skins folder itself.
  write_file(folder + "lamp.bmp", bmp24_filled(1, 1, 0x0A0B0C));
  ASSERT_NE(GetBitmap(skin("global"), "lamp", SBM_COLOUR, manager), nullptr);
}

TEST_F(SkinFolderTest, PngIsPreferredWhenTheNameHasNoExtension) {
  write_file(folder + "default/bg.bmp", bmp24_filled(1, 1, 0x0000FF));
  const std::vector<std::uint32_t> px{0x00FF0000u};
  write_file(folder + "default/bg.png", encode_png(px, 1, 1));
  auto bg = GetBitmap(skin("default"), "bg", SBM_COLOUR, manager);
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->pixels[0], 0x00FF0000u);
}

TEST_F(SkinFolderTest, AMissingImageIsReportedOnceThenNullSilently) {
  SkinInfo* metal = skin("metal");
  EXPECT_EQ(GetBitmap(metal, "nothing", SBM_COLOUR, manager), nullptr);
  ASSERT_EQ(messages(), 1u);
  const auto shown = platform::message_sink().at(0);
  EXPECT_EQ(shown.text, "Error Loading Image.  Check this file exists: " + folder + "default" +
                            platform::path_separator() + "nothing.bmp");
  EXPECT_EQ(shown.flags, platform::MB_OK_ONLY | platform::MB_ICON_INFO);
  EXPECT_EQ(GetBitmap(metal, "nothing", SBM_COLOUR, manager), nullptr);
  EXPECT_EQ(messages(), 1u);
}

TEST_F(SkinFolderTest, ADamagedBitmapFileSaysWhyInABoxTitledError) {
  write_file(folder + "default/bad.bmp", {'B', 'M', 1, 2, 3});
  EXPECT_EQ(GetBitmap(skin("default"), "bad", SBM_COLOUR, manager), nullptr);
  const auto shown = platform::message_sink();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "Error");
  EXPECT_NE(shown[1].text.find("Error Loading Image."), std::string::npos);
}

// The host's working folder is not ours: an image there is not found, the
// one in the plug-in's skins folder is.
TEST_F(SkinFolderTest, RelativeNamesAreNeverTakenFromTheWorkingFolder) {
  const std::string elsewhere = skins_folder("host_cwd");
  write_file(elsewhere + "default/cwd.bmp", bmp24_filled(1, 1, 0x123456));
  write_file(elsewhere + "cwd.bmp", bmp24_filled(1, 1, 0x123456));
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere);
  EXPECT_EQ(GetBitmap(skin("default"), "cwd", SBM_COLOUR, manager), nullptr);
  write_file(folder + "default/own.bmp", bmp24_filled(1, 1, 0x654321));
  EXPECT_NE(GetBitmap(skin("default"), "own", SBM_COLOUR, manager), nullptr);
  std::filesystem::current_path(before);
}

TEST_F(SkinFolderTest, FramesOfNoHeightOrTallerThanTheImage) {
  write_file(folder + "default/flat.bmp", bmp24_filled(8, 8, 0x111111));
  write_text(folder + "default/flat.txt", "frame_size 8 0\n");
  write_file(folder + "default/tall.bmp", bmp24_filled(8, 8, 0x222222));
  write_text(folder + "default/tall.txt", "frame_size 8 100\n");
  SkinInfo* def = skin("default");
  auto flat = GetBitmap(def, "flat", SBM_COLOUR, manager);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(AnimOf(*flat).frame_size, (Point{8, 8}));
  EXPECT_EQ(AnimOf(*flat).last_frame, 0);
  auto tall = GetBitmap(def, "tall", SBM_COLOUR, manager);
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(AnimOf(*tall).last_frame, 0);
  Surface s(8, 120, kWhite);
  DrawAnimBitmap(s.canvas(), *tall, AnimPosition(*tall, 100));
  EXPECT_EQ(s.pixel(0, 7), 0x222222u);
  EXPECT_EQ(s.pixel(0, 8), kWhite);
}

TEST_F(SkinFolderTest, MaskModeGivesGreyBytes) {
  write_file(folder + "default/tint.bmp", bmp24(2, 1, {0xFFFFFF, 0x000000}));
  auto tint = GetBitmap(skin("default"), "tint", SBM_MASK, manager);
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(tint->mask, (std::vector<std::uint8_t>{0, 255}));
  const MaskView m = MaskOf(*tint);
  ASSERT_NE(m.bytes, nullptr);
  EXPECT_EQ(m.bytes[1], 255);
}

// "tiled" false: the background is drawn once at (0, 0) and the rest of
// the clip box takes the window colour; tiled, copies start at multiples
// of the image's size.
TEST(SkinBackground, NotTiledDrawsOnceTiledCovers) {
  CAnimBitmap bg;
  bg.width = 3;
  bg.height = 2;
  bg.pixels = {0x010101, 0x020202, 0x030303, 0x040404, 0x050505, 0xFF060606};
  ParseDescriptor("tiled false\n", bg);
  const Colour window = RGB_COLOUR(0xC0, 0xC0, 0xC0);
  Surface once(8, 5, 0);
  PaintBackground(once.canvas(), &bg, window);
  EXPECT_EQ(once.pixel(0, 0), 0x010101u);
  EXPECT_EQ(once.pixel(2, 1), 0u);  // transparent: black in the device copy
  EXPECT_EQ(once.pixel(3, 0), 0xC0C0C0u);
  EXPECT_EQ(once.pixel(0, 2), 0xC0C0C0u);
  EXPECT_EQ(once.pixel(7, 4), 0xC0C0C0u);

  ParseDescriptor("tiled true\n", bg);
  Surface tiled(8, 5, 0);
  tiled.canvas().SetViewportOrg(-1, -1);  // clip box starts at (1, 1)
  PaintBackground(tiled.canvas(), &bg, window);
  EXPECT_EQ(tiled.pixel(0, 0), 0x050505u);  // logical (1, 1)
  EXPECT_EQ(tiled.pixel(2, 0), 0x040404u);  // logical (3, 1): the next copy
  EXPECT_EQ(tiled.pixel(7, 3), 0x030303u);  // logical (8, 4)
}

}  // namespace
}  // namespace mv::test
