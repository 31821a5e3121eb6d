/*
 * Keeps the two-way link between a feature and its controls consistent. Attach moves a control off
 * any previous feature, each side unhooks itself from the other when it is destroyed, and a
 * trigger control fires only a generic_event.
 */
#include "engine/features.h"

namespace mv {

generic_feature::~generic_feature() {
  // Take the list first: a control told here must not reach back into it.
  std::list<generic_control*> controls;
  controls.swap(controls_);
  for (generic_control* c : controls) c->feature_gone();
}

void generic_feature::detach(generic_control* control) { controls_.remove(control); }

void generic_feature::attach(generic_control* control) {
  if (!control) return;
  if (control->feature && control->feature != this) control->feature->detach(control);
  // Attaching to the same feature twice leaves one entry; attaching elsewhere first takes the
  // control off the old list.
  if (control->feature != this) controls_.push_back(control);
  control->feature = this;
}

bool generic_event::accepts(generic_control* control) {
  return dynamic_cast<event_trigger_control*>(control) != nullptr;
}

generic_control::~generic_control() {
  if (feature) feature->detach(this);
}

bool event_trigger_control::accepts(generic_feature* f) { return dynamic_cast<generic_event*>(f) != nullptr; }

void event_trigger_control::trigger() {
  // The cast gives null for no feature or a non-event feature, so nothing fires.
  if (auto* e = dynamic_cast<generic_event*>(feature)) e->fire();
}

}  // namespace mv
