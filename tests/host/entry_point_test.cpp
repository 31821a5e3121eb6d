// The plug-in library's entry points as a host finds them.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/platform.h"
#include "platform/vst2.h"
#include "support/paths.h"

namespace mv::test {
namespace {

// The library sits in the shell folder under the build directory, with the platform's own library
// extension.
std::string plugin_path() {
  std::string sep(1, platform::path_separator());
#if defined(_WIN32)
  return build_dir() + sep + "shell" + sep + "morvatone.dll";
#else
  return build_dir() + sep + "shell" + sep + "morvatone.so";
#endif
}

std::atomic<int> g_version_calls{0};

// Answers every opcode with 0, so a version query sees a host from before VST 2; each such query
// is counted.
VstIntPtr VSTCALLBACK old_host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  if (opcode == audioMasterVersion) ++g_version_calls;
  return 0;  // a host from before VST 2
}

// Both exported names must resolve to the same address. Given the old host, the entry asks for the
// version exactly once and returns no effect, and given no callback at all it also returns null.
TEST(EntryPoint, BothNamesLeadToOneFunctionThatRefusesAnOldHost) {
  std::string error;
  platform::LibraryHandle lib = platform::load_library(plugin_path(), &error);
  ASSERT_NE(lib, nullptr) << error;
  void* modern = platform::find_symbol(lib, "VSTPluginMain");
  void* legacy = platform::find_symbol(lib, "main");
  ASSERT_NE(legacy, nullptr);
  ASSERT_NE(modern, nullptr);
  EXPECT_EQ(modern, legacy);
  auto entry = reinterpret_cast<VstPluginMainProc>(legacy);
  g_version_calls = 0;
  EXPECT_EQ(entry(old_host), nullptr);
  EXPECT_EQ(g_version_calls.load(), 1);
  EXPECT_EQ(entry(nullptr), nullptr);
  platform::unload_library(lib);
}

}  // namespace
}  // namespace mv::test
