// Panel trigger features and their controls.
#include <gtest/gtest.h>

#include <memory>

#include "engine/features.h"

namespace mv {
namespace {

struct CountingEvent : generic_event {
  void fire() override { ++fired; }
  int fired = 0;
};

TEST(Features, EitherSideMayGoFirst) {
  auto feature = std::make_unique<CountingEvent>();
  auto a = std::make_unique<event_trigger_control>();
  auto b = std::make_unique<event_trigger_control>();
  ASSERT_TRUE(feature->accepts(a.get()));
  ASSERT_TRUE(a->accepts(feature.get()));
  feature->attach(a.get());
  feature->attach(b.get());
  feature->attach(b.get());  // once only
  EXPECT_EQ(feature->controls().size(), 2u);
  a->trigger();
  b->trigger();
  EXPECT_EQ(feature->fired, 2);

  b.reset();  // a destroyed control leaves its feature
  EXPECT_EQ(feature->controls().size(), 1u);
  feature.reset();  // a destroyed feature leaves its controls with none
  EXPECT_EQ(a->feature, nullptr);
  a->trigger();  // nothing to fire
  generic_feature plain;
  EXPECT_FALSE(a->accepts(&plain));
}

}  // namespace
}  // namespace mv
