// The editor as a host drives it: the rectangle from the stored panel size,
// open, close and open again (a fresh panel each time), who runs the idle
// work, the panel picture through the vendor call, and closing the effect
// with the editor open. Windows are made in memory.
#include <cstdint>
#include <vector>

#include "document/control.h"
#include "gui/editor_view.h"
#include "shell/editor.h"
#include "shell_fixture.h"

namespace mv::test {
namespace {

// Counts its idle calls; stays in the idle list.
class IdleCounter : public CDocOb {
 public:
  bool OnIdle() override {
    ++calls;
    return true;
  }
  int calls = 0;
};

class EditorTest : public ShellFixture {
 protected:
  MvVst* make_with_panel(int w, int h) {
    PatchBuilder patch("Panel");
    patch.sine_to_stereo();
    auto* slider = static_cast<CControl*>(patch.add("Slider", "Cutoff"));
    slider->panel_rect = {10, 10, 60, 40};
    patch.doc->panel_width = w;
    patch.doc->panel_height = h;
    MvVst* v = make(patch);
    v->editor()->set_window_factory([this](void* parent, int width, int height, platform::WindowClient* client) {
      EXPECT_EQ(parent, kParent);
      auto window = std::make_unique<platform::MemoryWindow>(width, height, client);
      last_window = window.get();
      ++windows_made;
      return window;
    });
    return v;
  }
  ERect rect() {
    ERect* r = nullptr;
    EXPECT_EQ(vst->dispatch(effEditGetRect, 0, 0, &r, 0), 1);
    return r ? *r : ERect{};
  }

  void* const kParent = reinterpret_cast<void*>(std::uintptr_t{0x1234});
  platform::MemoryWindow* last_window = nullptr;
  int windows_made = 0;
};

TEST_F(EditorTest, RectangleIsTheStoredPanelSizeBeforeAndAfterOpen) {
  MvVst* v = make_with_panel(640, 480);
  EXPECT_TRUE(v->aeffect()->flags & effFlagsHasEditor);
  ERect r = rect();
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 480);
  EXPECT_EQ(r.right, 640);
  ASSERT_EQ(v->dispatch(effEditOpen, 0, 0, kParent, 0), 1);
  r = rect();
  EXPECT_EQ(r.bottom, 480);
  EXPECT_EQ(r.right, 640);
  ASSERT_NE(last_window, nullptr);
  EXPECT_EQ(last_window->width(), 640);
  EXPECT_EQ(last_window->height(), 480);
  EXPECT_EQ(v->dispatch(effEditGetRect, 0, 0, nullptr, 0), 0);  // no place to answer
}

TEST_F(EditorTest, PatchWithoutPanelSizeGetsTheDefault) {
  make_with_panel(0, 0);
  const ERect r = rect();
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 300);
}

TEST_F(EditorTest, OpenCloseOpenBuildsAFreshPanel) {
  MvVst* v = make_with_panel(200, 100);
  ASSERT_EQ(v->dispatch(effEditOpen, 0, 0, kParent, 0), 1);
  EXPECT_TRUE(v->editor()->is_open());
  ASSERT_NE(v->editor()->view().root(), nullptr);
  EXPECT_EQ(v->editor()->view().root()->Children().size(), 1u);
  // The window shows the panel at once.
  EXPECT_FALSE(last_window->presented().empty());
  v->dispatch(effEditClose, 0, 0, nullptr, 0);
  EXPECT_FALSE(v->editor()->is_open());
  EXPECT_EQ(v->editor()->view().root(), nullptr);
  EXPECT_EQ(v->editor()->view().window(), nullptr);
  // A control added while closed is on the next panel.
  std::unique_ptr<CDocOb> made(registry().create_document_object("Slider"));
  static_cast<CControl*>(made.get())->panel_rect = {100, 10, 150, 40};
  v->patch()->InsertChild(std::move(made));
  ASSERT_EQ(v->dispatch(effEditOpen, 0, 0, kParent, 0), 1);
  EXPECT_EQ(v->editor()->view().root()->Children().size(), 2u);
  EXPECT_EQ(windows_made, 2);
  // Open twice without a close: one panel, in the new window.
  ASSERT_EQ(v->dispatch(effEditOpen, 0, 0, kParent, 0), 1);
  EXPECT_EQ(windows_made, 3);
  EXPECT_EQ(v->editor()->view().window(), last_window);
}

TEST_F(EditorTest, IdleWorkRunsOncePerHostIdleCall) {
  MvVst* v = make_with_panel(200, 100);
  IdleCounter counter;
  v->app().add_idle(&counter);  // called once at once
  counter.calls = 0;
  v->dispatch(effIdle, 0, 0, nullptr, 0);
  v->dispatch(effEditIdle, 0, 0, nullptr, 0);  // closed: nothing
  EXPECT_EQ(counter.calls, 1);
  ASSERT_EQ(v->dispatch(effEditOpen, 0, 0, kParent, 0), 1);
  v->dispatch(effIdle, 0, 0, nullptr, 0);  // open: the editor's idle does it
  EXPECT_EQ(counter.calls, 1);
  v->dispatch(effEditIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(counter.calls, 2);
  v->dispatch(effEditClose, 0, 0, nullptr, 0);
  v->dispatch(effIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(counter.calls, 3);
  v->app().release_document();  // the counter goes before the effect
}

TEST_F(EditorTest, IdlePaintsWhatChanged) {
  MvVst* v = make_with_panel(200, 100);
  ASSERT_EQ(v->dispatch(effEditOpen, 0, 0, kParent, 0), 1);
  last_window->clear_presented();
  v->editor()->view().InvalidateRect({0, 0, 10, 10});
  v->dispatch(effEditIdle, 0, 0, nullptr, 0);
  ASSERT_EQ(last_window->presented().size(), 1u);
  EXPECT_EQ(last_window->presented()[0], (platform::WinRect{0, 0, 10, 10}));
}

TEST_F(EditorTest, KeysTheHostOffersAreNotTaken) {
  MvVst* v = make_with_panel(200, 100);
  ASSERT_EQ(v->dispatch(effEditOpen, 0, 0, kParent, 0), 1);
  EXPECT_EQ(v->dispatch(effEditKeyDown, 'a', 0, nullptr, 0), 0);
  EXPECT_EQ(v->dispatch(effEditKeyUp, 'a', 0, nullptr, 0), 0);
}

TEST_F(EditorTest, WindowThatCannotBeMadeIsSaidOnce) {
  MvVst* v = make_with_panel(200, 100);
  v->editor()->set_window_factory([](void*, int, int, platform::WindowClient*) { return nullptr; });
  EXPECT_EQ(v->dispatch(effEditOpen, 0, 0, kParent, 0), 0);
  EXPECT_EQ(v->dispatch(effEditOpen, 0, 0, kParent, 0), 0);
  EXPECT_FALSE(v->editor()->is_open());
  EXPECT_EQ(messages().size(), 1u);
  v->dispatch(effEditIdle, 0, 0, nullptr, 0);
  v->dispatch(effEditClose, 0, 0, nullptr, 0);
}

TEST_F(EditorTest, PanelPictureThroughTheVendorCall) {
  MvVst* v = make_with_panel(64, 48);
  std::vector<std::uint32_t> pixels(64 * 48 - 1, 0xABCDEFu);
  // A buffer too small is refused and left alone.
  EXPECT_EQ(v->dispatch(effVendorSpecific, mv_vst_editor::kRenderPanelCode, static_cast<VstIntPtr>(pixels.size()),
                        pixels.data(), 0),
            0);
  EXPECT_EQ(pixels.front(), 0xABCDEFu);
  EXPECT_EQ(v->dispatch(effVendorSpecific, mv_vst_editor::kRenderPanelCode, 100000, nullptr, 0), 0);
  pixels.resize(64 * 48);
  ASSERT_EQ(v->dispatch(effVendorSpecific, mv_vst_editor::kRenderPanelCode, static_cast<VstIntPtr>(pixels.size()),
                        pixels.data(), 0),
            1);
  const PanelPicture picture = RenderPanel(v->patch(), {64, 48});
  EXPECT_EQ(pixels, picture.pixels);
  EXPECT_EQ(v->dispatch(effVendorSpecific, 0, 100000, pixels.data(), 0), 0);
}

TEST_F(EditorTest, ClosingTheEffectWithTheEditorOpenLeavesNothing) {
  MvVst* v = make_with_panel(200, 100);
  ASSERT_EQ(v->dispatch(effEditOpen, 0, 0, kParent, 0), 1);
  start();
  vst.reset();
  EXPECT_EQ(window_object_count(), 0);
  EXPECT_EQ(input_state().focus, nullptr);
  EXPECT_EQ(input_state().capture, nullptr);
}

}  // namespace
}  // namespace mv::test
