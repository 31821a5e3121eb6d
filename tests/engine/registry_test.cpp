#include <gtest/gtest.h>

#include "engine/module_registry.h"
#include "engine/ug_base.h"
#include "platform/platform.h"

namespace mv {
namespace {

class ProbeUnit : public ug_base {
 public:
  void list_plugs(InterfaceObjectArray& d) override {
    d.emplace_back(nullptr, "In", DR_IN, DT_VOLTS);
    d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS);
  }
};

TEST(Registry, RegistrationCachesDeclarationsAndRefusesDuplicates) {
  platform::set_message_boxes_silent(true);
  registry().messages_allowed();
  platform::clear_message_sink();
  registry().register_module(std::make_unique<Module_Info>("Probe Type", 9001, 0x100, &make_unit<ProbeUnit>));
  Module_Info* info = registry().find("Probe Type");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->declarations.size(), 2u);
  EXPECT_EQ(info->declarations[0].flags, unsigned(IO_POLY_DEFAULT));  // construction rule
  EXPECT_EQ(registry().find("BI9001"), info);

  registry().register_module(std::make_unique<Module_Info>("Probe Type", 9002, 0, nullptr));
  EXPECT_EQ(registry().find("Probe Type"), info);
  auto shown = platform::message_sink();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "RegisterModule Error. Module found twice. Probe Type");
}

TEST(Registry, FileKindFoldersFollowTheLibrary) {
  ModuleRegistry r;
  r.set_library_path("C:\\Synths\\Pad.dll");
  EXPECT_EQ(r.kind_for_extension("WAV").folder, "C:\\Synths\\");
  EXPECT_EQ(r.kind_for_extension("dll").folder, "C:\\Synths\\Pad\\");
  EXPECT_EQ(r.kind_for_extension("xyz").description, "default");
  r.set_library_path("/usr/lib/vst/Pad.so");
  EXPECT_EQ(r.kind_for_extension("mid").folder, "/usr/lib/vst/");
  EXPECT_EQ(r.kind_for_extension("DLL").folder, "/usr/lib/vst/Pad/");
}

}  // namespace
}  // namespace mv
