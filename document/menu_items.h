// A context menu's entries as document objects add them (texts, separators,
// checks); the panel shows the menu and routes the chosen command back.
#pragma once

#include <string>
#include <vector>

namespace mv {

struct MenuItem {
  int id = 0;  // 0: a separator
  std::string text;
  bool checked = false;
  bool grayed = false;
};

struct ContextMenu {
  std::vector<MenuItem> items;

  void Append(int id, const std::string& text, bool checked = false, bool grayed = false) {
    items.push_back({id, text, checked, grayed});
  }
  void AppendSeparator() { items.push_back({0, {}, false, false}); }
  bool HasCommand(int id) const {
    for (const MenuItem& i : items)
      if (i.id == id) return true;
    return false;
  }
  bool empty() const { return items.empty(); }
};

}  // namespace mv
