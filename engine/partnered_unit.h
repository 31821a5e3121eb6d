// A unit that brings a second unit of its own making into the engine: the
// "Feedback Delay" input half and its output half. The engine builder puts
// the partner into the same container right after the unit, so a module can
// be two units without a document class of its own.
#pragma once

namespace mv {

class ug_base;

class PartneredUnit {
 public:
  virtual ~PartneredUnit() = default;
  // The partner, linked to this unit and with its plugs made; the caller
  // owns it until it hands it to a container. Null: none.
  virtual ug_base* create_partner() = 0;
};

}  // namespace mv
