// Panel trigger features: a module feature (generic_feature) keeps the panel
// controls attached to it, and each control (generic_control) knows its
// feature; either side may go first. User-interface thread only; these do
// not use the engine's event queue.
#pragma once

#include <list>

namespace mv {

class generic_control;

class generic_feature {
 public:
  generic_feature() = default;
  // Tells every attached control that the feature is gone.
  virtual ~generic_feature();
  generic_feature(const generic_feature&) = delete;
  generic_feature& operator=(const generic_feature&) = delete;

  // Removes every entry equal to control (the control keeps its pointer).
  virtual void detach(generic_control* control);

  // Appends control and makes this its feature (leaving any previous one).
  void attach(generic_control* control);
  const std::list<generic_control*>& controls() const { return controls_; }

 private:
  std::list<generic_control*> controls_;
};

class generic_event : public generic_feature {
 public:
  virtual void fire() {}
  // True when the control is an event_trigger_control.
  virtual bool accepts(generic_control* control);
};

class generic_control {
 public:
  generic_control() = default;
  // Leaves its feature.
  virtual ~generic_control();
  generic_control(const generic_control&) = delete;
  generic_control& operator=(const generic_control&) = delete;

  virtual bool accepts(generic_feature* feature) = 0;
  // The feature is being destroyed.
  virtual void feature_gone() { feature = nullptr; }
  virtual void reserved_slot_3() {}

  generic_feature* feature = nullptr;
};

class event_trigger_control : public generic_control {
 public:
  bool accepts(generic_feature* f) override;
  // Fires the feature it is attached to, if any.
  void trigger();
};

}  // namespace mv
