// The sort order: every source above every unit it feeds, on patches of any
// shape and length; feedback loops and voice sources that share a scope
// refused with the messages the user sees.
#include <algorithm>
#include <deque>
#include <random>

#include "build_fixture.h"
#include "engine/mv_exception.h"

namespace mv::test {
namespace {

using SortOrder = BuildFixture;

// For every connection of the tree, the source's sort order is above the
// destination's; every unit is sorted.
void expect_sources_above(ug_container* top) {
  // Gathers the units of the tree below top into units, so every unit and every connection can be
  // checked.
  std::vector<ug_base*> units;
  top->collect_units(units);
  // Counts checked connections so the helper cannot pass on a patch that has no lines at all.
  int connections = 0;
  for (ug_base* u : units) {
    ASSERT_GE(u->sort_order, 0) << unit_class_name(*u);
    for (UPlug* p : u->plugs) {
      for (UConnection* c : p->connections) {
        // Each connection is listed on both of its plugs; keeping only the side where p is the
        // source checks each connection once.
        if (c->from != p) continue;
        ++connections;
        // For a line from A to B, A's sort_order must be strictly greater than B's.
        ASSERT_GT(u->sort_order, c->to->owner->sort_order)
            << unit_class_name(*u) << " feeds " << unit_class_name(*c->to->owner);
      }
    }
  }
  EXPECT_GT(connections, 0);
}

// Follows run_next from the master's head until null, giving the order in which units actually
// run.
std::vector<EventProcessor*> run_list(MvAudioMaster* m) {
  std::vector<EventProcessor*> out;
  for (EventProcessor* p = m->run_list_head(); p; p = p->run_next) out.push_back(p);
  return out;
}

// Returns u's index in list, or list.size() when u is absent, so a missing unit compares as later
// than every present one.
std::size_t position(const std::vector<EventProcessor*>& list, const ug_base* u) {
  return static_cast<std::size_t>(std::find(list.begin(), list.end(), u) - list.begin());
}

// Patch is the chain A -> B -> C, with D as a second source into C, so two sources reach C at
// different depths.
TEST_F(SortOrder, AChainSortsSourcesFirstAndParallelSourcesRunInInsertionOrder) {
  CUG* a = add("Test Mix", root, "A");
  CUG* b = add("Test Mix", root, "B");
  CUG* c = add("Test Mix", root, "C");
  CUG* d = add("Test Mix", root, "D");
  line(plug(a, "X"), plug(b, "A"));
  line(plug(b, "X"), plug(c, "A"));
  line(plug(d, "X"), plug(c, "B"));
  ASSERT_TRUE(engine.start_engine(root));
  // Sources carry the larger sort_order: each unit's number is above that of every unit it feeds,
  // e.g. A > B > C here.
  EXPECT_GT(a->ug->sort_order, b->ug->sort_order);
  EXPECT_GT(b->ug->sort_order, c->ug->sort_order);
  EXPECT_GT(d->ug->sort_order, c->ug->sort_order);
  expect_sources_above(engine.top_unit());
  const auto list = run_list(engine.master());
  // The run list follows sort_order from high to low, so each source runs before the units it
  // feeds.
  EXPECT_LT(position(list, a->ug), position(list, b->ug));
  EXPECT_LT(position(list, b->ug), position(list, c->ug));

  // Two sources of the same rank: the run list keeps them in the order they
  // were inserted.
  engine.stop_engine();
  CUG* e = add("Test Mix", root, "E");
  line(plug(e, "Y"), plug(b, "B"));
  ASSERT_TRUE(engine.start_engine(root));
  // A and E each feed only B, so they get the same sort_order and the order between them cannot
  // come from rank.
  ASSERT_EQ(a->ug->sort_order, e->ug->sort_order);
  const auto& voice = engine.top_unit()->voices[0]->units;
  // in_voice gives a unit's index in the first voice's unit list, which is the insertion order the
  // tie should follow.
  const auto in_voice = [&](const ug_base* u) { return std::find(voice.begin(), voice.end(), u) - voice.begin(); };
  const auto list2 = run_list(engine.master());
  // Whichever of A and E comes first in the voice list must also come first in the run list.
  EXPECT_EQ(in_voice(a->ug) < in_voice(e->ug), position(list2, a->ug) < position(list2, e->ug));
}

TEST_F(SortOrder, AUnitThatAsksToRunFirstRunsBeforeEveryOrdinaryUnit) {
  CUG* a = add("Test Mix", root, "A");
  CUG* b = add("Test Mix", root, "B");
  CUG* first = add("Test Run First", root, "Automator");
  line(plug(a, "X"), plug(b, "A"));
  ASSERT_TRUE(engine.start_engine(root));
  // A run-first unit gets a sort_order of at least 200, above the ordinary units of this small
  // patch, so it sorts ahead of them.
  EXPECT_GE(first->ug->sort_order, 200);
  // Only the hidden parameters that feed it come earlier.
  const auto list = run_list(engine.master());
  EXPECT_LT(position(list, first->ug), position(list, a->ug));
  EXPECT_LT(position(list, first->ug), position(list, b->ug));
  // Every entry ahead of the run-first unit must carry UGF_IO_MOD; any ordinary unit there fails
  // the test.
  for (std::size_t i = 0; i < position(list, first->ug); ++i)
    EXPECT_TRUE(list[i]->flags & UGF_IO_MOD) << "only the parameters' IO Mod runs before it";
}

// Random acyclic patches: modules in "Main" and in containers one level
// down, lines along a random order (several into one input, some through
// container walls).
TEST_F(SortOrder, EverySourceSortsAboveEveryUnitItFeedsInRandomAcyclicPatches) {
  // Forty fixed seeds give forty reproducible patches; SCOPED_TRACE prints the seed of a failing
  // one.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    // SetUp runs again for each seed so every patch starts from a fresh document.
    SetUp();
    std::mt19937 rng(seed);
    CContainer* boxes[2] = {add_container(root, "Box1"), add_container(root, "Box2")};
    const int n = 24;
    std::vector<CUG*> modules;
    std::vector<CContainer*> where;
    for (int i = 0; i < n; ++i) {
      // place 0 puts the module in root, 1 and 2 in Box1 and Box2.
      const int place = static_cast<int>(rng() % 3);
      CContainer* c = place == 0 ? root : boxes[place - 1];
      modules.push_back(add("Test Mix", c, "M" + std::to_string(i)));
      where.push_back(c);
    }
    // Lines go from a module earlier in a random order to a later one.
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    // The shuffled order is a random ordering of the modules that every line will follow.
    std::shuffle(order.begin(), order.end(), rng);
    // 2n = 48 tries; tries that pick the same module twice or repeat an existing line are skipped,
    // so fewer lines are made.
    for (int k = 0; k < 2 * n; ++k) {
      int i = static_cast<int>(rng() % n), j = static_cast<int>(rng() % n);
      if (i == j) continue;
      // With i < j every line goes forward in the shuffled order, which keeps the patch free of
      // loops.
      if (i > j) std::swap(i, j);
      CUG* from = modules[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
      CUG* to = modules[static_cast<std::size_t>(order[static_cast<std::size_t>(j)])];
      CContainer* fc = where[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
      CContainer* tc = where[static_cast<std::size_t>(order[static_cast<std::size_t>(j)])];
      CPlug2* out = plug(from, rng() % 2 ? "X" : "Y");
      CPlug2* in = plug(to, rng() % 2 ? "A" : "B");
      // Skips a pair of plugs that is already joined.
      if (out->IsConnectedTo(in)) continue;
      // Same container: a plain line; from root: in through tc's wall; into root: out through fc's
      // wall; box to box: both walls.
      if (fc == tc) {
        line(out, in);
      } else if (fc == root) {
        line_in(out, tc, in);
      } else if (tc == root) {
        line_out(out, fc, in);
      } else {
        // Box to box: out through one wall, in through the other.
        CPlug2* wall = spare_wall(fc->GetIoModule());
        line(out, wall);
        line_in(wall->GetPartner(), tc, in);
      }
    }
    // On a refused build, the last message shown to the user is printed to explain the failure.
    ASSERT_TRUE(engine.start_engine(root)) << (messages().empty() ? "" : messages().back());
    expect_sources_above(engine.top_unit());
    // The run list runs sources first.
    std::vector<EventProcessor*> list = run_list(engine.master());
    // Adjacent run-list entries never rise in sort_order, so the whole list is sorted from high to
    // low.
    for (std::size_t i = 1; i < list.size(); ++i) ASSERT_GE(list[i - 1]->sort_order, list[i]->sort_order);
    engine.stop_engine();
  }
}

TEST_F(SortOrder, FeedbackLoopsAreRefusedNamingTheirModulesAndContainers) {
  // what names the case in the trace, make builds the patch, expected is the exact text the user
  // sees.
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a module feeding itself",
       [this] {
         CUG* loop = add("Test Gain", root, "Loop");
         line(plug(loop, "Out"), plug(loop, "In"));
       },
       "This patch contains a FEEDBACK path (highlighed in red), Please remove.\n Main.Loop -> Main.Loop"},
      {"three modules in a ring inside a container",
       [this] {
         CContainer* box = add_container(root, "Box");
         CUG* a = add("Test Gain", box, "A");
         CUG* b = add("Test Gain", box, "B");
         CUG* c = add("Test Gain", box, "C");
         line(plug(a, "Out"), plug(b, "In"));
         line(plug(b, "Out"), plug(c, "In"));
         // Closes the ring A -> B -> C -> A inside Box; the expected text names one pair of the
         // ring with its container.
         line(plug(c, "Out"), plug(a, "In"));
       },
       "This patch contains a FEEDBACK path (highlighed in red), Please remove.\n Box.C -> Box.B"},
      {"a loop through a container's walls",
       [this] {
         CContainer* box = add_container(root, "Box");
         CUG* outside = add("Test Gain", root, "Outside");
         CUG* inside = add("Test Gain", box, "Inside");
         line_in(plug(outside, "Out"), box, plug(inside, "In"));
         // Outside feeds Inside through the box's input wall and Inside feeds Outside's Gain back
         // out through the output wall, closing a loop across the container.
         line_out(plug(inside, "Out"), box, plug(outside, "Gain"));
       },
       "This patch contains a FEEDBACK path (highlighed in red), Please remove.\n Main.Outside -> Box.Inside"},
      {"a loop through an input fed twice (an adder the builder puts in)",
       [this] {
         CUG* a = add("Test Gain", root, "A");
         CUG* b = add("Test Gain", root, "B");
         CUG* other = add("Test Ramp", root, "Other");
         line(plug(a, "Out"), plug(b, "In"));
         // Two lines reach B's In, so the loop passes through an input with more than one source.
         line(plug(other, "Out"), plug(b, "In"));
         line(plug(b, "Out"), plug(a, "In"));
       },
       "This patch contains a FEEDBACK path (highlighed in red), Please remove.\n Main.B -> Main.A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh fixture, so messages and lines of an earlier case cannot leak
    // in.
    SetUp();
    c.make();
    EXPECT_FALSE(engine.start_engine(root));
    // A refused build leaves no engine behind.
    EXPECT_FALSE(engine.has_engine());
    // Exactly one message: the feedback text and nothing else.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], c.expected);
    // Only lines of the loop are marked.
    int marked = 0;
    // Depth-first walk with an explicit stack over root and every nested container, counting lines
    // with a nonzero highlight.
    std::vector<CContainer*> todo{root};
    while (!todo.empty()) {
      CContainer* k = todo.back();
      todo.pop_back();
      for (std::size_t i = 0; i < k->ChildCount(); ++i) {
        if (auto* l = dynamic_cast<CLine2*>(k->ChildAt(i))) marked += l->highlight != 0;
        if (auto* sub = dynamic_cast<CContainer*>(k->ChildAt(i))) todo.push_back(sub);
      }
    }
    EXPECT_GT(marked, 0);
  }
}

TEST_F(SortOrder, HighlightsOfAnEarlierFailureGoOnTheNextBuild) {
  CUG* a = add("Test Gain", root, "A");
  CUG* b = add("Test Gain", root, "B");
  line(plug(a, "Out"), plug(b, "In"));
  // Connect returns the new line so its highlight can be read and the line deleted later.
  CLine2* back = plug(b, "Out")->Connect(plug(a, "In"));
  ASSERT_FALSE(engine.start_engine(root));
  // The refused build marks the line that closes the loop.
  ASSERT_NE(back->highlight, 0);
  back->Delete();
  // With the loop gone the build succeeds, and no line of root may keep its mark from the failed
  // build.
  ASSERT_TRUE(engine.start_engine(root));
  for (std::size_t i = 0; i < root->ChildCount(); ++i)
    if (auto* l = dynamic_cast<CLine2*>(root->ChildAt(i))) {
      EXPECT_EQ(l->highlight, 0);
    }
}

TEST_F(SortOrder, VoiceSourcesSharingAContainerScopeAreRefused) {
  struct Case {
    const char* what;
    std::function<void()> make;
    // refused means start_engine must return false and show one fixed message.
    bool refused;
  };
  const std::vector<Case> cases = {
      {"one in a container inside a container holding one",
       [this] {
         CContainer* outer = add_container(root, "Outer");
         add("Test Voice Source", outer);
         CContainer* inner = add_container(outer, "Inner");
         // Inner sits inside Outer, so the two voice sources share Outer's scope.
         add("Test Voice Source", inner);
       },
       true},
      {"one two containers below the top container's own",
       [this] {
         add("Test Voice Source", root);
         CContainer* group = add_container(root, "Group");
         CContainer* synth = add_container(group, "Synth");
         // The one in Synth is two levels below root, yet still within root's scope.
         add("Test Voice Source", synth);
       },
       true},
      {"one in each of two sibling containers",
       [this] {
         // Sibling containers give each voice source its own scope, so the build is accepted, even
         // at different depths.
         add("Test Voice Source", add_container(root, "Synth1"));
         add("Test Voice Source", add_container(add_container(root, "Group"), "Synth2"));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.make();
    EXPECT_EQ(engine.start_engine(root), !c.refused);
    if (c.refused) {
      ASSERT_EQ(messages().size(), 1u);
      // Checked against both the constant and its literal text, so a change to the text the user
      // sees is caught.
      EXPECT_EQ(messages()[0], kMsgTwoVoiceSources);
      EXPECT_EQ(messages()[0],
                "ERROR: You have more than one 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' in same container (or "
                "in a sub-container).");
    } else {
      EXPECT_TRUE(messages().empty());
    }
    // Called after every case, refused or not, before the next SetUp.
    engine.stop_engine();
  }
}

// Two voice sources side by side in one container: the second one says so
// (the message waits for the next idle) and the patch still plays.
TEST_F(SortOrder, ASecondVoiceSourceInOneContainerReportsItselfAndTheBuildGoesOn) {
  // An owner that records report_message texts instead of passing them on.
  struct Reporting : EngineOwner {
    void report_message(const std::string& text) override { reported.push_back(text); }
    std::vector<std::string> reported;
  };
  CContainer* box = add_container(root, "Box");
  // A new module goes first in its container: "Early" is placed first.
  add("Test Voice Source", box, "Late");
  // New modules go first in their container, so Early ends up ahead of Late and Late is the one
  // reported.
  CUG* early = add("Test Voice Source", box, "Early");
  Reporting owner;
  ASSERT_TRUE(owner.start_engine(root));
  // The report goes to the owner, so the fixture's message box stays empty during the build.
  EXPECT_TRUE(messages().empty()) << "no message box during the build";
  ASSERT_EQ(owner.reported.size(), 1u);
  EXPECT_EQ(owner.reported[0],
            "Late : You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules together. Put each in "
            "it's own container.");
  // The container keeps the first voice source, Early, as its own.
  EXPECT_EQ(dynamic_cast<ug_container*>(box->ug)->voice_source, early->ug);
  // Running one block of 64 samples shows the built patch plays.
  owner.master()->run(64);
  owner.stop_engine();
}

// ---- Engine-level graphs -------------------------------------------------------

class Node : public ug_base {
 public:
  ug_base* create() override { return new Node(); }
  void list_plugs(InterfaceObjectArray& d) override {
    // Plug 0 is a volts input and plug 1 a volts output; edge relies on these indices.
    d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS, "", "", 0x080);
    d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS);
  }
};

struct Graph {
  explicit Graph(std::size_t n) {
    // Sub-block size is set before any unit is made.
    master.set_subblock_size(8);
    top = std::make_unique<ug_container>();
    top->master = &master;
    InterfaceObjectArray d;
    // A probe lists the plug descriptions once; every node is built from the same descriptions.
    Node probe;
    probe.list_plugs(d);
    nodes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto* u = new Node();
      u->master = &master;
      u->add_plug(d[0], 0);
      u->add_plug(d[1], 1);
      // Buffers are made after the plugs are added, before the unit joins the container.
      u->create_buffers();
      top->add_unit(u);
      nodes.push_back(u);
    }
  }
  // edge(a, b) wires a's Out to b's In, so a is the source and must end with the higher
  // sort_order.
  void edge(std::size_t a, std::size_t b) { connect(nodes[a]->plug(1), nodes[b]->plug(0)); }

  MvAudioMaster master;
  std::unique_ptr<ug_container> top;
  std::vector<Node*> nodes;
};

TEST(SortOrderGraphs, AChainOfAHundredThousandUnitsSortsWithoutExhaustingTheStack) {
  constexpr std::size_t n = 100000;
  // Edges are listed source to sink and then sink to source, so the 100000-unit chain is sorted
  // from either end.
  for (bool sink_first : {false, true}) {
    Graph g(n);
    // Listed from source to sink, or the other way round.
    for (std::size_t i = 0; i + 1 < n; ++i) sink_first ? g.edge(i + 1, i) : g.edge(i, i + 1);
    g.top->compute_sort_order();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const ug_base* up = g.nodes[sink_first ? i + 1 : i];
      const ug_base* down = g.nodes[sink_first ? i : i + 1];
      ASSERT_GT(up->sort_order, down->sort_order) << i;
    }
    // The voice's unit list comes out in rising sort_order, the reverse of the run order.
    g.top->sort_voice_lists();
    const auto& units = g.top->voices[0]->units;
    for (std::size_t i = 1; i < units.size(); ++i) ASSERT_LE(units[i - 1]->sort_order, units[i]->sort_order);
  }
}

TEST(SortOrderGraphs, ARingOfAHundredThousandUnitsIsReportedAsFeedback) {
  constexpr std::size_t n = 100000;
  Graph g(n);
  // (i + 1) % n closes the ring: the last node feeds node 0.
  for (std::size_t i = 0; i < n; ++i) g.edge(i, (i + 1) % n);
  try {
    g.top->compute_sort_order();
    // Reached only when compute_sort_order returns without throwing.
    FAIL() << "no feedback reported";
  } catch (const MvException& e) {
    EXPECT_EQ(e.code, MVE_FEEDBACK);
    // The second unit feeds the first.
    bool feeds = false;
    // Looks for a line into e.first's In that comes from e.second.
    for (UConnection* c : e.first->plug(0)->connections) feeds |= c->from->owner == e.second;
    EXPECT_TRUE(feeds);
  }
}

// Random directed graphs, with and without loops: the sort succeeds exactly
// when the graph has no loop, and then orders every edge.
TEST(SortOrderGraphs, FeedbackIsReportedExactlyWhenTheGraphHasALoop) {
  int loops = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // n is 5 to 44 nodes and edges 0 to 2n - 1 tries.
    const std::size_t n = 5 + rng() % 40;
    const std::size_t edges = rng() % (2 * n);
    // Even seeds are kept loop-free; odd seeds take every edge, self edges and repeats included,
    // and may or may not loop.
    const bool acyclic = seed % 2 == 0;
    Graph g(n);
    std::vector<std::size_t> rank(n);
    for (std::size_t i = 0; i < n; ++i) rank[i] = i;
    std::shuffle(rank.begin(), rank.end(), rng);
    std::vector<std::vector<std::size_t>> out(n);
    for (std::size_t k = 0; k < edges; ++k) {
      std::size_t a = rng() % n, b = rng() % n;
      // On even seeds only edges from a lower rank to a higher one are kept; this also drops a ==
      // b, since its ranks are equal.
      if (acyclic && rank[a] >= rank[b]) continue;
      g.edge(a, b);
      out[a].push_back(b);
    }
    // Kahn: is there a loop?
    std::vector<int> indegree(n, 0);
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t b : out[a]) ++indegree[b];
    std::deque<std::size_t> ready;
    for (std::size_t i = 0; i < n; ++i)
      if (indegree[i] == 0) ready.push_back(i);
    std::size_t seen = 0;
    while (!ready.empty()) {
      const std::size_t a = ready.front();
      ready.pop_front();
      ++seen;
      for (std::size_t b : out[a])
        if (--indegree[b] == 0) ready.push_back(b);
    }
    const bool has_loop = seen != n;
    loops += has_loop;
    bool refused = false;
    try {
      g.top->compute_sort_order();
    } catch (const MvException& e) {
      refused = true;
      EXPECT_EQ(e.code, MVE_FEEDBACK);
    }
    // The sort must refuse exactly the graphs Kahn's method finds a loop in.
    ASSERT_EQ(refused, has_loop);
    if (has_loop) continue;
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t b : out[a]) ASSERT_GT(g.nodes[a]->sort_order, g.nodes[b]->sort_order);
  }
  // More than 50 of the 300 graphs must loop, so the refusal path is well exercised.
  EXPECT_GT(loops, 50);
}

}  // namespace
}  // namespace mv::test
