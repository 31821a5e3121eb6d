// The whole host path (support/host_path.h) over the committed patches and
// over every input the whole-path fuzz target has found a fault with: each
// comes up or is refused, plays and closes without a fault, and hands the
// host only finite samples. The sanitizer builds run the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "document/container.h"
#include "document/patch_file.h"
#include "document/plug.h"
#include "engine/module_registry.h"
#include "engine/ug_base.h"
#include "platform/platform.h"
#include "support/host_path.h"
#include "tools/patchwriter/patch_writer.h"

namespace mv::test {
namespace {

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<std::filesystem::path> files_in(const std::string& folder) {
  std::vector<std::filesystem::path> out;
  const std::filesystem::path dir = std::filesystem::path(MV_SOURCE_DIR) / folder;
  if (std::filesystem::is_directory(dir))
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

class HostPath : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_message_boxes_silent(true);
    platform::clear_message_sink();
  }
  void TearDown() override { platform::clear_message_sink(); }
};

// The patch reader's files (most have no container to play) and the seeds
// of the whole-path target (one playable patch per module type).
TEST_F(HostPath, EveryCommittedPatchComesUpOrIsRefusedPlaysAndCloses) {
  for (const char* folder : {"tests/data/patches", "tests/data/plugin_seeds"}) {
    const auto files = files_in(folder);
    ASSERT_FALSE(files.empty()) << folder;
    for (const auto& file : files) {
      SCOPED_TRACE(file.filename().string());
      const std::vector<std::uint8_t> bytes = bytes_of(file);
      const HostPathResult r = play_host_path(bytes.data(), bytes.size());
      EXPECT_TRUE(r.finite);
      if (std::string(folder) == "tests/data/plugin_seeds") {
        EXPECT_TRUE(r.loaded);
        EXPECT_TRUE(r.engine);
      }
    }
  }
}

TEST_F(HostPath, InputsTheFuzzTargetFoundFaultsWithPlayOrAreRefusedSafely) {
  for (const auto& file : files_in("tests/data/plugin_path")) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<std::uint8_t> bytes = bytes_of(file);
    const HostPathResult r = play_host_path(bytes.data(), bytes.size());
    EXPECT_TRUE(r.finite);
  }
}

std::unique_ptr<CContainer> new_container(const std::string& title) {
  std::unique_ptr<CDocOb> object(registry().create_document_object("Container"));
  std::unique_ptr<CContainer> c(static_cast<CContainer*>(object.release()));
  c->SetTitle(title);
  return c;
}

// The container's free wall plug on the inside.
CPlug2* spare_inside(CContainer& c) {
  CUG* io = c.GetIoModule();
  for (std::size_t i = 0; i < io->PlugCount(); ++i)
    if (auto* p = dynamic_cast<CPlugIO2*>(io->PlugAt(i)); p && !p->partner && p->lines.empty()) return p;
  return nullptr;
}

// Host MIDI and the first audio input feed the module's inputs of those
// kinds, its first two audio outputs are the plug-in's outputs.
void wire_to_host(CContainer* top, CUG* m) {
  std::vector<CPlug2*> plugs;
  for (std::size_t i = 0; i < m->PlugCount(); ++i) plugs.push_back(m->PlugAt(i));
  int outputs = 0;
  bool audio_in = false;
  for (CPlug2* plug : plugs) {
    if (!plug->IsDeclared() || (plug->GetFlags() & IO_UI_COMMUNICATION)) continue;
    const int type_of = plug->GetDataType();
    const int direction = plug->GetDirection();
    if (direction == DR_OUT && type_of == DT_VOLTS && outputs < 2) {
      if (CPlug2* wall = spare_inside(*top); wall && plug->Connect(wall)) ++outputs;
    } else if (direction == DR_IN && (type_of == DT_MIDI || (type_of == DT_VOLTS && !audio_in))) {
      if (CPlug2* wall = spare_inside(*top); wall && wall->Connect(plug) && type_of == DT_VOLTS) audio_in = true;
    }
  }
}

// Root "Main", ready for the plug-in's container.
PatchContents seed_frame() {
  PatchContents p;
  p.header.unique_id_text = "Seed";
  p.header.option_flags = 1 | 2;
  p.header.program_count = 4;
  p.root = new_container("Main");
  return p;
}

// A module of the type (null for a type that makes other objects).
CUG* add_module(CContainer* into, const Module_Info& type) {
  std::unique_ptr<CDocOb> object(registry().create_document_object(type.type_name()));
  if (!dynamic_cast<CUG*>(object.get())) return nullptr;
  return static_cast<CUG*>(into->InsertChild(std::move(object)));
}

// A playable patch around one module of the type.
PatchContents seed_patch(const Module_Info& type) {
  PatchContents p = seed_frame();
  auto* top = static_cast<CContainer*>(p.root->InsertChild(new_container("Seed")));
  if (CUG* m = add_module(top, type)) wire_to_host(top, m);
  return p;
}

// One module of every type (voice sources each in a container of its own),
// the first audio output of each feeding the first audio input of the next.
PatchContents every_type_patch(const std::vector<Module_Info*>& types) {
  PatchContents p = seed_frame();
  auto* top = static_cast<CContainer*>(p.root->InsertChild(new_container("Every Type")));
  CPlug2* previous_out = nullptr;
  for (Module_Info* type : types) {
    CContainer* into = top;
    if (type->flags & MT_VOICE_SOURCE)
      into = static_cast<CContainer*>(top->InsertChild(new_container(type->type_name() + " voice")));
    CUG* m = add_module(into, *type);
    if (!m) continue;
    if (into == top) wire_to_host(top, m);
    CPlug2* in = nullptr;
    CPlug2* out = nullptr;
    for (std::size_t i = 0; i < m->PlugCount(); ++i) {
      CPlug2* plug = m->PlugAt(i);
      if (!plug->IsDeclared() || plug->GetDataType() != DT_VOLTS) continue;
      if (!in && plug->GetDirection() == DR_IN) in = plug;
      if (!out && plug->GetDirection() == DR_OUT) out = plug;
    }
    if (previous_out && in && into == top) previous_out->Connect(in);
    if (out && into == top) previous_out = out;
  }
  return p;
}

// Writes the whole-path target's seeds into MV_SEED_DIR (run with
// --gtest_also_run_disabled_tests).
TEST_F(HostPath, DISABLED_WriteSeeds) {
  const auto dir = platform::get_env("MV_SEED_DIR");
  if (!dir) GTEST_SKIP() << "MV_SEED_DIR not set";
  auto save = [&](const std::string& name, const PatchContents& patch) {
    const std::vector<std::uint8_t> bytes = write_patch(patch);
    std::ofstream out(*dir + "/" + name + ".dat", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
  };
  std::vector<Module_Info*> types;
  for (Module_Info* type : registry().all()) {
    if (!(type->flags & MT_INSERTABLE) || (type->flags & MT_CONTAINER_BITS)) continue;
    if (type->type_name().rfind("Test ", 0) == 0) continue;  // this program's own
    types.push_back(type);
    std::unique_ptr<ug_base> unit(type->create_ug());
    if (!unit) continue;
    std::string name = type->type_name();
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    save(name, seed_patch(*type));
  }
  save("every_type", every_type_patch(types));
}

}  // namespace
}  // namespace mv::test
