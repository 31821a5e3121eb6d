// A container's patch memory: every program index that reaches it is
// checked against the patches that exist.
#include <array>

#include "doc_fixture.h"

namespace mv::test {
namespace {

// Values is a child module that records each CopyPatch and ProgramChange call, so the tests can
// see what the container passes down to its children.
class Values : public CUG, public PatchValues {
 public:
  Values() : CUG(nullptr) {}
  void CopyPatch(int source, int first, int last) override { copies.push_back({source, first, last}); }
  void ProgramChange(int patch) override { changes.push_back(patch); }
  std::vector<std::array<int, 3>> copies;
  std::vector<int> changes;
};

class PatchMemory : public DocFixture {
 protected:
  void SetUp() override {
    DocFixture::SetUp();
    box = add_container();
    // InsertChild returns the inserted child, and the cast gives back its Values type so the
    // recorded calls can be read.
    values = static_cast<Values*>(box->InsertChild(std::make_unique<Values>()));
    box->AddListener(&box_heard);
    program = box->FindParameter("Program", false);
    program_name = box->FindParameter("Program Name", false);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program_name, nullptr);
    program->AddListener(&program_heard);
  }
  CContainer* box = nullptr;
  Values* values = nullptr;
  generic_parameter* program = nullptr;
  generic_parameter* program_name = nullptr;
  Recorder box_heard, program_heard;
};

// Default names count from 1 while indices count from 0. Only the first list entry carries "=0";
// the 18-character prefix checks exactly that.
TEST_F(PatchMemory, StartsWith128NamedPatches) {
  ASSERT_EQ(box->PatchNames().size(), 128u);
  EXPECT_EQ(box->GetPatchName(0), "Patch 1");
  EXPECT_EQ(box->GetPatchName(127), "Patch 128");
  EXPECT_EQ(box->CurrentPatch(), 0);
  EXPECT_EQ(box->GetProgramCount(), 128);
  EXPECT_EQ(program_name->GetListText().substr(0, 18), "Patch 1=0,Patch 2,");
}

// One selection reaches all three parties: ProgramChange(5) on the child, NC_VALUE to the Program
// parameter's listeners and NC_PATCH_CHANGED to the container's. Selecting the current patch again
// still returns true but sends nothing.
TEST_F(PatchMemory, SelectingAPatchTellsParametersModulesAndListeners) {
  EXPECT_TRUE(box->SetProgram(5));
  EXPECT_EQ(box->CurrentPatch(), 5);
  EXPECT_EQ(values->changes, std::vector<int>{5});
  EXPECT_EQ(program_heard.codes(), std::vector<int>{NC_VALUE});
  EXPECT_EQ(box_heard.codes(), std::vector<int>{NC_PATCH_CHANGED});
  EXPECT_EQ(program->GetValueText(), "5");
  EXPECT_EQ(box->GetProgramName(), "Patch 6");
  EXPECT_TRUE(box->SetProgram(5));  // already current: nothing more
  EXPECT_EQ(values->changes.size(), 1u);
}

// Valid patches are 0 to 127. Each entry point must refuse anything outside that range, as well as
// program text that is not wholly a number, such as "3x" or empty text.
TEST_F(PatchMemory, PatchesThatDoNotExistAreRefusedEverywhere) {
  box->SetProgram(2);
  values->changes.clear();
  box_heard.heard.clear();

  for (int bad : {-1, 128, 199, 1000000}) {
    EXPECT_FALSE(box->SetProgram(bad)) << bad;
    EXPECT_FALSE(box->SetPatchName(bad, "x")) << bad;
    EXPECT_EQ(box->GetPatchName(bad), "") << bad;
  }
  for (const char* text : {"128", "-1", "abc", "", "3x"}) program->SetValueText(text);
  // Selection commands name patches 0 to 199: those past 127 do nothing.
  EXPECT_TRUE(box->OnCommand(CMD_SELECT_PATCH_FIRST + 150));
  EXPECT_TRUE(box->OnCommand(CMD_SELECT_PATCH_LAST));
  for (auto [first, last] : std::vector<std::pair<int, int>>{{-1, 2}, {4, 128}, {5, 4}, {-5, -1}, {0, 1000}})
    EXPECT_FALSE(box->CopyPatches(first, last)) << first << ".." << last;

  // After all the refused calls, the selection, the children and the listeners are exactly as they
  // were after SetProgram(2).
  EXPECT_EQ(box->CurrentPatch(), 2);
  EXPECT_TRUE(values->changes.empty());
  EXPECT_TRUE(values->copies.empty());
  EXPECT_TRUE(box_heard.heard.empty());
  EXPECT_EQ(box->GetPatchName(127), "Patch 128");

  // The same paths still work for valid indices: command offset 7 selects patch 7, and the text
  // "3" selects patch 3.
  EXPECT_TRUE(box->OnCommand(CMD_SELECT_PATCH_FIRST + 7));
  EXPECT_EQ(box->CurrentPatch(), 7);
  program->SetValueText("3");
  EXPECT_EQ(box->CurrentPatch(), 3);
}

// With patch 3 current and named "Lead", copying to 1..2 names the targets "(Copy k) Lead",
// counting k from 1. It makes a single CopyPatch call with source 3 and range 1..2, and leaves
// patches outside the range alone.
TEST_F(PatchMemory, CopyNamesTheCopiesAfterTheCurrentPatchAndCopiesValues) {
  box->SetProgram(3);
  box->SetPatchName(3, "Lead");
  ASSERT_TRUE(box->CopyPatches(1, 2));
  EXPECT_EQ(box->GetPatchName(1), "(Copy 1) Lead");
  EXPECT_EQ(box->GetPatchName(2), "(Copy 2) Lead");
  EXPECT_EQ(box->GetPatchName(4), "Patch 5");
  ASSERT_EQ(values->copies.size(), 1u);
  EXPECT_EQ(values->copies[0], (std::array<int, 3>{3, 1, 2}));
}

// Setting the Program Name parameter renames whichever patch is current, and the notice goes to
// the Program parameter's listeners.
TEST_F(PatchMemory, RenamingTheCurrentPatch) {
  box->SetProgram(9);
  program_heard.heard.clear();
  program_name->SetValueText("Bass");
  EXPECT_EQ(box->GetPatchName(9), "Bass");
  EXPECT_EQ(program_heard.codes(), std::vector<int>{NC_VALUE});
}

// Loaded names are fitted to 128: a short list is padded with the default names and a long one is
// cut. A stored current patch outside 0..127 falls back to 0.
TEST_F(PatchMemory, ValuesReadFromAFileAreMadeToFit) {
  box->LoadPatchNames({"A", "B"});
  ASSERT_EQ(box->PatchNames().size(), 128u);
  EXPECT_EQ(box->GetPatchName(1), "B");
  EXPECT_EQ(box->GetPatchName(2), "Patch 3");
  box->LoadPatchNames(std::vector<std::string>(300, "x"));
  EXPECT_EQ(box->PatchNames().size(), 128u);
  for (int bad : {500, -3, 128}) {
    box->LoadCurrentPatch(bad);
    EXPECT_EQ(box->CurrentPatch(), 0) << bad;
  }
  box->LoadCurrentPatch(9);
  EXPECT_EQ(box->CurrentPatch(), 9);
}

// The inner container stays at 0 after SetProgram(4) and only follows the outer selection once its
// Show Controls plug is set.
TEST_F(PatchMemory, SubContainerFollowsOnlyWhenItShowsItsControls) {
  CContainer* inner = add_container(box);
  box->SetProgram(4);
  EXPECT_EQ(inner->CurrentPatch(), 0);
  plug(inner, "Show Controls")->SetValueText("1", false);
  box->SetProgram(6);
  EXPECT_EQ(inner->CurrentPatch(), 6);
}

// The id is the first four characters, big-endian and padded with spaces: "Ab" gives 0x41, 0x62,
// 0x20, 0x20. Longer text is cut to four, so "Mvtn-long" gives "Mvtn".
TEST_F(PatchMemory, UniqueIdFromTheDocumentText) {
  doc->unique_id_text = "Ab";
  EXPECT_EQ(box->GetUniqueId(), 0x41622020u);
  doc->unique_id_text = "Mvtn-long";
  EXPECT_EQ(box->GetUniqueId(), 0x4D76746Eu);
}

}  // namespace
}  // namespace mv::test
