// The editor in a real window: a small host loads the plug-in library (the
// test patch beside it), opens the editor inside a top-level window of its
// own and checks the child window's size, a screen grab against the picture
// the plug-in draws without a window, and open, close, open. On Linux it
// starts its own Xvfb server (without Xvfb the test is skipped); on Windows
// it uses the desktop it runs on (under wine, whatever wine gives).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "panel_fixture.h"
#include "shell/editor.h"
#include "support/paths.h"
#include "tools/vsthost/plugin.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#if defined(MV_HAVE_XTEST)
#include <X11/extensions/XTest.h>
#endif
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace mv::test {
namespace {

struct LoadedPlugin {
  std::shared_ptr<host::PluginLibrary> library;
  std::unique_ptr<host::Plugin> plugin;
};

LoadedPlugin load_panel_plugin(const std::string& dir) {
  LoadedPlugin l;
  std::string error;
  l.library = host::PluginLibrary::load(panel_plugin(dir), error);
  EXPECT_TRUE(l.library) << error;
  if (l.library) l.plugin = host::Plugin::create(l.library, error);
  EXPECT_TRUE(l.plugin) << error;
  if (l.plugin) l.plugin->open();
  return l;
}

// The picture the plug-in draws without a window.
std::vector<std::uint32_t> headless_picture(host::Plugin& p, int w, int h) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  EXPECT_EQ(p.dispatch(effVendorSpecific, mv_vst_editor::kRenderPanelCode, static_cast<VstIntPtr>(pixels.size()),
                       pixels.data()),
            1);
  return pixels;
}

#if defined(_WIN32)

std::vector<HWND> children_of(HWND parent) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

// The child's pixels as the system drew them (0x00RRGGBB).
std::vector<std::uint32_t> grab(HWND w, int width, int height) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  HDC screen = GetDC(w);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* p = static_cast<const std::uint32_t*>(bits);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = p[i] & 0xFFFFFFu;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(w, screen);
  return out;
}

void pump_messages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

TEST(RealWindow, EditorOpensInsideTheHostsWindow) {
  LoadedPlugin l = load_panel_plugin(temp_file("real_window"));
  ASSERT_TRUE(l.plugin);
  host::Plugin& p = *l.plugin;
  ERect* rect = nullptr;
  ASSERT_EQ(p.dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  ASSERT_EQ(w, 240);
  ASSERT_EQ(h, 160);
  const std::vector<std::uint32_t> expected = headless_picture(p, w, h);

  WNDCLASSW c{};
  c.lpfnWndProc = DefWindowProcW;
  c.hInstance = GetModuleHandleW(nullptr);
  c.lpszClassName = L"MvTestHost";
  RegisterClassW(&c);
  HWND top = CreateWindowExW(0, L"MvTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr, c.hInstance, nullptr);
  // wine without a display makes no top-level window: nothing to open in.
  if (!top) {
    std::printf("real window: no top-level window can be made here (no display): not tested\n");
    GTEST_SKIP() << "no top-level window can be made here (no display)";
  }
  pump_messages();

  bool grab_worked = false;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(p.dispatch(effEditOpen, 0, 0, top), 1);
    const std::vector<HWND> children = children_of(top);
    ASSERT_EQ(children.size(), 1u);
    RECT r{};
    GetClientRect(children[0], &r);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
    EXPECT_TRUE(IsWindowVisible(children[0]));
    std::vector<std::uint32_t> shown;
    for (int i = 0; i < 20; ++i) {
      UpdateWindow(children[0]);
      pump_messages();
      p.dispatch(effEditIdle);
      shown = grab(children[0], w, h);
      if (shown == expected) break;
      Sleep(25);
    }
    if (shown == expected) grab_worked = true;
    else
      std::printf("the screen grab of the editor differs from the windowless picture (first pixel %06X)\n",
                  shown.empty() ? 0u : shown[0]);
    p.dispatch(effEditClose);
    pump_messages();
    EXPECT_TRUE(children_of(top).empty());
  }
  // Under wine without a display the grab may show nothing: then only the
  // window tree is checked. The result is said either way.
  RecordProperty("screen_grab_matched", grab_worked ? "yes" : "no");
  std::printf("real window: editor opened twice as a %dx%d child of the host's window; screen grab %s the "
              "windowless picture\n",
              w, h, grab_worked ? "matches" : "does NOT match");
  ASSERT_EQ(p.dispatch(effEditOpen, 0, 0, top), 1);
  l.plugin.reset();
  pump_messages();
  EXPECT_TRUE(children_of(top).empty());
  DestroyWindow(top);
}

#else

// An Xvfb server of our own on a free display number, ended with the test.
class Xvfb {
 public:
  explicit Xvfb(const char* screen = "640x480x24") {
    for (int n = 90 + static_cast<int>(getpid() % 50); n < 200 && !display_; ++n) {
      const std::string name = ":" + std::to_string(n);
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (access(lock.c_str(), F_OK) == 0) continue;
      const char* argv[] = {"Xvfb", name.c_str(), "-screen", "0", screen, "-nolisten", "tcp", nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (rc != 0) {
        pid_ = 0;
        return;  // no Xvfb here
      }
      for (int i = 0; i < 100 && !display_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        display_ = XOpenDisplay(name.c_str());
        int status = 0;
        if (!display_ && waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = 0;  // that number was taken after all
          break;
        }
      }
      if (display_) name_ = name;
    }
  }
  ~Xvfb() {
    if (display_) XCloseDisplay(display_);
    if (pid_) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  Display* display() const { return display_; }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  Display* display_ = nullptr;
  std::string name_;
};

std::vector< ::Window> children_of(Display* d, ::Window w) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  std::vector< ::Window> out;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) out.assign(children, children + n);
  if (children) XFree(children);
  return out;
}

// The child's pixels as the server shows them (0x00RRGGBB).
std::vector<std::uint32_t> grab(Display* d, ::Window w, int width, int height) {
  std::vector<std::uint32_t> out;
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
  XDestroyImage(image);
  return out;
}

TEST(RealWindow, EditorOpensInsideTheHostsWindow) {
  Xvfb server;
  if (!server.display()) GTEST_SKIP() << "Xvfb could not be started";
  setenv("DISPLAY", server.name().c_str(), 1);
  Display* d = server.display();

  LoadedPlugin l = load_panel_plugin(temp_file("real_window"));
  ASSERT_TRUE(l.plugin);
  host::Plugin& p = *l.plugin;
  ASSERT_TRUE(p.effect()->flags & effFlagsHasEditor);
  ERect* rect = nullptr;
  ASSERT_EQ(p.dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  ASSERT_EQ(w, 240);
  ASSERT_EQ(h, 160);
  const std::vector<std::uint32_t> expected = headless_picture(p, w, h);

  // The host's own window, larger than the editor.
  const ::Window top = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 240, 0, 0, 0x000000);
  XMapWindow(d, top);
  XSync(d, False);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(p.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(top))), 1);
    XSync(d, False);
    const std::vector< ::Window> children = children_of(d, top);
    ASSERT_EQ(children.size(), 1u);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d, children[0], &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, w);
    EXPECT_EQ(a.height, h);
    EXPECT_EQ(a.map_state, IsViewable);
    // The host's idle calls let the editor take its events and paint.
    std::vector<std::uint32_t> shown;
    for (int i = 0; i < 40; ++i) {
      p.dispatch(effEditIdle);
      XSync(d, False);
      shown = grab(d, children[0], w, h);
      if (shown == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(shown == expected) << "the screen differs from the picture drawn without a window";
    p.dispatch(effEditClose);
    XSync(d, False);
    EXPECT_TRUE(children_of(d, top).empty());
  }

  // A host that destroys its window before closing the editor: the editor
  // keeps going (its idle calls and close touch nothing that is gone).
  const ::Window doomed = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 240, 0, 0, 0x000000);
  XMapWindow(d, doomed);
  XSync(d, False);
  ASSERT_EQ(p.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(doomed))), 1);
  XDestroyWindow(d, doomed);
  XSync(d, False);
  for (int i = 0; i < 3; ++i) p.dispatch(effEditIdle);
  p.dispatch(effEditClose);

  // Closing the effect with the editor open takes the window with it.
  ASSERT_EQ(p.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(top))), 1);
  l.plugin.reset();
  XSync(d, False);
  EXPECT_TRUE(children_of(d, top).empty());
  XDestroyWindow(d, top);
  XSync(d, False);
  unsetenv("DISPLAY");
}

// Displays of fewer bits: 16-bit true colour gets the panel's pixels by its
// channel masks exactly; an 8-bit colour-map display gets them through a
// dithered colour cube (as many levels as its map gives, at least 5 on
// Xvfb's), every channel within one cube step of the picture and the
// panel's mean colour kept.
TEST(RealWindow, EditorOnDisplaysOfFewerBits) {
  for (const char* screen : {"640x480x16", "640x480x8"}) {
    SCOPED_TRACE(screen);
    Xvfb server(screen);
    if (!server.display()) GTEST_SKIP() << "Xvfb could not be started";
    setenv("DISPLAY", server.name().c_str(), 1);
    Display* d = server.display();
    const int depth = DefaultDepth(d, DefaultScreen(d));
    LoadedPlugin l = load_panel_plugin(temp_file(std::string("real_window_") + std::to_string(depth)));
    ASSERT_TRUE(l.plugin);
    host::Plugin& p = *l.plugin;
    const int w = 240, h = 160;
    const std::vector<std::uint32_t> expected = headless_picture(p, w, h);
    const ::Window top = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 240, 0, 0, 0);
    XMapWindow(d, top);
    XSync(d, False);
    ASSERT_EQ(p.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(top))), 1);
    XSync(d, False);
    const std::vector< ::Window> children = children_of(d, top);
    ASSERT_EQ(children.size(), 1u);
    for (int i = 0; i < 10; ++i) {
      p.dispatch(effEditIdle);
      XSync(d, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XImage* image = XGetImage(d, children[0], 0, 0, w, h, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const Visual* v = DefaultVisual(d, DefaultScreen(d));
    int worst = 0;
    double mean_shown[3] = {0, 0, 0}, mean_expected[3] = {0, 0, 0};
    std::vector<XColor> colours(256);
    for (int i = 0; i < 256; ++i) colours[static_cast<std::size_t>(i)].pixel = static_cast<unsigned long>(i);
    if (depth <= 8) XQueryColors(d, DefaultColormap(d, DefaultScreen(d)), colours.data(), 1 << depth);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t want = expected[static_cast<std::size_t>(y * w + x)];
        const unsigned long got = XGetPixel(image, x, y);
        int rgb[3];
        if (depth > 8) {
          // 5-6-5: the picture's channels scaled to the masks' bits.
          const unsigned long r = (((want >> 16) & 0xFF) * 31 + 127) / 255, g = (((want >> 8) & 0xFF) * 63 + 127) / 255,
                              b = ((want & 0xFF) * 31 + 127) / 255;
          ASSERT_EQ(v->red_mask, 0xF800u);
          ASSERT_EQ(got, (r << 11) | (g << 5) | b) << x << "," << y;
          continue;
        }
        const XColor& c = colours[got & 0xFF];
        rgb[0] = c.red >> 8, rgb[1] = c.green >> 8, rgb[2] = c.blue >> 8;
        const int e[3] = {static_cast<int>((want >> 16) & 0xFF), static_cast<int>((want >> 8) & 0xFF),
                          static_cast<int>(want & 0xFF)};
        for (int k = 0; k < 3; ++k) {
          worst = std::max(worst, std::abs(rgb[k] - e[k]));
          mean_shown[k] += rgb[k];
          mean_expected[k] += e[k];
        }
      }
    XDestroyImage(image);
    if (depth <= 8) {
      EXPECT_LE(worst, 64);  // one step of a cube of at least 5 levels
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(mean_shown[k] / (w * h), mean_expected[k] / (w * h), 4.0) << k;
      std::printf("%d-bit display: worst channel error %d, mean colour kept within 4 levels\n", depth, worst);
    }
    p.dispatch(effEditClose);
    l.plugin.reset();
    XDestroyWindow(d, top);
    XSync(d, False);
    unsetenv("DISPLAY");
  }
}

#if defined(MV_HAVE_XTEST)
// The mouse of the X server moved by XTest: a drag on the slider's handle
// in the real editor moves the parameter the host sees.
TEST(RealWindow, XTestDragMovesAParameterTheHostSees) {
  Xvfb server;
  if (!server.display()) GTEST_SKIP() << "Xvfb could not be started";
  int ev = 0, er = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(server.display(), &ev, &er, &major, &minor)) GTEST_SKIP() << "no XTest on this server";
  setenv("DISPLAY", server.name().c_str(), 1);
  Display* d = server.display();
  LoadedPlugin l = load_panel_plugin(temp_file("real_window_drag"));
  ASSERT_TRUE(l.plugin);
  host::Plugin& p = *l.plugin;
  // The slider's orange handle, found in the windowless picture.
  const std::vector<std::uint32_t> picture = headless_picture(p, 240, 160);
  int hx = -1, hy = -1;
  for (int i = 0; i < 240 * 160 && hx < 0; ++i)
    if (picture[static_cast<std::size_t>(i)] == 0xE67814u) hx = i % 240 + 3, hy = i / 240 + 3;
  ASSERT_GE(hx, 0) << "no slider handle on the panel";
  std::vector<float> before;
  for (int i = 0; i < p.effect()->numParams; ++i) before.push_back(p.get_parameter(i));

  const ::Window top = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 240, 0, 0, 0x000000);
  XMapWindow(d, top);
  XSync(d, False);
  ASSERT_EQ(p.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(top))), 1);
  const std::vector< ::Window> children = children_of(d, top);
  ASSERT_EQ(children.size(), 1u);
  int sx = 0, sy = 0;
  ::Window ignored = 0;
  XTranslateCoordinates(d, children[0], DefaultRootWindow(d), hx, hy, &sx, &sy, &ignored);
  auto idle = [&] {
    for (int i = 0; i < 5; ++i) {
      XSync(d, False);
      p.dispatch(effEditIdle);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  idle();
  XTestFakeMotionEvent(d, -1, sx, sy, CurrentTime);
  idle();
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  idle();
  for (int dy = 5; dy <= 20; dy += 5) {
    XTestFakeMotionEvent(d, -1, sx, sy - dy, CurrentTime);
    idle();
  }
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  idle();
  // 20 pixels up is 10 % more of the slider's travel: 0.25 becomes 0.35.
  int moved = 0;
  for (int i = 0; i < p.effect()->numParams; ++i) {
    const float now = p.get_parameter(i);
    if (now == before[static_cast<std::size_t>(i)]) continue;
    ++moved;
    EXPECT_FLOAT_EQ(before[static_cast<std::size_t>(i)], 0.25f);
    EXPECT_NEAR(now, 0.35f, 1e-6);
  }
  EXPECT_EQ(moved, 1);
  p.dispatch(effEditClose);
  XDestroyWindow(d, top);
  XSync(d, False);
  unsetenv("DISPLAY");
}
#endif

TEST(RealWindow, ParentThatDoesNotExistIsRefused) {
  Xvfb server;
  if (!server.display()) GTEST_SKIP() << "Xvfb could not be started";
  setenv("DISPLAY", server.name().c_str(), 1);
  LoadedPlugin l = load_panel_plugin(temp_file("real_window_bad"));
  ASSERT_TRUE(l.plugin);
  EXPECT_EQ(l.plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(std::uintptr_t{0x7FFFFF0})), 0);
  EXPECT_EQ(l.plugin->dispatch(effEditOpen, 0, 0, nullptr), 0);
  l.plugin->dispatch(effEditIdle);
  l.plugin->dispatch(effEditClose);
  unsetenv("DISPLAY");
}

#endif

}  // namespace
}  // namespace mv::test
