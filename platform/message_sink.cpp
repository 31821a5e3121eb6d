// The record of messages shown to the user, shared by every backend. Only the
// newest kMessageSinkLimit are kept: a plug-in that runs for days and a fuzzer
// that reports on every input must not grow it without end.
#include "platform/message_sink.h"

#include <cstdio>
#include <deque>

namespace mv::platform {

namespace {
struct Sink {
  Mutex mutex;
  std::deque<ShownMessage> messages;
  bool silent = false;
};
Sink& sink() {
  static Sink s;
  return s;
}
}  // namespace

void record_message(const std::string& text, const std::string& caption, unsigned flags) {
  Sink& s = sink();
  LockGuard lock(s.mutex);
  if (s.messages.size() >= kMessageSinkLimit) s.messages.pop_front();
  s.messages.push_back({text, caption, flags});
}

void log_message(const std::string& text, const std::string& caption, unsigned flags) {
  record_message(text, caption, flags);
  if (!message_boxes_silent()) std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

bool message_boxes_silent() {
  Sink& s = sink();
  LockGuard lock(s.mutex);
  return s.silent;
}

std::vector<ShownMessage> message_sink() {
  Sink& s = sink();
  LockGuard lock(s.mutex);
  return {s.messages.begin(), s.messages.end()};
}

void clear_message_sink() {
  Sink& s = sink();
  LockGuard lock(s.mutex);
  s.messages.clear();
}

void set_message_boxes_silent(bool silent) {
  Sink& s = sink();
  LockGuard lock(s.mutex);
  s.silent = silent;
}

}  // namespace mv::platform
