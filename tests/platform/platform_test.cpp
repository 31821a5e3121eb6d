#include <gtest/gtest.h>

#include "platform/platform.h"

namespace mv::platform {

TEST(Platform, MessageBoxesReachTheSinkAndAnswerTheDefaultButton) {
  set_message_boxes_silent(true);
  clear_message_sink();
  EXPECT_EQ(message_box("first", "Caption", MB_OK_ONLY | MB_ICON_WARNING), MB_RESULT_OK);
  EXPECT_EQ(message_box("second", "Caption", MB_YES_NO), MB_RESULT_YES);
  auto shown = message_sink();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "first");
  EXPECT_EQ(shown[1].flags, unsigned(MB_YES_NO));
}

TEST(Platform, OwnLibraryPathNamesThisProgram) {
  std::string path = own_library_path();
  EXPECT_NE(path.find("mv_test_platform"), std::string::npos) << path;
}

}  // namespace mv::platform
