// Document plugs: a module's connection points, their declarations, values
// and lines, and the rules that decide whether two plugs may be connected.
// Classes: CPlug2, CPlugNameable (takes its partner's name), CPlugIO2 (a
// container wall plug paired with its twin on the other side),
// CPlugControled (user-defined plugs of "Control Plugs") and the feature
// plugs CPlugFeature, CPlugFeature2, CPlugFeature3.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_ob.h"
#include "document/generic_parameter.h"
#include "document/value_holder.h"
#include "engine/interface_object.h"
#include "engine/value_lists.h"

namespace mv {

class CUG;
class CLine2;
class CContainer;

// The connection rules' messages.
extern const char kMsgSameDirection[];
extern const char kMsgDifferentTypes[];
extern const char kMsgDifferentUiTypes[];
extern const char kMsgOneInputOnly[];
extern const char kMsgListNotCompatible[];
extern const char kMsgWrongListbox[];
extern const char kMsgAlreadyConnected[];

class CPlug2 : public CObject, public generic_parameter {
 public:
  static const RuntimeClassInfo kRuntimeClass;

  // A plug made by the archive: index 0, empty value, no owner.
  CPlug2() = default;
  CPlug2(std::uint16_t index, std::string value);
  // Disconnects all lines, tells its listeners 8 and its module 16.
  ~CPlug2() override;

  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  // Virtual operations in slot order.
  virtual CPlug2* GetPartner() const { return nullptr; }
  virtual int GetDirection() const;
  int GetListMinimum() const override;
  int GetListMaximum() const override;
  virtual VoltageScale GetScale() const;
  int GetDataType() const override;
  virtual std::string GetNotes() const;
  virtual void OnLoaded() {}
  // An input passes the call to the from-plug of each of its lines; an
  // output asks its module.
  virtual void NotifyUpstream(CPlug2* source, int code);
  // The plug that finally carries the signal (through container walls).
  virtual CPlug2* GetRealPlug() { return this; }
  virtual void AddLine(CLine2* line);
  virtual void RemoveLine(CLine2* line);
  void SetName(const std::string&) override {}
  virtual std::uint32_t GetFlags() const;

  // The raw value-list text ("{AUTO}" not expanded).
  virtual std::string GetValueListText() const;

  // The declaration at plug_index in the module's declarations. Throws
  // std::invalid_argument when the plug has no module, the module no type,
  // or the index lies beyond the declarations.
  const InterfaceObject& GetDeclaration() const;
  bool HasDeclaration() const;
  // True when every property of the plug can be read (its class carries
  // them, or its declaration exists). Walks over a module's plugs skip
  // plugs that are not.
  virtual bool IsDeclared() const { return HasDeclaration(); }

  // Parameter face.
  std::string GetName() const override;
  std::string GetValueText() const override;
  // Through the parameter face: also tells the listeners 31.
  void SetValueText(const std::string& text) override { SetValueText(text, true); }
  void SetValueText(const std::string& text, bool from_parameter);
  std::string GetListText() const override;
  std::string GetHint() const override { return GetNotes(); }
  std::string GetEnumText() const override;
  bool HasEnumText() const override { return (GetFlags() & IO_FILENAME) != 0; }
  std::string GetUnitLabel() const override;
  bool IsExposed() const override;
  bool IsEditable() const override;

  // Connection rules; the new line, or null (with a message, except when
  // connecting a plug to itself).
  CLine2* Connect(CPlug2* other);
  void DisconnectAll();
  bool IsConnectedTo(const CPlug2* other) const;
  // The plug at the other end of the first line, or null.
  CPlug2* FirstPartnerPlug() const;
  // Lines whose other end belongs to a module that is not disabled.
  int CountLiveLines() const;
  // Autoduplicating, no line, and no partner or an unconnected partner.
  bool IsSpare() const;
  // Store and push to the holder without telling the module.
  void LoadValueText(const std::string& text);
  bool IsShownInStructure() const;
  // An input or parameter with no line to an enabled module, or an output
  // with flag 32: its value must reach the engine.
  bool NeedsValueSent() const;
  void SetPinPosition(Point p);
  CUG* GetOwner() const { return owner; }

  bool hidden = false;
  Point pin_position;
  std::uint16_t plug_index = 0;
  CUG* owner = nullptr;
  std::unique_ptr<PlugValueHolder> variable;
  std::string value_text;
  std::vector<CLine2*> lines;  // not owned: lines belong to their container

 protected:
  // Pushes the text into the holder (text as is, volts and floats parsed).
  void PushToHolder(const std::string& text);
  void AddLineSteps(CLine2* line);
};

class CPlugNameable : public CPlug2 {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  CPlugNameable() = default;
  CPlugNameable(std::uint16_t index, std::string value, std::string name);
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  std::string GetName() const override { return user_name; }
  // Unchanged text: nothing. Otherwise store, tell the listeners 10, the
  // module that its plugs changed, mark the document modified and rename
  // the partner.
  void SetName(const std::string& text) override;

  std::string user_name;
};

class CPlugIO2 : public CPlugNameable {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  // Made for loading: no partner, direction 0, type -1.
  CPlugIO2();
  // A new, unpaired container plug: direction DR_CONTAINER_IO, volts.
  CPlugIO2(std::uint16_t index, std::string name);
  ~CPlugIO2() override;
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  bool IsDeclared() const override { return true; }
  CPlug2* GetPartner() const override { return partner; }
  int GetDirection() const override { return io_direction; }
  // The stored type; files older than the stored type take the type of the
  // plug at the end of the chain (volts when that is another wall plug).
  int GetDataType() const override;
  void OnLoaded() override {}
  void NotifyUpstream(CPlug2* source, int code) override;
  CPlug2* GetRealPlug() override;
  void AddLine(CLine2* line) override;
  std::uint32_t GetFlags() const override;
  std::string GetValueListText() const override;
  std::string GetListText() const override;
  std::string GetEnumText() const override;

  // Pairs two wall plugs (clearing earlier partners).
  static void Pair(CPlugIO2* a, CPlugIO2* b);

  CPlugIO2* partner = nullptr;
  std::int16_t io_direction = DR_CONTAINER_IO;
  std::int16_t io_type = DT_VOLTS;

 private:
  // The plug at the end of the chain when that is not a wall plug, else null.
  const CPlug2* EndPlug() const;
};

// Walks from a plug through partners and lines to the plug that carries
// the signal; the start plug when both walks end on a wall plug.
CPlug2* FollowThroughContainers(CPlug2* plug);

class CPlugControled : public CPlugNameable {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  CPlugControled() = default;
  // A new plug named "Input", "Output" or "Parameter" by its direction.
  CPlugControled(std::uint16_t index, int direction, int data_type = DT_VOLTS, std::string list_text = {});
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  int GetDirection() const override { return own_direction; }
  int GetDataType() const override { return own_type; }
  // Pushes the loaded value text into a new holder.
  void OnLoaded() override;
  std::uint32_t GetFlags() const override;
  std::string GetValueListText() const override { return own_list_text; }

  // Makes the holder for the plug's type (text, or float for volts and
  // floats; relaying for inputs).
  void CreateValueHolder();

  // The panel layer may supply its own holders.
  static std::function<std::unique_ptr<PlugValueHolder>(CPlugControled&)> holder_factory;

  std::int32_t own_direction = DR_IN;
  std::int32_t own_type = DT_VOLTS;
  std::string own_list_text;
};

// Plugs through which a module shows the features it offers.
class CPlugFeature : public CPlug2 {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  bool IsDeclared() const override { return true; }
  int GetDirection() const override { return feature_direction; }
  int GetDataType() const override { return feature_type; }
  std::string GetName() const override { return feature_name; }
  std::uint32_t GetFlags() const override;
  std::string GetValueListText() const override { return feature_list_text; }

  std::int32_t feature_direction = DR_IN;
  std::int32_t feature_type = DT_FLOAT;
  std::int32_t feature_index = -1;
  std::string feature_name;
  std::string feature_list_text;
};

class CPlugFeature2 : public CPlugFeature {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
};

class CPlugFeature3 : public CPlugFeature2 {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
  std::uint8_t relay = 0;
};

}  // namespace mv
