// The panel's own pop-ups, drawn by the panel on every target: the context
// menu, the tool tip bubble and the About box. Each sits in a pop-up window
// its editor window makes; none waits for the user (the host's thread runs
// on), and each closes itself by hiding until the editor's next idle call
// deletes it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/context_menu.h"
#include "gui/visual_ob.h"
#include "platform/window.h"
#include "skin/skin_data.h"

namespace mv {

// The font pop-ups use (face "Tahoma", 13, black; the system substitutes).
const SkinFontInfo& PopupFontInfo();

// Breaks a text into lines no wider than max_width (at spaces where it can;
// a word wider than the line is cut); "\n" always breaks.
std::vector<std::string> WrapText(const platform::Font& font, const std::string& text, int max_width);

class PopupView : public platform::WindowClient {
 public:
  ~PopupView() override;
  // Opens at a screen point inside a pop-up of `owner`; false when none
  // could be made.
  bool Show(platform::Window& owner, int screen_x, int screen_y);
  void Close();
  bool closed() const { return closed_; }
  platform::Window* window() const { return window_.get(); }
  Size size() { return Measure(); }
  // Draws the whole pop-up (tests and the paint handler).
  void Render(Canvas& canvas) { Draw(canvas); }

  void on_paint(const platform::WinRect& clip) override;
  void on_key(const platform::KeyEvent& event) override;
  void on_char(char32_t, bool, unsigned) override {}
  void on_context_menu(int, int) override {}

 protected:
  virtual Size Measure() = 0;
  virtual void Draw(Canvas& canvas) = 0;
  virtual bool TakesCapture() const { return false; }

  std::unique_ptr<platform::Window> window_;
  bool closed_ = false;
};

class PopupMenu : public PopupView {
 public:
  PopupMenu(ContextMenu menu, std::function<void(int)> chosen);
  void on_mouse(const platform::MouseEvent& event) override;
  void on_capture_lost() override { Close(); }
  const ContextMenu& menu() const { return menu_; }
  // The entry at a point of the pop-up (-1: none or a separator).
  int ItemAt(int x, int y);
  // Chooses the entry with that command, as a click on it does.
  bool Choose(int id);

 protected:
  Size Measure() override;
  void Draw(Canvas& canvas) override;
  bool TakesCapture() const override { return true; }

 private:
  int ItemTop(std::size_t index) const;
  ContextMenu menu_;
  std::function<void(int)> chosen_;
  int highlighted_ = -1;
  bool pressed_inside_ = false;
};

class ToolTipBubble : public PopupView {
 public:
  static constexpr int kMaxWidth = 128;
  explicit ToolTipBubble(std::string text) : text_(std::move(text)) {}
  void on_mouse(const platform::MouseEvent&) override { Close(); }
  const std::string& text() const { return text_; }
  std::vector<std::string> Lines();

 protected:
  Size Measure() override;
  void Draw(Canvas& canvas) override;

 private:
  std::string text_;
};

class AboutBox : public PopupView {
 public:
  static constexpr const char* kTechnologyLine = "VST Plugin Technology by Steinberg";
  AboutBox(std::string caption, std::string text);
  // A message in the same box: its lines from the left, no technology line.
  static std::unique_ptr<AboutBox> Message(std::string caption, std::string text);
  bool is_message() const { return message_; }
  void on_mouse(const platform::MouseEvent& event) override;
  const std::string& caption() const { return caption_; }
  const std::string& text() const { return text_; }
  Rect OkButton();

 protected:
  Size Measure() override;
  void Draw(Canvas& canvas) override;

 private:
  std::string caption_;
  std::string text_;
  bool pressed_ = false;
  bool message_ = false;
};

// The About box's caption: "%s V%.3f" of the display name and 0.9502.
std::string AboutCaption(const std::string& display_name);

}  // namespace mv
