// The whole state through the host's chunk calls: what one instance gives
// comes back byte for byte from a fresh instance that took it, for a program
// and for a bank; a chunk that is refused changes nothing and the sound
// plays on.
#include "document/control.h"
#include "shell_fixture.h"
#include "support/measure.h"

namespace mv::test {
namespace {

class ChunkExchange : public ShellFixture {
 protected:
  // A synth with programs, four controls of three kinds and one of them
  // inside a sub-container shown on the panel.
  static PatchBuilder patch() {
    PatchBuilder p;
    p.doc->program_count = 128;
    p.add("Patch Select");
    p.sine_to_stereo();
    p.add("Slider", "Cutoff");
    p.add("List Entry", "Mode");
    p.add("Text Entry", "Label");
    std::unique_ptr<CDocOb> inner(registry().create_document_object("Container"));
    auto* box = static_cast<CContainer*>(p.top->InsertChild(std::move(inner)));
    PatchBuilder::plug(box, "Show Controls")->SetValueText("1");
    auto* attack = static_cast<CUG*>(box->InsertChild(std::unique_ptr<CDocOb>(registry().create_document_object("Slider"))));
    attack->SetTitle("Attack");
    return p;
  }
  // What loading the patch itself reports is not what these tests count.
  MvVst* load(PatchBuilder& p) {
    MvVst* v = make(p);
    platform::clear_message_sink();
    return v;
  }
  static CControl* control(MvVst* v, const std::string& name) {
    for (generic_parameter* p : CollectParameters(*v->patch()))
      if (p->GetName() == name) return dynamic_cast<CControl*>(p);
    ADD_FAILURE() << "no control " << name;
    return nullptr;
  }
  std::vector<std::uint8_t> get_chunk(MvVst* v, bool program) {
    void* data = nullptr;
    const VstIntPtr size = v->dispatch(effGetChunk, program ? 1 : 0, 0, &data, 0);
    EXPECT_GT(size, 0);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
  }
  VstIntPtr set_chunk(MvVst* v, std::vector<std::uint8_t> bytes, bool program) {
    return v->dispatch(effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(bytes.size()), bytes.data(), 0);
  }
  // Values changed in several patches, and a few names.
  void change(MvVst* v) {
    control(v, "Cutoff")->SetPatchDouble(0, 0.125);
    control(v, "Cutoff")->SetPatchDouble(3, 42);
    control(v, "Cutoff")->SetPatchDouble(90, 1000.4);
    control(v, "Mode")->SetPatchInt(3, 2);
    control(v, "Mode")->SetPatchInt(127, 5);
    control(v, "Label")->SetPatchValueText(7, "seven");
    control(v, "Attack")->SetPatchDouble(3, 0.5);
    v->patch()->SetPatchName(3, "Pluck");
    v->patch()->SetPatchName(127, "Last");
  }
};

TEST_F(ChunkExchange, ABankAndAProgramComeBackByteForByteInAFreshInstance) {
  PatchBuilder first_patch = patch();
  MvVst* first = load(first_patch);
  ASSERT_EQ(first->aeffect()->numParams, 4);
  change(first);
  first->dispatch(effSetProgram, 0, 3, nullptr, 0);
  const std::vector<std::uint8_t> bank = get_chunk(first, false);
  const std::vector<std::uint8_t> program = get_chunk(first, true);
  ASSERT_NE(bank, program);
  vst.reset();

  PatchBuilder second_patch = patch();
  MvVst* second = load(second_patch);
  EXPECT_NE(get_chunk(second, false), bank);
  EXPECT_EQ(set_chunk(second, bank, false), 1);
  EXPECT_EQ(get_chunk(second, false), bank);
  EXPECT_EQ(control(second, "Cutoff")->GetPatchValueText(90), "1000.4");
  vst.reset();

  // A program goes into the fresh instance's current patch.
  PatchBuilder third_patch = patch();
  MvVst* third = load(third_patch);
  third->dispatch(effSetProgram, 0, 3, nullptr, 0);
  EXPECT_EQ(set_chunk(third, program, true), 1);
  EXPECT_EQ(get_chunk(third, true), program);
  EXPECT_EQ(control(third, "Cutoff")->GetPatchValueText(-1), "42.00");
  EXPECT_EQ(third->patch()->GetProgramName(), "Pluck");
  EXPECT_TRUE(messages().empty());
}

TEST_F(ChunkExchange, ARefusedChunkChangesNothingAndTheSoundPlaysOn) {
  PatchBuilder p = patch();
  MvVst* v = load(p);
  change(v);
  start();
  render(4096, {512});
  const std::vector<std::uint8_t> bank = get_chunk(v, false);
  std::vector<std::uint8_t> cut(bank.begin(), bank.end() - 3);
  std::vector<std::uint8_t> garbage(bank.size(), 0xFF);
  garbage[0] = 0xCA, garbage[1] = 0x00, garbage[2] = 0x0D, garbage[3] = 0x00;  // a known magic, then nonsense
  EXPECT_EQ(set_chunk(v, cut, false), 0);
  EXPECT_EQ(set_chunk(v, garbage, true), 0);
  EXPECT_EQ(v->dispatch(effSetChunk, 0, 100, nullptr, 0), 0);
  EXPECT_EQ(set_chunk(v, {1, 2, 3, 4, 5, 6, 7, 8}, false), 0);  // not a chunk of ours: silently ignored
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_TRUE(v->engine_ready());
  EXPECT_EQ(get_chunk(v, false), bank);
  const auto out = render(44100, {512});
  EXPECT_NEAR(pitch_zero_crossings(std::span<const float>(out[0]).subspan(1000), 44100), 440.0, 0.05);
}

}  // namespace
}  // namespace mv::test
