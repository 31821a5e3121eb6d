// Windows for the panel: the editor's child window inside a host's window,
// pop-up windows at screen positions (menus, tips, the About box) and a
// window in memory for tests and tools. A window only presents finished
// pixels and reports input; everything drawn and every decision about input
// belongs to the panel. X11 on Linux (the plug-in's own display connection,
// events taken only when pump() is called: no thread of ours), Win32 on
// Windows (messages arrive through the host's message loop).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mv::platform {

struct WinRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const WinRect&) const = default;
};

// Modifier and button bits of mouse and key events (the values the panel
// code uses).
enum InputFlags : unsigned {
  IF_LBUTTON = 0x1,
  IF_RBUTTON = 0x2,
  IF_SHIFT = 0x4,
  IF_CONTROL = 0x8,
  IF_MBUTTON = 0x10,
};

// Key codes of key events: the virtual-key numbers the panel understands.
enum KeyCode : int {
  KC_BACK = 8,
  KC_TAB = 9,
  KC_RETURN = 13,
  KC_SHIFT = 16,
  KC_CONTROL = 17,
  KC_ESCAPE = 27,
  KC_SPACE = 32,
  KC_PRIOR = 33,
  KC_NEXT = 34,
  KC_END = 35,
  KC_HOME = 36,
  KC_LEFT = 37,
  KC_UP = 38,
  KC_RIGHT = 39,
  KC_DOWN = 40,
  KC_DELETE = 46,
  KC_F1 = 112,
};

enum class MouseAction { LeftDown, LeftUp, Move, RightDown, RightUp, Wheel, Leave };

struct MouseEvent {
  MouseAction action = MouseAction::Move;
  int x = 0, y = 0;   // client coordinates
  unsigned flags = 0;  // InputFlags
  int wheel = 0;       // notches, positive away from the user
};

struct KeyEvent {
  bool down = true;
  int key = 0;          // KeyCode (letters and digits as their upper-case ASCII)
  bool repeat = false;  // held down: the system repeats it
  unsigned flags = 0;   // InputFlags
};

// What a window reports; called on the thread that pumps (or, on Windows,
// that owns) the window.
class WindowClient {
 public:
  virtual ~WindowClient() = default;
  // Part of the window must be drawn: the client presents pixels for it.
  virtual void on_paint(const WinRect& clip) = 0;
  virtual void on_mouse(const MouseEvent& event) = 0;
  virtual void on_key(const KeyEvent& event) = 0;
  virtual void on_char(char32_t character, bool repeat, unsigned flags) = 0;
  // The user asked for a context menu at this client point.
  virtual void on_context_menu(int x, int y) = 0;
  // The system took the capture or the focus away.
  virtual void on_capture_lost() {}
  virtual void on_focus_lost() {}
};

class Window {
 public:
  virtual ~Window() = default;
  // Copies finished 0x00RRGGBB pixels (rows `stride` apart) to the window
  // at client (x, y).
  virtual void present(const std::uint32_t* pixels, int stride, int x, int y, int w, int h) = 0;
  // Asks for on_paint over the rectangle (client coordinates).
  virtual void invalidate(const WinRect& rect) = 0;
  virtual void set_capture() = 0;
  virtual void release_capture() = 0;
  virtual bool has_capture() const = 0;
  virtual void set_focus() = 0;
  virtual bool has_focus() const = 0;
  // Where the client area's top-left lies on the screen.
  virtual void screen_origin(int& x, int& y) const = 0;
  virtual WinRect client_rect() const = 0;
  // Moves and sizes the window (parent's client coordinates, or the
  // screen for pop-ups).
  virtual void move(const WinRect& rect) = 0;
  // To the top of its siblings without activating it.
  virtual void raise() = 0;
  virtual void show(bool visible) = 0;
  // Takes the events that are waiting and reports them; never waits.
  virtual void pump() = 0;
  // A pop-up at screen (x, y) owned by this window, shown without taking
  // the focus (menus, tips, the About box). Null when none can be made.
  virtual std::unique_ptr<Window> create_popup(int x, int y, int w, int h, WindowClient* client) = 0;
  // The system's handle (HWND, X11 window id); null for memory windows.
  virtual void* native_handle() const = 0;
};

// The editor's window: a visible child of `parent` (HWND, X11 window id) of
// w x h pixels at (0, 0). `display` is the X11 display a host may pass (not
// used: the window has its own connection). Null with a reason on failure.
std::unique_ptr<Window> create_child_window(void* parent, void* display, int w, int h, WindowClient* client,
                                            std::string* error = nullptr);

// A window in memory: presents into its own pixels, paints what was
// invalidated when pumped, and reports only the events a test injects
// through its client. Its screen origin can be set.
class MemoryWindow : public Window {
 public:
  MemoryWindow(int w, int h, WindowClient* client);
  void present(const std::uint32_t* pixels, int stride, int x, int y, int w, int h) override;
  void invalidate(const WinRect& rect) override;
  void set_capture() override { capture_ = true; }
  void release_capture() override { capture_ = false; }
  bool has_capture() const override { return capture_; }
  void set_focus() override { focus_ = true; }
  bool has_focus() const override { return focus_; }
  void screen_origin(int& x, int& y) const override;
  WinRect client_rect() const override { return {0, 0, width_, height_}; }
  void move(const WinRect& rect) override;
  void raise() override {}
  void show(bool visible) override { visible_ = visible; }
  void pump() override;
  std::unique_ptr<Window> create_popup(int x, int y, int w, int h, WindowClient* client) override;
  void* native_handle() const override { return nullptr; }

  void set_screen_origin(int x, int y) { origin_x_ = x, origin_y_ = y; }
  // The system takes the capture away (another window took it).
  void lose_capture();
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }
  // Every rectangle presented since the last clear, in order.
  const std::vector<WinRect>& presented() const { return presented_; }
  void clear_presented() { presented_.clear(); }
  bool visible() const { return visible_; }
  // What waits to be painted (empty when nothing).
  WinRect pending() const { return dirty_; }

 private:
  WindowClient* client_;
  int width_, height_;
  int origin_x_ = 0, origin_y_ = 0;
  bool capture_ = false;
  bool focus_ = false;
  bool visible_ = true;
  WinRect dirty_{};
  std::vector<std::uint32_t> pixels_;
  std::vector<WinRect> presented_;
};

}  // namespace mv::platform
