// Building an engine from a patch document: what runs matches what the
// patch says, through container walls and to the host, and every failure
// leaves a message and no engine.
#include <cmath>
#include <functional>

#include "build_fixture.h"

namespace mv::test {
namespace {

using BuildEngine = BuildFixture;

// Runs the engine for frames samples in host calls of 64.
void run(EngineOwner& e, int frames) {
  for (int done = 0; done < frames; done += 64) e.master()->run(std::min(64, frames - done));
}

// Every module of the tree has forgotten its unit.
bool all_forgotten(CContainer* c) {
  if (c->ug) return false;
  for (std::size_t i = 0; i < c->ChildCount(); ++i) {
    auto* m = dynamic_cast<CUG*>(c->ChildAt(i));
    if (!m) continue;
    if (auto* sub = dynamic_cast<CContainer*>(m)) {
      if (!all_forgotten(sub)) return false;
    } else if (m->ug) {
      return false;
    }
  }
  return true;
}

TEST_F(BuildEngine, FlattenedContainersRunExactlyLikeTheirModulesInTheParent) {
  // Two ramps summed into a gain whose level comes from a wall plug's value;
  // once directly in "Main", once two containers deep.
  auto build = [this](bool boxed) -> std::vector<float> {
    doc = std::make_unique<CMorvatoneDocBase>();
    doc->SetRoot(make_container());
    root = doc->GetRoot();
    root->SetTitle("Main");
    CUG* r1 = add("Test Ramp", root, "R1");
    CUG* r2 = add("Test Ramp", root, "R2");
    plug(r2, "Slope")->SetValueText("-0.0003");
    plug(r2, "In")->SetValueText("1");
    CUG* probe = add("Test Probe", root, "P");
    CUG* g = nullptr;
    if (!boxed) {
      g = add("Test Gain", root, "G");
      plug(g, "Gain")->SetValueText("2");
      line(plug(r1, "Out"), plug(g, "In"));
      line(plug(r2, "Out"), plug(g, "In"));
      line(plug(g, "Out"), plug(probe, "In"));
    } else {
      CContainer* outer = add_container(root, "Outer");
      CContainer* inner = add_container(outer, "Inner");
      g = add("Test Gain", inner, "G");
      // Main -> Outer wall -> Inner wall -> G.In, for both ramps.
      for (CUG* r : {r1, r2}) {
        CPlug2* outer_wall = spare_wall(outer);
        line(plug(r, "Out"), outer_wall);
        CPlug2* inner_wall = spare_wall(inner);
        line(outer_wall->GetPartner(), inner_wall);
        line(inner_wall->GetPartner(), plug(g, "In"));
      }
      // The gain's level: a wall plug paired from inside, its value set on
      // the outside.
      CPlug2* io = spare_wall(inner->GetIoModule());
      line(io, plug(g, "Gain"));
      io->GetPartner()->SetValueText("2");
      // G.Out -> Inner wall -> Outer wall -> probe.
      CPlug2* inner_io = spare_wall(inner->GetIoModule());
      line(plug(g, "Out"), inner_io);
      CPlug2* outer_io = spare_wall(outer->GetIoModule());
      line(inner_io->GetPartner(), outer_io);
      line(outer_io->GetPartner(), plug(probe, "In"));
    }
    EngineOwner e;
    e.set_host_block_size(64);
    if (!e.start_engine(root)) {
      ADD_FAILURE() << "no engine";
      return {};
    }
    // No grouping at run time: the gain sits in the top container, fed
    // straight from the ramps' adder.
    EXPECT_EQ(g->ug->container, e.top_unit());
    UPlug* gin = g->ug->plug(0);
    EXPECT_EQ(gin->connections.size(), 1u);
    EXPECT_EQ(gin->connections.front()->from->owner->module, nullptr) << "an adder feeds it";
    run(e, 1000);
    auto samples = unit_of<ProbeUnit>(probe)->samples;
    e.teardown_engine();
    return samples;
  };
  const std::vector<float> direct = build(false);
  const std::vector<float> boxed = build(true);
  ASSERT_EQ(direct.size(), 1000u);
  EXPECT_EQ(boxed, direct);
  // And the samples are what the patch says: (r1 + r2) x 0.2.
  for (std::uint32_t t : {0u, 1u, 500u, 999u}) {
    const float r1 = 0.0001f * static_cast<float>(t);
    const float r2 = 0.1f + -0.0003f * static_cast<float>(t);
    EXPECT_FLOAT_EQ(direct[t], (r2 + r1) * 0.2f) << t;
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(BuildEngine, AFlattenedContainerOfRealModulesSoundsExactlyTheSame) {
  // Two oscillators summed by a "Float Adder", inside a container or not.
  auto build = [this](bool boxed) -> std::vector<float> {
    doc = std::make_unique<CMorvatoneDocBase>();
    doc->SetRoot(make_container());
    root = doc->GetRoot();
    root->SetTitle("Main");
    CUG* saw = add("Oscillator", root, "Saw");
    CUG* sine = add("Oscillator", root, "Sine");
    plug(sine, "Waveform")->SetValueText("0");
    plug(sine, "Pitch")->SetValueText("6.25");
    CUG* probe = add("Test Probe", root, "P");
    CContainer* box = boxed ? add_container(root, "Box") : root;
    CUG* sum = add("Float Adder", box, "Sum");
    for (CUG* osc : {saw, sine}) {
      if (boxed)
        line_in(plug(osc, "Audio Out"), box, plug(sum, "In"));
      else
        line(plug(osc, "Audio Out"), plug(sum, "In"));
    }
    if (boxed)
      line_out(plug(sum, "Out"), box, plug(probe, "In"));
    else
      line(plug(sum, "Out"), plug(probe, "In"));
    EngineOwner e;
    e.set_host_block_size(64);
    if (!e.start_engine(root)) {
      ADD_FAILURE() << "no engine: " << (messages().empty() ? "" : messages().back());
      return {};
    }
    EXPECT_EQ(sum->ug->container, e.top_unit());
    run(e, 4096);
    auto samples = unit_of<ProbeUnit>(probe)->samples;
    e.teardown_engine();
    return samples;
  };
  const std::vector<float> direct = build(false);
  const std::vector<float> boxed = build(true);
  ASSERT_EQ(direct.size(), 4096u);
  EXPECT_EQ(boxed, direct);
  double energy = 0;
  for (float x : direct) energy += static_cast<double>(x) * x;
  EXPECT_GT(std::sqrt(energy / static_cast<double>(direct.size())), 0.1) << "both oscillators are heard";
}

TEST_F(BuildEngine, HostAudioAndMidiReachThePatchThroughTheTopContainersPlugs) {
  // Inside "Main": two gains between the wall plugs, and a MIDI thru.
  CUG* io = root->GetIoModule();
  CUG* g1 = add("Test Gain", root, "G1");
  CUG* g2 = add("Test Gain", root, "G2");
  plug(g1, "Gain")->SetValueText("20");
  plug(g2, "Gain")->SetValueText("30");
  CUG* thru = add("Test MIDI Thru", root, "Thru");
  line(spare_wall(io), plug(g1, "In"));
  line(spare_wall(io), plug(g2, "In"));
  line(plug(g1, "Out"), spare_wall(io));
  line(plug(g2, "Out"), spare_wall(io));
  line(spare_wall(io), plug(thru, "MIDI In"));
  line(plug(thru, "MIDI Out"), spare_wall(io));
  auto [host_in, host_out] = connect_host_io();

  ASSERT_TRUE(engine.start_engine(root)) << (messages().empty() ? "" : messages().back());
  run(engine, 256);
  const HostOutUnit* out = unit_of<HostOutUnit>(host_out);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->channels.size(), 2u);
  for (std::size_t ch = 0; ch < 2; ++ch) {
    ASSERT_EQ(out->channels[ch].size(), 256u);
    const float gain = ch == 0 ? 2.0f : 3.0f;
    for (std::uint32_t t = 0; t < 256; ++t)
      ASSERT_FLOAT_EQ(out->channels[ch][t], HostInUnit::channel_value(static_cast<int>(ch), t) * gain)
          << "channel " << ch << " sample " << t;
  }
  ASSERT_EQ(out->midi.size(), 1u);
  EXPECT_EQ(out->midi[0].time, 10u);
  EXPECT_EQ(out->midi[0].message, 0x90 | (60 << 8) | (100 << 16));
  // No signal passes through a container plug any more.
  for (UPlug* p : engine.top_unit()->plugs)
    if (p->link) {
      EXPECT_TRUE(p->connections.empty());
    }
  (void)host_in;
}

TEST_F(BuildEngine, UnconnectedInputsAndInputsFedFromDisabledModulesTakeTheirValue) {
  CUG* r = add("Test Ramp", root, "R");
  CUG* g = add("Test Gain", root, "G");
  CUG* probe = add("Test Probe", root, "P");
  line(plug(r, "Out"), plug(g, "In"));
  line(plug(g, "Out"), plug(probe, "In"));
  plug(g, "In")->SetValueText("3");
  r->disabled = true;
  ASSERT_TRUE(engine.start_engine(root));
  EXPECT_EQ(r->ug, nullptr);
  run(engine, 64);
  const auto& s = unit_of<ProbeUnit>(probe)->samples;
  ASSERT_EQ(s.size(), 64u);
  EXPECT_FLOAT_EQ(s[0], 0.3f * 0.5f);
  EXPECT_FLOAT_EQ(s[63], 0.3f * 0.5f);
}

TEST_F(BuildEngine, UnitsFollowTheDocumentsPlugOrderAndSkipSparePlugs) {
  CContainer* box = add_container(root, "Box");
  CUG* r = add("Test Ramp", root, "R");
  CUG* g = add("Test Gain", box, "G");
  line_in(plug(r, "Out"), box, plug(g, "In"));
  ASSERT_TRUE(engine.start_engine(root));
  // The container's unit: one plug for the paired wall plug, none for the
  // spare, then its three parameters; its IO Mod likewise.
  ASSERT_NE(box->ug, nullptr);
  std::vector<std::pair<int, int>> kinds;
  for (UPlug* p : box->ug->plugs) kinds.push_back({p->direction, p->data_type});
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(kinds[0], std::make_pair(int{DR_IN}, int{DT_VOLTS}));
  EXPECT_EQ(kinds[1], std::make_pair(int{DR_PARAMETER}, int{DT_ENUM}));
  EXPECT_EQ(kinds[2], std::make_pair(int{DR_PARAMETER}, int{DT_BOOL}));
  EXPECT_EQ(kinds[3], std::make_pair(int{DR_PARAMETER}, int{DT_ENUM}));
  EXPECT_EQ(box->ug->plug(0)->link, box->GetIoModule()->ug->plug(0));
  EXPECT_EQ(box->GetIoModule()->ug->plug(0)->link, box->ug->plug(0));
  // After the build the ramp feeds the gain directly.
  ASSERT_EQ(g->ug->plug(0)->connections.size(), 1u);
  EXPECT_EQ(g->ug->plug(0)->connections.front()->from, r->ug->plug(1));
}

TEST_F(BuildEngine, PatchOwnerIsTheContainerThatKeepsItsControlsOrSelectsItsPatches) {
  CContainer* hidden = add_container(root, "Hidden");
  CContainer* shown = add_container(root, "Shown");
  CContainer* selecting = add_container(root, "Selecting");
  plug(shown, "Show Controls")->SetValueText("1");
  plug(selecting, "Show Controls")->SetValueText("1");
  add("Patch Select", selecting);
  CUG* a = add("Test Mix", hidden);
  CUG* b = add("Test Mix", shown);
  CUG* c = add("Test Mix", selecting);
  CUG* d = add("Test Mix", root);
  ASSERT_TRUE(engine.start_engine(root));
  ug_container* top = engine.top_unit();
  EXPECT_EQ(a->ug->patch_owner, hidden->ug);
  EXPECT_EQ(b->ug->patch_owner, top);
  EXPECT_EQ(c->ug->patch_owner, selecting->ug);
  EXPECT_EQ(d->ug->patch_owner, top);
  for (CContainer* box : {hidden, shown, selecting}) EXPECT_EQ(box->ug->patch_owner, top);
  for (CUG* m : {a, b, c}) EXPECT_EQ(m->ug->container, top) << "flattened into the top container";
}

TEST_F(BuildEngine, AContainerWithAVoiceSourceKeepsItsOwnUnits) {
  CContainer* synth = add_container(root, "Synth");
  CUG* vs = add("Test Voice Source", synth, "VS");
  CUG* g = add("Test Gain", synth, "G");
  line(plug(vs, "Pitch"), plug(g, "In"));
  ASSERT_TRUE(engine.start_engine(root));
  auto* box = dynamic_cast<ug_container*>(synth->ug);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->container, engine.top_unit());
  EXPECT_EQ(box->voice_source, vs->ug);
  EXPECT_EQ(vs->ug->container, box);
  EXPECT_EQ(g->ug->container, box);
  EXPECT_GT(vs->ug->sort_order, g->ug->sort_order);
}

TEST_F(BuildEngine, AStoredPlugItsTypeNoLongerDeclaresIsSkipped) {
  CUG* r = add("Test Ramp", root, "R");
  CUG* g = add("Test Gain", root, "G");
  CUG* probe = add("Test Probe", root, "P");
  // The stored plug comes first, so every plug after it would shift if it
  // were counted.
  std::vector<std::unique_ptr<CPlug2>> declared;
  while (g->PlugCount() > 0) declared.push_back(g->ReleasePlug(g->PlugAt(0)));
  g->AppendLoadedPlug(std::make_unique<CPlug2>(50, "1"));
  for (auto& p : declared) g->AppendLoadedPlug(std::move(p));
  plug(g, "Gain")->SetValueText("2");
  line(plug(r, "Out"), plug(g, "In"));
  line(plug(g, "Out"), plug(probe, "In"));
  ASSERT_TRUE(engine.start_engine(root)) << (messages().empty() ? "" : messages().back());
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(g->ug->plug_count(), 3);
  run(engine, 64);
  const auto& s = unit_of<ProbeUnit>(probe)->samples;
  ASSERT_EQ(s.size(), 64u);
  EXPECT_FLOAT_EQ(s[50], 0.0001f * 50.0f * 0.2f);
}

// One damaged plug or line in an old or hand-edited patch leaves out only
// itself: the rest builds and plays, and one message names what was left
// out.
TEST_F(BuildEngine, PlugsAndLinesTheEngineCannotTakeAreLeftOutAndTheRestPlays) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string entry;
  };
  const std::string ramp = "\"Out\" of the module \"R\" (Test Ramp) in \"Main\"";
  const std::vector<Case> cases = {
      {"a line between plugs of different kinds",
       [this] {
         CUG* t = add("Test MIDI Thru", root, "T");
         root->AddChild(std::make_unique<CLine2>(plug(root_module("R"), "Out"), plug(t, "MIDI In")));
       },
       "the line from " + ramp +
           " to \"MIDI In\" of the module \"T\" (Test MIDI Thru) in \"Main\" (it joins plugs that cannot be "
           "connected)"},
      {"a line to a plug its type does not declare",
       [this] {
         CUG* x = add("Test Gain", root, "X");
         CPlug2* stray = x->AppendLoadedPlug(std::make_unique<CPlug2>(0, "0"));
         root->AddChild(std::make_unique<CLine2>(plug(root_module("R"), "Out"), stray));
         stray->plug_index = 32515;
       },
       "the plug 32515 of the module \"X\" (Test Gain) in \"Main\" (its type declares no plug 32515), and its "
       "line from " + ramp},
      {"a second plug for a declaration that has one",
       [this] {
         CUG* x = add("Test Gain", root, "X");
         CPlug2* twin = x->AppendLoadedPlug(std::make_unique<CPlug2>(0, "0"));
         root->AddChild(std::make_unique<CLine2>(plug(root_module("R"), "Out"), twin));
       },
       "the plug \"In\" of the module \"X\" (Test Gain) in \"Main\" (its module stores another plug for the "
       "same declaration), and its line from " + ramp},
      {"a wall plug of an unknown kind",
       [this] {
         CContainer* box = add_container(root, "Box");
         CUG* x = add("Test Gain", box, "X");
         line_in(plug(root_module("R"), "Out"), box, plug(x, "In"));
         static_cast<CPlugIO2*>(box->PlugAt(0))->io_type = 42;
       },
       "the plug \"Out\" of the module \"Box\" (Container) in \"Main\" (it has an unknown direction or kind (0, "
       "42)), and its line from " + ramp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // R -> G -> P plays through whatever else is damaged.
    CUG* r = add("Test Ramp", root, "R");
    CUG* g = add("Test Gain", root, "G");
    CUG* probe = add("Test Probe", root, "P");
    line(plug(r, "Out"), plug(g, "In"));
    line(plug(g, "Out"), plug(probe, "In"));
    c.damage();
    ASSERT_TRUE(engine.start_engine(root)) << (messages().empty() ? "" : messages().back());
    run(engine, 64);
    const auto& s = unit_of<ProbeUnit>(probe)->samples;
    ASSERT_EQ(s.size(), 64u);
    EXPECT_FLOAT_EQ(s[50], 0.0001f * 50.0f * 0.5f);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], std::string(kMsgLeftOut) + "\n- " + c.entry);
    // Said once: building the same patch again says nothing new.
    ASSERT_TRUE(engine.start_engine(root));
    EXPECT_EQ(messages().size(), 1u);
  }
}

TEST_F(BuildEngine, AFailedBuildLeavesAClearMessageAndNoEngine) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no memory for a unit's plugs",
       [this] {
         add("Test Starved", root, "S");
         add("Test Gain", root, "G");
       },
       kMsgOutOfMemory},
      {"a unit that cannot open",
       [this] {
         add("Test Gain", root, "G");
         add("Test Broken Open", root, "B");
       },
       std::string(kMsgBuildFailed) + "the unit cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.make();
    EXPECT_FALSE(engine.start_engine(root));
    EXPECT_FALSE(engine.has_engine());
    EXPECT_EQ(engine.top_unit(), nullptr);
    EXPECT_TRUE(all_forgotten(root));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], c.expected);
  }
}

// Every plug a unit declares is bound before it runs, whatever the file
// stores: a declared plug the module lacks gets its default (inputs) or a
// block of its own (outputs), and plugs stored out of order take their
// declared places.
TEST_F(BuildEngine, EveryDeclaredPlugIsBoundWhateverTheModuleStores) {
  doc->SetApp(&engine);
  CUG* r = add("Test Ramp", root, "R");
  CUG* g = add("Test Gain", root, "G");
  CUG* probe = add("Test Probe", root, "P");
  CUG* lacking = add("Test Gain", root, "Lacking");
  CUG* probe2 = add("Test Probe", root, "P2");
  CUG* lone = add("Test Ramp", root, "Lone");
  // G stores Gain, Out, In; Lacking stores no Gain; Lone stores no Out.
  std::unique_ptr<CPlug2> in = g->ReleasePlug(plug(g, "In"));
  std::unique_ptr<CPlug2> out = g->ReleasePlug(plug(g, "Out"));
  g->AppendLoadedPlug(std::move(out));
  g->AppendLoadedPlug(std::move(in));
  lacking->ReleasePlug(plug(lacking, "Gain"));
  lone->ReleasePlug(plug(lone, "Out"));
  line(plug(r, "Out"), plug(g, "In"));
  line(plug(g, "Out"), plug(probe, "In"));
  line(plug(r, "Out"), plug(lacking, "In"));
  line(plug(lacking, "Out"), plug(probe2, "In"));
  plug(g, "Gain")->SetValueText("2");
  ASSERT_TRUE(engine.start_engine(root)) << (messages().empty() ? "" : messages().back());
  EXPECT_TRUE(messages().empty());
  // Declaration order, and the document agrees on the indexes.
  ASSERT_EQ(g->ug->plug_count(), 3);
  EXPECT_EQ(g->ug->plug(0)->direction, int{DR_IN});
  EXPECT_EQ(g->ug->plug(2)->direction, int{DR_OUT});
  EXPECT_EQ(g->EnginePlugIndex(plug(g, "In")), 0);
  EXPECT_EQ(g->EnginePlugIndex(plug(g, "Gain")), 1);
  EXPECT_EQ(g->EnginePlugIndex(plug(g, "Out")), 2);
  ASSERT_EQ(lacking->ug->plug_count(), 3);
  ASSERT_EQ(lone->ug->plug_count(), 3);
  EXPECT_NE(unit_of<RampUnit>(lone)->out, nullptr);
  run(engine, 64);
  const auto& s = unit_of<ProbeUnit>(probe)->samples;
  const auto& s2 = unit_of<ProbeUnit>(probe2)->samples;
  ASSERT_EQ(s.size(), 64u);
  ASSERT_EQ(s2.size(), 64u);
  EXPECT_FLOAT_EQ(s[50], 0.0001f * 50.0f * 0.2f);
  // The missing Gain is its declared 5 V.
  EXPECT_FLOAT_EQ(s2[50], 0.0001f * 50.0f * 0.5f);
  // A value set on a stored plug reaches its own engine plug.
  plug(g, "Gain")->SetValueText("4");
  run(engine, 64);
  ASSERT_EQ(s.size(), 128u);
  EXPECT_FLOAT_EQ(s[100], 0.0001f * 100.0f * 0.4f);
  engine.stop_engine();
  doc->SetApp(nullptr);
}

TEST_F(BuildEngine, EditsWhileSoundRunsReachTheEngine) {
  doc->SetApp(&engine);
  CUG* c = add("Test Const", root, "C");
  CUG* probe = add("Test Probe", root, "P");
  line(plug(c, "Out"), plug(probe, "In"));
  ASSERT_TRUE(engine.start_engine(root));
  run(engine, 64);
  // A value set on the panel reaches the running unit.
  plug(c, "Value")->SetValueText("4");
  run(engine, 128);
  const auto& s = unit_of<ProbeUnit>(probe)->samples;
  ASSERT_EQ(s.size(), 192u);
  EXPECT_FLOAT_EQ(s[0], 0.0f);
  EXPECT_FLOAT_EQ(s.back(), 0.4f);
  // A new line stops the engine and builds it again, with the line.
  CUG* g = add("Test Gain", root, "G");
  line(plug(c, "Out"), plug(g, "In"));
  EXPECT_TRUE(engine.engine_running());
  ASSERT_NE(g->ug, nullptr);
  ASSERT_EQ(g->ug->plug(0)->connections.size(), 1u);
  EXPECT_EQ(g->ug->plug(0)->connections.front()->from, c->ug->plug(1));
  engine.stop_engine();
  doc->SetApp(nullptr);
}

// A value set on a container's wall plug reaches the module inside it, for
// values of every kind, while the sound runs.
TEST_F(BuildEngine, ValuesSetOnAWallPlugReachTheModuleInside) {
  doc->SetApp(&engine);
  CContainer* box = add_container(root, "Box");
  CUG* text = add("Test Text Thru", box, "T");
  CUG* gain = add("Test Gain", box, "G");
  CPlug2* text_wall = spare_wall(box->GetIoModule());
  line(text_wall, plug(text, "Text"));
  CPlug2* gain_wall = spare_wall(box->GetIoModule());
  line(gain_wall, plug(gain, "Gain"));
  text_wall->GetPartner()->SetValueText("first");
  gain_wall->GetPartner()->SetValueText("3");
  ASSERT_TRUE(engine.start_engine(root)) << (messages().empty() ? "" : messages().back());
  run(engine, 64);
  auto* t = unit_of<TextThruUnit>(text);
  auto* g = unit_of<GainUnit>(gain);
  EXPECT_EQ(t->in, "first");
  EXPECT_FLOAT_EQ(g->gain[0], 0.3f);
  text_wall->GetPartner()->SetValueText("second");
  gain_wall->GetPartner()->SetValueText("4");
  run(engine, 64);
  EXPECT_EQ(t->in, "second");
  EXPECT_EQ(t->out, "second");
  EXPECT_FLOAT_EQ(g->gain[0], 0.4f);
  engine.stop_engine();
  doc->SetApp(nullptr);
}

TEST_F(BuildEngine, EachStartBuildsAFreshEngineAndStoppingForgetsEveryUnit) {
  CUG* r = add("Test Ramp", root, "R");
  CUG* probe = add("Test Probe", root, "P");
  line(plug(r, "Out"), plug(probe, "In"));
  ASSERT_TRUE(engine.start_engine(root));
  run(engine, 100);
  ASSERT_TRUE(engine.start_engine(root));
  run(engine, 10);
  // The new engine starts from sample 0.
  const auto& s = unit_of<ProbeUnit>(probe)->samples;
  ASSERT_EQ(s.size(), 10u);
  EXPECT_FLOAT_EQ(s[5], 0.0005f);
  engine.stop_engine();
  EXPECT_FALSE(engine.has_engine());
  EXPECT_TRUE(all_forgotten(root));
  // Nothing to build from: no engine, no message.
  EXPECT_FALSE(build_engine(nullptr, engine));
  root->disabled = true;
  EXPECT_FALSE(engine.start_engine(root));
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace mv::test

namespace mv::test {
namespace {

TEST_F(BuildFixture, AUnitLearnsTheListOfTheInputItFeedsThroughContainerWalls) {
  CContainer* box = add_container(root, "Box");
  CUG* v = add("Voltage To List", root, "V");
  CUG* meter = add("Peak Meter", box, "M");
  EXPECT_EQ(engine.fed_list_text(v, 1), "");  // feeds nothing yet
  line_in(plug(v, "List Out"), box, plug(meter, "Response"));
  EXPECT_EQ(engine.fed_list_text(v, 1), "Decibel, Linear");
  EXPECT_EQ(engine.fed_list_text(v, 0), "");
  EXPECT_EQ(engine.fed_list_text(v, 99), "");
  EXPECT_EQ(engine.fed_list_text(nullptr, 1), "");
}

}  // namespace
}  // namespace mv::test
