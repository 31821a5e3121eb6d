// The normalised face every parameter shows a host: how a value text maps to
// 0..1 and back, and what a position would show, by data type.
#include <gtest/gtest.h>

#include <string>

#include "document/generic_parameter.h"
#include "engine/interface_object.h"

namespace mv::test {
namespace {

// A parameter that is only its type, list and value text.
class Plain : public generic_parameter {
 public:
  Plain(int type, std::string list, std::string value) : type_(type), list_(std::move(list)), value_(std::move(value)) {}
  std::string GetValueText() const override { return value_; }
  void SetValueText(const std::string& text) override { value_ = text; }
  std::string GetName() const override { return "Plain"; }
  int GetDataType() const override { return type_; }
  std::string GetListText() const override { return list_; }

 private:
  int type_;
  std::string list_;
  std::string value_;
};

struct Case {
  int type;
  const char* list;
  const char* value;
  float normalised;      // GetNormalized of value
  float set;             // handed to SetNormalized
  const char* after;     // value text afterwards
  const char* shown;     // GetDisplayText(set)
  const char* current;   // GetDisplayTextCurrent before the set
};

TEST(Parameters, NormalisedValuesByDataType) {
  const Case cases[] = {
      // Over the list's range, rounded to the nearest value.
      {DT_ENUM, "Low=2,Mid=5,High=7", "5", 0.6f, 0.49f, "4", "", "Mid"},
      {DT_ENUM, "Low=2,Mid=5,High=7", "7", 1.0f, 0.6f, "5", "Mid", "High"},
      {DT_ENUM, "Low=2,Mid=5,High=7", "2", 0.0f, 0.0f, "2", "Low", "Low"},
      // One value only: nowhere to go.
      {DT_ENUM, "Only=3", "3", 0.0f, 0.9f, "3", "Only", "Only"},
      // A tenth of the value; a host cannot set it.
      {DT_DOUBLE, "", "4.5", 0.45f, 0.9f, "4.5", "4.5", "4.5"},
      // Only "1" is on; on from above the half.
      {DT_BOOL, "", "1", 1.0f, 0.5f, "0", "true", "true"},
      {DT_BOOL, "", "true", 0.0f, 0.51f, "1", "true", "false"},
      {DT_BOOL, "", "0", 0.0f, 0.49f, "0", "false", "false"},
      // Text: no position.
      {DT_TEXT, "", "hello", 0.0f, 1.0f, "hello", "hello", "hello"},
  };
  for (const Case& c : cases) {
    Plain p(c.type, c.list, c.value);
    SCOPED_TRACE(std::string(c.list) + " " + c.value);
    EXPECT_FLOAT_EQ(p.GetNormalized(), c.normalised);
    EXPECT_EQ(p.GetDisplayTextCurrent(), c.current);
    EXPECT_EQ(p.GetDisplayText(c.set), c.shown);
    p.SetNormalized(c.set);
    EXPECT_EQ(p.GetValueText(), c.after);
  }
}

TEST(Parameters, AnAdapterIsAnEnumerationOnlyWithAList) {
  std::string title = "Osc";
  parameter_cug_xtra2 text("Title", [&] { return title; }, [&](const std::string& t) { title = t; });
  EXPECT_EQ(text.GetDataType(), DT_TEXT);
  text.SetValueText("Lead");
  EXPECT_EQ(title, "Lead");
  EXPECT_EQ(text.GetValueText(), "Lead");

  std::string mode = "1";
  parameter_cug_xtra2 list("Mode", [&] { return mode; }, [&](const std::string& t) { mode = t; }, "Off,On,Auto");
  EXPECT_EQ(list.GetDataType(), DT_ENUM);
  EXPECT_FLOAT_EQ(list.GetNormalized(), 0.5f);
  list.SetNormalized(1.0f);
  EXPECT_EQ(mode, "2");
  EXPECT_EQ(list.GetDisplayTextCurrent(), "Auto");
}

}  // namespace
}  // namespace mv::test
