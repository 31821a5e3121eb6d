// Denormal numbers are flushed to zero while the engine runs.
#include <gtest/gtest.h>

#include <cfloat>

#include "engine/denormals.h"

namespace mv {
namespace {

// Through a volatile, so the product is computed at run time.
float halve(float x) {
  volatile float v = x;
  return v * 0.5f;
}

TEST(Denormals, FlushedInsideTheScopeOnly) {
#if defined(__SSE__) || defined(_M_X64) || defined(__aarch64__)
  const float tiny = FLT_MIN;  // halving it gives a denormal
  EXPECT_NE(halve(tiny), 0.0f);
  {
    DenormalsOff off;
    EXPECT_EQ(halve(tiny), 0.0f);
  }
  EXPECT_NE(halve(tiny), 0.0f);
#else
  GTEST_SKIP() << "no SSE code generation on this target";
#endif
}

}  // namespace
}  // namespace mv
