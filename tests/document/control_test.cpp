// A panel control's patch memory: one value per patch or a single value,
// copies between patches, and a control adopting the plug it feeds.
#include "doc_fixture.h"
#include "document/control.h"

namespace mv::test {
namespace {

// A module whose input keeps its value whatever the program.
void declare_fixed_input(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Depth", DR_IN, DT_VOLTS, "2.5", "", IO_IGNORE_PATCH_CHANGE);
}

class Controls : public DocFixture {
 protected:
  void SetUp() override {
    DocFixture::SetUp();
    if (!registry().find("Test Fixed Input")) {
      auto info = std::make_unique<Module_Info>("Test Fixed Input", -1, 0x100, nullptr, nullptr);
      info->declare = &declare_fixed_input;
      registry().register_module(std::move(info));
    }
    box = add_container();
    slider = dynamic_cast<CControl*>(add("Slider", box));
    ASSERT_NE(slider, nullptr);
  }
  CContainer* box = nullptr;
  CControl* slider = nullptr;
};

TEST_F(Controls, OneValuePerPatchFollowsTheCurrentPatch) {
  EXPECT_EQ(slider->GetEffectivePatchCount(), 128);
  EXPECT_TRUE(slider->IsPatchDependent());
  slider->SetPatchDouble(4, 3.5);
  Recorder heard;
  slider->generic_parameter::AddListener(&heard);
  box->SetProgram(4);
  EXPECT_EQ(slider->GetValueText(), "3.50");
  ASSERT_EQ(heard.codes(), std::vector<int>{NC_VALUE});  // ProgramChange: display follows
  EXPECT_EQ(heard.heard[0].arg.value, 1);
  slider->SetValueText("7");
  EXPECT_EQ(slider->GetPatchValueText(4), "7.00");
  EXPECT_EQ(slider->GetPatchValueText(0), "0.000");
  EXPECT_EQ(heard.heard.back().arg.value, 0);  // a new value goes to the engine
  slider->generic_parameter::RemoveListener(&heard);
}

TEST_F(Controls, WithoutOrIgnoringProgramChangesAControlHasOneValue) {
  // No "Ignore Program Change" plug at all.
  CControl bare;
  EXPECT_EQ(bare.GetEffectivePatchCount(), 1);
  EXPECT_FALSE(bare.IsPatchDependent());
  // The plug set to "1".
  plug(slider, "Ignore Program Change")->SetValueText("1");
  EXPECT_EQ(slider->GetEffectivePatchCount(), 1);
  EXPECT_FALSE(slider->IsPatchDependent());
  slider->SetValueText("2");
  box->SetProgram(9);
  EXPECT_EQ(slider->GetValueText(), "2.00");
  EXPECT_EQ(slider->GetPatchValueText(0), "2.00");
}

TEST_F(Controls, PatchIndexesOutsideTheControlsPatchesAreIgnored) {
  slider->SetPatchDouble(0, 1);
  for (int bad : {128, 1000, -5}) {
    slider->SetPatchDouble(bad, 9);
    slider->SetPatchInt(bad, 9);
    EXPECT_EQ(slider->GetPatchDouble(bad < 0 ? 0 : bad), bad < 0 ? 1.0 : 0.0) << bad;
  }
  EXPECT_EQ(slider->GetPatchValueText(500), "1.00");  // beyond: patch 0
  slider->CopyPatch(-1, 0, 5);
  slider->CopyPatch(128, 0, 5);
  EXPECT_EQ(slider->GetPatchValueText(5), "0.000");
  slider->CopyPatch(0, -10, 1000);  // the range is kept to the patches that exist
  EXPECT_EQ(slider->GetPatchValueText(127), "1.00");
}

TEST_F(Controls, TheCopyDialogsRangeLeavesTheCurrentPatchAlone) {
  box->SetProgram(3);
  box->SetPatchName(3, "Lead");
  slider->SetPatchDouble(3, 6);
  ASSERT_TRUE(box->CopyPatchesAround(6, 1));
  EXPECT_EQ(box->GetPatchName(1), "(Copy 1) Lead");
  EXPECT_EQ(box->GetPatchName(2), "(Copy 2) Lead");
  EXPECT_EQ(box->GetPatchName(3), "Lead");
  EXPECT_EQ(box->GetPatchName(4), "(Copy 1) Lead");
  EXPECT_EQ(box->GetPatchName(6), "(Copy 3) Lead");
  EXPECT_EQ(box->GetPatchName(7), "Patch 8");
  EXPECT_EQ(box->GetPatchName(0), "Patch 1");
  for (int p : {1, 2, 4, 5, 6}) EXPECT_EQ(slider->GetPatchValueText(p), "6.00") << p;
  EXPECT_EQ(slider->GetPatchValueText(7), "0.000");
  // A bound on the current patch moves inwards; nothing else is left.
  EXPECT_FALSE(box->CopyPatchesAround(3, 3));
  EXPECT_FALSE(box->CopyPatchesAround(3, 200));
  ASSERT_TRUE(box->CopyPatchesAround(3, 4));
  EXPECT_EQ(box->GetPatchName(4), "(Copy 1) Lead");
}

TEST_F(Controls, AControlAdoptsThePlugItFeeds) {
  CUG* fixed = add("Test Fixed Input", box);
  plug(fixed, "Depth")->SetValueText("4");
  slider->hint = "old hint";
  ASSERT_NE(plug(slider, "Signal Out")->Connect(plug(fixed, "Depth")), nullptr);
  EXPECT_EQ(slider->GetTitle(), "Depth");
  EXPECT_EQ(slider->hint, "");
  EXPECT_EQ(slider->GetPatchValueText(0), "4.00");
  EXPECT_EQ(slider->GetPatchValueText(127), "4.00");
  EXPECT_EQ(plug(slider, "Ignore Program Change")->GetValueText(), "1");

  // A second line takes nothing.
  CUG* sink = add("Test Sink", box);
  ASSERT_NE(plug(slider, "Signal Out")->Connect(plug(sink, "Signal")), nullptr);
  EXPECT_EQ(slider->GetTitle(), "Depth");
}

}  // namespace
}  // namespace mv::test
