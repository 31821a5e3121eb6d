// The property rows of a parameter: name, value as shown, MIDI controller and
// NRPN, each following its target.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/generic_parameter.h"
#include "document/notifier.h"
#include "engine/interface_object.h"
#include "gui/param_msg_map.h"

namespace mv::test {
namespace {

class Target : public generic_parameter {
 public:
  // The second test expects rows to drop their target once this announcement runs.
  ~Target() override { AnnounceDestruction(); }
  std::string GetValueText() const override { return "5"; }
  std::string GetDisplayTextCurrent() const override { return "5.00 V"; }
  void SetValueText(const std::string&) override {}
  std::string GetName() const override { return name; }
  void SetName(const std::string& text) override {
    name = text;
    Notify(NC_TITLE);
  }
  int GetDataType() const override { return DT_FLOAT; }
  std::string GetHint() const override { return "Cutoff frequency"; }
  bool IsExposed() const override { return exposed; }
  int GetMidiController() const override { return controller; }
  int GetMidiNrpn() const override { return nrpn; }
  void SetMidiController(int c) override {
    controller = c;
    Notify(NC_MIDI_CONTROLLER);
  }
  void SetMidiNrpn(int n) override {
    nrpn = n;
    Notify(NC_MIDI_NRPN);
  }
  std::string name = "Cutoff";
  bool exposed = true;
  int controller = -1, nrpn = 0;
};

// Counts the value notifications (31) a row sends.
struct Counter : Notifiable {
  void OnNotify(Notifier*, int code, const NotifyArg&) override { seen += code == NC_VALUE; }
  int seen = 0;
};

// Four rows over one target; each must report its own hint, text, type and editability, and every
// row names itself "err".
TEST(ParamMsgMap, EachKindShowsAndEditsItsAspect) {
  Target target;
  ParamMsgMap name(&target, ParamMsgMap::kName), shown(&target, ParamMsgMap::kDisplay),
      controller(&target, ParamMsgMap::kController), nrpn(&target, ParamMsgMap::kNrpn);
  struct Row {
    ParamMsgMap* row;
    const char* hint;
    const char* value;
    int type;
    bool editable;
  };
  // The display row shows "5.00 V" from the current display text rather than the raw "5", and is
  // the only row that cannot be edited.
  for (const Row& r : {Row{&name, "Parameter Name", "Cutoff", DT_TEXT, true},
                       Row{&shown, "Cutoff frequency", "5.00 V", DT_TEXT, false},
                       Row{&controller, "Controller", "-1", DT_ENUM, true},
                       Row{&nrpn, "Non Registered Parameter Number", "0", DT_ENUM, true}}) {
    EXPECT_EQ(r.row->GetHint(), r.hint);
    EXPECT_EQ(r.row->GetValueText(), r.value) << r.hint;
    EXPECT_EQ(r.row->GetDataType(), r.type) << r.hint;
    EXPECT_EQ(r.row->IsEditable(), r.editable) << r.hint;
    EXPECT_EQ(r.row->GetName(), "err");
  }
  // The NRPN row offers a numeric range of 0 to 16383, while the controller row lists named
  // controllers.
  EXPECT_EQ(nrpn.GetListText(), "range 0,16383");
  EXPECT_NE(controller.GetListText().find("7 - Volume"), std::string::npos);

  name.SetValueText("Brightness");
  controller.SetValueText("74");
  nrpn.SetValueText("1029");
  shown.SetValueText("9");  // shows only
  EXPECT_EQ(target.name, "Brightness");
  EXPECT_EQ(target.controller, 74);
  EXPECT_EQ(target.nrpn, 1029);
  // Not a whole number, or outside the controllers and NRPNs there are.
  for (const char* text : {"", "7x", "128", "-2", "99999999999"}) controller.SetValueText(text);
  for (const char* text : {"16384", "-1", "abc"}) nrpn.SetValueText(text);
  EXPECT_EQ(target.controller, 74);
  EXPECT_EQ(target.nrpn, 1029);
  // Hiding the target makes the name row read-only, and its setter then writes nothing.
  target.exposed = false;
  EXPECT_FALSE(name.IsEditable());
  name.SetValueText("Hidden");
  EXPECT_EQ(target.name, "Brightness");
}

TEST(ParamMsgMap, ARowRedrawsForItsOwnAspectAndForgetsADestroyedTarget) {
  auto target = std::make_unique<Target>();
  ParamMsgMap name(target.get(), ParamMsgMap::kName), controller(target.get(), ParamMsgMap::kController);
  Counter name_seen, controller_seen;
  name.AddListener(&name_seen);
  controller.AddListener(&controller_seen);
  // Three changes but no NRPN row: each counter should see one value notice, so a row ignores
  // codes of aspects that are not its own.
  target->SetMidiController(7);
  target->SetMidiNrpn(3);
  target->SetName("Level");
  EXPECT_EQ(controller_seen.seen, 1);
  EXPECT_EQ(name_seen.seen, 1);
  // Once the target is gone, the row reads as empty, is not editable, and ignores writes.
  target.reset();
  EXPECT_EQ(controller.target(), nullptr);
  EXPECT_EQ(controller.GetValueText(), "");
  EXPECT_FALSE(controller.IsEditable());
  controller.SetValueText("5");  // nothing to reach
  // The counters are declared after the rows and so are destroyed first, so they are detached here
  // so the rows hold no pointer to them.
  name.RemoveListener(&name_seen);
  controller.RemoveListener(&controller_seen);
}

}  // namespace
}  // namespace mv::test
