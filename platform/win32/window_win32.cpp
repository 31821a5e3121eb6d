// The editor's window on Windows: a child of the host's HWND whose messages
// arrive through the host's own message loop (pump() has nothing to do).
// WM_PAINT asks the client for the update rectangle; its tiles go to the
// screen with SetDIBitsToDevice. Pop-ups are WS_POPUP windows that never
// take the activation.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace mv::platform {

namespace {

// Creates a Win32 child window for a WindowClient, plus pop-ups made from it. create_child_window
// checks the parent, registers the window class once and builds a Win32Window, whose this pointer
// travels through CreateWindowExW to window_proc. window_proc stores that pointer in the window's
// user data and forwards every later message to handle(). handle() turns paint, mouse, wheel,
// context-menu, key, capture and focus messages into calls on the client. During WM_PAINT the
// BeginPaint context is kept in paint_dc_, so present() called from on_paint draws into it;
// present() copies strided pixels into one block and halftones them through a lazily made palette
// on palette displays.
HINSTANCE own_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&own_module), &module);
  return module;
}

const wchar_t kClassName[] = L"MorvatoneView";

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Registered once per module (a class belongs to the module that made it,
// so two plug-in libraries in one host each have their own).
bool register_class() {
  // The lambda runs once per module and its result is cached, so a failed registration is never
  // retried; ERROR_CLASS_ALREADY_EXISTS counts as success because the class name is then usable.
  static const bool registered = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.style = 0;  // no double-click messages: double clicks are told by time
    c.lpfnWndProc = &window_proc;
    c.hInstance = own_module();
    c.hCursor = LoadCursor(nullptr, IDC_ARROW);
    c.hbrBackground = nullptr;  // no background erase
    c.lpszClassName = kClassName;
    return RegisterClassExW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// Only these five MK_ bits are translated; any other bits in wparam are dropped.
unsigned flags_of(WPARAM wparam) {
  unsigned f = 0;
  if (wparam & MK_LBUTTON) f |= IF_LBUTTON;
  if (wparam & MK_RBUTTON) f |= IF_RBUTTON;
  if (wparam & MK_MBUTTON) f |= IF_MBUTTON;
  if (wparam & MK_SHIFT) f |= IF_SHIFT;
  if (wparam & MK_CONTROL) f |= IF_CONTROL;
  return f;
}

// A negative GetKeyState result means the key was down when the message being handled was
// generated, which keeps the flags in step with that message rather than with the keyboard right
// now.
unsigned key_flags() {
  unsigned f = 0;
  if (GetKeyState(VK_SHIFT) < 0) f |= IF_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) f |= IF_CONTROL;
  return f;
}

// A display of fewer than 16 bits per pixel shows colours through a
// palette.
bool palette_display(HDC dc) {
  // For example, 8 bits per pixel on 1 plane gives 8, below 16, so the display counts as a palette
  // display even without RC_PALETTE.
  return (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0 ||
         GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) < 16;
}

// The halftone palette selected and realised in a context for as long as
// the scope lives (on palette displays only), the context's own restored.
class PaletteScope {
 public:
  // The palette is taken by reference, so one made here is stored in the caller's member and
  // reused on later paints, and the caller deletes it. If the display has no palette or creation
  // fails, nothing is selected and halftone() stays false.
  PaletteScope(HDC dc, HPALETTE& palette) : dc_(dc) {
    if (!dc_ || !palette_display(dc_)) return;
    if (!palette) palette = CreateHalftonePalette(dc_);
    if (!palette) return;
    // previous_ is kept so the destructor can put the context's own palette back before the
    // context is released.
    previous_ = SelectPalette(dc_, palette, FALSE);
    RealizePalette(dc_);
    halftone_ = true;
  }
  ~PaletteScope() {
    if (previous_) SelectPalette(dc_, previous_, FALSE);
  }
  PaletteScope(const PaletteScope&) = delete;
  PaletteScope& operator=(const PaletteScope&) = delete;
  bool halftone() const { return halftone_; }

 private:
  HDC dc_;
  HPALETTE previous_ = nullptr;
  bool halftone_ = false;
};

class Win32Window : public Window {
 public:
  // Child windows are visible at once, and pop-ups are shown without activation. Sizes are clamped
  // to at least 1. Passing this as the creation parameter lets window_proc bind the object during
  // WM_NCCREATE, before CreateWindowExW returns.
  Win32Window(HWND parent, bool popup, int x, int y, int w, int h, WindowClient* client) : client_(client) {
    const DWORD style = popup ? WS_POPUP : (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    const DWORD ex = popup ? (WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE) : 0;
    hwnd_ = CreateWindowExW(ex, kClassName, L"", style, x, y, std::max(w, 1), std::max(h, 1), parent,
                            popup ? nullptr : reinterpret_cast<HMENU>(0), own_module(), this);
    if (hwnd_ && popup) ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  }
  ~Win32Window() override {
    if (!hwnd_) return;
    // With the user data cleared, messages sent during DestroyWindow go to DefWindowProcW instead
    // of into this object.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    if (GetCapture() == hwnd_) ReleaseCapture();
    DestroyWindow(hwnd_);
    if (palette_) DeleteObject(palette_);
  }
  bool ok() const { return hwnd_ != nullptr; }

  // stride is counted in pixels, not bytes. For example, with w=3, h=2 and stride=10, row 1 is
  // read from pixels+10 and written to rows_+3. rows_ is reused across calls.
  void present(const std::uint32_t* pixels, int stride, int x, int y, int w, int h) override {
    if (!pixels || w <= 0 || h <= 0 || !hwnd_) return;
    // One contiguous top-down block: 0x00RRGGBB is the DIB's blue-green-red.
    rows_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int r = 0; r < h; ++r)
      std::copy_n(pixels + static_cast<std::ptrdiff_t>(r) * stride, w, rows_.begin() + static_cast<std::ptrdiff_t>(r) * w);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row 0 of rows_ is the top line on screen.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // Inside WM_PAINT the BeginPaint context is used, clipped to the update region; otherwise a
    // context is fetched here and released below.
    HDC dc = paint_dc_ ? paint_dc_ : GetDC(hwnd_);
    {
      PaletteScope scope(dc, palette_);
      if (scope.halftone()) {
        // Halftoned into the palette (the brush origin keeps the pattern
        // continuous from tile to tile).
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, x, y, w, h, 0, 0, w, h, rows_.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
      } else {
        SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h),
                          rows_.data(), &bi, DIB_RGB_COLORS);
      }
    }
    if (!paint_dc_) ReleaseDC(hwnd_, dc);
  }
  void invalidate(const WinRect& rect) override {
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    if (hwnd_) InvalidateRect(hwnd_, &r, FALSE);
  }
  void set_capture() override {
    if (hwnd_) SetCapture(hwnd_);
  }
  void release_capture() override {
    if (hwnd_ && GetCapture() == hwnd_) ReleaseCapture();
  }
  bool has_capture() const override { return hwnd_ && GetCapture() == hwnd_; }
  void set_focus() override {
    if (hwnd_) SetFocus(hwnd_);
  }
  bool has_focus() const override { return hwnd_ && GetFocus() == hwnd_; }
  void screen_origin(int& x, int& y) const override {
    POINT p{0, 0};
    if (hwnd_) ClientToScreen(hwnd_, &p);
    x = p.x;
    y = p.y;
  }
  WinRect client_rect() const override {
    RECT r{};
    if (hwnd_) GetClientRect(hwnd_, &r);
    return {r.left, r.top, r.right, r.bottom};
  }
  void move(const WinRect& rect) override {
    if (hwnd_)
      SetWindowPos(hwnd_, nullptr, rect.left, rect.top, rect.width(), rect.height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void raise() override {
    if (hwnd_) SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  void show(bool visible) override {
    if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  void pump() override {}
  std::unique_ptr<Window> create_popup(int x, int y, int w, int h, WindowClient* client) override {
    auto popup = std::make_unique<Win32Window>(hwnd_, true, x, y, w, h, client);
    if (!popup->ok()) return nullptr;
    return popup;
  }
  void* native_handle() const override { return hwnd_; }

  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        // paint_dc_ is set only while on_paint runs, so present() calls made from it draw through
        // this context; it is cleared after EndPaint so that later present() calls fetch their own
        // context.
        paint_dc_ = BeginPaint(hwnd_, &ps);
        const RECT& r = ps.rcPaint;
        // An empty update rectangle skips on_paint, but EndPaint still validates the region so
        // that WM_PAINT does not repeat.
        if (client_ && r.right > r.left && r.bottom > r.top) client_->on_paint({r.left, r.top, r.right, r.bottom});
        EndPaint(hwnd_, &ps);
        paint_dc_ = nullptr;
        return 0;
      }
      // Reporting the background as erased stops any erase; the class has no background brush, and
      // the paint covers the area.
      case WM_ERASEBKGND: return 1;
      case WM_LBUTTONDOWN: mouse(MouseAction::LeftDown, wparam, lparam); return 0;
      case WM_LBUTTONUP: mouse(MouseAction::LeftUp, wparam, lparam); return 0;
      case WM_RBUTTONDOWN: mouse(MouseAction::RightDown, wparam, lparam); return 0;
      case WM_RBUTTONUP:
        mouse(MouseAction::RightUp, wparam, lparam);
        break;  // DefWindowProc turns it into WM_CONTEXTMENU
      case WM_MOUSEMOVE:
        // TME_LEAVE is ended by each WM_MOUSELEAVE, so it is armed again on the first move after
        // that; tracking_ keeps it from being requested on every move.
        if (!tracking_) {
          TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd_, 0};
          tracking_ = TrackMouseEvent(&t) != 0;
        }
        mouse(MouseAction::Move, wparam, lparam);
        return 0;
      case WM_MOUSELEAVE:
        tracking_ = false;
        if (client_) {
          MouseEvent m;
          m.action = MouseAction::Leave;
          client_->on_mouse(m);
        }
        return 0;
      case WM_MOUSEWHEEL: {
        // Wheel coordinates arrive in screen space, unlike the other mouse messages.
        POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ScreenToClient(hwnd_, &p);
        if (client_) {
          MouseEvent m;
          m.action = MouseAction::Wheel;
          m.x = p.x, m.y = p.y;
          m.flags = flags_of(GET_KEYSTATE_WPARAM(wparam));
          // Whole notches only: a delta of 240 gives 2, and a delta below 120 from a fine-grained
          // wheel gives 0.
          m.wheel = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
          client_->on_mouse(m);
        }
        return 0;
      }
      case WM_CONTEXTMENU: {
        POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        // (-1, -1) marks a menu asked for from the keyboard.
        if (p.x == -1 && p.y == -1)
          p = {0, 0};  // from the keyboard: the window's corner
        else
          ScreenToClient(hwnd_, &p);
        if (client_) client_->on_context_menu(p.x, p.y);
        return 0;
      }
      case WM_KEYDOWN:
      case WM_KEYUP:
        if (client_) {
          KeyEvent k;
          k.down = message == WM_KEYDOWN;
          k.key = static_cast<int>(wparam);
          // Bit 30 of lparam is the key's previous state, so a set bit on a key-down means
          // auto-repeat.
          k.repeat = k.down && (lparam & (1 << 30)) != 0;
          k.flags = key_flags();
          client_->on_key(k);
        }
        break;  // then the default handling
      case WM_CHAR:
        if (client_) client_->on_char(static_cast<char32_t>(wparam), (lparam & (1 << 30)) != 0, key_flags());
        break;
      case WM_CAPTURECHANGED:
        // lparam is the window that gains the capture, so the client hears of a loss only when the
        // capture goes elsewhere.
        if (reinterpret_cast<HWND>(lparam) != hwnd_ && client_) client_->on_capture_lost();
        return 0;
      case WM_KILLFOCUS:
        if (client_) client_->on_focus_lost();
        return 0;
      case WM_MOUSEACTIVATE:
        // Pop-ups never take the activation from the host's window.
        if (GetWindowLongW(hwnd_, GWL_STYLE) & WS_POPUP) return MA_NOACTIVATE;
        break;
      default: break;
    }
    return DefWindowProcW(hwnd_, message, wparam, lparam);
  }

  // Public so that window_proc can set it during WM_NCCREATE, before CreateWindowExW has returned
  // to the constructor.
  HWND hwnd_ = nullptr;

 private:
  // Owned by this window and deleted in its destructor.
  HPALETTE palette_ = nullptr;  // the halftone palette, made on a palette display's first paint
  void mouse(MouseAction action, WPARAM wparam, LPARAM lparam) {
    if (!client_) return;
    MouseEvent m;
    m.action = action;
    m.x = GET_X_LPARAM(lparam);
    m.y = GET_Y_LPARAM(lparam);
    m.flags = flags_of(wparam);
    client_->on_mouse(m);
  }

  WindowClient* client_;
  HDC paint_dc_ = nullptr;
  bool tracking_ = false;
  std::vector<std::uint32_t> rows_;
};

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages that come before WM_NCCREATE find no user data and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

}  // namespace

// The second pointer is not used. error is written only on failure, with a short reason.
std::unique_ptr<Window> create_child_window(void* parent, void*, int w, int h, WindowClient* client, std::string* error) {
  auto fail = [&](const char* why) -> std::unique_ptr<Window> {
    if (error) *error = why;
    return nullptr;
  };
  HWND hparent = static_cast<HWND>(parent);
  if (!hparent || !IsWindow(hparent)) return fail("no parent window");
  if (!register_class()) return fail("the window class could not be registered");
  auto window = std::make_unique<Win32Window>(hparent, false, 0, 0, w, h, client);
  if (!window->ok()) return fail("the window could not be made");
  return window;
}

}  // namespace mv::platform
