// Starting programs: words split as Windows programs read them, no shell in
// between, the program's working folder set for it alone, nothing waited for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/paths.h"

namespace mv::platform {
namespace {

namespace fs = std::filesystem;

TEST(CommandLine, SplitsWordsLikeWindowsPrograms) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"tool a  b", {"tool", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" -v", {"C:\\Program Files\\x.exe", "-v"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"\"\"", {""}},
      {"a\\\\b", {"a\\\\b"}},          // backslashes not before a quote stay
      {"a\\\"b", {"a\"b"}},            // odd count: a literal quote
      {"\"a\\\\\" b", {"a\\", "b"}},   // even count: halves, quote ends the group
      {"x;y|z $HOME >out", {"x;y|z", "$HOME", ">out"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_command_line(c.line), c.words) << c.line;
}

class StartProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = mv::test::temp_file("run_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(folder_);
#if defined(_WIN32)
    touch_ = mv::test::test_program_dir() + "\\mv_touch.exe";
#else
    touch_ = mv::test::test_program_dir() + "/mv_touch";
#endif
    ASSERT_TRUE(file_exists(touch_)) << touch_;
  }

  // The lines the program wrote into name, waiting for it as long as a slow
  // start (an emulator) may take; empty when it never came.
  std::vector<std::string> wait_for(const std::string& name) {
    const fs::path path = fs::path(folder_) / name;
    for (int i = 0; i < 300 && !fs::exists(path); ++i) sleep_ms(50);
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  std::string folder_;
  std::string touch_;
};

TEST_F(StartProcess, RunsInTheGivenFolderWithoutAShellAndLeavesOursAlone) {
  const fs::path before = fs::current_path();
  std::string error;
  const std::string line = "\"" + touch_ + "\" made.txt \"two words\" a;b|c&d $HOME >out *";
  ASSERT_TRUE(start_process(line, folder_, &error)) << error;
  EXPECT_EQ(fs::current_path(), before);
  // Every metacharacter reached the program as text.
  EXPECT_EQ(wait_for("made.txt"), (std::vector<std::string>{"two words", "a;b|c&d", "$HOME", ">out", "*"}));
  EXPECT_FALSE(fs::exists(fs::path(folder_) / "out"));
  EXPECT_FALSE(fs::exists(before / "made.txt"));
}

TEST_F(StartProcess, FindsAProgramNamedWithoutAFolderInTheWorkingFolder) {
#if defined(_WIN32)
  const char* local = "local_touch.exe";
#else
  const char* local = "local_touch";
#endif
  fs::copy_file(touch_, fs::path(folder_) / local);
  std::string error;
  ASSERT_TRUE(start_process("local_touch found.txt yes", folder_, &error)) << error;
  EXPECT_EQ(wait_for("found.txt"), std::vector<std::string>{"yes"});
}

TEST_F(StartProcess, AProgramThatCannotStartSaysWhy) {
  std::string error;
  EXPECT_FALSE(start_process("mv_no_such_program_anywhere x", folder_, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(start_process("  ", folder_, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace mv::platform
