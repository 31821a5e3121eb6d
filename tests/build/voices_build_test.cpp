// A container with a voice source, built from a patch: its voices come from
// its "Polyphony" (kept in range, read at the build only), notes sound
// through the voice path and out of the container, and the exit adder and a
// "Voice Combiner" both give the exact sum of the voices.
#include "build_fixture.h"
#include "support/voice_test_units.h"

namespace mv::test {
namespace {

// Plays a list of notes (sample, MIDI word) from its "MIDI Out".
class NoteListUnit : public ug_base {
 public:
  // One static list shared by every instance and test; it is filled before the build and cleared
  // before each use.
  static std::vector<std::pair<std::uint32_t, int>>& notes() {
    static std::vector<std::pair<std::uint32_t, int>> list;
    return list;
  }
  ug_base* create() override { return new NoteListUnit(); }
  void list_plugs(InterfaceObjectArray& d) override { d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI); }
  void process(int count) override {
    bool sent = false;
    for (const auto& [t, word] : notes()) {
      // Sends only notes with clock <= t < clock + count; e.g. clock 64 and count 64 send times 64
      // to 127.
      if (clock_before(t, clock) || !clock_before(t, clock + static_cast<std::uint32_t>(count))) continue;
      plug(0)->midi_buffer()->append(t, word);
      sent = true;
    }
    // The output is announced once per block, and only when a note was appended.
    if (sent) plug(0)->announce_midi();
    ug_base::process(count);
  }
};

class VoiceBuild : public BuildFixture {
 protected:
  void SetUp() override {
    BuildFixture::SetUp();
    // The static lambda registers the test modules once per process; find also skips a name
    // already registered.
    static const bool registered = [] {
      ModuleRegistry& r = registry();
      auto add = [&](const char* name, std::uint32_t flags, UgFactory factory) {
        if (!r.find(name)) r.register_module(std::make_unique<Module_Info>(name, -1, flags, factory));
      };
      add("Test Poly Source", 0x120, &make_unit<TestVoiceSource>);
      add("Test Tone", 0x100, &make_unit<TestTone>);
      add("Test Listener", 0x100, &make_unit<TestListener>);
      add("Test Note List", 0x100, &make_unit<NoteListUnit>);
      return true;
    }();
    (void)registered;
  }
  // Main: host MIDI -> [Synth: source -> tone] -> listener.
  void make_synth(const std::string& polyphony) {
    CUG* host_in = add("Test Host In", root, "Host");
    synth = add_container(root, "Synth");
    // Polyphony is set as text before the build, which is when it is read.
    plug(synth, "Polyphony")->SetValueText(polyphony);
    CUG* source = add("Test Poly Source", synth, "Source");
    CUG* tone = add("Test Tone", synth, "Tone");
    listener = add("Test Listener", root, "Listener");
    // Host MIDI enters Synth through its wall and reaches the voice source.
    line_in(plug(host_in, "MIDI Out"), synth, plug(source, "MIDI In"));
    line(plug(source, "Gate"), plug(tone, "Gate"));
    line(plug(source, "Pitch"), plug(tone, "Pitch"));
    // The tone leaves Synth through its wall, where the voices are summed for the listener.
    line_out(plug(tone, "Out"), synth, plug(listener, "In"));
  }
  ug_container* synth_unit() const { return dynamic_cast<ug_container*>(synth->ug); }

  CContainer* synth = nullptr;
  CUG* listener = nullptr;
};

TEST_F(VoiceBuild, PolyphonyComesFromThePlugKeptWithinOneToTwoHundred) {
  // Values above 200 become 200; 0 and negative values become 1.
  const std::pair<const char*, int> cases[] = {{"1", 1},       {"6", 6},   {"200", 200}, {"201", 200},
                                               {"30000", 200}, {"99999", 200}, {"0", 1},     {"-7", 1}};
  for (const auto& [text, voices] : cases) {
    // Each case builds a new document and root instead of rerunning SetUp.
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
  // Four blocks of 64 give 256 samples.
  for (int k = 0; k < 4; ++k) engine.master()->run(64);
  const auto& samples = unit_of<TestListener>(listener)->samples;
  ASSERT_EQ(samples.size(), 256u);
  // The host input's note 60 at sample 10.
  for (std::uint32_t t = 0; t < 256; ++t)
    ASSERT_EQ(samples[t], t < 10 ? 0.0f : TestTone::sample(60 / 128.0f, t)) << t;
  EXPECT_TRUE(synth_unit()->voices[0]->held());
  EXPECT_EQ(synth_unit()->voices[0]->note, 60);
}

TEST_F(VoiceBuild, TheExitAdderAndAVoiceCombinerGiveTheSumOfTheVoicesSampleForSample) {
  // Notes -> [Synth: source -> tone -> exit -> listener A outside,
  //                  tone -> "Voice Combiner" -> listener B outside].
  CUG* feed = add("Test Note List", root, "Notes");
  synth = add_container(root, "Synth");
  plug(synth, "Polyphony")->SetValueText("8");
  CUG* source = add("Test Poly Source", synth, "Source");
  CUG* tone = add("Test Tone", synth, "Tone");
  CUG* combiner = add("Voice Combiner", synth, "Combiner");
  CUG* a = add("Test Listener", root, "A");
  CUG* b = add("Test Listener", root, "B");
  line_in(plug(feed, "MIDI Out"), synth, plug(source, "MIDI In"));
  line(plug(source, "Gate"), plug(tone, "Gate"));
  line(plug(source, "Pitch"), plug(tone, "Pitch"));
  line_out(plug(tone, "Out"), synth, plug(a, "In"));
  line(plug(tone, "Out"), plug(combiner, "In"));
  line_out(plug(combiner, "Out"), synth, plug(b, "In"));

  struct Note {
    std::uint32_t on, off;
    int note;
  };
  // Never more than eight sounding at once (tails included).
  const std::vector<Note> notes = {{3, 300, 62},     {40, 41, 70},     {40, 900, 53},   {128, 700, 66},
                                   {500, 1400, 57}, {777, 800, 72},   {1000, 1900, 51}, {1001, 1002, 60},
                                   {1500, 2600, 64}, {2200, 2300, 68}, {2900, 3000, 62}};
  auto& list = NoteListUnit::notes();
  list.clear();
  for (const Note& n : notes) {
    // Note on packs status 0x90, the note in the second byte and velocity 90 in the third; note
    // off uses 0x80 with no velocity.
    list.emplace_back(n.on, 0x90 | (n.note << 8) | (90 << 16));
    list.emplace_back(n.off, 0x80 | (n.note << 8));
  }
  ASSERT_TRUE(engine.start_engine(root));
  EXPECT_EQ(synth_unit()->voice_count(), 8);
  ASSERT_NE(combiner->ug, nullptr);
  // The combiner runs as a single unit, not once per voice.
  EXPECT_TRUE(combiner->ug->flags & UGF_NOT_POLYPHONIC);
  constexpr std::uint32_t kLength = 3500;
  // 55 blocks of 64 give 3520 samples, at least kLength.
  for (std::uint32_t done = 0; done < kLength; done += 64) engine.master()->run(64);
  const auto& summed = unit_of<TestListener>(a)->samples;
  const auto& combined = unit_of<TestListener>(b)->samples;
  ASSERT_GE(summed.size(), kLength);
  ASSERT_GE(combined.size(), kLength);
  int differing = 0;
  for (std::uint32_t t = 0; t < kLength; ++t) {
    float expected = 0.0f;
    for (const Note& n : notes) {
      const float level = static_cast<float>(n.note) / 128.0f;
      // A note sounds from its on time until its off time plus the tail for its level.
      if (t >= n.on && t < n.off + static_cast<std::uint32_t>(TestTone::tail(level)))
        expected += TestTone::sample(level, t);
    }
    // Only the first four differing samples are reported; differing still counts all of them.
    if ((summed[t] != expected || combined[t] != expected) && ++differing < 5)
      ADD_FAILURE() << "sample " << t << ": exit adder " << summed[t] << ", combiner " << combined[t]
                    << ", voices " << expected;
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(VoiceBuild, AChangedPolyphonyTakesEffectAtTheNextBuildOnly) {
  make_synth("2");
  ASSERT_TRUE(engine.start_engine(root));
  engine.master()->run(64);
  // Changed while the engine runs.
  plug(synth, "Polyphony")->SetValueText("5");
  for (int k = 0; k < 4; ++k) engine.master()->run(64);
  ug_container* box = synth_unit();
  // The running container keeps the two voices it was built with.
  EXPECT_EQ(box->voice_count(), 2);
  // Notes share the two voices.
  std::vector<int> used;
  for (int k = 0; k < 4; ++k)
    used.push_back(box->note_on(engine.master()->sample_clock(), 0, 70 + k, 100, -1));
  for (int v : used) EXPECT_LT(v, 2);
  engine.stop_engine();
  // A new build reads the changed Polyphony of 5.
  ASSERT_TRUE(engine.start_engine(root));
  EXPECT_EQ(synth_unit()->voice_count(), 5);
}

}  // namespace
}  // namespace mv::test
