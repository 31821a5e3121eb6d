// The engine's time record must copy straight from the host's.
#include <gtest/gtest.h>

#include <cstddef>

#include "engine/engine_host.h"
#include "platform/vst2.h"

namespace mv {
namespace {

// Each field's offset in TimeInfo must equal its offset in VstTimeInfo; the stringised field name
// becomes the assertion message, so a failing build names the field that moved.
#define MV_SAME_OFFSET(field) static_assert(offsetof(TimeInfo, field) == offsetof(VstTimeInfo, field), #field)
MV_SAME_OFFSET(samplePos);
MV_SAME_OFFSET(ppqPos);
MV_SAME_OFFSET(tempo);
MV_SAME_OFFSET(barStartPos);
MV_SAME_OFFSET(cycleEndPos);
MV_SAME_OFFSET(timeSigNumerator);
MV_SAME_OFFSET(samplesToNextClock);
MV_SAME_OFFSET(flags);
#undef MV_SAME_OFFSET
// Equal size, together with the offsets above, also rules out extra trailing members.
static_assert(sizeof(TimeInfo) == sizeof(VstTimeInfo));

TEST(TimeInfoLayout, FlagsMatchTheHost) {
  // The flag bits must also match, so host flags can be tested with the engine's constants
  // unchanged.
  EXPECT_EQ(TIF_PPQ_POS_VALID, static_cast<std::int32_t>(kVstPpqPosValid));
  EXPECT_EQ(TIF_BARS_VALID, static_cast<std::int32_t>(kVstBarsValid));
  EXPECT_EQ(TIF_TEMPO_VALID, static_cast<std::int32_t>(kVstTempoValid));
}

}  // namespace
}  // namespace mv
