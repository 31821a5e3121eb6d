// The command manager that executes a context menu's chosen command on
// the menu target, and which commands the editor view takes.
#pragma once

#include <string>
#include <vector>

#include "archive/object.h"
#include "document/menu_items.h"

namespace mv {

class CVisualOb;

// The undo text a command carries in the editing application ("" for
// none): the module-insertion commands 32908 ... 34908 "Insert Module",
// 32784 "Insert Prefab". The plug-in keeps no undo history; the text is
// only recorded.
std::string CommandUndoText(int id);

// Executes a menu command on its target: the target's OnCommand, then the
// undo text recorded (the last one is kept for whoever asks).
class CommandManager {
 public:
  void Execute(CVisualOb* target, int id, Point p);
  const std::string& last_undo_text() const { return last_undo_text_; }

 private:
  std::string last_undo_text_;
};
CommandManager& command_manager();

// The commands the editor view takes from its menus: 34909 to 34912,
// 34915 to 34924, 34927 to 35127 and a control's MIDI learn and forget.
bool IsEditorCommand(int id);

}  // namespace mv
