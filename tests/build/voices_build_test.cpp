// A container with a voice source, built from a patch: its voices come from
// its "Polyphony" (kept in range, read at the build only), and a note from
// the host sounds through the voice path and out of the container.
#include "build_fixture.h"
#include "support/voice_test_units.h"

namespace mv::test {
namespace {

class VoiceBuild : public BuildFixture {
 protected:
  void SetUp() override {
    BuildFixture::SetUp();
    static const bool registered = [] {
      ModuleRegistry& r = registry();
      auto add = [&](const char* name, std::uint32_t flags, UgFactory factory) {
        if (!r.find(name)) r.register_module(std::make_unique<Module_Info>(name, -1, flags, factory));
      };
      add("Test Poly Source", 0x120, &make_unit<TestVoiceSource>);
      add("Test Tone", 0x100, &make_unit<TestTone>);
      add("Test Listener", 0x100, &make_unit<TestListener>);
      return true;
    }();
    (void)registered;
  }
  // Main: host MIDI -> [Synth: source -> tone] -> listener.
  void make_synth(const std::string& polyphony) {
    CUG* host_in = add("Test Host In", root, "Host");
    synth = add_container(root, "Synth");
    plug(synth, "Polyphony")->SetValueText(polyphony);
    CUG* source = add("Test Poly Source", synth, "Source");
    CUG* tone = add("Test Tone", synth, "Tone");
    listener = add("Test Listener", root, "Listener");
    line_in(plug(host_in, "MIDI Out"), synth, plug(source, "MIDI In"));
    line(plug(source, "Gate"), plug(tone, "Gate"));
    line(plug(source, "Pitch"), plug(tone, "Pitch"));
    line_out(plug(tone, "Out"), synth, plug(listener, "In"));
  }
  ug_container* synth_unit() const { return dynamic_cast<ug_container*>(synth->ug); }

  CContainer* synth = nullptr;
  CUG* listener = nullptr;
};

TEST_F(VoiceBuild, PolyphonyComesFromThePlugKeptWithinOneToTwoHundred) {
  const std::pair<const char*, int> cases[] = {{"1", 1},       {"6", 6},   {"200", 200}, {"201", 200},
                                               {"30000", 200}, {"99999", 200}, {"0", 1},     {"-7", 1}};
  for (const auto& [text, voices] : cases) {
    doc = std::make_unique<CMorvatoneDocBase>();
    doc->SetRoot(make_container());
    root = doc->GetRoot();
    make_synth(text);
    ASSERT_TRUE(engine.start_engine(root)) << text;
    ASSERT_NE(synth_unit(), nullptr);
    EXPECT_EQ(synth_unit()->voice_count(), voices) << text;
    engine.stop_engine();
  }
}

TEST_F(VoiceBuild, AHostNoteSoundsThroughItsVoiceAndOutOfTheContainer) {
  make_synth("4");
  ASSERT_TRUE(engine.start_engine(root));
  for (int k = 0; k < 4; ++k) engine.master()->run(64);
  const auto& samples = unit_of<TestListener>(listener)->samples;
  ASSERT_EQ(samples.size(), 256u);
  // The host input's note 60 at sample 10.
  for (std::uint32_t t = 0; t < 256; ++t)
    ASSERT_EQ(samples[t], t < 10 ? 0.0f : TestTone::sample(60 / 128.0f, t)) << t;
  EXPECT_TRUE(synth_unit()->voices[0]->held());
  EXPECT_EQ(synth_unit()->voices[0]->note, 60);
}

TEST_F(VoiceBuild, AChangedPolyphonyTakesEffectAtTheNextBuildOnly) {
  make_synth("2");
  ASSERT_TRUE(engine.start_engine(root));
  engine.master()->run(64);
  plug(synth, "Polyphony")->SetValueText("5");
  for (int k = 0; k < 4; ++k) engine.master()->run(64);
  ug_container* box = synth_unit();
  EXPECT_EQ(box->voice_count(), 2);
  // Notes share the two voices.
  std::vector<int> used;
  for (int k = 0; k < 4; ++k)
    used.push_back(box->note_on(engine.master()->sample_clock(), 0, 70 + k, 100, -1));
  for (int v : used) EXPECT_LT(v, 2);
  engine.stop_engine();
  ASSERT_TRUE(engine.start_engine(root));
  EXPECT_EQ(synth_unit()->voice_count(), 5);
}

}  // namespace
}  // namespace mv::test
