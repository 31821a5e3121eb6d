// The panel drawn and fed headless: tiles, background, hit testing, presses,
// double clicks, capture, the context menu, command routing, the About box,
// tool tips, the panel root's notifications and the picture of a test patch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "document/control.h"
#include "engine/module_registry.h"
#include "gui/editor_view.h"
#include "gui/module_frame.h"
#include "gui/panel_root.h"
#include "gui/widgets.h"
#include "panel_fixture.h"
#include "skin/image_decode.h"
#include "support/paths.h"
#include "tools/patchwriter/png_encoder.h"

namespace mv::test {
namespace {

// These are compared with raw window pixels, so the painted background carries no high byte.
constexpr std::uint32_t kLight = 0xC8D0D8, kDark = 0xB0B8C0;  // the test skin's background squares

using PanelPaint = PanelTest;
using PanelInput = PanelTest;
using PanelMenu = PanelTest;
using PanelTree = PanelTest;

// ---- Painting ------------------------------------------------------------------

TEST_F(PanelPaint, ClipOf300By200PaintsSixTilesAndNothingOutside) {
  OpenPanel panel({400, 300});
  // Start from a window that shows nothing, then paint only the clip.
  auto& px = const_cast<std::vector<std::uint32_t>&>(panel.window->pixels());
  // Magenta marks pixels that were never painted. Clearing the presented list leaves only this
  // paint's rectangles to check.
  std::fill(px.begin(), px.end(), 0xFF00FFu);
  panel.window->clear_presented();
  panel.view.on_paint({0, 0, 300, 200});

  // The tiles are 128 pixels square and cut at the clip: a width of 300 gives columns 0-128,
  // 128-256 and 256-300, and a height of 200 gives rows 0-128 and 128-200. That makes six, row by
  // row.
  const std::vector<platform::WinRect> expected = {{0, 0, 128, 128},   {128, 0, 256, 128},   {256, 0, 300, 128},
                                                   {0, 128, 128, 200}, {128, 128, 256, 200}, {256, 128, 300, 200}};
  EXPECT_EQ(panel.window->presented(), expected);
  // Each pixel must be magenta exactly when it lies outside 300 x 200, so every pixel inside must
  // have been overwritten.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      const bool inside = x < 300 && y < 200;
      ASSERT_EQ(panel.pixel(x, y) == 0xFF00FFu, !inside) << x << "," << y;
    }
}

// The callback gets the tile buffer, its stride, the tile's position and its used width and
// height. For the 300 x 200 request the right-hand tiles are 44 wide and the bottom ones 72 high.
TEST_F(PanelPaint, BackgroundWritesOnlyInsideTheCurrentTile) {
  OpenPanel panel({400, 300});
  // A tile buffer full of a mark: after each tile only its w x h corner
  // may have changed, however large the paint request.
  std::vector<std::uint32_t> tile(kTileSize * kTileSize, 0xFF00FFu);
  int tiles = 0;
  PaintTiles(panel.view, {0, 0, 300, 200},
             [&](const std::uint32_t* p, int stride, int, int, int w, int h) {
               ++tiles;
               for (int y = 0; y < kTileSize; ++y)
                 for (int x = 0; x < kTileSize; ++x)
                   ASSERT_EQ(p[y * stride + x] == 0xFF00FFu, x >= w || y >= h) << x << "," << y;
               // The buffer is refilled after each tile, so the next tile's check starts from
               // marks only.
               std::fill(tile.begin(), tile.end(), 0xFF00FFu);
             },
             tile.data(), kTileSize);
  EXPECT_EQ(tiles, 6);
}

// Square colour follows (x/16 + y/16) % 2 counted from the panel's origin. For example, (129, 70)
// gives 8 + 4 = 12, which is even and light, and (112, 64) gives 7 + 4 = 11, which is odd and
// dark. Tiles starting at 128 keep the pattern in step.
TEST_F(PanelPaint, BackgroundIsTiledFromThePanelOrigin) {
  OpenPanel panel({400, 300});
  // 16-pixel squares of the 32 x 32 image, wherever a tile starts.
  for (Point p : {Point{0, 0}, Point{15, 15}, Point{16, 0}, Point{0, 16}, Point{96, 64}, Point{112, 64}, Point{129, 70},
                  Point{300, 200}, Point{399, 299}}) {
    const bool light = ((p.x / 16) + (p.y / 16)) % 2 == 0;
    EXPECT_EQ(panel.pixel(p.x, p.y), light ? kLight : kDark) << p.x << "," << p.y;
  }
}

TEST_F(PanelPaint, PartialRepaintGivesTheSamePixels) {
  OpenPanel panel;
  const std::vector<std::uint32_t> whole = panel.window->pixels();
  auto& px = const_cast<std::vector<std::uint32_t>&>(panel.window->pixels());
  std::fill(px.begin(), px.end(), 0u);
  // The loop runs once, over the whole panel, in 53 x 37 patches. The last column and row are cut
  // at 240 and 160, so patch edges fall inside tiles and squares.
  for (const platform::WinRect& r : {platform::WinRect{0, 0, 240, 160}})
    for (int y = r.top; y < r.bottom; y += 37)
      for (int x = r.left; x < r.right; x += 53) panel.view.on_paint({x, y, std::min(x + 53, 240), std::min(y + 37, 160)});
  EXPECT_EQ(panel.window->pixels(), whole);
}

// The picture of the test patch against the stored one. The titles are text,
// so a few pixels may differ where a font rasteriser differs.
TEST_F(PanelPaint, TestPatchMatchesItsPicture) {
  auto doc = load_patch_text(panel_data("panel.json"));
  // The picture is drawn without a window, at the size kept from the document's stored panel size.
  const PanelPicture picture = RenderPanel(top_of(*doc), PanelSizeFromStored(doc->panel_width, doc->panel_height));
  ASSERT_EQ(picture.width, 240);
  ASSERT_EQ(picture.height, 160);
  // With the variable set, the stored picture is rewritten before it is read back, so the
  // comparison below then passes.
  if (std::getenv("MV_WRITE_PANEL_PICTURE")) {
    std::vector<std::uint32_t> opaque = picture.pixels;
    const std::vector<std::uint8_t> png = encode_png(opaque, picture.width, picture.height);
    std::ofstream(panel_data("panel.png"), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(read_whole_file(panel_data("panel.png"), bytes, 1 << 22));
  DecodedImage stored;
  ASSERT_TRUE(decode_png(bytes.data(), bytes.size(), stored));
  ASSERT_EQ(stored.width, picture.width);
  ASSERT_EQ(stored.height, picture.height);
  int differ = 0;
  // A pixel differs when any of its three channels is more than 24 apart. The stored alpha is
  // masked off, and the break counts each pixel once.
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const std::uint32_t a = picture.pixels[i], b = stored.pixels[i] & 0xFFFFFF;
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > 24) {
        ++differ;
        break;
      }
  }
#if defined(_WIN32)
  const double allowed = 0.08;  // another rasteriser draws the titles and the widgets' texts
#else
  const double allowed = 0.002;
#endif
  // The allowance is a share of all pixels: 0.002 of 240 x 160 is 76 pixels, and 0.08 is 3072.
  EXPECT_LE(differ, static_cast<int>(allowed * static_cast<double>(picture.pixels.size())))
      << "run with MV_WRITE_PANEL_PICTURE=1 to store a new picture after checking it";

  // The titles are there: dark text pixels inside each frame.
  auto has_text = [&](Rect r) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if ((picture.pixels[static_cast<std::size_t>(y * 240 + x)] & 0xFF) < 0x60) return true;
    return false;
  };
  EXPECT_TRUE(has_text({20, 20, 80, 40}));
  EXPECT_TRUE(has_text({130, 20, 210, 40}));
  EXPECT_TRUE(has_text({20, 100, 60, 120}));
  // The strip along the bottom left and the gap between the frames must hold no dark pixels.
  EXPECT_FALSE(has_text({0, 130, 75, 160}));
  EXPECT_FALSE(has_text({85, 40, 125, 110}));
  // The widgets: the knob's disc below "Cutoff", the slider's orange
  // handle a quarter up its travel, the readouts' white boxes.
  auto has_colour = [&](Rect r, auto&& test) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (test(picture.pixels[static_cast<std::size_t>(y * 240 + x)])) return true;
    return false;
  };
  // Orange here means red above 200, green between 90 and 150, and blue below 60.
  auto orange = [](std::uint32_t p) { return (p >> 16 & 255) > 200 && (p >> 8 & 255) > 90 && (p >> 8 & 255) < 150 && (p & 255) < 60; };
  EXPECT_TRUE(has_colour({130, 35, 210, 115}, orange));
  EXPECT_TRUE(has_colour({20, 35, 80, 65}, [](std::uint32_t p) { return p == 0x141414; }));  // the knob's pointer
}

TEST_F(PanelPaint, RenderingTwiceGivesTheSamePixels) {
  auto doc = load_patch_text(panel_data("panel.json"));
  const PanelPicture a = RenderPanel(top_of(*doc), {240, 160});
  const PanelPicture b = RenderPanel(top_of(*doc), {240, 160});
  // Rendering the same container twice keeps no state that changes the pixels.
  EXPECT_EQ(a.pixels, b.pixels);
}

TEST_F(PanelPaint, ObjectsOutsideTheClipAreNotPainted) {
  OpenPanel panel;
  // The counting child sits at (0, 0, 30, 30) inside the far probe, which is (200, 120, 230, 150)
  // on the panel.
  Probe* far = panel.add_probe({200, 120, 230, 150});
  struct Counting : Probe {
    using Probe::Probe;
    void PaintSelf(Canvas& c) override {
      ++painted;
      Probe::PaintSelf(c);
    }
    int painted = 0;
  };
  auto* counting = new Counting({0, 0, 30, 30});
  far->AddTemporaryChild(counting, true);
  counting->Open();
  panel.window->pump();
  // The count is taken after the first pump, so only the two paints below are measured.
  const int before = counting->painted;
  panel.view.on_paint({0, 0, 100, 100});
  // The clip (0, 0, 100, 100) misses the child, while (190, 110, 240, 160) covers it, so it is
  // painted exactly once.
  EXPECT_EQ(counting->painted, before);
  panel.view.on_paint({190, 110, 240, 160});
  EXPECT_EQ(counting->painted, before + 1);
}

// ---- Input ----------------------------------------------------------------------------

TEST_F(PanelInput, TwoPressesWithin200msOnDifferentObjectsGiveADoubleClick) {
  OpenPanel panel;
  Probe* a = panel.add_probe({0, 130, 40, 160});
  Probe* b = panel.add_probe({50, 130, 90, 160});
  now = 1000;
  // Events arrive in probe coordinates: (10, 140) less (0, 130) gives "10,10", and (60, 145) less
  // (50, 130) gives "10,15".
  panel.mouse(platform::MouseAction::LeftDown, 10, 140);
  now = 1199;
  // This press is 199 ms after the first, so b gets the double click although the first press went
  // to a.
  panel.mouse(platform::MouseAction::LeftDown, 60, 145);
  now = 1399;  // 200 ms after the last press: no longer a double click
  panel.mouse(platform::MouseAction::LeftDown, 10, 140);
  EXPECT_EQ(a->events, (std::vector<std::string>{"down 10,10", "down 10,10"}));
  EXPECT_EQ(b->events, (std::vector<std::string>{"dblclk", "down 10,15"}));
}

TEST_F(PanelInput, MoveWithoutCaptureReachesNoObject) {
  OpenPanel panel;
  Probe* a = panel.add_probe({0, 130, 40, 160});
  // With no press taken and no capture, moves and releases are not sent to the object under the
  // mouse.
  panel.mouse(platform::MouseAction::Move, 10, 140);
  panel.mouse(platform::MouseAction::LeftUp, 10, 140);
  EXPECT_TRUE(a->events.empty());
}

TEST_F(PanelInput, CaptureSendsMovesAndReleaseToTheCapturingObject) {
  OpenPanel panel;
  Probe* a = panel.add_probe({0, 130, 40, 160}, true);
  Probe* b = panel.add_probe({50, 130, 90, 160});
  panel.mouse(platform::MouseAction::LeftDown, 10, 140);
  EXPECT_EQ(input_state().capture, a);
  EXPECT_TRUE(panel.window->has_capture());
  // While a holds the capture, b's area is reported in a's coordinates: (70, 150) becomes "70,20".
  panel.mouse(platform::MouseAction::Move, 70, 150);  // over b, still a's
  panel.mouse(platform::MouseAction::LeftUp, 75, 151);
  panel.mouse(platform::MouseAction::Move, 12, 141);  // capture gone
  EXPECT_EQ(a->events, (std::vector<std::string>{"down 10,10", "move 70,20", "up 75,21"}));
  EXPECT_TRUE(b->events.empty());
  EXPECT_EQ(input_state().capture, nullptr);
  EXPECT_FALSE(panel.window->has_capture());
  EXPECT_EQ(input_state().focus, a);  // the release gives the focus
}

TEST_F(PanelInput, HeldDragRepeatsTheLastMoveEvery50ms) {
  OpenPanel panel;
  Probe* a = panel.add_probe({0, 130, 40, 160}, true);
  now = 1000;
  panel.mouse(platform::MouseAction::LeftDown, 10, 140);
  now = 1020;
  panel.mouse(platform::MouseAction::Move, 12, 141);
  for (std::uint32_t t : {1060u, 1070u, 1100u, 1120u}) {
    now = t;
    // Idle repeats the last move only once 50 ms have passed since the move last sent: 1060 is 40
    // ms after 1020, and 1100 is 30 ms after 1070, so neither is due.
    panel.view.Idle();  // due at 1070 and 1120
  }
  panel.mouse(platform::MouseAction::LeftUp, 12, 141);
  now = 1300;
  // After the release nothing repeats, however late Idle runs.
  panel.view.Idle();
  EXPECT_EQ(a->events,
            (std::vector<std::string>{"down 10,10", "move 12,11", "move 12,11", "move 12,11", "up 12,11"}));
}

TEST_F(PanelInput, CaptureTakenAwayBySystemEndsTheDrag) {
  OpenPanel panel;
  Probe* a = panel.add_probe({0, 130, 40, 160}, true);
  panel.mouse(platform::MouseAction::LeftDown, 10, 140);
  // The window losing the capture ends the drag, so later moves reach nothing and the capture is
  // cleared.
  panel.window->lose_capture();
  panel.mouse(platform::MouseAction::Move, 20, 140);
  EXPECT_EQ(a->events, (std::vector<std::string>{"down 10,10"}));
  EXPECT_EQ(input_state().capture, nullptr);
}

TEST_F(PanelInput, DeletingTheCapturingObjectClearsTheCapture) {
  OpenPanel panel;
  Probe* a = panel.add_probe({0, 130, 40, 160}, true);
  panel.mouse(platform::MouseAction::LeftDown, 10, 140);
  // Deleting the capturing object must clear the capture, so the move below does not reach a
  // deleted object.
  delete a;
  EXPECT_EQ(input_state().capture, nullptr);
  panel.mouse(platform::MouseAction::Move, 20, 140);  // nothing to reach
}

TEST_F(PanelInput, HitTestFindsTheDeepestFrontObject) {
  OpenPanel panel;
  Probe* back = panel.add_probe({0, 120, 100, 160});
  // Probes are added at the front, so front lies over back. Inner sits at panel (12, 127)-(18,
  // 133), which holds the point (15, 130).
  Probe* front = panel.add_probe({10, 125, 30, 145});
  auto* inner = new Probe({2, 2, 8, 8});
  front->AddTemporaryChild(inner, true);
  inner->Open();
  EXPECT_EQ(panel.view.FindObjectAt({15, 130}), inner);
  EXPECT_EQ(panel.view.FindObjectAt({25, 140}), front);
  EXPECT_EQ(panel.view.FindObjectAt({50, 140}), back);
  EXPECT_EQ(panel.view.FindObjectAt({200, 90}), panel.view.root());
  // A transparent object is hit only where a child of it is.
  front->SetFlags(VF_TRANSPARENT, true);
  // With front transparent, a point inside front but outside inner falls through to back.
  EXPECT_EQ(panel.view.FindObjectAt({25, 140}), back);
  EXPECT_EQ(panel.view.FindObjectAt({15, 130}), inner);
}

TEST_F(PanelInput, TabMovesAlongTheTabOrderAndWraps) {
  OpenPanel panel;
  Probe* a = panel.add_probe({0, 130, 20, 160});
  Probe* b = panel.add_probe({30, 130, 50, 160});
  Probe* c = panel.add_probe({60, 130, 80, 160});
  Probe* none = panel.add_probe({90, 130, 110, 160});
  // None keeps its default index and is never reached. The order runs by index: b (0), a (2), c
  // (5).
  a->set_tab_index(2), b->set_tab_index(0), c->set_tab_index(5);
  (void)none;
  b->SetFocus();
  b->OnChar(platform::KC_TAB, false, 0);
  EXPECT_EQ(input_state().focus, a);
  // Return moves the focus on, as Tab does.
  a->OnChar(platform::KC_RETURN, false, 0);
  EXPECT_EQ(input_state().focus, c);
  c->OnChar(platform::KC_TAB, false, 0);  // wraps to the smallest index
  EXPECT_EQ(input_state().focus, b);
  b->OnChar(platform::KC_TAB, false, platform::IF_SHIFT);  // backwards wraps to the greatest
  EXPECT_EQ(input_state().focus, c);
}

TEST_F(PanelInput, CharactersGoToTheFocusObject) {
  OpenPanel panel;
  struct Keys : Probe {
    using Probe::Probe;
    void OnKey(int key, bool, unsigned) override { keys.push_back(key); }
    std::vector<int> keys;
  };
  auto* k = new Keys({0, 130, 20, 160});
  panel.view.root()->AddTemporaryChild(k, true);
  k->Open();
  k->SetFocus();
  // Characters go to the focus object's OnKey, and the window takes the keyboard focus.
  panel.view.on_char('q', false, 0);
  EXPECT_EQ(k->keys, std::vector<int>{'q'});
  EXPECT_TRUE(panel.window->has_focus());
}

TEST_F(PanelInput, KeysGoToTheKeyboardInputObject) {
  OpenPanel panel;
  struct Keys : Probe {
    using Probe::Probe;
    void OnKeyDownImpl(int key, bool repeat, unsigned) override { downs.push_back(key * (repeat ? -1 : 1)); }
    std::vector<int> downs;
  };
  auto* k = new Keys({0, 130, 20, 160});
  panel.view.root()->AddTemporaryChild(k, true);
  k->Open();
  platform::KeyEvent e;
  e.key = 'A';
  // Key events go to the keyboard-input object, not the focus object. With none set, this first
  // event reaches nothing.
  panel.view.on_key(e);  // no keyboard-input object yet
  input_state().keyboard_input = k;
  e.repeat = true;
  panel.view.on_key(e);
  // A repeat is recorded negated, so the single -'A' shows that only the second event was
  // delivered.
  EXPECT_EQ(k->downs, std::vector<int>{-'A'});
  // The global is reset, so later tests cannot send keys to this freed probe.
  input_state().keyboard_input = nullptr;
}

// ---- Context menu, commands, About box ---------------------------------------------

TEST_F(PanelMenu, NoContextMenuDuringADrag) {
  OpenPanel panel;
  panel.add_probe({0, 130, 40, 160}, true);
  panel.mouse(platform::MouseAction::LeftDown, 10, 140);
  // While a capturing probe holds the drag, no menu opens and no menu target is kept; after the
  // release, the same request opens one.
  panel.view.on_context_menu(200, 100);
  EXPECT_EQ(panel.view.open_menu(), nullptr);
  EXPECT_EQ(input_state().menu_target, nullptr);
  panel.mouse(platform::MouseAction::LeftUp, 10, 140);
  panel.view.on_context_menu(200, 100);
  ASSERT_NE(panel.view.open_menu(), nullptr);
}

TEST_F(PanelMenu, AboutEntryOpensTheAboutBox) {
  OpenPanel panel;
  panel.view.SetDisplayName("Panel Test");
  panel.view.on_context_menu(200, 100);
  PopupMenu* menu = panel.view.open_menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->menu().HasCommand(CMD_ABOUT));
  EXPECT_TRUE(menu->Choose(CMD_ABOUT));
  AboutBox* about = panel.view.about_box();
  ASSERT_NE(about, nullptr);
  // The caption is the display name followed by a version.
  EXPECT_EQ(about->caption(), "Panel Test V0.950");
  EXPECT_EQ(about->text(), "A small patch whose panel the tests draw.");
  // Choosing the entry clears the menu target.
  EXPECT_EQ(input_state().menu_target, nullptr);
  // The OK button closes it; the next idle call lets it go.
  const Rect ok = about->OkButton();
  platform::MouseEvent e;
  e.x = ok.left + 5, e.y = ok.top + 5;
  e.action = platform::MouseAction::LeftDown;
  about->on_mouse(e);
  e.action = platform::MouseAction::LeftUp;
  // The press and release go straight to the box's own on_mouse. The box stays until the next Idle
  // lets it go.
  about->on_mouse(e);
  panel.view.Idle();
  EXPECT_EQ(panel.view.about_box(), nullptr);
}

TEST_F(PanelMenu, NoAboutEntryWithoutAboutText) {
  OpenPanel panel;
  panel.doc->about_text.clear();
  panel.view.on_context_menu(200, 100);
  const PopupMenu* menu = panel.view.open_menu();
  EXPECT_TRUE(menu == nullptr || !menu->menu().HasCommand(CMD_ABOUT));
  // Even the command sent straight to the root opens nothing when there is no about text.
  panel.view.root()->OnCommand(CMD_ABOUT, 0, 0);
  EXPECT_EQ(panel.view.about_box(), nullptr);
}

// A skin image the panel cannot find is said once, in a pop-up of the
// panel's own that does not wait: the panel goes on taking input.
TEST_F(PanelMenu, AMissingImageIsSaidOnceWithoutWaiting) {
  // The sink is cleared first, so only this test's messages are counted.
  platform::clear_message_sink();
  OpenPanel panel;
  panel.view.SetDisplayName("Panel Test");
  const std::string name = "missing_in_panel_test";
  // Two controls name the same missing image, yet the message is given once.
  for (int x : {150, 175}) {
    auto* knob = new CMyBmpCtrl(name, std::make_unique<control_mapper_bmc_param>(nullptr));
    knob->SetRect({x, 120, x + 20, 140});
    panel.view.root()->AddTemporaryChild(knob, true);
    knob->Open();
    EXPECT_FALSE(knob->has_image());
  }
  const std::string text = "Error Loading Image.  Check this file exists: " +
                           GetSkinManager().SkinFolder("default") + name + ".bmp";
  std::vector<platform::ShownMessage> said;
  for (const platform::ShownMessage& m : platform::message_sink())
    if (m.text.find(name) != std::string::npos) said.push_back(m);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].text, text);
  EXPECT_EQ(said[0].flags, platform::MB_OK_ONLY | platform::MB_ICON_INFO);
  // The notice box appears at the next Idle, not while the controls open.
  panel.view.Idle();
  AboutBox* box = panel.view.notice_box();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->is_message());
  EXPECT_EQ(box->text(), text);
  EXPECT_EQ(box->caption(), "Panel Test");
  // The panel still answers while the message shows.
  panel.view.on_context_menu(200, 100);
  EXPECT_NE(panel.view.open_menu(), nullptr);
  // Opened again, the panel says nothing more about it.
  panel.view.OpenIn(std::make_unique<platform::MemoryWindow>(240, 160, &panel.view));
  auto* again = new CMyBmpCtrl(name, std::make_unique<control_mapper_bmc_param>(nullptr));
  panel.view.root()->AddTemporaryChild(again, true);
  again->Open();
  panel.view.Idle();
  EXPECT_EQ(panel.view.notice_box(), nullptr);
  std::size_t count = 0;
  for (const platform::ShownMessage& m : platform::message_sink()) count += m.text.find(name) != std::string::npos;
  EXPECT_EQ(count, 1u);
}

// Module insertion (32908 ... 34908) goes to the parent; every other
// command is executed by the object's document object.
TEST_F(PanelMenu, InsertCommandsGoToTheParent) {
  OpenPanel panel;
  Probe* outer = panel.add_probe({0, 100, 100, 160});
  auto* inner = new Probe({5, 5, 50, 50});
  outer->AddTemporaryChild(inner, true);
  inner->Open();
  inner->SetDocOb(top_of(*panel.doc)->ChildAt(0));
  // The ids just beyond each end, 34909 and 32907, do not reach outer, so both ends of the range
  // are inclusive.
  for (int id : {32908, 33950, 34908, 34909, 32907}) inner->OnCommand(id, 1, 1);
  EXPECT_EQ(outer->commands, (std::vector<int>{32908, 33950, 34908}));
  // The document object is cleared before the probe is deleted with the panel.
  inner->SetDocOb(nullptr);
  EXPECT_EQ(CommandUndoText(33950), "Insert Module");
  EXPECT_EQ(CommandUndoText(CMD_INSERT_PREFAB), "Insert Prefab");
  // An id outside the insert range has no undo text.
  EXPECT_EQ(CommandUndoText(34909), "");
}

TEST_F(PanelMenu, ToolTipsOnlyForObjectsWithTips) {
  OpenPanel panel;
  Probe* quiet = panel.add_probe({0, 130, 40, 160});
  (void)quiet;
  EXPECT_EQ(panel.view.ToolTipText({10, 140}), "");
  // Points outside the panel, on either side, give no tip.
  EXPECT_EQ(panel.view.ToolTipText({-5, 10}), "");
  EXPECT_EQ(panel.view.ToolTipText({500, 10}), "");
  // A module frame tells its title and value.
  const std::string hint = panel.view.ToolTipText({25, 25});
  EXPECT_EQ(hint.rfind("Cutoff : ", 0), 0u) << hint;
  // A long hint wraps at 128 pixels.
  ToolTipBubble tip("a hint long enough that it cannot possibly fit on one line of a tip");
  EXPECT_GT(tip.Lines().size(), 1u);
  // The bubble is never wider than kMaxWidth plus 8.
  EXPECT_LE(tip.size().cx, ToolTipBubble::kMaxWidth + 8);
}

TEST_F(PanelMenu, ToolTipShowsAfterTheMouseRests) {
  OpenPanel panel;
  now = 5000;
  panel.mouse(platform::MouseAction::Move, 25, 25);
  // One millisecond short of the delay, the tip does not show yet.
  now = 5000 + CMorvatoneViewBase::kTipDelayMs - 1;
  panel.view.Idle();
  EXPECT_EQ(panel.view.tool_tip(), nullptr);
  now = 5000 + CMorvatoneViewBase::kTipDelayMs;
  panel.view.Idle();
  ASSERT_NE(panel.view.tool_tip(), nullptr);
  EXPECT_EQ(panel.view.tool_tip()->text().rfind("Cutoff : ", 0), 0u);
  // A press hides it.
  panel.mouse(platform::MouseAction::LeftDown, 25, 25);
  panel.view.Idle();
  EXPECT_EQ(panel.view.tool_tip(), nullptr);
}

// ---- The tree --------------------------------------------------------------------------

TEST_F(PanelTree, EveryOpenBuildsTheTreeAnew) {
  auto doc = load_patch_text(panel_data("panel.json"));
  CMorvatoneViewBase view(top_of(*doc), {240, 160});
  view.OpenIn(std::make_unique<platform::MemoryWindow>(240, 160, &view));
  ASSERT_NE(view.root(), nullptr);
  // The five children are built from the test patch's top container; the root and that container
  // both get the patch's skin.
  EXPECT_EQ(view.root()->Children().size(), 5u);
  EXPECT_EQ(view.root()->GetSkin(), GetSkinManager().FindSkin("PanelTest"));
  EXPECT_EQ(top_of(*doc)->skin, GetSkinManager().FindSkin("PanelTest"));
  EXPECT_NE(view.root()->background(), nullptr);
  // Closing frees the root and the window.
  view.Close();
  EXPECT_EQ(view.root(), nullptr);
  EXPECT_FALSE(view.IsOpen());
  EXPECT_EQ(view.window(), nullptr);
  view.OpenIn(std::make_unique<platform::MemoryWindow>(240, 160, &view));
  // Opening again builds five children, not ten, so the old tree does not survive.
  EXPECT_EQ(view.root()->Children().size(), 5u);
  EXPECT_TRUE(view.IsOpen());
}

TEST_F(PanelTree, ContainerChangesReachTheRoot) {
  OpenPanel panel;
  CContainer* top = top_of(*panel.doc);
  CMyView* root = panel.view.root();
  // A module added far outside keeps 20 pixels inside the panel.
  std::unique_ptr<CDocOb> made(registry().create_document_object("Slider"));
  auto* slider = static_cast<CControl*>(made.get());
  // The rectangle lies far outside the 240 x 160 panel.
  slider->panel_rect = {1000, 1000, 1040, 1030};
  slider->SetTitle("Late");
  top->InsertChild(std::move(made));
  // Inserting into the document container makes the root build and open a visual object at once,
  // pulled in to at most (220, 140).
  CVisualOb* v = root->VisualOf(slider);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->IsOpen());
  EXPECT_LE(v->GetRect().left, 240 - 20);
  EXPECT_LE(v->GetRect().top, 160 - 20);
  EXPECT_EQ(root->Children().size(), 6u);
  // Removed again: its visual object goes.
  std::unique_ptr<CDocOb> removed = top->RemoveChild(slider);
  EXPECT_EQ(root->VisualOf(slider), nullptr);
  EXPECT_EQ(root->Children().size(), 5u);
}

TEST_F(PanelTree, SetRectWithTheSameRectangleChangesNothing) {
  OpenPanel panel;
  Probe* p = panel.add_probe({0, 130, 40, 160});
  panel.window->pump();
  // Pumping first empties pending, so only the SetRect calls are measured.
  ASSERT_TRUE(panel.window->pending().empty());
  p->SetRect({0, 130, 40, 160});
  EXPECT_TRUE(panel.window->pending().empty());
  p->SetRect({10, 130, 50, 160});
  // A real move invalidates the union of the old and new rectangles: 0-40 and 10-50 give 0-50.
  EXPECT_EQ(panel.window->pending(), (platform::WinRect{0, 130, 50, 160}));
}

TEST_F(PanelTree, AutoSizeWithoutTheFlagLeavesTheRectangle) {
  OpenPanel panel;
  Probe* p = panel.add_probe({0, 130, 40, 160});
  // Without VF_AUTO_SIZE, AutoSize leaves the rectangle alone. With the flag, the probe shrinks to
  // 10 x 10 at its top-left corner.
  p->AutoSize(nullptr);
  EXPECT_EQ(p->GetRect(), (Rect{0, 130, 40, 160}));
  p->SetFlags(VF_AUTO_SIZE, true);
  p->AutoSize(nullptr);
  EXPECT_EQ(p->GetRect(), (Rect{0, 130, 10, 140}));
}

TEST_F(PanelTree, StoredPanelSizeIsKeptToAWindowSize) {
  EXPECT_EQ(PanelSizeFromStored(640, 480), (Size{640, 480}));
  EXPECT_EQ(PanelSizeFromStored(0, 0), (Size{400, 300}));
  // One bad side resets both to 400 x 300, even though 100 would be a valid height.
  EXPECT_EQ(PanelSizeFromStored(-5, 100), (Size{400, 300}));
  // Sides out of range are clamped one by one: 100000 becomes 4096, and 3 becomes 16.
  EXPECT_EQ(PanelSizeFromStored(100000, 3), (Size{4096, 16}));
}

}  // namespace
}  // namespace mv::test
