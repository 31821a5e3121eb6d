// The connection rules, as a table of (plug the drag starts at, plug it
// ends at, lines made before) and the expected outcome.
#include <map>

#include "doc_fixture.h"

namespace mv::test {
namespace {

// Names a module by its key in the fixture's map and one of its plugs by declared name.
struct End {
  const char* module;
  const char* plug;
};

struct RuleCase {
  const char* name;
  End from;
  End to;
  // Lines connected before the one under test. Each must succeed, or the case stops.
  std::vector<std::pair<End, End>> before;
  // The messages are expected strings compared whole against the message sink.
  const char* expected;  // nullptr: connected; "": refused without a message
};

// Lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const RuleCase& c) { return os << c.name; }

class ConnectionRules : public DocFixture, public ::testing::WithParamInterface<RuleCase> {
 protected:
  void SetUp() override {
    DocFixture::SetUp();
    modules["src"] = add("Test Source");
    modules["src2"] = add("Test Source");
    modules["sink"] = add("Test Sink");
    modules["sink2"] = add("Test Sink");
    // The container's "Spare" plug is the wall plug that the container cases connect to.
    modules["box"] = add_container();
  }
  // map::at throws on an unknown module key. plug() marks a failure on an unknown plug name.
  CPlug2* at(const End& e) { return plug(modules.at(e.module), e.plug); }

  std::map<std::string, CUG*> modules;
};

TEST_P(ConnectionRules, Outcome) {
  const RuleCase& c = GetParam();
  for (const auto& [a, b] : c.before) ASSERT_NE(at(a)->Connect(at(b)), nullptr) << "setup line";
  // Both are reset after the setup lines, so only the Connect under test can post a message or
  // mark the document modified.
  platform::clear_message_sink();
  doc->SetModifiedFlag(false);
  // A new line becomes a child of root, so a refusal must leave this count as it was.
  const std::size_t children = root->ChildCount();
  CPlug2* from = at(c.from);
  CPlug2* to = at(c.to);
  const std::size_t from_lines = from->lines.size();
  const std::size_t to_lines = to->lines.size();

  CLine2* line = from->Connect(to);

  if (!c.expected) {
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(from->IsConnectedTo(to));
    EXPECT_TRUE(root->HasChild(line));
    EXPECT_TRUE(doc->IsModified());
    // The line runs from the output side to the input side.
    EXPECT_NE(line->from_plug->GetDirection(), DR_IN);
    EXPECT_NE(line->to_plug->GetDirection(), DR_OUT);
  } else {
    EXPECT_EQ(line, nullptr);
    // An empty string means the connection is refused silently, as in ToItself.
    if (*c.expected)
      EXPECT_EQ(messages(), std::vector<std::string>{c.expected});
    else
      EXPECT_TRUE(messages().empty());
    EXPECT_EQ(root->ChildCount(), children);
    EXPECT_EQ(from->lines.size(), from_lines);
    EXPECT_EQ(to->lines.size(), to_lines);
    // A refused connection must not mark the document as changed.
    EXPECT_FALSE(doc->IsModified());
  }
}

// Text and enum inputs take one line, while volts, MIDI and UI text inputs take many. For enums,
// lists that differ only in their last label count as compatible. A clash with another list gets a
// different message depending on which end the drag started from.
const RuleCase kCases[] = {
    {"OutputToOutput", {"src", "Out"}, {"src2", "Out"}, {}, kMsgSameDirection},
    {"OutputToOutputOfOtherType", {"src", "Out"}, {"src2", "Text Out"}, {}, kMsgSameDirection},
    {"InputToInput", {"sink", "Signal"}, {"sink2", "Signal"}, {}, kMsgSameDirection},
    {"VoltsToText", {"src", "Out"}, {"sink", "File"}, {}, kMsgDifferentTypes},
    {"UiToPlain", {"src", "UI Out"}, {"sink", "Signal"}, {}, kMsgDifferentUiTypes},
    {"PlainToUi", {"src", "Out"}, {"sink", "UI In"}, {}, kMsgDifferentUiTypes},
    {"VoltsToVolts", {"src", "Out"}, {"sink", "Signal"}, {}, nullptr},
    {"StartedAtTheInput", {"sink", "Signal"}, {"src", "Out"}, {}, nullptr},
    {"SecondTextInput", {"src2", "Text Out"}, {"sink", "File"}, {{{"src", "Text Out"}, {"sink", "File"}}},
     kMsgOneInputOnly},
    {"SecondTextInputStartedAtIt", {"sink", "File"}, {"src2", "Text Out"}, {{{"src", "Text Out"}, {"sink", "File"}}},
     kMsgOneInputOnly},
    {"SecondVoltsInput", {"src2", "Out"}, {"sink", "Signal"}, {{{"src", "Out"}, {"sink", "Signal"}}}, nullptr},
    {"SecondMidiInput", {"src2", "MIDI Out"}, {"sink", "MIDI In"}, {{{"src", "MIDI Out"}, {"sink", "MIDI In"}}},
     nullptr},
    {"SecondUiTextInput", {"src2", "UI Text Out"}, {"sink", "UI Text"},
     {{{"src", "UI Text Out"}, {"sink", "UI Text"}}}, nullptr},
    {"SecondUiTextInputStartedAtIt", {"sink", "UI Text"}, {"src2", "UI Text Out"},
     {{{"src", "UI Text Out"}, {"sink", "UI Text"}}}, nullptr},
    {"SecondEnumInputBeforeListRule", {"src2", "Choice"}, {"sink", "Type"}, {{{"src", "Choice"}, {"sink", "Type"}}},
     kMsgOneInputOnly},
    {"EnumOutputToFirstInput", {"src", "Choice"}, {"sink", "Mode"}, {}, nullptr},
    {"EnumOutputListsDifferOnlyInLastLabel", {"src", "Choice"}, {"sink2", "Type2"},
     {{{"src", "Choice"}, {"sink", "Type"}}}, nullptr},
    {"EnumOutputToOtherListFromOutput", {"src", "Choice"}, {"sink2", "Mode"}, {{{"src", "Choice"}, {"sink", "Type"}}},
     kMsgWrongListbox},
    {"EnumOutputToOtherListFromInput", {"sink2", "Mode"}, {"src", "Choice"}, {{{"src", "Choice"}, {"sink", "Type"}}},
     kMsgListNotCompatible},
    {"AlreadyConnected", {"src", "Out"}, {"sink", "Signal"}, {{{"src", "Out"}, {"sink", "Signal"}}},
     kMsgAlreadyConnected},
    {"AlreadyConnectedOtherWay", {"sink", "Signal"}, {"src", "Out"}, {{{"src", "Out"}, {"sink", "Signal"}}},
     kMsgAlreadyConnected},
    {"ToItself", {"src", "Out"}, {"src", "Out"}, {}, ""},
    {"ContainerPlugTakesText", {"src", "Text Out"}, {"box", "Spare"}, {}, nullptr},
    {"ContainerPlugTakesMidiFromInside", {"box", "Spare"}, {"sink", "MIDI In"}, {}, nullptr},
};

// The case name becomes the test name, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Table, ConnectionRules, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using Connecting = DocFixture;

TEST_F(Connecting, WallPairTakesTheTypeAndDirectionOfTheFirstLine) {
  CUG* src = add("Test Source");
  CContainer* box = add_container();
  CPlug2* wall = plug(box, "Spare");
  ASSERT_NE(plug(src, "Text Out")->Connect(wall), nullptr);
  // The wall plug is the container-side half of a pair, and its partner sits inside.
  auto* io_wall = dynamic_cast<CPlugIO2*>(wall);
  ASSERT_NE(io_wall, nullptr);
  ASSERT_NE(io_wall->partner, nullptr);
  EXPECT_EQ(wall->GetDataType(), DT_TEXT);
  EXPECT_EQ(io_wall->partner->GetDataType(), DT_TEXT);
  EXPECT_EQ(wall->GetDirection(), DR_IN);
  EXPECT_EQ(io_wall->partner->GetDirection(), DR_OUT);
  // Both sides are named after the plug at the other end.
  EXPECT_EQ(wall->GetName(), "Text Out");
  EXPECT_EQ(io_wall->partner->GetName(), "Text Out");
  // The twin sits on the container's IO module, made for the occasion.
  CUG* io = box->GetIoModule();
  EXPECT_EQ(io_wall->partner->owner, io);
  // The IO module is the only child of the box, and no line is added inside.
  EXPECT_EQ(box->ChildCount(), 1u);
  // The pair now follows the type rule: a volts output is refused.
  platform::clear_message_sink();
  // The pair now carries text, so a volts output is refused with the type message.
  EXPECT_EQ(plug(src, "Out")->Connect(wall), nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{kMsgDifferentTypes});
}

TEST_F(Connecting, WallPlugFeedingAnInputHandsTheInputsValueInside) {
  CUG* sink = add("Test Sink");
  CContainer* box = add_container();
  CPlug2* gain = plug(sink, "Gain");
  gain->SetValueText("3.5", false);
  ASSERT_NE(plug(box, "Spare")->Connect(gain), nullptr);
  // The wall plug is found under the name of the input it feeds, since "Spare" was renamed.
  auto* wall = dynamic_cast<CPlugIO2*>(plug(box, "Gain"));
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->GetDirection(), DR_OUT);
  EXPECT_EQ(wall->partner->GetDirection(), DR_IN);
  // The inner side starts out with the value set on the sink's Gain.
  EXPECT_EQ(wall->partner->GetValueText(), "3.5");
  // Through the wall the real plug is the input it feeds; its scale and
  // notes are what a control connected inside would take.
  EXPECT_EQ(wall->partner->GetRealPlug(), gain);
  // The scale is the one declared for Gain as "100, 0, 5, -5".
  EXPECT_EQ(wall->partner->GetRealPlug()->GetScale(), (VoltageScale{100, 0, 5, -5}));
}

TEST_F(Connecting, LinkedOutputTakesTheValueOfTheInputAtItsFirstLine) {
  CUG* src = add("Test Source");
  CUG* sink = add("Test Sink");
  plug(sink, "Mode")->SetValueText("1", false);
  ASSERT_NE(plug(sink, "Mode")->Connect(plug(src, "Choice")), nullptr);
  // Linking makes the output take the value the input already had, not the other way round.
  EXPECT_EQ(plug(src, "Choice")->GetValueText(), "1");
  // An output's list is the list of the input at its first line.
  EXPECT_EQ(plug(src, "Choice")->GetListText(), "A,B");
  // The maximum is the last index of the two-label list "A,B".
  EXPECT_EQ(plug(src, "Choice")->GetListMaximum(), 1);
}

TEST_F(Connecting, RunningEngineIsStoppedAroundTheNewLineAndRestarted) {
  CUG* src = add("Test Source");
  CUG* sink = add("Test Sink");
  host.running = true;
  ASSERT_NE(plug(src, "Out")->Connect(plug(sink, "Signal")), nullptr);
  // The engine is stopped once and restarted once around the change, and it ends up running again.
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.restarts, 1);
  EXPECT_TRUE(host.running);
  // A refused connection leaves the engine alone.
  EXPECT_EQ(plug(src, "Out")->Connect(plug(sink, "Signal")), nullptr);
  EXPECT_EQ(host.stops, 1);
}

TEST_F(Connecting, TopContainerPlugConnectsToAModuleInsideIt) {
  // The application wires the top container's own plugs to modules it puts
  // inside: the line lives in the top container.
  CUG* sink = add("Test Sink");
  // The top container's own plug connects to a module placed inside it.
  CLine2* line = plug(root, "Spare")->Connect(plug(sink, "Signal"));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(root->HasChild(line));
}

TEST_F(Connecting, PlugOfAModuleWithoutTypeTakesNoLine) {
  auto orphan_module = std::make_unique<CUG>();
  auto* orphan = static_cast<CUG*>(root->InsertChild(std::move(orphan_module)));
  // The module has no type, so its plug with index 3 is not declared.
  CPlug2* stray = orphan->AppendLoadedPlug(std::make_unique<CPlug2>(3, "x"));
  CUG* sink = add("Test Sink");
  EXPECT_FALSE(stray->IsDeclared());
  // A plug that is not declared has no direction, and asking for one throws.
  EXPECT_THROW(stray->GetDirection(), std::invalid_argument);
  EXPECT_EQ(stray->Connect(plug(sink, "Signal")), nullptr);
  EXPECT_EQ(plug(sink, "Signal")->Connect(stray), nullptr);
  // Both drag directions are refused silently.
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace mv::test
