// Auto-duplicating plug lists (module inputs and container walls): one
// spare always, "{AUTO}" lists following them, and walks through walls that
// end even when the patch loops.
#include "doc_fixture.h"

namespace mv::test {
namespace {

// A module that hears the notices sent upstream to its outputs.
class Lister : public CUG {
 public:
  using CUG::CUG;
  void OnUpstreamNotify(CPlug2*, CPlug2*, int code) override {
    if (code == NC_LIST_CHANGED) ++heard;
  }
  int heard = 0;
};

class Autoduplicate : public DocFixture {
 protected:
  void SetUp() override {
    DocFixture::SetUp();
    static const bool registered = [] {
      auto info = std::make_unique<Module_Info>("Test Lister", -1, 0x100, nullptr, &make_doc_ob<Lister>);
      info->declare = &declare_source;
      registry().register_module(std::move(info));
      return true;
    }();
    (void)registered;
  }
};

TEST_F(Autoduplicate, InputListGrowsAndShrinksKeepingOneSpare) {
  CUG* src = add("Test Source");
  CUG* sink = add("Test Sink");
  CUG* mix = add("Test Mixer");
  EXPECT_EQ(count_plugs(mix, 0), 1);
  EXPECT_EQ(count_spares(mix), 1);
  EXPECT_EQ(mix->ExpandPlugList("{AUTO}"), "<none>");

  CPlug2* first = plug(mix, "Spare Input");
  CLine2* a = plug(src, "Out")->Connect(first);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(count_plugs(mix, 0), 2);
  EXPECT_EQ(count_spares(mix), 1);
  EXPECT_EQ(first->GetName(), "Out");  // nameable: takes its partner's name
  EXPECT_EQ(mix->PlugAt(0), first);
  EXPECT_TRUE(mix->PlugAt(1)->IsSpare());
  EXPECT_EQ(mix->PlugAt(1)->GetName(), "Spare Input");

  // A second line on a connected plug adds nothing.
  CLine2* a2 = plug(sink, "Result")->Connect(first);
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(count_plugs(mix, 0), 2);

  CPlug2* second = mix->PlugAt(1);
  CLine2* b = plug(sink, "Result")->Connect(second);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(count_plugs(mix, 0), 3);
  EXPECT_EQ(count_spares(mix), 1);
  EXPECT_EQ(mix->ExpandPlugList("{AUTO}"), "Out,Result");
  EXPECT_EQ(plug(mix, "Choose")->GetListText(), "Out,Result");
  EXPECT_EQ(mix->ExpandPlugList("A,B"), "A,B");

  // Engine plugs skip the spare.
  EXPECT_EQ(mix->EnginePlugIndex(first), 0);
  EXPECT_EQ(mix->EnginePlugIndex(second), 1);
  EXPECT_EQ(mix->EnginePlugIndex(mix->PlugAt(2)), -1);
  EXPECT_EQ(mix->EnginePlugIndex(plug(mix, "Choose")), 2);

  b->Delete();  // the second input loses its only line: it goes
  EXPECT_EQ(count_plugs(mix, 0), 2);
  EXPECT_EQ(count_spares(mix), 1);
  a->Delete();  // the first keeps its other line
  EXPECT_EQ(count_plugs(mix, 0), 2);
  a2->Delete();
  EXPECT_EQ(count_plugs(mix, 0), 1);
  EXPECT_EQ(count_spares(mix), 1);
  EXPECT_EQ(mix->ExpandPlugList("{AUTO}"), "<none>");
}

TEST_F(Autoduplicate, LogicGateInputsOfTheCatalogue) {
  CUG* vca = add("VCA");
  CUG* osc = add("Oscillator");
  CUG* gate = add("AND Gate");
  ASSERT_NE(plug(vca, "Output")->Connect(plug(gate, "Input")), nullptr);
  ASSERT_NE(plug(osc, "Audio Out")->Connect(plug(gate, "Input", 1)), nullptr);
  EXPECT_EQ(count_plugs(gate, 1), 3);
  EXPECT_EQ(count_spares(gate), 1);
  EXPECT_EQ(plug(gate, "Input")->GetName(), "Input");  // not nameable: keeps its name
  EXPECT_EQ(gate->ExpandPlugList("{AUTO}"), "Input,Input");
  plug(osc, "Audio Out")->DisconnectAll();
  EXPECT_EQ(count_plugs(gate, 1), 2);
  EXPECT_EQ(count_spares(gate), 1);
}

TEST_F(Autoduplicate, AutoListTellsTheControlThatFeedsIt) {
  auto* lister = static_cast<Lister*>(add("Test Lister"));
  CUG* src = add("Test Source");
  CUG* mix = add("Test Mixer");
  ASSERT_NE(plug(lister, "Choice")->Connect(plug(mix, "Choose")), nullptr);
  const int after_connect = lister->heard;
  EXPECT_GE(after_connect, 1);
  CLine2* line = plug(src, "Out")->Connect(plug(mix, "Spare Input"));
  EXPECT_GT(lister->heard, after_connect);
  const int after_growth = lister->heard;
  line->Delete();
  EXPECT_GT(lister->heard, after_growth);
}

TEST_F(Autoduplicate, WallPlugsGrowOnBothSidesAndShrinkBack) {
  CUG* src = add("Test Source");
  CContainer* box = add_container();
  CLine2* outside = plug(src, "Out")->Connect(plug(box, "Spare"));
  ASSERT_NE(outside, nullptr);
  CUG* io = box->GetIoModule();
  EXPECT_EQ(count_plugs(box, 0), 2);
  EXPECT_EQ(count_plugs(io, 0), 2);
  EXPECT_EQ(count_spares(box), 1);
  EXPECT_EQ(count_spares(io), 1);
  // The fresh spare stays in front of the container's settings.
  EXPECT_TRUE(box->PlugAt(1)->IsSpare());
  EXPECT_EQ(box->PlugAt(2)->GetName(), "Polyphony");

  outside->Delete();  // the pair was connected on one side only: both go
  EXPECT_EQ(count_plugs(box, 0), 1);
  EXPECT_EQ(count_plugs(io, 0), 1);
  EXPECT_EQ(box->FindPlug("Spare"), box->PlugAt(0));
}

TEST_F(Autoduplicate, WallPairMadeFromInsideSurvivesLosingItsOutsideLine) {
  CContainer* box = add_container();
  CUG* inner = add("Test Sink", box);
  CUG* io = box->GetIoModule();
  CLine2* inside = plug(io, "Spare")->Connect(plug(inner, "Signal"));
  ASSERT_NE(inside, nullptr);
  CPlug2* wall = box->PlugAt(0);
  EXPECT_EQ(wall->GetName(), "Signal");
  EXPECT_EQ(wall->GetDirection(), DR_IN);
  CUG* src = add("Test Source");
  CLine2* outside = plug(src, "Out")->Connect(wall);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(count_plugs(box, 0), 2);  // no new spares: the inside was connected already
  EXPECT_EQ(count_plugs(io, 0), 2);
  EXPECT_FALSE(wall->IsSpare());
  EXPECT_EQ(box->EnginePlugIndex(wall), 0);

  outside->Delete();
  EXPECT_EQ(count_plugs(box, 0), 2);  // the inside still holds the pair
  inside->Delete();
  EXPECT_EQ(count_plugs(box, 0), 1);
  EXPECT_EQ(count_plugs(io, 0), 1);
}

TEST_F(Autoduplicate, HiddenSpareIsNotShown) {
  CContainer* box = add_container();
  Recorder r;
  box->AddListener(&r);
  box->SetHideSpare(true);
  EXPECT_TRUE(box->FindPlug("Spare")->hidden);
  EXPECT_FALSE(box->FindPlug("Spare")->IsShownInStructure());
  EXPECT_EQ(r.codes(), std::vector<int>{NC_HIDE_SPARE});
  box->FindPlug("Spare")->hidden = false;
  box->OnLoaded();  // re-applied after load
  EXPECT_TRUE(box->FindPlug("Spare")->hidden);
}

TEST_F(Autoduplicate, WalksThroughLoopingWallsEnd) {
  // Container "box": its wall plugs C1 (in) and C2 (out) and their inside
  // twins I1 and I2 are joined into a ring C1 -> I1 -> I2 -> C2 -> C1; a
  // second container's output D feeds C1 from outside the ring.
  CUG* src = add("Test Source");
  CContainer* box = add_container();
  CLine2* start = plug(src, "Out")->Connect(plug(box, "Spare"));
  ASSERT_NE(start, nullptr);
  auto* c1 = dynamic_cast<CPlugIO2*>(box->PlugAt(0));
  ASSERT_NE(plug(box, "Spare")->Connect(c1), nullptr);
  auto* c2 = dynamic_cast<CPlugIO2*>(box->PlugAt(1));
  ASSERT_TRUE(c1 && c2 && c1->partner && c2->partner);
  ASSERT_NE(c1->partner->Connect(c2->partner), nullptr);
  start->Delete();

  CContainer* box2 = add_container();
  CUG* inner = add("Test Source", box2);
  ASSERT_NE(plug(inner, "Out")->Connect(plug(box2->GetIoModule(), "Spare")), nullptr);
  CPlug2* d = box2->PlugAt(0);
  ASSERT_NE(d->Connect(c1), nullptr);

  for (CPlug2* p : std::vector<CPlug2*>{c1, c2, c1->partner, c2->partner, d}) {
    EXPECT_NE(p->GetRealPlug(), nullptr);
    (void)p->GetFlags();
    (void)p->GetListText();
    p->NotifyUpstream(p, NC_LIST_CHANGED);
  }
  EXPECT_EQ(d->GetRealPlug(), plug(inner, "Out"));
}

}  // namespace
}  // namespace mv::test
