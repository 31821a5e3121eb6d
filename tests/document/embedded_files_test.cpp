// Files carried inside a patch: only bare names are written, only into the
// plug-in folder, and only written files are registered.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "document/document.h"
#include "document/embedded_files.h"
#include "engine/module_registry.h"
#include "platform/platform.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// The table fixes what is_plain_file_name accepts: a plain name, including non-ASCII bytes or one
// that merely starts with a reserved device word ("console.dll"). It refuses empty and dot names,
// either slash, drive prefixes, stream suffixes, a trailing dot or space, a reserved device name
// in any case with or without an extension, wildcard, pipe, quote, angle and control characters,
// an embedded NUL and names past the length limit.
TEST(EmbeddedFileNames, OnlyBareFileNamesAreAccepted) {
  struct Case {
    std::string name;
    bool plain;
  };
  // The last two cases bracket the limit: 251 letters plus ".dll" is 255 bytes and passes, while
  // 252 plus 4 is 256 and fails.
  const Case cases[] = {
      {"plugin.dll", true},
      {"My Plug-in v2.mvp", true},
      {"a.b.dll", true},
      {"\xC3\xBC.dll", true},
      {"console.dll", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../evil.dll", false},
      {"..\\evil.dll", false},
      {"sub/x.dll", false},
      {"sub\\x.dll", false},
      {"C:x.dll", false},
      {"C:\\Windows\\x.dll", false},
      {"/usr/lib/x.dll", false},
      {"\\\\server\\share\\x.dll", false},
      {"x.dll:stream", false},
      {"x.dll.", false},
      {"x.dll ", false},
      {"con.dll", false},
      {"CON", false},
      {"Com1.mvp", false},
      {"lpt9.dll", false},
      {"nul .dll", false},
      {"a|b.dll", false},
      {"a?b.dll", false},
      {"a*b.dll", false},
      {"a\"b.dll", false},
      {"a<b>.dll", false},
      {"tab\t.dll", false},
      {std::string("nul\0l.dll", 9), false},
      {std::string(252, 'a') + ".dll", false},
      {std::string(251, 'a') + ".dll", true},
  };
  // The name is printed between quotes so that a failing empty name, or one ending in a space or
  // tab, can be seen in the output.
  for (const Case& c : cases) EXPECT_EQ(is_plain_file_name(c.name), c.plain) << '"' << c.name << '"';
}

// Each test gets its own temporary folder holding a fake library dated an hour back, with the
// registry pointed at it; files from a patch are expected in a folder named after the library's
// stem beside it.
class EmbeddedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_message_boxes_silent(true);
    platform::clear_message_sink();
    // The steady-clock tick count and the test name keep runs from sharing a folder; remove_all
    // then clears anything left over from an earlier run.
    dir = fs::temp_directory_path() /
          ("mv_embedded_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    library = (dir / "Pad.so").string();
    std::ofstream(library) << "library";
    // Backdating the library by an hour lets a copy written just now count as newer, and one dated
    // five hours back count as older.
    fs::last_write_time(library, fs::file_time_type::clock::now() - std::chrono::hours(1));
    reg.set_library_path(library);
    // SetUp does not create this folder; the tests that read from it rely on take() making it.
    plugin_folder = dir / "Pad";
    // The stub records each path it is given and returns an empty pointer, so tests can count .mvp
    // hand-offs without loading anything.
    reg.mvp_loader = [this](const std::string& path) {
      loaded.push_back(path);
      return std::unique_ptr<Module_Info>();
    };
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::unique_ptr<imbedded_file> record(const std::string& name, const std::string& bytes) {
    return std::make_unique<imbedded_file>(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // SetUp silenced message boxes and cleared the sink, so this returns only the texts raised
  // during the current test, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& m : platform::message_sink()) out.push_back(m.text);
    return out;
  }

  ModuleRegistry reg;
  fs::path dir;
  fs::path plugin_folder;
  std::string library;
  std::vector<std::string> loaded;
};

// Of the seven records, three names carry path parts and are refused with one message each. Two
// are written: the .dll is registered as a file, and the .mvp goes to the loader. The other two
// stay in the store, because "upper.DLL" does not match ".dll". Written records leave the store's
// list, so find("good.dll") is null.
TEST_F(EmbeddedFiles, LibrariesGoIntoThePluginFolderOthersStayInTheList) {
  std::vector<std::unique_ptr<imbedded_file>> records;
  records.push_back(record("good.dll", "MZ-good"));
  records.push_back(record("../evil.dll", "bad"));
  records.push_back(record("sub/evil.mvp", "bad"));
  records.push_back(record("C:evil.dll", "bad"));
  records.push_back(record("sound.wav", "RIFF"));
  records.push_back(record("tool.mvp", "MZ-tool"));
  records.push_back(record("upper.DLL", "kept"));  // extensions compare case-sensitively
  EmbeddedFileStore store;
  store.take(std::move(records), reg, library);

  EXPECT_EQ(read(plugin_folder / "good.dll"), "MZ-good");
  EXPECT_EQ(read(plugin_folder / "tool.mvp"), "MZ-tool");
  EXPECT_FALSE(fs::exists(dir / "evil.dll"));
  EXPECT_FALSE(fs::exists(plugin_folder / "sub"));
  // Exactly two entries in the folder means no refused name reached disk or created a subfolder.
  EXPECT_EQ(std::distance(fs::directory_iterator(plugin_folder), fs::directory_iterator()), 2);

  const std::vector<std::string> files = reg.registered_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::path(files[0]), plugin_folder / "good.dll");
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(fs::path(loaded[0]), plugin_folder / "tool.mvp");

  const std::vector<std::string> shown = messages();
  // One message per refused name, in record order, so the first one names "../evil.dll".
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "Embedded file not installed: \"../evil.dll\" is not a plain file name.");

  ASSERT_EQ(store.records().size(), 2u);
  EXPECT_NE(store.find("sound.wav"), nullptr);
  EXPECT_NE(store.find("upper.DLL"), nullptr);
  EXPECT_EQ(store.find("good.dll"), nullptr);
}

// A second take() is ignored as a whole: its records are not kept, and its library is not written.
TEST_F(EmbeddedFiles, ALaterLoadKeepsTheFirstList) {
  EmbeddedFileStore store;
  std::vector<std::unique_ptr<imbedded_file>> first;
  first.push_back(record("a.wav", "1"));
  store.take(std::move(first), reg, library);
  std::vector<std::unique_ptr<imbedded_file>> second;
  second.push_back(record("b.wav", "2"));
  second.push_back(record("late.dll", "3"));
  store.take(std::move(second), reg, library);
  ASSERT_EQ(store.records().size(), 1u);
  EXPECT_EQ(store.records()[0]->name, "a.wav");
  EXPECT_FALSE(fs::exists(plugin_folder / "late.dll"));
}

// A regular file sits where the plug-in folder should be, so writing fails; the record gets a
// message and is not registered.
TEST_F(EmbeddedFiles, AFileThatCannotBeWrittenIsNotRegistered) {
  std::ofstream(plugin_folder.string()) << "a file where the folder should be";
  std::vector<std::unique_ptr<imbedded_file>> records;
  records.push_back(record("good.dll", "MZ"));
  EmbeddedFileStore store;
  store.take(std::move(records), reg, library);
  EXPECT_TRUE(reg.registered_files().empty());
  const std::vector<std::string> shown = messages();
  ASSERT_EQ(shown.size(), 1u);
  // rfind with position 0 is a starts-with test; the rest of the message holds a path that changes
  // on every run.
  EXPECT_EQ(shown[0].rfind("Embedded file not installed: can't write ", 0), 0u) << shown[0];
}

// "new.dll" was written just now, so it is newer than the hour-old library and is kept. "old.dll"
// is five hours old, older than the library, so it is overwritten with the patch's bytes.
TEST_F(EmbeddedFiles, ExistingCopyIsReplacedOnlyWhenOlderThanTheLibrary) {
  fs::create_directories(plugin_folder);
  std::ofstream(plugin_folder / "new.dll") << "newer copy";
  std::ofstream(plugin_folder / "old.dll") << "older copy";
  fs::last_write_time(plugin_folder / "old.dll", fs::file_time_type::clock::now() - std::chrono::hours(5));
  std::vector<std::unique_ptr<imbedded_file>> records;
  records.push_back(record("new.dll", "from patch"));
  records.push_back(record("old.dll", "from patch"));
  EmbeddedFileStore store;
  store.take(std::move(records), reg, library);
  EXPECT_EQ(read(plugin_folder / "new.dll"), "newer copy");
  EXPECT_EQ(read(plugin_folder / "old.dll"), "from patch");
  EXPECT_EQ(reg.registered_files().size(), 2u);  // both copies are there to use
}

// Host only counts the records the document passes to it.
class Host : public DocumentHost {
 public:
  void take_embedded_files(std::vector<std::unique_ptr<imbedded_file>> files) override {
    taken += files.size();
  }
  std::size_t taken = 0;
};

// HandEmbeddedFiles passes its records to the DocumentHost given to the document's constructor.
TEST(EmbeddedFilesHandOver, TheDocumentHandsTheRecordsToItsApplication) {
  Host host;
  CMorvatoneDocBase doc(&host);
  std::vector<std::unique_ptr<imbedded_file>> files;
  files.push_back(std::make_unique<imbedded_file>("x.wav", std::vector<std::uint8_t>{1, 2}));
  doc.HandEmbeddedFiles(std::move(files));
  EXPECT_EQ(host.taken, 1u);
}

}  // namespace
}  // namespace mv
