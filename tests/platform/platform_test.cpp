/*
 * Exercises the platform layer. Message boxes in silent mode return their default button and
 * record each call in a sink that keeps only the newest kMessageSinkLimit entries. Library loading
 * and symbol lookup are tested directly, and through a probe library that reports its own path and
 * resources from inside itself. The remaining tests cover wildcard matching, folder listing,
 * shared reads of a file another handle is still writing, environment lookup and the millisecond
 * clock. Sink tests switch boxes to silent and clear the sink first, since the sink keeps its
 * entries between tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/paths.h"

namespace mv::platform {
namespace {

TEST(Platform, MessageBoxesReachTheSinkAndAnswerTheDefaultButton) {
  set_message_boxes_silent(true);
  clear_message_sink();
  EXPECT_EQ(message_box("first", "Caption", MB_OK_ONLY | MB_ICON_WARNING), MB_RESULT_OK);
  // A yes-no box answers yes.
  EXPECT_EQ(message_box("second", "Caption", MB_YES_NO), MB_RESULT_YES);
  auto shown = message_sink();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "first");
  // Flags are recorded exactly as passed.
  EXPECT_EQ(shown[1].flags, unsigned(MB_YES_NO));
}

TEST(Platform, MessageSinkKeepsOnlyTheNewestMessages) {
  set_message_boxes_silent(true);
  clear_message_sink();
  // Ten more messages than the limit, so the ten oldest ("0" to "9") are dropped.
  for (std::size_t i = 0; i < kMessageSinkLimit + 10; ++i) message_box(std::to_string(i), "Caption", MB_OK_ONLY);
  auto shown = message_sink();
  ASSERT_EQ(shown.size(), kMessageSinkLimit);
  EXPECT_EQ(shown.front().text, "10");
  EXPECT_EQ(shown.back().text, std::to_string(kMessageSinkLimit + 9));
  // Cleared so that no entries reach later tests.
  clear_message_sink();
}

TEST(Platform, OwnLibraryPathNamesThisProgram) {
  std::string path = own_library_path();
  std::printf("own path: %s\n", path.c_str());  // shows the system's form (a drive letter on Windows)
  // The test program's own file name contains mv_test_platform.
  EXPECT_NE(path.find("mv_test_platform"), std::string::npos) << path;
  EXPECT_TRUE(file_exists(path)) << path;
}

TEST(Platform, LoadsALibraryAndFindsItsSymbols) {
#if defined(_WIN32)
  // A system library that is always present, with a symbol known to exist.
  const char* lib_name = "kernel32.dll";
  const char* symbol = "GetTickCount";
#else
  const char* lib_name = "libm.so.6";
  const char* symbol = "cos";
#endif
  std::string error;
  LibraryHandle lib = load_library(lib_name, &error);
  ASSERT_NE(lib, nullptr) << error;
  EXPECT_NE(find_symbol(lib, symbol), nullptr);
  // An unknown symbol gives null while the library stays usable.
  EXPECT_EQ(find_symbol(lib, "no_such_symbol_here"), nullptr);
  unload_library(lib);
}

TEST(Platform, AMissingLibraryGivesTheSystemsErrorText) {
  std::string error;
  // A library path that does not exist.
  std::string missing = mv::test::test_library("no_such_library_here");
  EXPECT_EQ(load_library(missing, &error), nullptr);
  EXPECT_FALSE(error.empty());
#if defined(_WIN32)
  EXPECT_NE(error.find("(error 126)"), std::string::npos) << error;  // module not found
#else
  // Elsewhere the error text is expected to name the missing library.
  EXPECT_NE(error.find("no_such_library_here"), std::string::npos) << error;
#endif
}

// The probe library answers from inside a library, as the plug-in will.
class ProbeLibrary : public ::testing::Test {
 protected:
  // An ASSERT here stops the test before it runs.
  void SetUp() override {
    path_ = mv::test::test_library("mv_probe");
    std::string error;
    lib_ = load_library(path_, &error);
    ASSERT_NE(lib_, nullptr) << path_ << ": " << error;
    // Both symbols must be found before the casts are used.
    resource_ = reinterpret_cast<ResourceFn>(find_symbol(lib_, "mv_probe_resource"));
    path_fn_ = reinterpret_cast<PathFn>(find_symbol(lib_, "mv_probe_path"));
    ASSERT_TRUE(resource_ && path_fn_);
  }
  void TearDown() override { unload_library(lib_); }

  using ResourceFn = int (*)(const char*, int, unsigned char*, int);
  using PathFn = int (*)(char*, int);
  std::string path_;
  LibraryHandle lib_ = nullptr;
  ResourceFn resource_ = nullptr;
  PathFn path_fn_ = nullptr;
};

TEST_F(ProbeLibrary, OwnPathIsTheLibrarysNotTheProgramsPath) {
  char buffer[4096];
  // n is taken as the length of the path written to buffer.
  int n = path_fn_(buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  std::string path(buffer, std::size_t(n));
  EXPECT_NE(path.find("mv_probe"), std::string::npos) << path;
  // The path must be the library's own, not the program's.
  EXPECT_EQ(path.find("mv_test_platform"), std::string::npos) << path;
  EXPECT_TRUE(file_exists(path)) << path;
}

TEST_F(ProbeLibrary, ReadsItsOwnResourceByTypeAndId) {
  unsigned char buffer[256];
#if defined(_WIN32)
  // Only this exact type and id pair returns data; any other pair gives -1.
  int n = resource_("MV1", 165, buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), std::size_t(n)), "Morvatone probe resource 0123456789");
  EXPECT_EQ(resource_("MV1", 166, buffer, sizeof buffer), -1);  // other id
  EXPECT_EQ(resource_("MV2", 165, buffer, sizeof buffer), -1);  // other type
#else
  EXPECT_EQ(resource_("MV1", 165, buffer, sizeof buffer), -1);  // no resources here
#endif
  // The program itself carries none: the lookup is not made in the program.
  std::vector<std::uint8_t> data;
  // The lookup in the program fails and leaves data empty.
  EXPECT_FALSE(own_resource("MV1", 165, data));
  EXPECT_TRUE(data.empty());
}

TEST(Platform, WildcardsMatchLikeFileSearches) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"patch.dat", "*.dat", true},   {"patch.data", "*.dat", false}, {"patch.dat", "p?tch.*", true},
      {"patch.dat", "*", true},       {"", "*", true},                {"a", "", false},
      {"[x].dat", "[x].dat", true},   {"abcabd", "*abd", true},       {"abc", "a*b*c*", true},
      {"abc", "a*b*d", false},        {"x", "??", false},
  };
  // "*abd" on "abcabd" needs the star to retry after a false start, and an empty pattern matches
  // no non-empty name.
  for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
#if defined(_WIN32)
  // Matching ignores case on Windows only.
  EXPECT_TRUE(wildcard_match("PATCH.DAT", "*.dat"));
#else
  EXPECT_FALSE(wildcard_match("PATCH.DAT", "*.dat"));
#endif
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a folder named after itself, so tests share no files.
    folder_ = mv::test::temp_file("files_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    ASSERT_TRUE(make_folder(folder_));
    // make_folder also returns true when the folder exists.
    ASSERT_TRUE(make_folder(folder_));  // already there: still true
  }
  std::string in_folder(const std::string& name) { return folder_ + path_separator() + name; }
  void write(const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen(in_folder(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::string folder_;
};

TEST_F(Files, FindFilesListsMatchingFilesOnlySorted) {
  write("b.sf2", "x");
  write("a.sf2", "x");
  write("a.sf2x", "x");
  write("notes.txt", "x");
  // A folder whose name matches the pattern must not be listed.
  ASSERT_TRUE(make_folder(in_folder("dir.sf2")));
  // Only files, sorted, with an exact extension match: "a.sf2x" is excluded.
  EXPECT_EQ(find_files(folder_, "*.sf2"), (std::vector<std::string>{"a.sf2", "b.sf2"}));
  EXPECT_EQ(find_files(folder_, "*.none"), std::vector<std::string>{});
  // A missing folder gives an empty list.
  EXPECT_EQ(find_files(in_folder("missing"), "*"), std::vector<std::string>{});
  EXPECT_TRUE(file_exists(in_folder("a.sf2")));
  // file_exists is false for a folder.
  EXPECT_FALSE(file_exists(in_folder("dir.sf2")));
  EXPECT_TRUE(file_time(in_folder("a.sf2")).has_value());
  EXPECT_GT(*file_time(in_folder("a.sf2")), 1500000000);  // after 2017
  EXPECT_FALSE(file_time(in_folder("missing")).has_value());
}

TEST_F(Files, SharedReadSeesWhatAnotherHandleKeepsWriting) {
  std::string path = in_folder("growing.wav");
  std::FILE* writer = std::fopen(path.c_str(), "wb");
  ASSERT_NE(writer, nullptr);
  std::fputs("first ", writer);
  std::fflush(writer);
  // The reader is opened while the writer still holds the file.
  std::FILE* reader = open_shared_read(path);
  ASSERT_NE(reader, nullptr);
  char buffer[64] = {};
  // Only the six bytes flushed so far are read.
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, reader), 6u);
  std::fputs("second", writer);
  std::fflush(writer);
  std::fseek(reader, 6, SEEK_SET);  // leave the end-of-file state
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, reader), 6u);
  EXPECT_STREQ(buffer, "second");
  std::fclose(reader);
  std::fclose(writer);
  // A missing file gives null.
  EXPECT_EQ(open_shared_read(in_folder("missing")), nullptr);
}

TEST(Platform, EnvironmentTellsMissingFromEmpty) {
#if defined(_WIN32)
  _putenv("MV_TEST_SET=value");
#else
  setenv("MV_TEST_SET", "value", 1);
#endif
  EXPECT_EQ(get_env("MV_TEST_SET"), std::optional<std::string>("value"));
  // An unset variable gives nullopt rather than an empty string.
  EXPECT_EQ(get_env("MV_TEST_NOT_SET_ANYWHERE"), std::nullopt);
}

TEST(Platform, ClockAdvancesWithSleep) {
  std::uint32_t before = milliseconds();
  sleep_ms(30);
  yield_thread();
  std::uint32_t elapsed = milliseconds() - before;  // wraps correctly
  // 25 leaves slack below the 30 ms sleep, and 5000 catches a broken clock.
  EXPECT_GE(elapsed, 25u);
  EXPECT_LT(elapsed, 5000u);
}

}  // namespace
}  // namespace mv::platform
