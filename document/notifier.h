// Observer mechanism of the document: a Notifier keeps its Notifiable
// listeners in registration order and tells them numbered events. Every
// document object, plug and parameter is a notifier; views, watchers and
// containers listen.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace mv {

class CDocOb;
class CPlug2;
class Notifier;

// Notification codes sent by the document classes.
enum NotifyCode : int {
  NC_DESTROYED = 8,         // the notifier is being destroyed
  NC_SELECTION = 9,         // selection changed (argument: 0/1)
  NC_TITLE = 10,            // title changed (argument: the new title)
  NC_CHILD_CHANGED = 14,    // a child's plug list or title changed (argument: the child)
  NC_CHILD_REMOVED = 16,    // child removed (argument: the child); a plug's module: plug removed
  NC_CHILD_ADDED = 17,      // child added (argument: the child)
  NC_DELETED = 18,          // object deleted (argument: the object)
  NC_DISABLED = 19,         // disabled flag toggled (argument: the flag)
  NC_SKIN = 20,             // skin changed
  NC_LIST_CHANGED = 27,     // an "{AUTO}" plug's choices changed (sent upstream)
  NC_PATCH_CHANGED = 28,    // current patch or a patch name changed
  NC_VALUE = 31,            // parameter value changed (0: from the document, 1: display only)
  NC_MIDI_CONTROLLER = 32,  // parameter's MIDI controller changed
  NC_MIDI_NRPN = 33,        // parameter's NRPN changed
  NC_RECT = 35,             // rectangle changed (argument: view code; none for lines)
  NC_LINE_MARKED = 36,      // line marked (right after 35)
  NC_PATCH_SELECT = 39,     // document to its views: a "Patch Select" was added or removed
  NC_HIDE_SPARE = 44,       // "Spare" plug shown or hidden (argument: the new value)
  NC_PASTED = 51,           // object pasted (argument: the object)
};

// View codes: rectangles, scroll positions and visuals are asked for by view.
enum ViewCode : int {
  VIEW_PANEL = 128,
  VIEW_STRUCTURE = 256,
  VIEW_PROPERTIES = 512,
};

// The argument of a notification: nothing, a number, a document object, a
// plug or a text. Typed so that a listener never reads a pointer as the
// wrong class.
struct NotifyArg {
  enum class Kind { None, Int, DocOb, Plug, Text };

  NotifyArg() = default;
  NotifyArg(int v) : kind(Kind::Int), value(v) {}
  NotifyArg(CDocOb* object) : kind(Kind::DocOb), doc_ob(object) {}
  NotifyArg(CPlug2* p) : kind(Kind::Plug), plug(p) {}
  NotifyArg(const std::string* t) : kind(Kind::Text), text(t) {}

  Kind kind = Kind::None;
  int value = 0;
  CDocOb* doc_ob = nullptr;
  CPlug2* plug = nullptr;
  const std::string* text = nullptr;
};

class Notifiable {
 public:
  Notifiable() = default;
  Notifiable(const Notifiable&) = delete;
  Notifiable& operator=(const Notifiable&) = delete;
  // Leaves every notifier it still listens to, so none keeps a dangling
  // listener.
  virtual ~Notifiable();

  virtual void OnNotify(Notifier* notifier, int code, const NotifyArg& arg) = 0;

 private:
  friend class Notifier;
  std::vector<Notifier*> sources_;  // one entry per registration
};

class Notifier {
 public:
  Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;
  // Sends 8 (unless already announced) and forgets the listeners.
  virtual ~Notifier();

  // A listener registered twice is told twice.
  void AddListener(Notifiable* listener);
  // Removes one registration of the listener.
  void RemoveListener(Notifiable* listener);
  // Tells the listeners in registration order. Listeners may register,
  // unregister, or be destroyed while being told. A listener may even
  // destroy the notifier: the remaining listeners are then not told (the
  // operation that notified must not touch the object afterwards; the
  // document's operations that may end that way notify last).
  void Notify(int code, const NotifyArg& arg = {});

  std::size_t ListenerCount() const;
  bool HasListener(const Notifiable* listener) const;

 protected:
  // Sends 8 once. Called first thing by the destructors of the document
  // classes, so listeners hear of the destruction while the object is whole.
  void AnnounceDestruction();

 private:
  friend class Notifiable;
  // Removes one registration without touching the listener's records.
  bool ForgetListenerOnce(Notifiable* listener);
  void Compact();

  std::vector<Notifiable*> listeners_;
  int notify_depth_ = 0;
  bool announced_ = false;
  std::shared_ptr<bool> alive_;
};

// The notifier base of every document object.
class Notifier2 : public Notifier {};

}  // namespace mv
