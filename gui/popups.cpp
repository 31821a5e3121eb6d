/*
 * Draws and drives the panel's pop-ups. PopupView owns the pop-up window. Show sizes it from the
 * subclass's Measure and asks for a first paint, each paint renders the whole pop-up into a fresh
 * surface, and Close only releases capture and hides. PopupMenu lays out fixed-height rows, tracks
 * the highlighted one and hands the chosen command to a callback. ToolTipBubble and AboutBox wrap
 * their text with WrapText and size themselves from the line count. Every measurement and drawing
 * uses the one pop-up font from the skin manager.
 */
#include "gui/popups.h"

#include <algorithm>
#include <cstdio>

#include "skin/skin_manager.h"

namespace mv {

namespace {

constexpr Colour kBlack = RGB_COLOUR(0, 0, 0);
constexpr Colour kWhite = RGB_COLOUR(255, 255, 255);
constexpr Colour kFace = RGB_COLOUR(236, 236, 236);
constexpr Colour kShadow = RGB_COLOUR(128, 128, 128);
constexpr Colour kHighlight = RGB_COLOUR(51, 102, 204);
constexpr Colour kGrey = RGB_COLOUR(150, 150, 150);
constexpr Colour kTipBack = RGB_COLOUR(255, 255, 225);

// The font is asked of the skin manager on each call rather than kept.
std::shared_ptr<const platform::Font> popup_font() { return GetSkinManager().GetFont(PopupFontInfo()); }

// Widths are measured on the decoded text, the same text the canvas draws.
int text_width(const platform::Font& f, const std::string& s) { return f.measure(decode_text(s)).width; }

void frame(Canvas& c, const Rect& r, Colour colour) { c.FrameRect(r, colour); }

}  // namespace

const SkinFontInfo& PopupFontInfo() {
  // Built once, on the first call.
  static const SkinFontInfo info = [] {
    SkinFontInfo i;
    i.category = "popup";
    i.face = "Tahoma";
    i.size = 13;
    i.colour = 0;
    return i;
  }();
  return info;
}

std::vector<std::string> WrapText(const platform::Font& font, const std::string& text, int max_width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The loop runs while start is at most the size, so a text ending in "\n" gets a final empty
  // line: "a\n" gives {"a", ""}, and "" gives {""}.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    // A CR before the LF is dropped, so "\r\n" line ends wrap like "\n".
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    std::string line;
    std::size_t i = 0;
    while (i < paragraph.size()) {
      // Words are split at single spaces, so two spaces in a row produce an empty word.
      std::size_t word_end = paragraph.find(' ', i);
      if (word_end == std::string::npos) word_end = paragraph.size();
      const std::string word = paragraph.substr(i, word_end - i);
      const std::string candidate = line.empty() ? word : line + " " + word;
      // Words join the current line while the joined text fits; otherwise the line is pushed and
      // the word starts a new one.
      if (text_width(font, candidate) <= max_width) {
        line = candidate;
      } else {
        if (!line.empty()) lines.push_back(line);
        // A word wider than the line is cut where it must be.
        std::string rest = word;
        while (!rest.empty() && text_width(font, rest) > max_width) {
          // Each chunk is the longest prefix that fits, but never shorter than one character, so a
          // glyph wider than max_width still advances the loop.
          std::size_t n = rest.size();
          while (n > 1 && text_width(font, rest.substr(0, n)) > max_width) --n;
          lines.push_back(rest.substr(0, n));
          rest.erase(0, n);
        }
        // What is left of a cut word fits and starts the next line.
        line = rest;
      }
      i = word_end + 1;
    }
    // The last line of each paragraph is pushed even when empty, so blank lines in the text
    // survive.
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

// ---- PopupView -------------------------------------------------------------------------

PopupView::~PopupView() { window_.reset(); }

bool PopupView::Show(platform::Window& owner, int screen_x, int screen_y) {
  const Size s = Measure();
  // The pop-up is created at exactly its measured size at the given screen point.
  window_ = owner.create_popup(screen_x, screen_y, s.cx, s.cy, this);
  if (!window_) return false;
  // The first paint is requested at once, since nothing else would cause one.
  window_->invalidate({0, 0, s.cx, s.cy});
  // Only menus take the capture, so a click outside still reaches them and can dismiss them.
  if (TakesCapture()) window_->set_capture();
  return true;
}

void PopupView::Close() {
  // A second Close does nothing; the window is only hidden, so it still exists until it is
  // deleted.
  if (closed_) return;
  closed_ = true;
  if (window_) {
    if (window_->has_capture()) window_->release_capture();
    window_->show(false);
  }
}

void PopupView::on_paint(const platform::WinRect&) {
  if (!window_ || closed_) return;
  const Size s = Measure();
  // The surface is at least 1×1, even when Measure returns zero.
  Surface surface(std::max(s.cx, 1), std::max(s.cy, 1));
  Draw(surface.canvas());
  window_->present(surface.pixels().data(), surface.width(), 0, 0, surface.width(), surface.height());
}

void PopupView::on_key(const platform::KeyEvent& event) {
  // Escape or Return closes any pop-up; in a menu nothing is chosen.
  if (event.down && (event.key == platform::KC_ESCAPE || event.key == platform::KC_RETURN)) Close();
}

// ---- PopupMenu ----------------------------------------------------------------------

namespace {
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 7;
constexpr int kMenuPad = 2;
}  // namespace

PopupMenu::PopupMenu(ContextMenu menu, std::function<void(int)> chosen)
    : menu_(std::move(menu)), chosen_(std::move(chosen)) {}

// Sums the heights of the items before index, starting at the padding: an entry with id 0 is a
// separator 7 pixels high, any other is 20. Example: {command, separator, command} gives
// ItemTop(2) = 2 + 20 + 7 = 29.
int PopupMenu::ItemTop(std::size_t index) const {
  int y = kMenuPad;
  for (std::size_t i = 0; i < index && i < menu_.items.size(); ++i)
    y += menu_.items[i].id ? kItemHeight : kSeparatorHeight;
  return y;
}

Size PopupMenu::Measure() {
  auto font = popup_font();
  int w = 60;
  // The width is the widest entry text plus 48, leaving room for the check mark at 8 and the text
  // at 22, and never below 60; separators do not count.
  for (const MenuItem& i : menu_.items)
    if (i.id) w = std::max(w, text_width(*font, i.text) + 48);
  // The height is ItemTop past the last item plus the bottom padding: 29 + 20 + 2 = 51 for the
  // example above.
  return {w, ItemTop(menu_.items.size()) + kMenuPad};
}

int PopupMenu::ItemAt(int x, int y) {
  const Size s = Measure();
  if (x < 0 || x >= s.cx) return -1;
  for (std::size_t i = 0; i < menu_.items.size(); ++i) {
    const int top = ItemTop(i), bottom = ItemTop(i + 1);
    // A point on a separator or a grayed entry answers -1, as does a point outside every row.
    if (y >= top && y < bottom) return menu_.items[i].id && !menu_.items[i].grayed ? static_cast<int>(i) : -1;
  }
  return -1;
}

bool PopupMenu::Choose(int id) {
  // A closed menu chooses nothing, so a late click or call cannot fire the callback twice.
  if (closed_) return false;
  for (const MenuItem& i : menu_.items)
    if (i.id == id && !i.grayed) {
      // The menu closes before the callback runs, so the callback sees it closed; unknown or
      // grayed ids return false.
      Close();
      if (chosen_) chosen_(id);
      return true;
    }
  return false;
}

void PopupMenu::on_mouse(const platform::MouseEvent& e) {
  if (closed_) return;
  const int item = ItemAt(e.x, e.y);
  switch (e.action) {
    case platform::MouseAction::Move:
      // Repainted only when the highlighted row changes.
      if (item != highlighted_) {
        highlighted_ = item;
        if (window_) window_->invalidate(window_->client_rect());
      }
      break;
    case platform::MouseAction::LeftDown:
    case platform::MouseAction::RightDown: {
      const Size s = Measure();
      // With the capture held, presses outside the pop-up arrive here and close it.
      if (e.x < 0 || e.y < 0 || e.x >= s.cx || e.y >= s.cy) Close();  // a click elsewhere dismisses
      else pressed_inside_ = true;
      break;
    }
    case platform::MouseAction::LeftUp:
    case platform::MouseAction::RightUp:
      // A release of either button over an enabled entry chooses it.
      if (item >= 0) Choose(menu_.items[static_cast<std::size_t>(item)].id);
      break;
    default: break;
  }
}

void PopupMenu::Draw(Canvas& c) {
  const Size s = Measure();
  c.FillRect({0, 0, s.cx, s.cy}, kFace);
  frame(c, {0, 0, s.cx, s.cy}, kShadow);
  c.SelectFont(popup_font());
  c.SetBkMode(BK_TRANSPARENT);
  c.SetTextAlign(TA_LEFT | TA_TOP);
  for (std::size_t i = 0; i < menu_.items.size(); ++i) {
    const MenuItem& item = menu_.items[i];
    const int top = ItemTop(i);
    if (!item.id) {
      c.FillRect({4, top + 3, s.cx - 4, top + 4}, kShadow);
      continue;
    }
    const bool lit = static_cast<int>(i) == highlighted_;
    if (lit) c.FillRect({kMenuPad, top, s.cx - kMenuPad, top + kItemHeight}, kHighlight);
    // Grayed text stays grey even when highlighted; otherwise text is white on the highlight and
    // black elsewhere.
    c.SetTextColor(item.grayed ? kGrey : lit ? kWhite : kBlack);
    // The check mark is a 6×6 square left of the text.
    if (item.checked) c.FillRect({8, top + 7, 14, top + 13}, lit ? kWhite : kBlack);
    c.TextOut(22, top + 3, item.text);
  }
}

// ---- ToolTipBubble ------------------------------------------------------------------

std::vector<std::string> ToolTipBubble::Lines() { return WrapText(*popup_font(), text_, kMaxWidth); }

Size ToolTipBubble::Measure() {
  auto font = popup_font();
  int w = 0;
  const std::vector<std::string> lines = Lines();
  for (const std::string& l : lines) w = std::max(w, text_width(*font, l));
  // The line height is ascent plus descent, also used by Draw.
  const int line_height = font->ascent() + font->descent();
  // 4 pixels of padding each side and 3 above and below. Example: two lines of 16 pixels give a
  // height of 38.
  return {w + 8, static_cast<int>(lines.size()) * line_height + 6};
}

void ToolTipBubble::Draw(Canvas& c) {
  const Size s = Measure();
  auto font = popup_font();
  c.FillRect({0, 0, s.cx, s.cy}, kTipBack);
  frame(c, {0, 0, s.cx, s.cy}, kBlack);
  c.SelectFont(font);
  c.SetBkMode(BK_TRANSPARENT);
  c.SetTextColor(kBlack);
  c.SetTextAlign(TA_LEFT | TA_TOP);
  const int line_height = font->ascent() + font->descent();
  // Lines start 3 pixels down and 4 in, matching the padding Measure allowed.
  int y = 3;
  for (const std::string& l : Lines()) {
    c.TextOut(4, y, l);
    y += line_height;
  }
}

// ---- AboutBox ---------------------------------------------------------------------------

namespace {
constexpr int kAboutWidth = 320;
constexpr int kCaptionHeight = 22;
constexpr int kTextWidth = 280;
}  // namespace

std::string AboutCaption(const std::string& display_name) {
  char version[32];
  // The constant is formatted with three decimals after " V".
  std::snprintf(version, sizeof version, " V%.3f", static_cast<double>(0.9502f));
  return display_name + version;
}

AboutBox::AboutBox(std::string caption, std::string text) : caption_(std::move(caption)), text_(std::move(text)) {}

std::unique_ptr<AboutBox> AboutBox::Message(std::string caption, std::string text) {
  auto box = std::make_unique<AboutBox>(std::move(caption), std::move(text));
  // Set after construction, so a message box differs from an About box only by this flag.
  box->message_ = true;
  return box;
}

Size AboutBox::Measure() {
  auto font = popup_font();
  const int line_height = font->ascent() + font->descent();
  const int lines = static_cast<int>(WrapText(*font, text_, kTextWidth).size());
  // The technology line, with 14 pixels of spacing, is left out of message boxes.
  const int technology = message_ ? 0 : line_height + 14;
  // Caption 22, 12 above the text, the text lines, 12 below, the technology line, the 24-pixel
  // button and a 12-pixel margin. Example: three 16-pixel lines, not a message: 22 + 12 + 48 + 12
  // + 30 + 24 + 12 = 160.
  return {kAboutWidth, kCaptionHeight + 12 + lines * line_height + 12 + technology + 24 + 12};
}

Rect AboutBox::OkButton() {
  const Size s = Measure();
  // A 76×24 button, centred, 12 pixels above the bottom; at width 320 it spans 122 to 198.
  return {(s.cx - 76) / 2, s.cy - 12 - 24, (s.cx - 76) / 2 + 76, s.cy - 12};
}

void AboutBox::on_mouse(const platform::MouseEvent& e) {
  const bool on_ok = Contains(OkButton(), {e.x, e.y});
  // The press must start on the button and the release end on it; pressing, moving off and
  // releasing does nothing.
  if (e.action == platform::MouseAction::LeftDown) pressed_ = on_ok;
  if (e.action == platform::MouseAction::LeftUp) {
    if (pressed_ && on_ok) Close();
    pressed_ = false;
  }
}

void AboutBox::Draw(Canvas& c) {
  const Size s = Measure();
  auto font = popup_font();
  const int line_height = font->ascent() + font->descent();
  c.FillRect({0, 0, s.cx, s.cy}, kFace);
  frame(c, {0, 0, s.cx, s.cy}, kShadow);
  c.FillRect({1, 1, s.cx - 1, kCaptionHeight}, kHighlight);
  c.SelectFont(font);
  c.SetBkMode(BK_TRANSPARENT);
  c.SetTextAlign(TA_LEFT | TA_TOP);
  c.SetTextColor(kWhite);
  c.TextOut(6, 4, caption_);
  // The text box: read-only, several lines, centred.
  const std::vector<std::string> lines = WrapText(*font, text_, kTextWidth);
  // The box is 6 pixels wider than the wrap width on each side. Its top is 6 below the caption,
  // and its bottom leaves 6 above and 6 below the text lines.
  const Rect box{(s.cx - kTextWidth) / 2 - 6, kCaptionHeight + 6, (s.cx + kTextWidth) / 2 + 6,
                 kCaptionHeight + 18 + static_cast<int>(lines.size()) * line_height};
  c.FillRect(box, kWhite);
  frame(c, box, kShadow);
  c.SetTextColor(kBlack);
  // Message lines start from the box's left inside edge; About text is centred on the pop-up.
  c.SetTextAlign((message_ ? TA_LEFT : TA_CENTER) | TA_TOP);
  int y = box.top + 6;
  for (const std::string& l : lines) {
    c.TextOut(message_ ? box.left + 6 : s.cx / 2, y, l);
    y += line_height;
  }
  c.SetTextAlign(TA_CENTER | TA_TOP);
  // The technology line sits 12 pixels below the text box, inside the space Measure added for it.
  if (!message_) c.TextOut(s.cx / 2, box.bottom + 12, kTechnologyLine);
  const Rect ok = OkButton();
  c.FillRect(ok, kFace);
  frame(c, ok, kBlack);
  // The label is centred vertically in the 24-pixel button.
  c.TextOut((ok.left + ok.right) / 2, ok.top + (24 - line_height) / 2, "OK");
}

}  // namespace mv
