/*
 * Index-based iterators over the document's containers and modules. Before a walk, call First, and
 * read CurrentItem only while IsDone is false. The recursive walk keeps a stack of container and
 * index levels, so it descends without recursion. The plug and container-parameter iterators
 * advance past items that do not qualify in both First and Next, so the current item always
 * qualifies. The parameter-list iterator takes every entry.
 */
#include "document/iterators.h"

#include "document/container.h"
#include "document/generic_parameter.h"
#include "document/ug.h"

namespace mv {

// ---- it_doc_ob ------------------------------------------------------------------

it_doc_ob::it_doc_ob(const CContainer* container) : container_(container) {}

// A null container is done from the start.
bool it_doc_ob::IsDone() const { return !container_ || index_ >= container_->ChildCount(); }

CDocOb* it_doc_ob::CurrentItem() const { return container_ ? container_->ChildAt(index_) : nullptr; }

// ---- it_imbedded_doc_ob_recursive ---------------------------------------------

it_imbedded_doc_ob_recursive::it_imbedded_doc_ob_recursive(const CContainer* container) : root_(container) {}

void it_imbedded_doc_ob_recursive::First() {
  stack_.clear();
  // Until First runs, the stack is empty, so the iterator reads as done.
  if (root_) stack_.push_back({root_, 0});
  SkipExhausted();
}

// Calling Next after the end does nothing.
void it_imbedded_doc_ob_recursive::Next() {
  if (stack_.empty()) return;
  Level& top = stack_.back();
  CDocOb* current = top.container->ChildAt(top.index);
  // The index moves past the yielded child before any descent, so that when the sub-container runs
  // out, the walk resumes at the next sibling. For [A, S(x, y), B], the order is A, S, x, y, B.
  ++top.index;
  // Enter the sub-container just yielded when it shows its controls.
  if (auto* sub = dynamic_cast<const CContainer*>(current); sub && sub->ShowControls())
    stack_.push_back({sub, 0});
  SkipExhausted();
}

// Pops every finished level in one call, so an empty sub-container or the end of nested ones leads
// straight to the next remaining child.
void it_imbedded_doc_ob_recursive::SkipExhausted() {
  while (!stack_.empty() && stack_.back().index >= stack_.back().container->ChildCount()) stack_.pop_back();
}

CDocOb* it_imbedded_doc_ob_recursive::CurrentItem() const {
  if (stack_.empty()) return nullptr;
  return stack_.back().container->ChildAt(stack_.back().index);
}

// ---- it_parameter_cug_plugs --------------------------------------------------------

namespace {
// Undeclared plugs and plain outputs are never parameters; an output counts only with the
// IO_RENAME flag.
bool plug_is_parameter(const CPlug2* plug) {
  if (!plug || !plug->IsDeclared()) return false;
  const int dir = plug->GetDirection();
  return dir == DR_IN || dir == DR_PARAMETER || (dir == DR_OUT && (plug->GetFlags() & IO_RENAME));
}
}  // namespace

it_parameter_cug_plugs::it_parameter_cug_plugs(const CUG* module) : module_(module) {}

void it_parameter_cug_plugs::First() {
  index_ = 0;
  Skip();
}

void it_parameter_cug_plugs::Next() {
  ++index_;
  Skip();
}

void it_parameter_cug_plugs::Skip() {
  while (module_ && index_ < module_->PlugCount() && !plug_is_parameter(module_->PlugAt(index_))) ++index_;
}

bool it_parameter_cug_plugs::IsDone() const { return !module_ || index_ >= module_->PlugCount(); }

generic_parameter* it_parameter_cug_plugs::CurrentItem() const { return module_ ? module_->PlugAt(index_) : nullptr; }

// ---- it_parameter_list -----------------------------------------------------------------

it_parameter_list::it_parameter_list(const CUG* module) : module_(module) {}

// The list size is read again on each call, so growth during a walk is seen.
bool it_parameter_list::IsDone() const { return !module_ || index_ >= module_->Parameters().size(); }

generic_parameter* it_parameter_list::CurrentItem() const {
  // Reading past the end gives null rather than indexing out of range.
  if (IsDone()) return nullptr;
  return module_->Parameters()[index_].get();
}

// ---- it_parameter_container --------------------------------------------------------

it_parameter_container::it_parameter_container(const CContainer* container) : container_(container) {}

void it_parameter_container::First() {
  index_ = 0;
  Skip();
}

void it_parameter_container::Next() {
  ++index_;
  Skip();
}

// Only children that are generic parameters are stopped on; the rest are stepped over.
void it_parameter_container::Skip() {
  while (container_ && index_ < container_->ChildCount() &&
         !dynamic_cast<generic_parameter*>(container_->ChildAt(index_)))
    ++index_;
}

bool it_parameter_container::IsDone() const { return !container_ || index_ >= container_->ChildCount(); }

generic_parameter* it_parameter_container::CurrentItem() const {
  return container_ ? dynamic_cast<generic_parameter*>(container_->ChildAt(index_)) : nullptr;
}

}  // namespace mv
