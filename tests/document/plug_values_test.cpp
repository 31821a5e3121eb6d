// Plug values: what reaches a running unit, holders of user-defined plugs,
// the parameter face and what the structure view shows.
#include "doc_fixture.h"
#include "engine/ug_base.h"

namespace mv::test {
namespace {

using PlugValues = DocFixture;

TEST_F(PlugValues, OnlyUnconnectedSettingsAndLinkedOutputsReachTheUnit) {
  CUG* src = add("Test Source");
  CUG* sink = add("Test Sink");
  auto unit = std::make_unique<ug_base>();  // the document only keeps the pointer
  ASSERT_NE(unit, nullptr);
  sink->ug = unit.get();
  src->ug = unit.get();

  plug(sink, "Gain")->SetValueText("2.5", false);
  plug(src, "Out")->Connect(plug(sink, "Signal"));
  plug(sink, "Signal")->SetValueText("1", false);  // connected: the line feeds it
  plug(sink, "UI In")->SetValueText("3", false);   // user-interface plug: never sent
  plug(src, "Choice")->SetValueText("2", false);   // output with flag 32: sent
  plug(src, "Out")->SetValueText("4", false);      // plain output: not sent
  ASSERT_EQ(host.sent.size(), 2u);
  EXPECT_EQ(host.sent[0], (std::pair<int, std::string>{6, "2.5"}));  // "UI In" has no engine plug
  EXPECT_EQ(host.sent[1], (std::pair<int, std::string>{3, "2"}));    // "UI Out" has none either

  // A line from a disabled module does not count.
  src->disabled = true;
  EXPECT_TRUE(plug(sink, "Signal")->NeedsValueSent());
  EXPECT_EQ(plug(sink, "Signal")->CountLiveLines(), 0);
  src->disabled = false;
  EXPECT_FALSE(plug(sink, "Signal")->NeedsValueSent());

  sink->ForgetUnitGenerator();
  plug(sink, "Gain")->SetValueText("1", false);
  EXPECT_EQ(host.sent.size(), 2u);
  src->ug = nullptr;
}

TEST_F(PlugValues, ParameterFaceTellsItsListeners) {
  CUG* sink = add("Test Sink");
  CPlug2* type = plug(sink, "Type");
  Recorder r;
  type->AddListener(&r);
  type->SetValueText("1", false);
  EXPECT_TRUE(r.heard.empty());
  type->SetValueText("2");  // through the parameter face
  type->SetValueText("2");  // unchanged: nothing
  EXPECT_EQ(r.codes(), std::vector<int>{NC_VALUE});
  EXPECT_EQ(type->GetDisplayTextCurrent(), "BP");
  EXPECT_FLOAT_EQ(type->GetNormalized(), 1.0f);
  type->SetNormalized(0.4f);
  EXPECT_EQ(type->GetValueText(), "1");
  EXPECT_EQ(type->GetDisplayText(0.0f), "LP");
  EXPECT_EQ(plug(sink, "Gain")->GetUnitLabel(), "Volts");
  EXPECT_EQ(plug(sink, "Gain")->GetScale(), (VoltageScale{100, 0, 5, -5}));
  EXPECT_EQ(plug(sink, "Signal")->GetScale(), VoltageScale{});  // no scale: the default
}

TEST_F(PlugValues, RenamingANameablePlugRenamesItsTwin) {
  CUG* src = add("Test Source");
  CContainer* box = add_container();
  plug(src, "Out")->Connect(plug(box, "Spare"));
  auto* wall = dynamic_cast<CPlugIO2*>(box->PlugAt(0));
  ASSERT_TRUE(wall && wall->partner);
  Recorder parent;
  root->AddListener(&parent);
  doc->SetModifiedFlag(false);
  wall->SetName("Audio");
  EXPECT_EQ(wall->partner->GetName(), "Audio");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_FALSE(parent.heard.empty());  // the container's plug list changed
  EXPECT_EQ(parent.heard[0].code, NC_CHILD_CHANGED);
}

TEST_F(PlugValues, UserDefinedPlugsKeepTheirValueInAHolder) {
  CUG* sink = add("Test Sink");
  auto owned = std::make_unique<CPlugControled>(0, DR_IN, DT_VOLTS);
  CPlugControled* volts = owned.get();
  sink->AddPlug(std::move(owned));
  EXPECT_EQ(volts->GetName(), "Input");
  EXPECT_EQ(volts->GetValueText(), "0.000");
  volts->SetValueText("2.5", false);
  EXPECT_FLOAT_EQ(volts->variable->GetValue(), 2.5f);
  EXPECT_TRUE(volts->variable->relay);
  EXPECT_EQ(volts->GetValueText(), "2.500");

  auto text_out = std::make_unique<CPlugControled>(0, DR_OUT, DT_TEXT, "wav");
  CPlugControled* text = text_out.get();
  sink->AddPlug(std::move(text_out));
  text->value_text = "loop.wav";
  text->OnLoaded();
  EXPECT_EQ(text->GetValueText(), "loop.wav");
  EXPECT_FALSE(text->variable->relay);
  // Flags: the declaration's without 0x100, a listed text plug gets 0x10,
  // an output 0x20.
  EXPECT_EQ(text->GetFlags() & (IO_FILENAME | IO_LINKED_DATA), std::uint32_t(IO_FILENAME | IO_LINKED_DATA));
}

TEST_F(PlugValues, StructureViewShowsWhatIsConnectableAndVisible) {
  CUG* sink = add("Test Sink");
  CContainer* box = add_container();
  EXPECT_TRUE(plug(sink, "Signal")->IsShownInStructure());
  EXPECT_FALSE(plug(box, "Polyphony")->IsShownInStructure());  // a parameter
  plug(sink, "Signal")->hidden = true;
  EXPECT_FALSE(plug(sink, "Signal")->IsShownInStructure());
}

TEST_F(PlugValues, PinPositionTellsTheLines) {
  CUG* src = add("Test Source");
  CUG* sink = add("Test Sink");
  CLine2* line = plug(src, "Out")->Connect(plug(sink, "Signal"));
  Recorder r;
  line->AddListener(&r);
  plug(src, "Out")->SetPinPosition({3, 4});
  plug(src, "Out")->SetPinPosition({3, 4});
  line->SetHighlight(1);
  EXPECT_EQ(r.codes(), (std::vector<int>{NC_RECT, NC_RECT, NC_LINE_MARKED}));
}

}  // namespace
}  // namespace mv::test
