// Value holders bound to document plugs: the storage a user-defined plug
// ("Control Plugs") keeps its value in, so that panel and plug share it.
// The panel layer may install holders of its own through
// CPlugControled::holder_factory.
#pragma once

#include <string>

namespace mv {

class PlugValueHolder {
 public:
  virtual ~PlugValueHolder() = default;
  virtual void SetText(const std::string&) {}
  virtual std::string GetText() const { return {}; }
  virtual void SetValue(float) {}
  virtual float GetValue() const { return 0.0f; }
  // True for holders that forward changes to the panel (inputs).
  bool relay = false;
};

class TextValueHolder : public PlugValueHolder {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  std::string GetText() const override { return text_; }

 private:
  std::string text_;
};

// A normalised float: the value shown on the panel.
class FloatValueHolder : public PlugValueHolder {
 public:
  void SetValue(float v) override { value_ = v; }
  float GetValue() const override { return value_; }

 private:
  float value_ = 0.0f;
};

}  // namespace mv
