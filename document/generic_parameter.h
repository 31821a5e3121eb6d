// Parameters: everything in a patch that a user, the host or MIDI can set
// (panel controls, module plugs, a container's program settings, a module's
// title). generic_parameter is the common face; HasParameters finds them.
// The adapters parameter_cug_xtra and parameter_cug_xtra2 live here too.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "document/iterators.h"
#include "document/notifier.h"

namespace mv {

class CVisualOb;
class CContainer;

class generic_parameter : public Notifier {
 public:
  ~generic_parameter() override;

  virtual bool CanBeAutomated() const { return false; }
  virtual bool IsOutput() const { return false; }
  virtual int GetMidiController() const { return -1; }
  virtual int GetMidiNrpn() const { return -1; }
  virtual void SetMidiController(int) {}
  virtual void SetMidiNrpn(int) {}
  // The parameter's default panel widget, added to `parent` (when given)
  // as a temporary child; null for a parameter that shows none. The panel
  // layer installs the factory that makes it.
  virtual CVisualOb* CreatePanelControl(CVisualOb* parent);
  static std::function<CVisualOb*(generic_parameter&, CVisualOb* parent)> panel_control_factory;
  virtual float GetNormalized() const;
  virtual void SetNormalized(float x);
  virtual std::string GetUnitLabel() const { return {}; }
  virtual bool IsPatchDependent() const { return false; }
  virtual bool IsExposed() const { return true; }
  virtual bool IsEditable() const { return true; }
  virtual std::string GetValueText() const = 0;
  virtual std::string GetDisplayText(float x) const;
  virtual std::string GetDisplayTextCurrent() const;
  virtual void SetValueText(const std::string& text) = 0;
  virtual std::string GetName() const = 0;
  virtual void SetName(const std::string&) {}
  virtual int GetDataType() const = 0;
  virtual std::string GetListText() const { return {}; }
  virtual int GetListMinimum() const;
  virtual int GetListMaximum() const;
  virtual std::string GetHint() const { return {}; }
  virtual std::string GetEnumText() const { return GetListText(); }
  virtual bool HasEnumText() const { return false; }
  virtual int GetId() const { return 0; }
};

class HasParameters {
 public:
  virtual ~HasParameters() = default;
  virtual std::unique_ptr<GenericIterator<generic_parameter>> CreateParameterIterator() const = 0;
  // First parameter in iterator order with exactly this name and this
  // patch dependence, or null.
  generic_parameter* FindParameter(const std::string& name, bool patch_dependent) const;
};

// An adapter bound to a pair of access operations of its owner, with a
// fixed name and list: every module's "Title", every control's "Hint".
class parameter_cug_xtra2 : public generic_parameter {
 public:
  using Getter = std::function<std::string()>;
  using Setter = std::function<void(const std::string&)>;

  parameter_cug_xtra2(std::string name, Getter get, Setter set, std::string list_text = {},
                      std::string enum_text = {});

  std::string GetValueText() const override { return get_(); }
  void SetValueText(const std::string& text) override;
  std::string GetName() const override { return name_; }
  int GetDataType() const override;
  std::string GetListText() const override { return list_text_; }
  std::string GetEnumText() const override { return enum_text_; }

 private:
  std::string name_;
  Getter get_;
  Setter set_;
  std::string list_text_;
  std::string enum_text_;
};

// One of a container's three settings: 0 "Skin", 1 "Program", 2 "Program
// Name".
class parameter_cug_xtra : public generic_parameter {
 public:
  enum Which { SKIN = 0, PROGRAM = 1, PROGRAM_NAME = 2 };

  parameter_cug_xtra(CContainer* owner, int which);

  std::string GetValueText() const override;
  void SetValueText(const std::string& text) override;
  std::string GetName() const override;
  int GetDataType() const override;
  std::string GetListText() const override;
  int GetListMinimum() const override { return 0; }
  int GetListMaximum() const override;
  int which() const { return which_; }

 private:
  CContainer* owner_;
  int which_;
};

}  // namespace mv
