/*
 * Runs a menu command on its target and then records the command's undo text in one manager shared
 * by every caller; a command with no undo text leaves the previously recorded text in place.
 * IsEditorCommand tests fixed id ranges, with both ends of each range included.
 */
#include "gui/context_menu.h"

#include "document/ug.h"

#include "gui/visual_ob.h"

namespace mv {

std::string CommandUndoText(int id) {
  if (id >= CMD_INSERT_MODULE_FIRST && id <= CMD_INSERT_MODULE_LAST) return "Insert Module";
  if (id == CMD_INSERT_PREFAB) return "Insert Prefab";
  return {};
}

void CommandManager::Execute(CVisualOb* target, int id, Point p) {
  if (!target) return;
  target->OnCommand(id, p.x, p.y);
  const std::string text = CommandUndoText(id);
  if (!text.empty()) last_undo_text_ = text;
}

CommandManager& command_manager() {
  static CommandManager manager;
  return manager;
}

bool IsEditorCommand(int id) {
  return (id >= 34909 && id <= 34912) || (id >= 34915 && id <= 34924) || (id >= 34927 && id <= 35127) ||
         id == CMD_MIDI_LEARN || id == CMD_MIDI_FORGET;
}

}  // namespace mv
