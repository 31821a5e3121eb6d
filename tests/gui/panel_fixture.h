// Helpers of the panel tests: the test patch of tests/data/panel loaded into
// a document, the pinned font, a fixed clock, and probe objects that record
// the input they are given.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/container.h"
#include "document/document.h"
#include "gui/editor_view.h"
#include "gui/visual_ob.h"
#include "platform/fonts.h"
#include "platform/platform.h"
#include "skin/skin_manager.h"
#include "support/paths.h"
#include "tools/mvpatch/patch_text.h"
#include "tools/patchwriter/patch_writer.h"

namespace mv::test {

inline std::string panel_data(const std::string& name) { return std::string(MV_SOURCE_DIR) + "/tests/data/panel/" + name; }

inline std::string pinned_font_file() {
#if defined(_WIN32)
  return "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#else
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
}

// Every panel test draws text with the pinned font and times presses with
// a clock it sets; no message box waits.
class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_message_boxes_silent(true);
    GetSkinManager().SetFontProvider(platform::file_font_provider({pinned_font_file()}));
    input_state().clock = [this] { return now; };
  }
  void TearDown() override {
    input_state().clock = nullptr;
    input_state().pressed_before = false;
  }
  std::uint32_t now = 100000;
};

// The document of a patch text (compiled and read as the plug-in reads it).
inline std::unique_ptr<CMorvatoneDocBase> load_patch_text(const std::string& json_path) {
  std::ifstream f(json_path);
  const nlohmann::ordered_json text = nlohmann::ordered_json::parse(f);
  const std::string dir = json_path.substr(0, json_path.find_last_of('/'));
  const std::vector<std::uint8_t> bytes = write_patch(patch_from_text(text, dir));
  auto doc = std::make_unique<CMorvatoneDocBase>();
  EXPECT_TRUE(doc->LoadFromArchive(bytes.data(), bytes.size(), true));
  return doc;
}

#if defined(_WIN32)
constexpr const char* kLibrarySuffix = ".dll";
#else
constexpr const char* kLibrarySuffix = ".so";
#endif

// A copy of the plug-in library in a fresh folder with the test patch
// beside it (as "panel.dat"): the path of the library.
inline std::string panel_plugin(const std::string& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string library = dir + "/panel" + kLibrarySuffix;
  std::filesystem::copy_file(build_dir() + "/shell/morvatone" + kLibrarySuffix, library);
  const std::string json = panel_data("panel.json");
  std::ifstream f(json);
  const std::vector<std::uint8_t> dat =
      write_patch(patch_from_text(nlohmann::ordered_json::parse(f), json.substr(0, json.find_last_of('/'))));
  std::ofstream(dir + "/panel.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(dat.data()), static_cast<std::streamsize>(dat.size()));
  return library;
}

// The first container inside the root.
inline CContainer* top_of(const CMorvatoneDocBase& doc) {
  CContainer* root = doc.GetRoot();
  for (std::size_t i = 0; root && i < root->ChildCount(); ++i)
    if (auto* c = dynamic_cast<CContainer*>(root->ChildAt(i))) return c;
  return nullptr;
}

// A windowless object that records what reaches it.
class Probe : public CPaintObject {
 public:
  explicit Probe(Rect r, bool captures = false) : captures_(captures) { rect_ = r; }
  ~Probe() override {
    Close();
    DeleteChildren();
  }
  std::unique_ptr<it_visual_ob> NewChildIterator() override { return std::make_unique<it_visual_ob_list>(children_); }
  void OnLButtonDownImpl(unsigned flags, int x, int y) override {
    CPaintObject::OnLButtonDownImpl(flags, x, y);  // a double click is told first
    events.push_back("down " + std::to_string(x) + "," + std::to_string(y));
    if (captures_) SetCapture();
  }
  void OnLButtonDblClkImpl(unsigned, int, int) override { events.push_back("dblclk"); }
  void OnLButtonUpImpl(unsigned flags, int x, int y) override {
    events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    CPaintObject::OnLButtonUpImpl(flags, x, y);
  }
  void OnMouseMoveImpl(unsigned, int x, int y) override {
    events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnCommand(int id, int x, int y) override {
    commands.push_back(id);
    CPaintObject::OnCommand(id, x, y);
  }
  void PaintSelf(Canvas& canvas) override { canvas.FillRect(GetClientRect(), colour); }

  std::vector<std::string> events;
  std::vector<int> commands;
  Colour colour = RGB_COLOUR(200, 0, 0);

 private:
  bool captures_;
  std::list<CVisualOb*> children_;
};

// The panel of the test patch open in a window in memory.
struct OpenPanel {
  explicit OpenPanel(Size size = {240, 160}, const std::string& patch = panel_data("panel.json"))
      : doc(load_patch_text(patch)), view(top_of(*doc), size) {
    auto w = std::make_unique<platform::MemoryWindow>(size.cx, size.cy, &view);
    window = w.get();
    view.OpenIn(std::move(w));
    window->pump();
  }
  // A probe placed at the front of the panel root, open.
  Probe* add_probe(Rect r, bool captures = false) {
    auto* p = new Probe(r, captures);
    view.root()->AddTemporaryChild(p, true);
    p->Open();
    window->pump();
    return p;
  }
  void mouse(platform::MouseAction action, int x, int y, unsigned flags = 0) {
    platform::MouseEvent e;
    e.action = action;
    e.x = x, e.y = y;
    e.flags = flags;
    view.on_mouse(e);
  }
  // A press, moves to each point, and the release at the last one.
  void drag(Point from, const std::vector<Point>& to, unsigned flags = 0) {
    mouse(platform::MouseAction::LeftDown, from.x, from.y, flags);
    Point last = from;
    for (Point p : to) mouse(platform::MouseAction::Move, (last = p).x, p.y, flags | platform::IF_LBUTTON);
    mouse(platform::MouseAction::LeftUp, last.x, last.y, flags);
  }
  void key(int code, bool down = true, unsigned flags = 0) {
    platform::KeyEvent e;
    e.down = down;
    e.key = code;
    e.flags = flags;
    view.on_key(e);
  }
  void type(const std::string& text) {
    for (char c : text) view.on_char(static_cast<char32_t>(static_cast<unsigned char>(c)), false, 0);
  }
  std::uint32_t pixel(int x, int y) const { return window->pixels()[static_cast<std::size_t>(y * window->width() + x)]; }

  std::unique_ptr<CMorvatoneDocBase> doc;
  CMorvatoneViewBase view;
  platform::MemoryWindow* window = nullptr;
};

}  // namespace mv::test
