// Plug states, defaults and values, and the adder that sums two sources.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine_fixture.h"
#include "engine/module_registry.h"
#include "engine/adders.h"

namespace mv::test {
namespace {

TEST(PlugState, OneAnnouncementPerInstant) {
  TestEngine eng(128);
  auto* src = eng.add<TestSource>(10);
  auto* r = eng.add<TestRecorder>(1);
  connect(src->plug(0), r->plug(0));
  eng.start();
  eng.master.run(10);
  r->states.clear();
  UPlug* out = src->plug(0);
  out->set_state(20, ST_ONE_OFF);
  out->set_state(20, ST_ONE_OFF);  // same sample: dropped
  out->set_state(21, ST_ONE_OFF);
  out->set_state(30, ST_RUN);
  out->set_state(31, ST_RUN);      // no change
  out->set_state(40, ST_STOP);
  eng.master.run(100);
  EXPECT_EQ(r->states, (std::vector<std::pair<std::uint32_t, int>>{
                           {20, ST_ONE_OFF}, {21, ST_ONE_OFF}, {30, ST_RUN}, {40, ST_STOP}}));
  // A one-off leaves the input (and the output) at ST_STOP afterwards.
  EXPECT_EQ(r->plug(0)->state, ST_STOP);
}

// A unit with a plug of every value type.
class ValueUnit : public ug_base {
 public:
  ug_base* create() override { return new ValueUnit(); }
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(&e, "Enum", DR_PARAMETER, DT_ENUM, "0", "range 0,9");
    d.emplace_back(&t, "Text", DR_IN, DT_TEXT);
    d.emplace_back(&x, "Double", DR_PARAMETER, DT_DOUBLE);
    d.emplace_back(&b, "Bool", DR_IN, DT_BOOL);
    d.emplace_back(&f, "Float", DR_IN, DT_FLOAT);
    d.emplace_back(nullptr, "Volts", DR_IN, DT_VOLTS, "", "", 0, "", &v);
  }
  void on_input_state(std::uint32_t time, UPlug* p, int state) override {
    changes.push_back({time, p->index(), state});
  }
  std::int16_t e = 0;
  std::string t;
  double x = 0;
  std::uint8_t b = 0;
  float f = 0;
  float* v = nullptr;
  struct Change {
    std::uint32_t time;
    int plug, state;
  };
  std::vector<Change> changes;
};

TEST(Defaults, ParsedByTypeAndAppliedThroughHiddenParameters) {
  TestEngine eng(128);
  auto* u = eng.add<ValueUnit>(1);
  u->plug(0)->set_default("7");
  u->plug(1)->set_default("a longer text than fits a small-string buffer");
  u->plug(2)->set_default(" -2.5");
  u->plug(3)->set_default("3");
  u->plug(4)->set_default("+0.125");
  u->plug(5)->set_default("5");
  // All six come from hidden parameters of one "IO Mod" unit.
  ug_base* io = eng.top->io_mod();
  io->sort_order = 20;  // a source: runs before the units it feeds
  EXPECT_EQ(io->flags & 0x41u, 0x41u);
  EXPECT_EQ(io->plug_count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_NE(dynamic_cast<UParameter*>(u->plug(i)->connections.at(0)->from), nullptr);

  eng.start();
  EXPECT_EQ(u->e, 7);
  EXPECT_EQ(u->t, "a longer text than fits a small-string buffer");
  EXPECT_DOUBLE_EQ(u->x, -2.5);
  EXPECT_EQ(u->b, 1);
  EXPECT_FLOAT_EQ(u->f, 0.125f);
  ASSERT_NE(u->v, nullptr);
  EXPECT_FLOAT_EQ(u->v[0], 0.5f);  // "5" volts is 0.5 in a block
  EXPECT_FLOAT_EQ(u->v[127], 0.5f);
  eng.master.run(1);

  // Patch memory changes them while running: the new value is announced
  // at the next run and reaches the unit's variable with the state change.
  u->changes.clear();
  u->plug(1)->set_default("second");
  u->plug(0)->set_default("4");
  u->plug(4)->set_default("1.5");
  u->plug(5)->set_default("nonsense");
  eng.master.run(64);
  EXPECT_EQ(u->t, "second");
  EXPECT_EQ(u->e, 4);
  EXPECT_FLOAT_EQ(u->f, 1.5f);
  EXPECT_FLOAT_EQ(u->v[3], 0.0f);  // unreadable volts text is 0
  ASSERT_EQ(u->changes.size(), 4u);
  for (const auto& c : u->changes) {
    EXPECT_EQ(c.time, 1u);
    EXPECT_EQ(c.state, ST_ONE_OFF);
  }
}

// Texts that read as no finite number give 0, whatever the type.
TEST(Defaults, NotANumberOrInfinityIsZero) {
  for (const char* text : {"nan", "inf", "-inf"}) {
    SCOPED_TRACE(text);
    TestEngine eng(128);
    auto* u = eng.add<ValueUnit>(1);
    eng.top->io_mod()->sort_order = 20;
    for (int i : {0, 2, 4, 5}) u->plug(i)->set_default(text);
    eng.start();
    EXPECT_EQ(u->e, 0);
    EXPECT_EQ(u->x, 0.0);
    EXPECT_EQ(u->f, 0.0f);
    ASSERT_NE(u->v, nullptr);
    EXPECT_EQ(u->v[0], 0.0f);
  }
}

// Patch memory changes values from the user-interface thread while the audio
// thread runs: the audio thread writes them, the last one wins.
TEST(Defaults, SetFromAnotherThreadWhileRunning) {
  TestEngine eng(128);
  auto* u = eng.add<ValueUnit>(1);
  for (int i = 0; i < 6; ++i) u->plug(i)->set_default("1");
  eng.top->io_mod()->sort_order = 20;
  eng.start();
  std::atomic<bool> done{false};
  std::thread audio([&] {
    while (!done.load()) eng.master.run(64);
  });
  for (int k = 0; k < 300; ++k) {
    u->plug(1)->set_default("text number " + std::to_string(k) + " long enough to live on the heap");
    u->plug(5)->set_default(std::to_string(k % 10));
    u->plug(2)->set_default(std::to_string(k) + ".5");
  }
  done = true;
  audio.join();
  eng.master.run(64);
  EXPECT_EQ(u->t, "text number 299 long enough to live on the heap");
  EXPECT_FLOAT_EQ(u->v[0], 0.9f);
  EXPECT_DOUBLE_EQ(u->x, 299.5);
}

// A volts output that holds whatever is written into its block.
class HeldOutput : public ug_base {
 public:
  void list_plugs(InterfaceObjectArray& d) override { d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS); }
};

TEST(Defaults, VoltsOutputIsFilledAndAnnounced) {
  TestEngine eng(128);
  UPlug* out = eng.add<HeldOutput>(10)->plug(0);
  auto* r = eng.add<TestRecorder>(1);
  connect(out, r->plug(0));
  out->set_default("5");
  EXPECT_FLOAT_EQ(out->get_samples()[0], 0.5f);
  EXPECT_FLOAT_EQ(out->get_samples()[127], 0.5f);
  EXPECT_EQ(out->flags & PF_VALUE_CHANGED, 0u);  // announced at once while building
  eng.start();
  eng.master.run(16);
  EXPECT_FLOAT_EQ(r->at(0), 0.5f);
  // Defaults on MIDI plugs and non-volts outputs are ignored.
  UPlug midi(r, DR_IN, DT_MIDI);
  midi.set_default("3");
  EXPECT_TRUE(midi.connections.empty());
}

TEST(Adder, TwoOutputsIntoOneInputAreSummed) {
  TestEngine eng(128);
  auto* a = eng.add<TestSource>(10);
  auto* b = eng.add<TestSource>(10);
  auto* c = eng.add<TestSource>(10);
  auto* r = eng.add<TestRecorder>(1);
  connect(a->plug(0), r->plug(0));
  const std::size_t units_before = eng.top->owned_units().size();
  connect(b->plug(0), r->plug(0));
  ASSERT_EQ(eng.top->owned_units().size(), units_before + 1);
  ug_base* adder = eng.top->owned_units().back().get();
  EXPECT_NE(dynamic_cast<ug_adder*>(adder), nullptr);
  EXPECT_EQ(r->plug(0)->proxy, adder->plug(1));
  // A later connection aimed at the input lands on the adder directly.
  connect(c->plug(0), r->plug(0));
  EXPECT_EQ(eng.top->owned_units().size(), units_before + 1);
  EXPECT_EQ(adder->plug(1)->float_inputs()->size(), 3);
  EXPECT_EQ(r->plug(0)->connections.size(), 1u);
  EXPECT_EQ(r->plug(0)->connections[0]->from, adder->plug(0));
  adder->sort_order = 5;

  a->change_at(0, 0.2f, ST_ONE_OFF);
  b->change_at(0, 0.1f, ST_RUN, 0.001f);  // a ramp
  c->change_at(0, -0.05f, ST_ONE_OFF);
  eng.start();
  eng.master.run(300);
  for (std::uint32_t t : {0u, 1u, 127u, 128u, 299u})
    EXPECT_NEAR(r->at(t), 0.2f + 0.1f + 0.001f * static_cast<float>(t) - 0.05f, 1e-5f) << t;
  // The ramp stops: the sum is constant from that sample on.
  b->change_at(310, 0.4f, ST_ONE_OFF);
  eng.master.run(100);
  EXPECT_NEAR(r->at(309), 0.25f + 0.001f * 309.0f, 1e-5f);
  EXPECT_NEAR(r->at(310), 0.55f, 1e-6f);
  EXPECT_NEAR(r->at(399), 0.55f, 1e-6f);
}

TEST(Adder, MultiInputTakesEachConnectionAsAnEntry) {
  TestEngine eng(128);
  auto* a = eng.add<TestSource>(10);
  auto* b = eng.add<TestSource>(10);
  ug_base* adder = eng.top->create_adder(DT_VOLTS);
  EXPECT_TRUE(adder->plug(1)->flags & PF_MULTI_INPUT);
  EXPECT_EQ(adder->plug(1)->get_samples(), nullptr);
  const std::size_t units = eng.top->owned_units().size();
  connect(a->plug(0), adder->plug(1));
  UConnection* second = connect(b->plug(0), adder->plug(1));
  EXPECT_EQ(eng.top->owned_units().size(), units);  // no adder in front of an adder
  EXPECT_EQ(adder->plug(1)->float_inputs()->size(), 2);
  disconnect(second);
  ASSERT_EQ(adder->plug(1)->float_inputs()->size(), 1);
  EXPECT_EQ(adder->plug(1)->float_inputs()->entries[0].source, a->plug(0));
  EXPECT_EQ(b->plug(0)->connections.size(), 0u);
}

TEST(Plug, IndexOutsideTheArrayIsRefused) {
  TestRecorder r;
  EXPECT_THROW(r.plug(0), std::invalid_argument);
  r.add_plug(DR_IN, DT_VOLTS);
  EXPECT_NO_THROW(r.plug(0));
  EXPECT_THROW(r.plug(-1), std::invalid_argument);
}

}  // namespace
}  // namespace mv::test

namespace mv::test {
namespace {

TEST(Adder, TypesComeFromTheRegistry) {
  std::unique_ptr<ug_base> f{registry().find("Float Adder")->create_ug()};
  std::unique_ptr<ug_base> m{registry().find("MIDI Adder2")->create_ug()};
  EXPECT_NE(dynamic_cast<ug_adder*>(f.get()), nullptr);
  EXPECT_NE(dynamic_cast<ug_adder_midi*>(m.get()), nullptr);
  // Cached declarations keep no pointers into the prototype unit.
  for (const InterfaceObject& d : registry().find("Float Adder")->declarations) EXPECT_EQ(d.block_variable, nullptr);
}

}  // namespace
}  // namespace mv::test
