/*
 * Tests for float lookup tables and for the cache that hands them out. A ULookup is sized with
 * allocate, filled with set and read back by get or by interpolate, which the ramp cases show
 * reading the table at position x times 512 and clamping to the ends. SharedTables::get finds a
 * table by type, name and integer key, runs the filler callback only when no such table exists
 * yet, and returns a shared pointer to a const table. Tables made through one SharedTables object
 * are found through another. A table outlives the owner that cleared it for as long as any caller
 * still holds it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <limits>
#include <thread>

#include "engine/lookup_table.h"
#include "engine/shared_tables.h"

namespace mv {
namespace {

// set flushes magnitudes of 1e-21 to zero on both signs but keeps 1e-19, so the flushing threshold
// lies between those two.
TEST(LookupTable, SetFlushesTinyValuesOnly) {
  ULookup t;
  t.allocate(4);
  t.set(0, 1e-21f);
  t.set(1, -1e-21f);
  t.set(2, 0.0f);
  t.set(3, 1e-19f);
  EXPECT_EQ(t.get(0), 0.0f);
  EXPECT_EQ(t.get(1), 0.0f);
  EXPECT_EQ(t.get(2), 0.0f);
  EXPECT_EQ(t.get(3), 1e-19f);
}

class Ramp514 : public ::testing::Test {
 protected:
  void SetUp() override {
    t.allocate(514);
    // Entry i holds i/512, so a correct interpolation returns its own argument: x = 1.0 lands on
    // entry 512 and the last entry, 513, holds 513/512.
    for (int i = 0; i < 514; ++i) t.set(i, static_cast<float>(i) / 512.0f);
  }
  ULookup t;
};

// NaN, negative zero and negative inputs must all clamp to entry 0, while large or infinite inputs
// clamp to entry 513 and never read past it; 0.25 + 1/1024 lies half way between entries 128 and
// 129.
TEST_F(Ramp514, InterpolatesInsideAndStaysInsideTheTableAtTheEdges) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, expected;
  } cases[] = {
      {0.5f, 0.5f},           {0.25f + 1.0f / 1024.0f, 0.25f + 1.0f / 1024.0f},
      {-0.25f, 0.0f},         {-0.0f, 0.0f},
      {nan, 0.0f},            {-inf, 0.0f},
      {1.0f, 1.0f},           {513.0f / 512.0f, 513.0f / 512.0f},
      {2.0f, 513.0f / 512.0f}, {inf, 513.0f / 512.0f},
      {1e30f, 513.0f / 512.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(t.interpolate(c.x), c.expected) << "x = " << c.x;
}

TEST(LookupTable, SineCInterpolationRowsAreNormalisedWindowedSincs) {
  ULookup t;
  fill_sine_c_interpolation(t);
  // Each row has eight taps; rows 0 through 32 are the ones checked here, and each must sum to 1
  // so that filtering keeps the level.
  ASSERT_EQ(t.size(), 320);
  EXPECT_TRUE(t.initialised());
  for (int r = 0; r <= 32; ++r) {
    float sum = 0.0f;
    for (int k = 0; k < 8; ++k) sum += t.get(8 * r + k);
    EXPECT_NEAR(sum, 1.0f, 1e-6f) << "row " << r;
  }
  // Whole positions hit one sample: row 0 on tap 3, row 32 on tap 4.
  EXPECT_NEAR(t.get(3), 1.0f, 1e-6f);
  // Row 32 starts at 8 * 32 = 256, so this is its tap 4.
  EXPECT_NEAR(t.get(256 + 4), 1.0f, 1e-6f);
  // Half way, the two nearest samples weigh the same and dominate.
  EXPECT_NEAR(t.get(8 * 16 + 3), t.get(8 * 16 + 4), 1e-6f);
  EXPECT_GT(t.get(8 * 16 + 3), 0.5f);
  // Tap 2 of that row falls on the sinc's first negative lobe.
  EXPECT_LT(t.get(8 * 16 + 2), 0.0f);
}

// Counts how often a filler runs; each filler writes one constant into all 514 entries, so a
// table's contents show which filler built it.
struct FillCounter {
  int fills = 0;
  auto filler(float value) {
    return [this, value](ULookup& t) {
      ++fills;
      t.allocate(514);
      for (int i = 0; i < 514; ++i) t.set(i, value);
    };
  }
};

TEST(SharedTables, SameNameAndKeyFillOnceAndShareOneTable) {
  SharedTables app;
  FillCounter c;
  auto a = app.get<ULookup>("test curve A", 44100, c.filler(1.0f));
  // The second filler would write 2.0; since b->get(7) reads 1.0, that filler never ran.
  auto b = app.get<ULookup>("test curve A", 44100, c.filler(2.0f));
  EXPECT_EQ(a, b);
  EXPECT_EQ(c.fills, 1);
  EXPECT_TRUE(a->initialised());
  EXPECT_EQ(b->get(7), 1.0f);
  EXPECT_EQ(app.size(), 1u);
}

TEST(SharedTables, AnotherKeyNeverRefillsATableInUse) {
  // Two plug-in instances at different sample rates: each keeps its table.
  SharedTables first_instance, second_instance;
  FillCounter c;
  auto t44 = first_instance.get<ULookup>("test rate curve", 44100, c.filler(44.1f));
  // Two separate SharedTables objects with the same name but different keys get two distinct
  // tables.
  auto t96 = second_instance.get<ULookup>("test rate curve", 96000, c.filler(96.0f));
  EXPECT_NE(t44, t96);
  EXPECT_EQ(t44->get(0), 44.1f);
  EXPECT_EQ(t96->get(0), 96.0f);
  // Back to the first rate: the existing table, unchanged.
  auto again = second_instance.get<ULookup>("test rate curve", 44100, c.filler(0.0f));
  EXPECT_EQ(again, t44);
  EXPECT_EQ(c.fills, 2);
}

TEST(SharedTables, AnOwnerKeepsItsTablesUntilItLetsGo) {
  FillCounter c;
  // The count covers live tables across all owners; comparing it after the scope shows that
  // nothing was left behind.
  const std::size_t before = detail::live_shared_tables();
  {
    SharedTables app;
    std::weak_ptr<const ULookup> seen;
    {
      auto t = app.get<ULookup>("test owned curve", -1, c.filler(3.0f));
      seen = t;
    }
    // No unit holds it, the application object still does (engine rebuilds
    // reuse it).
    EXPECT_FALSE(seen.expired());
    app.get<ULookup>("test owned curve", -1, c.filler(4.0f));
    EXPECT_EQ(c.fills, 1);
    // A unit that still reads the table keeps it after its owner lets go.
    auto unit_ref = app.get<ULookup>("test owned curve", -1, c.filler(4.0f));
    // clear drops only this owner's references; unit_ref still keeps the table alive with its
    // first contents.
    app.clear();
    EXPECT_EQ(unit_ref->get(0), 3.0f);
  }
  EXPECT_EQ(detail::live_shared_tables(), before);
}

TEST(SharedTables, TypesWithTheSameNameAreDistinct) {
  SharedTables app;
  auto f = app.get<ULookup>("test same name", -1, [](ULookup& t) { t.allocate(2); });
  // The same name under another element type is a separate table.
  auto i = app.get<ULookup_Integer>("test same name", -1, [](ULookup_Integer& t) { t.allocate(3); });
  EXPECT_EQ(f->size(), 2);
  EXPECT_EQ(i->size(), 3);
}

TEST(SharedTables, ConcurrentRequestsFillEachTableOnce) {
  std::atomic<int> fills{0};
  // Each thread uses its own SharedTables and asks 200 times. Threads 1 and 3 share the key 44100,
  // so exactly one of their fillers runs; a and c therefore match, and a->get(513) equals
  // c->get(0) whichever filler ran.
  auto work = [&](int key, float value, std::shared_ptr<const ULookup>* out) {
    SharedTables app;
    for (int n = 0; n < 200; ++n) {
      *out = app.get<ULookup>("test concurrent curve", key, [&](ULookup& t) {
        ++fills;
        t.allocate(514);
        for (int i = 0; i < 514; ++i) t.set(i, value);
      });
    }
  };
  std::shared_ptr<const ULookup> a, b, c;
  std::thread t1(work, 44100, 1.0f, &a), t2(work, 48000, 2.0f, &b), t3(work, 44100, 3.0f, &c);
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(a, c);
  EXPECT_EQ(b->get(513), 2.0f);
  EXPECT_EQ(a->get(513), c->get(0));
  EXPECT_EQ(fills.load(), 2);
}

}  // namespace
}  // namespace mv
