// The document object of "Control Plugs": a module whose plugs the user adds
// (CPlugControled). On refresh it takes the values its unit reported and
// shows them through its plugs' value holders.
#pragma once

#include "document/ug.h"

namespace mv {

class CControlPlugs : public CUG {
 public:
  static const RuntimeClassInfo kRuntimeClass;

  explicit CControlPlugs(Module_Info* type = nullptr) : CUG(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  // Reads the unit's reported volts and texts into the input plugs' holders
  // and tells each changed plug's listeners 31 (display only).
  void Refresh() override;
};

}  // namespace mv
