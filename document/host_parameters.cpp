#include "document/host_parameters.h"

#include <algorithm>

#include "document/container.h"
#include "document/generic_parameter.h"
#include "document/iterators.h"

namespace mv {

std::vector<generic_parameter*> CollectParameters(const CContainer& container) {
  std::vector<generic_parameter*> list;
  it_imbedded_doc_ob_recursive it(&container);
  for (it.First(); !it.IsDone(); it.Next()) {
    auto* p = dynamic_cast<generic_parameter*>(it.CurrentItem());
    if (!p) continue;
    // Before the first element that sorts after it: equal keys keep the walk
    // order.
    const bool out = p->IsOutput();
    const std::string name = p->GetName();
    auto at = std::find_if(list.begin(), list.end(), [&](generic_parameter* q) {
      const bool q_out = q->IsOutput();
      if (q_out != out) return q_out && !out;
      return q->GetName() > name;
    });
    list.insert(at, p);
  }
  return list;
}

namespace {

bool holds_patch_select(const CContainer& c) {
  for (std::size_t i = 0; i < c.ChildCount(); ++i)
    if (c.ChildAt(i)->TypeName() == "Patch Select") return true;
  return false;
}

}  // namespace

bool OffersPrograms(const CContainer& container) {
  for (const CContainer* c = &container; c; c = c->parent) {
    if (holds_patch_select(*c)) return true;
    // Programs reach a container from its parent only when it shows its
    // controls there.
    if (!c->ShowControls()) return false;
  }
  return false;
}

// ---- param_info ----------------------------------------------------------------------

param_info::~param_info() {
  if (parameter) parameter->RemoveListener(this);
}

void param_info::Init(HostAutomation* effect_, generic_parameter* parameter_, int index_) {
  changed = false;
  effect = effect_;
  parameter = parameter_;
  index = index_;
  if (parameter) {
    parameter->AddListener(this);
    cached_value = parameter->GetNormalized();
  }
}

void param_info::OnNotify(Notifier* notifier, int code, const NotifyArg& arg) {
  if (!parameter || notifier != parameter) return;
  if (code == NC_DESTROYED) {
    parameter = nullptr;
    return;
  }
  if (code != NC_VALUE) return;
  const float v = parameter->GetNormalized();
  if (v == cached_value.load()) return;
  cached_value = v;
  // An output (a meter) only shows: the host reads it with getParameter. A
  // host records every report as automation, so a moving meter would write
  // automation nobody made and play it back into a display.
  if (parameter->IsOutput()) return;
  if (arg.kind == NotifyArg::Kind::Int && arg.value == 1) return;
  if (updating.load() || !parameter->CanBeAutomated()) return;
  if (effect) effect->automate(index, v);
}

// ---- ParamWatcher --------------------------------------------------------------------

ParamWatcher::ParamWatcher() : helper_(*this) {}

ParamWatcher::~ParamWatcher() {
  if (parameter_) parameter_->RemoveListener(&helper_);
}

void ParamWatcher::Watch(generic_parameter* parameter) {
  if (parameter_) parameter_->RemoveListener(&helper_);
  parameter_ = parameter;
  if (!parameter_) return;
  parameter_->AddListener(&helper_);
  OnValueChanged();
}

void ParamWatcher::Helper::OnNotify(Notifier* notifier, int code, const NotifyArg& arg) {
  if (notifier != watcher_.parameter_) return;
  switch (code) {
    case NC_DESTROYED:
      // The parameter is going: forget it without touching it again.
      watcher_.parameter_->RemoveListener(this);
      watcher_.parameter_ = nullptr;
      break;
    case NC_VALUE: watcher_.OnValueChanged(); break;
    case 37: watcher_.OnNotify37(arg); break;
    case 38: watcher_.OnNotify38(); break;
    default: break;
  }
}

}  // namespace mv
