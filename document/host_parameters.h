// The host's view of a patch: the ordered list of host parameters
// (CollectParameters), the record that links a host parameter index to a
// patch parameter and keeps the host told of panel changes (param_info), the
// observer of one parameter (ParamWatcher), and whether the patch offers
// programs to the host.
#pragma once

#include <atomic>
#include <vector>

#include "document/notifier.h"

namespace mv {

class CContainer;
class generic_parameter;

// The container's parameters for the host and for chunks: every child that
// is a parameter, descending into sub-containers that show their controls;
// inputs before outputs, each group by name (byte order), equal keys in walk
// order.
std::vector<generic_parameter*> CollectParameters(const CContainer& container);

// True when the container, or an ancestor reached through containers that
// show their controls on their parent, holds a "Patch Select" module: only
// then are programs offered to the host.
bool OffersPrograms(const CContainer& container);

// Where a param_info reports values the panel changed (the effect's
// setParameterAutomated).
class HostAutomation {
 public:
  virtual ~HostAutomation() = default;
  virtual void automate(int index, float value) = 0;
};

// One host parameter. The host side (any thread) reads and writes only the
// atomics; the parameter itself is touched on the user-interface thread.
class param_info : public Notifiable {
 public:
  param_info() = default;
  ~param_info() override;

  // Registers with the parameter and caches its normalised value.
  void Init(HostAutomation* effect, generic_parameter* parameter, int index);
  // 8: the parameter is gone. 31: its value changed (cached; reported to the
  // host when the panel moved an automatable input, never for outputs).
  void OnNotify(Notifier* notifier, int code, const NotifyArg& arg) override;

  int index = 0;
  generic_parameter* parameter = nullptr;
  HostAutomation* effect = nullptr;
  std::atomic<float> cached_value{0.0f};
  std::atomic<bool> changed{false};
  // The patch has yet to take the host's value (user-interface thread).
  std::atomic<bool> to_patch{false};
  std::atomic<bool> updating{false};
};

// Watches one parameter: OnValueChanged whenever its value changes, and once
// at Watch.
class ParamWatcher {
 public:
  ParamWatcher();
  virtual ~ParamWatcher();
  ParamWatcher(const ParamWatcher&) = delete;
  ParamWatcher& operator=(const ParamWatcher&) = delete;

  virtual void OnValueChanged() = 0;
  virtual void OnNotify37(const NotifyArg&) {}
  virtual void OnNotify38() {}
  // Null stops watching.
  virtual void Watch(generic_parameter* parameter);
  generic_parameter* Watched() const { return parameter_; }

 private:
  class Helper : public Notifiable {
   public:
    explicit Helper(ParamWatcher& w) : watcher_(w) {}
    void OnNotify(Notifier* notifier, int code, const NotifyArg& arg) override;

   private:
    ParamWatcher& watcher_;
  };
  Helper helper_;
  generic_parameter* parameter_ = nullptr;
};

}  // namespace mv
