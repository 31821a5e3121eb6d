/*
 * Implements a property row that mirrors one aspect of a parameter, chosen by kind_ (30 to 33).
 * The kind value also serves as the notification code the row listens for. The row subscribes to
 * its target and re-announces a matching change to its own listeners as NC_VALUE. It reads and
 * writes the aspect through the target's getters and setters. Once the target is destroyed, values
 * read empty and edits are refused.
 */
#include "gui/param_msg_map.h"

#include <charconv>

#include "engine/interface_object.h"
#include "engine/value_lists.h"

namespace mv {

ParamMsgMap::ParamMsgMap(generic_parameter* target, int kind) : target_(target), kind_(kind) {
  if (target_) target_->AddListener(this);
}

ParamMsgMap::~ParamMsgMap() {
  if (target_) target_->RemoveListener(this);
  // Tells the row's own listeners that it is going away, after its subscription to the target has
  // been dropped.
  AnnounceDestruction();
}

void ParamMsgMap::OnNotify(Notifier* notifier, int code, const NotifyArg& arg) {
  // Notifications that do not come from the target are handled as for any visual object.
  if (!target_ || notifier != static_cast<Notifier*>(target_)) {
    CVisualOb::OnNotify(notifier, code, arg);
    return;
  }
  // The target is gone: the pointer is dropped so no later call reaches it, and the destructor
  // will not unsubscribe.
  if (code == NC_DESTROYED) {
    target_ = nullptr;
    return;
  }
  // A rename arrives as a title change too; the name row shows it.
  if (code == kind_ || (kind_ == kName && code == NC_TITLE)) Notify(NC_VALUE);
}

std::string ParamMsgMap::GetHint() const {
  switch (kind_) {
    case kName: return "Parameter Name";
    // Only the displayed-value row takes its hint from the target; the other rows have fixed
    // hints.
    case kDisplay: return target_ ? target_->GetHint() : std::string();
    case kController: return "Controller";
    case kNrpn: return "Non Registered Parameter Number";
    default: return {};
  }
}

std::string ParamMsgMap::GetValueText() const {
  if (!target_) return {};
  switch (kind_) {
    case kName: return target_->GetName();
    case kDisplay: return target_->GetDisplayTextCurrent();
    case kController: return std::to_string(target_->GetMidiController());
    case kNrpn: return std::to_string(target_->GetMidiNrpn());
    default: return {};
  }
}

void ParamMsgMap::SetValueText(const std::string& text) {
  // Refused without a target, and for a name row whose target is not exposed (see IsEditable).
  if (!target_ || !IsEditable()) return;
  if (kind_ == kName) {
    target_->SetName(text);
    return;
  }
  // The assignments take a whole decimal; anything else changes nothing.
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be one decimal number: "12" passes, while "12a", "" and " 12" are rejected
  // because from_chars accepts no trailing characters or leading blanks.
  if (ec != std::errc() || ptr != end) return;
  // Out-of-range numbers are dropped silently: controllers accept -1 to 127, NRPNs 0 to 16383.
  if (kind_ == kController && value >= -1 && value <= 127) target_->SetMidiController(value);
  if (kind_ == kNrpn && value >= 0 && value <= 16383) target_->SetMidiNrpn(value);
}

// Controller and NRPN rows edit as enumerations over the list text below; the other rows edit as
// text.
int ParamMsgMap::GetDataType() const { return kind_ == kController || kind_ == kNrpn ? DT_ENUM : DT_TEXT; }

std::string ParamMsgMap::GetListText() const {
  if (kind_ == kController) return kMidiControllerList;
  if (kind_ == kNrpn) return "range 0,16383";
  return {};
}

bool ParamMsgMap::IsEditable() const {
  if (!target_) return false;
  if (kind_ == kName) return target_->IsExposed();
  // The displayed-value row is never editable here.
  return kind_ == kController || kind_ == kNrpn;
}

}  // namespace mv
