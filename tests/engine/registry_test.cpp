/*
 * Exercises the module registry. Registering a record caches its plug declarations, taken either
 * from a unit its factory builds or from its declare function. Records are found by type name or
 * by "BI" followed by their decimal index. A repeated name keeps the first record and raises one
 * error message. Messages are queued until messages_allowed is called. Document objects are made
 * through per-record or registry-wide hooks, and registering and finding must work from many
 * threads at once. File kinds take their folders from the library path.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/module_registry.h"
#include "engine/ug_base.h"
#include "platform/platform.h"

namespace mv {
namespace {

// With two volts plugs, the cached declarations of a record built from this unit have two entries.
class ProbeUnit : public ug_base {
 public:
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS);
    d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS);
  }
};

// This is the declare function for a record with no unit factory; it gives that record one MIDI
// output.
void declare_probe(InterfaceObjectArray& d) { d.emplace_back(nullptr, "Only", DR_OUT, DT_MIDI); }

class Registry : public ::testing::Test {
 protected:
  // Messages are allowed before the sink is cleared. This drops anything the global registry had
  // queued, so each test counts only its own messages.
  void SetUp() override {
    platform::set_message_boxes_silent(true);
    registry().messages_allowed();
    platform::clear_message_sink();
  }
};

TEST_F(Registry, RegistrationCachesDeclarationsFromTheUnitOrTheRecord) {
  registry().register_module(std::make_unique<Module_Info>("Probe Type", 9001, 0x100, &make_unit<ProbeUnit>));
  Module_Info* info = registry().find("Probe Type");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->declarations.size(), 2u);
  // No flags were given, so the construction rule supplies IO_POLY_DEFAULT.
  EXPECT_EQ(info->declarations[0].flags, unsigned(IO_POLY_DEFAULT));  // construction rule
  // "BI" plus the index 9001 reaches the same record as the name.
  EXPECT_EQ(registry().find("BI9001"), info);
  EXPECT_NE(registry().create_unit("Probe Type"), nullptr);

  // With a null factory, the declarations come from declare, and create_unit returns null.
  auto unitless = std::make_unique<Module_Info>("Probe Unitless", 9003, 0x100, nullptr);
  unitless->declare = &declare_probe;
  registry().register_module(std::move(unitless));
  info = registry().find("Probe Unitless");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->declarations.size(), 1u);
  EXPECT_EQ(info->declarations[0].name, "Only");
  EXPECT_EQ(registry().create_unit("Probe Unitless"), nullptr);
  EXPECT_EQ(registry().create_unit("No Such Type"), nullptr);
}

TEST_F(Registry, SecondRecordOfANameIsReportedAndDropped) {
  Module_Info* vca = registry().find("VCA");
  ASSERT_NE(vca, nullptr);
  // The duplicate has a different index, 9002. The first VCA record stays unchanged, with index
  // 13, and exactly one message is shown.
  registry().register_module(std::make_unique<Module_Info>("VCA", 9002, 0, nullptr));
  EXPECT_EQ(registry().find("VCA"), vca);
  EXPECT_EQ(vca->index, 13);
  auto shown = platform::message_sink();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "RegisterModule Error. Module found twice. VCA");

  // An empty name is dropped silently (the table's second empty record).
  registry().register_module(std::make_unique<Module_Info>("", 9004, 0, nullptr));
  EXPECT_EQ(platform::message_sink().size(), 1u);
  // The empty name still finds the first empty-named record, index 10.
  EXPECT_EQ(registry().find("")->index, 10);
}

TEST_F(Registry, LookupByNumber) {
  // Leading zeros are accepted ("BI013"). A sign, a space, trailing characters, a lowercase
  // prefix, an overflowing number and an unused or empty-named index all give null.
  struct Case {
    const char* name;
    const char* found;  // null: nothing
  } cases[] = {
      {"BI13", "VCA"},        {"BI0", "Oscillator"},   {"BI1", "Audio Out"},   {"BI112", "Ceil"},
      {"BI113", "Plugin"},    {"BI125", "Step Counter2"}, {"BI013", "VCA"},
      {"BI119", nullptr},     // unused index
      {"BI10", nullptr},      // the empty-named record
      {"BI88", nullptr},      // the second empty-named record was never kept
      {"BI126", nullptr},     {"BI-1", nullptr},       {"BI", nullptr},        {"BIx", nullptr},
      {"BI13x", nullptr},     {"BI 13", nullptr},      {"BI+13", nullptr},     {"BI99999999999999999999", nullptr},
      {"bi13", nullptr},      {"***", nullptr},        {"BIBI13", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Module_Info* info = registry().find(c.name);
    if (!c.found) {
      EXPECT_EQ(info, nullptr);
    } else {
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->type_name(), c.found);
    }
  }
  // Unused and negative indices give an empty name.
  EXPECT_EQ(registry().name_of_index(-1), "");
  EXPECT_EQ(registry().name_of_index(119), "");
}

TEST_F(Registry, DisplayNamesAndGroups) {
  EXPECT_EQ(registry().find("ADSR")->display_name(), "ADSR");
  EXPECT_EQ(registry().find("ADSR")->group(), "Waveform");
  EXPECT_EQ(registry().find("8 Stage Env")->group(), "Waveform");
  EXPECT_EQ(registry().find("Phase Dist Osc")->display_name(), "Phase Dist Osc");
  EXPECT_EQ(registry().find("Phase Dist Osc")->group(), "Waveform");
  EXPECT_EQ(registry().find("Oscillator")->group(), "Waveform");
  EXPECT_EQ(registry().find("VCA")->group(), "");
  EXPECT_EQ(registry().find("Slider")->document_class, "Ctl_Slider");
  EXPECT_EQ(registry().find("Feedback Delay")->document_class, "CFeedbackDelay");
  // This record has no group, and its display name falls back to its type name.
  Module_Info missing_resource("Probe Named", 1, 0, nullptr, nullptr, "", 4242, 4243);
  EXPECT_EQ(missing_resource.display_name(), "Probe Named");
  EXPECT_EQ(missing_resource.group(), "");
}

TEST_F(Registry, DocumentObjectsComeThroughTheDocumentHooks) {
  // These are static so that the capture-less lambdas below can use them as plain function hooks.
  static int plain_calls = 0, own_calls = 0, inits = 0;
  static int tokens[2];
  // A local registry leaves the global one untouched.
  ModuleRegistry r;
  EXPECT_EQ(r.create_document_object("Anything"), nullptr);
  r.register_module(std::make_unique<Module_Info>("Plain", 1, 0, nullptr));
  EXPECT_EQ(r.create_document_object("Plain"), nullptr);  // no factory known yet
  // This record has its own document factory, so the registry-wide hook is not used for it. The
  // init hook still runs for it, which is why inits reaches 2.
  r.register_module(std::make_unique<Module_Info>("Own", 2, 0, nullptr, [](Module_Info*) {
    ++own_calls;
    return reinterpret_cast<CDocOb*>(&tokens[1]);
  }));
  // The first hook makes objects for records without their own factory. The second runs on every
  // object created.
  r.set_document_hooks(
      [](Module_Info*) {
        ++plain_calls;
        return reinterpret_cast<CDocOb*>(&tokens[0]);
      },
      [](CDocOb*) { ++inits; });
  EXPECT_EQ(r.create_document_object("Plain"), reinterpret_cast<CDocOb*>(&tokens[0]));
  EXPECT_EQ(r.create_document_object("BI2"), reinterpret_cast<CDocOb*>(&tokens[1]));
  EXPECT_EQ(r.create_document_object("Missing"), nullptr);
  EXPECT_EQ(plain_calls, 1);
  EXPECT_EQ(own_calls, 1);
  EXPECT_EQ(inits, 2);
}

// Messages raised while the library loads wait until the host has called in.
TEST_F(Registry, MessagesWaitUntilAllowed) {
  // A new registry starts with messages disallowed. The duplicate and the report are queued and
  // shown in order once messages_allowed is called. After that, each report shows at once.
  ModuleRegistry r;
  r.register_module(std::make_unique<Module_Info>("Twice", 1, 0, nullptr));
  r.register_module(std::make_unique<Module_Info>("Twice", 2, 0, nullptr));
  r.report("Another");
  EXPECT_TRUE(platform::message_sink().empty());
  r.messages_allowed();
  auto shown = platform::message_sink();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "RegisterModule Error. Module found twice. Twice");
  EXPECT_EQ(shown[1].text, "Another");
  r.report("Now");
  EXPECT_EQ(platform::message_sink().size(), 3u);
}

// Hosts may create plug-in instances from several threads at once.
TEST_F(Registry, ConcurrentUse) {
  ModuleRegistry local;
  constexpr int kThreads = 8, kPerThread = 50;
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &local, &missing] {
      for (int i = 0; i < kPerThread; ++i) {
        // Every thread registers the same names: one wins, the rest are
        // reported; and its own names.
        local.register_module(
            std::make_unique<Module_Info>("Shared " + std::to_string(i), i, 0, &make_unit<ProbeUnit>));
        local.register_module(std::make_unique<Module_Info>("T" + std::to_string(t) + "/" + std::to_string(i),
                                                            1000 + t * kPerThread + i, 0, &make_unit<ProbeUnit>));
        // Whichever thread's record wins, find must return it with its two declarations already
        // cached.
        const Module_Info* shared = local.find("Shared " + std::to_string(i));
        if (!shared || shared->declarations.size() != 2) ++missing;
        if (!registry().find("VCA") || !registry().find("BI13")) ++missing;
        // Each call is a duplicate in the global registry. Messages there were allowed in SetUp,
        // so each one reaches the sink at once.
        registry().register_module(std::make_unique<Module_Info>("VCA", 13, 0, nullptr));
        (void)local.all();
        (void)local.find("BI" + std::to_string(1000 + i));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(missing.load(), 0);
  // 50 shared names plus 8 × 50 per-thread names gives 450 records.
  EXPECT_EQ(local.all().size(), size_t(kPerThread + kThreads * kPerThread));
  // Each losing "Shared" registration and every "VCA" was reported once.
  EXPECT_EQ(platform::message_sink().size(), size_t(kThreads * kPerThread));
  local.messages_allowed();
  // Each shared name loses 7 registrations, 7 × 50 = 350, so 400 + 350 = 750 messages are shown
  // once the queue is released.
  EXPECT_EQ(platform::message_sink().size(), size_t(kThreads * kPerThread + (kThreads - 1) * kPerThread));
}

// Every kind's folder is the library's directory, except dll, whose folder is a subfolder named
// after the library without its extension. Extension lookup ignores case, unknown extensions give
// the "default" kind, and the separator follows the library path.
TEST(RegistryFiles, FileKindFoldersFollowTheLibrary) {
  ModuleRegistry r;
  r.set_library_path("C:\\Synths\\Pad.dll");
  EXPECT_EQ(r.kind_for_extension("WAV").folder, "C:\\Synths\\");
  EXPECT_EQ(r.kind_for_extension("dll").folder, "C:\\Synths\\Pad\\");
  EXPECT_EQ(r.kind_for_extension("xyz").description, "default");
  EXPECT_EQ(r.kind_for_extension("xyz").folder, "C:\\Synths\\");
  for (const FileKind& kind : r.file_kinds())
    EXPECT_EQ(kind.folder, kind.extension == "dll" ? "C:\\Synths\\Pad\\" : "C:\\Synths\\") << kind.description;
  r.set_library_path("/usr/lib/vst/Pad.so");
  EXPECT_EQ(r.kind_for_extension("mid").folder, "/usr/lib/vst/");
  EXPECT_EQ(r.kind_for_extension("DLL").folder, "/usr/lib/vst/Pad/");
  EXPECT_EQ(r.kind_for_extension("Dll").description, "Plugin");
}

TEST(RegistryFiles, AModulesFileIsLookedForInItsKindsFolder) {
  ModuleRegistry r;
  r.set_library_path("/usr/lib/vst/Pad.so");
  const char s = platform::path_separator();
  // Both separators are mapped to the platform's own, so the expected paths hold on any platform.
  auto native = [s](std::string p) {
    for (char& c : p)
      if (c == '/' || c == '\\') c = s;
    return p;
  };
  struct Case {
    const char* name;
    const char* extension;
    std::string path;
  };
  // A bare name gets the kind's folder and the extension. A relative name is joined to the folder.
  // An absolute path is kept, and gets the extension only when it has none ("intro.MID" keeps its
  // own). An empty name gives an empty path.
  for (const Case& c : {Case{"popcorn", "mid", native("/usr/lib/vst/popcorn.mid")},
                        Case{"songs\\intro.MID", "mid", native("/usr/lib/vst/songs/intro.MID")},
                        Case{"/home/me/kick.wav", "wav", native("/home/me/kick.wav")},
                        Case{"C:\\Samples\\kick", "wav", native("C:/Samples/kick.wav")},
                        Case{"", "wav", ""}})
    EXPECT_EQ(r.media_path(c.name, c.extension), c.path) << c.name;
}

}  // namespace
}  // namespace mv
