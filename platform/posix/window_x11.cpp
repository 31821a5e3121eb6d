// The editor's window on X11: a child of the window id the host gives, on a
// display connection of our own. Events are taken only when pump() is called
// (from the host's idle calls on its user-interface thread): no thread of
// ours, and the host's own connection is never touched. Pop-ups are
// override-redirect windows on the same connection.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <vector>

#include "platform/posix/x11_pixels.h"
#include "platform/window.h"

namespace mv::platform {

namespace {

WinRect unite(const WinRect& a, const WinRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

class X11Window;

// Errors on our own connections (a window the host destroyed under us, a
// parent id that is not a window) are ignored; errors on other connections
// of the process go on to the handler that was there before, so a host's
// own handling stays as it was. Xlib's default handler would end the host.
std::mutex g_error_mutex;
std::set<Display*> g_our_displays;
XErrorHandler g_previous_handler = nullptr;

int on_x_error(Display* d, XErrorEvent* e) {
  {
    std::lock_guard<std::mutex> lock(g_error_mutex);
    if (g_our_displays.count(d)) return 0;
  }
  return g_previous_handler ? g_previous_handler(d, e) : 0;
}

void watch_errors(Display* d) {
  std::lock_guard<std::mutex> lock(g_error_mutex);
  static const bool installed = [] {
    g_previous_handler = XSetErrorHandler(&on_x_error);
    return true;
  }();
  (void)installed;
  g_our_displays.insert(d);
}

void unwatch_errors(Display* d) {
  std::lock_guard<std::mutex> lock(g_error_mutex);
  g_our_displays.erase(d);
}

// One display connection, shared by the editor window and its pop-ups; the
// windows register so that events reach the one they belong to.
struct Connection {
  Display* display = nullptr;
  std::map< ::Window, X11Window*> windows;
  // The panel's pixels go as they are to a 24-bit RGB true colour display;
  // any other is served through `format` (closing the display frees the
  // colours allocated for it).
  bool rgb24 = true;
  DisplayPixelFormat format;
  ~Connection() {
    if (!display) return;
    XCloseDisplay(display);
    unwatch_errors(display);
  }
};

unsigned flags_of(unsigned state) {
  unsigned f = 0;
  if (state & ShiftMask) f |= IF_SHIFT;
  if (state & ControlMask) f |= IF_CONTROL;
  if (state & Button1Mask) f |= IF_LBUTTON;
  if (state & Button2Mask) f |= IF_MBUTTON;
  if (state & Button3Mask) f |= IF_RBUTTON;
  return f;
}

// The key codes the panel understands (virtual-key numbers); letters and
// digits as their upper-case ASCII. 0 for keys it does not know.
int key_code(KeySym sym) {
  switch (sym) {
    case XK_BackSpace: return KC_BACK;
    case XK_Tab:
    case XK_ISO_Left_Tab: return KC_TAB;
    case XK_Return:
    case XK_KP_Enter: return KC_RETURN;
    case XK_Shift_L:
    case XK_Shift_R: return KC_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return KC_CONTROL;
    case XK_Escape: return KC_ESCAPE;
    case XK_space: return KC_SPACE;
    case XK_Prior: return KC_PRIOR;
    case XK_Next: return KC_NEXT;
    case XK_End: return KC_END;
    case XK_Home: return KC_HOME;
    case XK_Left: return KC_LEFT;
    case XK_Up: return KC_UP;
    case XK_Right: return KC_RIGHT;
    case XK_Down: return KC_DOWN;
    case XK_Delete: return KC_DELETE;
    default: break;
  }
  if (sym >= XK_F1 && sym <= XK_F12) return KC_F1 + static_cast<int>(sym - XK_F1);
  if (sym >= XK_a && sym <= XK_z) return 'A' + static_cast<int>(sym - XK_a);
  if (sym >= XK_A && sym <= XK_Z) return 'A' + static_cast<int>(sym - XK_A);
  if (sym >= XK_0 && sym <= XK_9) return '0' + static_cast<int>(sym - XK_0);
  return 0;
}

// The panel's pixels go to the screen as they are when the display's
// default visual is 24-bit true colour in red-green-blue order (every
// desktop's).
bool true_colour(Display* d) {
  const int screen = DefaultScreen(d);
  const Visual* v = DefaultVisual(d, screen);
  const int depth = DefaultDepth(d, screen);
  return (depth == 24 || depth == 32) && v->c_class == TrueColor && v->red_mask == 0xFF0000 &&
         v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
}

// The colour of the default colour map nearest to (r, g, b) (16-bit
// channels), for a map too full to give the one asked for.
unsigned long nearest_in_map(const std::vector<XColor>& map, unsigned r, unsigned g, unsigned b) {
  unsigned long best = 0;
  long long best_d = -1;
  for (const XColor& c : map) {
    const long long dr = static_cast<long long>(c.red) - r, dg = static_cast<long long>(c.green) - g,
                    db = static_cast<long long>(c.blue) - b;
    const long long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) best_d = d, best = c.pixel;
  }
  return best;
}

// How the panel's pixels reach any other display: true colour of another
// depth by its masks; a colour map of its own colours (8 bits or fewer)
// through a colour cube, or a grey ramp on grey displays, allocated in the
// default colour map (the nearest colour it holds where it is full), as
// a palette display gets the halftone palette.
void choose_format(Connection& c) {
  Display* d = c.display;
  c.rgb24 = true_colour(d);
  if (c.rgb24) return;
  const int screen = DefaultScreen(d);
  const Visual* v = DefaultVisual(d, screen);
  DisplayPixelFormat& f = c.format;
  if (v->c_class == TrueColor || v->c_class == DirectColor) {
    f.kind = DisplayPixelFormat::Kind::Masks;
    f.red_mask = v->red_mask, f.green_mask = v->green_mask, f.blue_mask = v->blue_mask;
    return;
  }
  const bool grey = v->c_class == GrayScale || v->c_class == StaticGray;
  const Colormap map = DefaultColormap(d, screen);
  const int entries = std::clamp(v->map_entries, 2, 256);
  std::vector<XColor> existing;
  std::vector<unsigned long> allocated;
  bool missed = false;
  // Colours the map could not give are the nearest it holds: only after
  // the smallest cube was tried.
  bool take_nearest = false;
  auto allocate = [&](unsigned r, unsigned g, unsigned b) -> unsigned long {
    XColor want{};
    want.red = static_cast<unsigned short>(r), want.green = static_cast<unsigned short>(g),
    want.blue = static_cast<unsigned short>(b);
    want.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(d, map, &want)) {
      allocated.push_back(want.pixel);
      return want.pixel;
    }
    missed = true;
    if (!take_nearest) return 0;
    if (existing.empty()) {
      existing.resize(static_cast<std::size_t>(entries));
      for (int i = 0; i < entries; ++i) existing[static_cast<std::size_t>(i)].pixel = static_cast<unsigned long>(i);
      XQueryColors(d, map, existing.data(), entries);
    }
    return nearest_in_map(existing, r, g, b);
  };
  // The finest cube (or ramp) whose colours the map can give them all; a
  // map that cannot give even the smallest takes its nearest colours.
  f.kind = grey ? DisplayPixelFormat::Kind::Grey : DisplayPixelFormat::Kind::Cube;
  const int finest = grey ? std::min(entries, 32) : 6;
  const int coarsest = grey ? 2 : 3;
  for (int steps = finest; steps >= coarsest; --steps) {
    take_nearest = steps == coarsest;
    missed = false;
    f.palette.clear();
    f.steps = steps;
    auto level = [&](int i) { return static_cast<unsigned>(i * 65535 / (steps - 1)); };
    if (grey) {
      for (int i = 0; i < steps; ++i) f.palette.push_back(allocate(level(i), level(i), level(i)));
    } else {
      for (int r = 0; r < steps; ++r)
        for (int g = 0; g < steps; ++g)
          for (int b = 0; b < steps; ++b) f.palette.push_back(allocate(level(r), level(g), level(b)));
    }
    if (!missed || take_nearest) return;
    XFreeColors(d, map, allocated.data(), static_cast<int>(allocated.size()), 0);
    allocated.clear();
  }
}

class X11Window : public Window {
 public:
  X11Window(std::shared_ptr<Connection> connection, ::Window parent, bool popup, int x, int y, int w, int h,
            WindowClient* client)
      : conn_(std::move(connection)), client_(client), width_(std::max(w, 1)), height_(std::max(h, 1)) {
    Display* d = conn_->display;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes a{};
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | FocusChangeMask | LeaveWindowMask | StructureNotifyMask;
    a.override_redirect = popup ? True : False;
    a.background_pixmap = None;  // no background erase: every pixel is ours
    a.border_pixel = 0;
    a.colormap = DefaultColormap(d, screen);
    window_ = XCreateWindow(d, parent, x, y, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                            DefaultDepth(d, screen), InputOutput, DefaultVisual(d, screen),
                            CWEventMask | CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWColormap, &a);
    gc_ = XCreateGC(d, window_, 0, nullptr);
    depth_ = DefaultDepth(d, screen);
    visual_ = DefaultVisual(d, screen);
    conn_->windows[window_] = this;
    XMapWindow(d, window_);
    if (popup) XRaiseWindow(d, window_);
    dirty_ = {0, 0, width_, height_};
    XFlush(d);
  }

  ~X11Window() override {
    Display* d = conn_->display;
    if (capture_) XUngrabPointer(d, CurrentTime);
    conn_->windows.erase(window_);
    XFreeGC(d, gc_);
    if (!dead_) XDestroyWindow(d, window_);
    XFlush(d);
  }

  void present(const std::uint32_t* pixels, int stride, int x, int y, int w, int h) override {
    if (!pixels || w <= 0 || h <= 0 || dead_) return;
    if (!conn_->rgb24) {
      present_converted(pixels, stride, x, y, w, h);
      return;
    }
    // 0x00RRGGBB in memory is what a 24- or 32-bit TrueColor visual takes.
    XImage* image = XCreateImage(conn_->display, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels)), static_cast<unsigned>(w),
                                 static_cast<unsigned>(h), 32, stride * 4);
    if (!image) return;
    image->byte_order = LSBFirst;  // our pixels as this machine holds them; Xlib swaps for the server
    XPutImage(conn_->display, window_, gc_, image, 0, 0, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    image->data = nullptr;  // the pixels are not the image's to free
    XDestroyImage(image);
  }

  // Any other display: each pixel converted into an image of the display's
  // own format (Xlib packs it).
  void present_converted(const std::uint32_t* pixels, int stride, int x, int y, int w, int h) {
    XImage* image = XCreateImage(conn_->display, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!image) return;
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(h)));
    if (!image->data) {
      XDestroyImage(image);
      return;
    }
    for (int row = 0; row < h; ++row) {
      const std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(row) * stride;
      for (int col = 0; col < w; ++col)
        XPutPixel(image, col, row, ConvertPixel(conn_->format, line[col] & 0xFFFFFFu, x + col, y + row));
    }
    XPutImage(conn_->display, window_, gc_, image, 0, 0, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XDestroyImage(image);  // frees the pixels too
  }

  void invalidate(const WinRect& rect) override {
    WinRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_), std::min(rect.bottom, height_)};
    if (!r.empty()) dirty_ = unite(dirty_, r);
  }

  void set_capture() override {
    // Taken over from the implicit grab of a press: moves and the release
    // come here wherever the pointer goes.
    const int r = XGrabPointer(conn_->display, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                               GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    capture_ = r == GrabSuccess || pressed_;  // during a press the implicit grab holds anyway
  }
  void release_capture() override {
    if (!capture_) return;
    capture_ = false;
    XUngrabPointer(conn_->display, CurrentTime);
    XFlush(conn_->display);
  }
  bool has_capture() const override { return capture_; }

  void set_focus() override {
    XWindowAttributes wa{};
    // Only a viewable window may take the focus (else the server refuses it).
    if (XGetWindowAttributes(conn_->display, window_, &wa) && wa.map_state == IsViewable)
      XSetInputFocus(conn_->display, window_, RevertToParent, CurrentTime);
    focus_ = true;
  }
  bool has_focus() const override { return focus_; }

  void screen_origin(int& x, int& y) const override {
    ::Window child = 0;
    x = y = 0;
    XTranslateCoordinates(conn_->display, window_, DefaultRootWindow(conn_->display), 0, 0, &x, &y, &child);
  }
  WinRect client_rect() const override { return {0, 0, width_, height_}; }

  void move(const WinRect& rect) override {
    width_ = std::max(rect.width(), 1);
    height_ = std::max(rect.height(), 1);
    XMoveResizeWindow(conn_->display, window_, rect.left, rect.top, static_cast<unsigned>(width_),
                      static_cast<unsigned>(height_));
  }
  void raise() override { XRaiseWindow(conn_->display, window_); }
  void show(bool visible) override {
    if (visible)
      XMapWindow(conn_->display, window_);
    else
      XUnmapWindow(conn_->display, window_);
    XFlush(conn_->display);
  }

  void pump() override {
    Display* d = conn_->display;
    // Every window of the connection gets its events, whichever pumps.
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      auto it = conn_->windows.find(e.xany.window);
      if (it != conn_->windows.end()) it->second->handle(e);
    }
    std::vector<X11Window*> all;
    for (auto& w : conn_->windows) all.push_back(w.second);
    for (X11Window* w : all) w->paint_dirty();
    XFlush(d);
  }

  std::unique_ptr<Window> create_popup(int x, int y, int w, int h, WindowClient* client) override {
    return std::make_unique<X11Window>(conn_, DefaultRootWindow(conn_->display), true, x, y, w, h, client);
  }
  void* native_handle() const override { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_)); }

 private:
  void paint_dirty() {
    const WinRect clip = dirty_;
    dirty_ = {};
    if (!clip.empty() && client_) client_->on_paint(clip);
  }

  void mouse(MouseAction action, int x, int y, unsigned state, int wheel = 0) {
    if (!client_) return;
    MouseEvent m;
    m.action = action;
    m.x = x, m.y = y;
    m.flags = flags_of(state);
    m.wheel = wheel;
    client_->on_mouse(m);
  }

  void handle(XEvent& e) {
    switch (e.type) {
      case Expose:
        invalidate({e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
        break;
      case DestroyNotify:
        // The host destroyed its window, and ours with it.
        if (e.xdestroywindow.window == window_) dead_ = true;
        break;
      case ConfigureNotify:
        width_ = std::max(e.xconfigure.width, 1);
        height_ = std::max(e.xconfigure.height, 1);
        break;
      case ButtonPress: {
        const XButtonEvent& b = e.xbutton;
        if (b.button == Button1) {
          pressed_ = true;
          mouse(MouseAction::LeftDown, b.x, b.y, b.state | Button1Mask);
        } else if (b.button == Button3) {
          mouse(MouseAction::RightDown, b.x, b.y, b.state | Button3Mask);
          // X has no context-menu message: the right press is one.
          if (client_) client_->on_context_menu(b.x, b.y);
        } else if (b.button == Button4 || b.button == Button5) {
          mouse(MouseAction::Wheel, b.x, b.y, b.state, b.button == Button4 ? 1 : -1);
        }
        break;
      }
      case ButtonRelease: {
        const XButtonEvent& b = e.xbutton;
        if (b.button == Button1) {
          pressed_ = false;
          mouse(MouseAction::LeftUp, b.x, b.y, b.state & ~static_cast<unsigned>(Button1Mask));
        } else if (b.button == Button3) {
          mouse(MouseAction::RightUp, b.x, b.y, b.state & ~static_cast<unsigned>(Button3Mask));
        }
        break;
      }
      case MotionNotify: {
        // Only the newest position of a run of moves matters.
        XEvent next;
        while (XCheckTypedWindowEvent(conn_->display, window_, MotionNotify, &next)) e = next;
        mouse(MouseAction::Move, e.xmotion.x, e.xmotion.y, e.xmotion.state);
        break;
      }
      case LeaveNotify:
        if (e.xcrossing.mode == NotifyNormal) mouse(MouseAction::Leave, e.xcrossing.x, e.xcrossing.y, e.xcrossing.state);
        break;
      case KeyPress:
      case KeyRelease: key(e.xkey, e.type == KeyPress); break;
      case FocusIn: focus_ = true; break;
      case FocusOut:
        focus_ = false;
        if (client_) client_->on_focus_lost();
        break;
      default: break;
    }
  }

  void key(XKeyEvent& k, bool down) {
    char text[16] = {};
    KeySym sym = 0;
    const int n = XLookupString(&k, text, sizeof text - 1, &sym, nullptr);
    const int code = key_code(sym);
    // With detectable auto-repeat a held key sends presses without
    // releases in between: a press of a key already down is a repeat.
    const bool repeat = down && held_.count(k.keycode) > 0;
    if (down)
      held_.insert(k.keycode);
    else
      held_.erase(k.keycode);
    const unsigned flags = flags_of(k.state);
    if (code && client_) {
      KeyEvent ev;
      ev.down = down;
      ev.key = code;
      ev.repeat = repeat;
      ev.flags = flags;
      client_->on_key(ev);
    }
    if (!down || !client_) return;
    // Characters, as the windowing systems with character messages send
    // them: printable ones and the control keys the panel reads.
    if (n == 1 && (static_cast<unsigned char>(text[0]) >= 32 || text[0] == 8 || text[0] == 9 || text[0] == 13 || text[0] == 27))
      client_->on_char(static_cast<unsigned char>(text[0]), repeat, flags);
    else if (code == KC_TAB)
      client_->on_char(9, repeat, flags);
  }

  std::shared_ptr<Connection> conn_;
  WindowClient* client_;
  ::Window window_ = 0;
  GC gc_ = nullptr;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  int width_, height_;
  bool capture_ = false;
  bool focus_ = false;
  bool pressed_ = false;
  bool dead_ = false;
  std::set<unsigned> held_;
  WinRect dirty_{};
};

}  // namespace

std::unique_ptr<Window> create_child_window(void* parent, void*, int w, int h, WindowClient* client, std::string* error) {
  auto fail = [&](const char* why) -> std::unique_ptr<Window> {
    if (error) *error = why;
    return nullptr;
  };
  const auto parent_id = static_cast< ::Window>(reinterpret_cast<std::uintptr_t>(parent));
  if (!parent_id) return fail("no parent window");
  auto conn = std::make_shared<Connection>();
  conn->display = XOpenDisplay(nullptr);
  if (!conn->display) return fail("cannot open the X display");
  // The parent must exist on this display.
  ::Window root = 0, parent_of = 0, *children = nullptr;
  unsigned count = 0;
  watch_errors(conn->display);
  const Status ok = XQueryTree(conn->display, parent_id, &root, &parent_of, &children, &count);
  if (children) XFree(children);
  if (!ok) return fail("the parent window does not exist");
  choose_format(*conn);
  Bool supported = False;
  XkbSetDetectableAutoRepeat(conn->display, True, &supported);
  return std::make_unique<X11Window>(conn, parent_id, false, 0, 0, w, h, client);
}

}  // namespace mv::platform
