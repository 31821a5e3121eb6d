// A property row for one aspect of a parameter - its name, its value as
// shown, or the MIDI controller / NRPN assigned to it - that a property list
// shows and edits like any parameter. The row follows its target and tells
// its own listeners (31) when that aspect changes.
#pragma once

#include <string>

#include "document/generic_parameter.h"
#include "gui/visual_ob.h"

namespace mv {

class ParamMsgMap : public CVisualOb, public generic_parameter {
 public:
  enum Kind : int { kName = 30, kDisplay = 31, kController = 32, kNrpn = 33 };

  ParamMsgMap(generic_parameter* target, int kind);
  ~ParamMsgMap() override;

  void OnNotify(Notifier* notifier, int code, const NotifyArg& arg) override;
  // The property list that shows the row lays it out and draws it.
  void Paint(Canvas&) override {}
  Rect GetClientRect() const override { return {}; }

  std::string GetHint() const override;
  std::string GetValueText() const override;
  void SetValueText(const std::string& text) override;
  std::string GetName() const override { return "err"; }
  int GetDataType() const override;
  std::string GetListText() const override;
  bool IsEditable() const override;

  generic_parameter* target() const { return target_; }
  int kind() const { return kind_; }

 private:
  generic_parameter* target_;
  int kind_;
};

}  // namespace mv
