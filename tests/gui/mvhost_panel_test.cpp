// `mvhost panel`: the plug-in library, with the test patch beside it, draws
// its editor's picture without a window and the host writes it as PNG.
#include <gtest/gtest.h>

#include <filesystem>

#include "panel_fixture.h"
#include "skin/image_decode.h"
#include "support/paths.h"
#include "support/subprocess.h"

namespace mv::test {
namespace {

TEST(PanelTool, MvhostWritesTheEditorsPicture) {
  const std::string dir = temp_file("mvhost_panel");
  const std::string library = panel_plugin(dir);
  const std::string png = dir + "/panel.png";
  const ProcessResult r = run_process({tool_program("mvhost"), "panel", library, "-o", png});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("panel: 240 x 160"), std::string::npos) << r.output;

  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(read_whole_file(png, bytes, 1 << 24));
  DecodedImage image;
  ASSERT_TRUE(decode_png(bytes.data(), bytes.size(), image));
  ASSERT_EQ(image.width, 240);
  ASSERT_EQ(image.height, 160);
  auto at = [&](int x, int y) { return image.pixels[static_cast<std::size_t>(y * 240 + x)] & 0xFFFFFFu; };
  // The skin's background, tiled from the corner, and dark titles in the frames.
  EXPECT_EQ(at(0, 0), 0xC8D0D8u);
  EXPECT_EQ(at(16, 0), 0xB0B8C0u);
  EXPECT_EQ(at(239, 159), 0xB0B8C0u);
  int dark = 0;
  for (int y = 20; y < 40; ++y)
    for (int x = 20; x < 80; ++x) dark += (at(x, y) & 0xFF) < 0x60;
  EXPECT_GT(dark, 10);

  // A plug-in that is not ours (or a bad path) is refused with a reason.
  const ProcessResult bad = run_process({tool_program("mvhost"), "panel", dir + "/none" + kLibrarySuffix, "-o", png});
  EXPECT_NE(bad.exit_code, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mv::test
