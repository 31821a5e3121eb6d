// Unit generator base: every processing element of the engine derives from
// ug_base. (Skeleton: the engine core fills in the processing protocol.)
#pragma once

#include "engine/interface_object.h"

namespace mv {

class ug_base {
 public:
  virtual ~ug_base() = default;
  // Appends the unit's plug declarations, in plug-index order.
  virtual void list_plugs(InterfaceObjectArray& /*declarations*/) {}
};

}  // namespace mv
