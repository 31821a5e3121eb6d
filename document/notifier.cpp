/*
 * Keeps each notifier and each listener recording the other, one entry per registration, so
 * destroying either side undoes the link. Notify copes with listeners leaving, joining or
 * destroying the notifier mid-call: it nulls slots instead of erasing them and checks a shared
 * liveness flag.
 */
#include "document/notifier.h"

#include <algorithm>

namespace mv {

Notifiable::~Notifiable() {
  std::vector<Notifier*> sources;
  // Working on a swapped-out copy empties the listener's record first; each entry drops one
  // registration, so a double registration is removed twice.
  sources.swap(sources_);
  for (Notifier* n : sources) n->ForgetListenerOnce(this);
}

Notifier::~Notifier() {
  AnnounceDestruction();
  // A Notify still running higher on the stack sees this flag and stops before touching the
  // destroyed object.
  if (alive_) *alive_ = false;
  for (Notifiable* listener : listeners_) {
    if (!listener) continue;
    auto& s = listener->sources_;
    auto it = std::find(s.begin(), s.end(), this);
    if (it != s.end()) s.erase(it);
  }
  listeners_.clear();
}

void Notifier::AddListener(Notifiable* listener) {
  if (!listener) return;
  listeners_.push_back(listener);
  listener->sources_.push_back(this);
}

bool Notifier::ForgetListenerOnce(Notifiable* listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end() || !listener) return false;
  // Erasing during a notification would shift the slots the loop is indexing.
  if (notify_depth_ > 0)
    *it = nullptr;  // compacted when the outermost Notify ends
  else
    listeners_.erase(it);
  return true;
}

void Notifier::RemoveListener(Notifiable* listener) {
  if (!ForgetListenerOnce(listener)) return;
  auto& s = listener->sources_;
  auto src = std::find(s.begin(), s.end(), this);
  if (src != s.end()) s.erase(src);
}

void Notifier::Notify(int code, const NotifyArg& arg) {
  if (listeners_.empty()) return;
  if (!alive_) alive_ = std::make_shared<bool>(true);
  // The local copy keeps the flag readable after the notifier is gone; returning then skips the
  // depth update and Compact, which would touch freed members.
  std::shared_ptr<bool> alive = alive_;
  ++notify_depth_;
  // Listeners added while telling are told from the next notification on.
  const std::size_t count = listeners_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Notifiable* listener = listeners_[i];
    if (!listener) continue;
    listener->OnNotify(this, code, arg);
    if (!*alive) return;
  }
  if (--notify_depth_ == 0) Compact();
}

std::size_t Notifier::ListenerCount() const {
  return static_cast<std::size_t>(std::count_if(listeners_.begin(), listeners_.end(),
                                                [](const Notifiable* l) { return l != nullptr; }));
}

bool Notifier::HasListener(const Notifiable* listener) const {
  return listener && std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void Notifier::AnnounceDestruction() {
  // Derived destructors call this first and ~Notifier calls it again, so the flag limits
  // NC_DESTROYED to one send.
  if (announced_) return;
  announced_ = true;
  Notify(NC_DESTROYED);
}

void Notifier::Compact() { std::erase(listeners_, nullptr); }

}  // namespace mv
