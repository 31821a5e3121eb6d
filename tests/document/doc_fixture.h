// Small module types and a document fixture for the document tests. The
// test types carry one plug of every kind the connection rules look at;
// containers, IO modules, lines and "Patch Select" are the real types.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/doc_ob.h"
#include "document/document.h"
#include "document/line.h"
#include "document/plug.h"
#include "document/ug.h"
#include "engine/module_registry.h"
#include "platform/platform.h"

namespace mv::test {

// A source with one plug of every kind the rules look at.
inline void declare_source(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Text Out", DR_OUT, DT_TEXT);
  d.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI);
  d.emplace_back(nullptr, "UI Out", DR_OUT, DT_VOLTS, "", "", 0x400);
  d.emplace_back(nullptr, "Choice", DR_OUT, DT_ENUM, "0", "", 0x20);
  d.emplace_back(nullptr, "Level", DR_IN, DT_VOLTS, "5", "10,0,10,0");
  d.emplace_back(nullptr, "UI Text Out", DR_OUT, DT_TEXT, "", "", 0x400);
}

// A sink with inputs of every kind.
inline void declare_sink(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Signal", DR_IN, DT_VOLTS);
  d.emplace_back(nullptr, "File", DR_IN, DT_TEXT, "popcorn", "mid", 0x10);
  d.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI);
  d.emplace_back(nullptr, "UI In", DR_IN, DT_VOLTS, "", "", 0x400);
  d.emplace_back(nullptr, "Type", DR_IN, DT_ENUM, "0", "LP,HP,BP");
  d.emplace_back(nullptr, "Type2", DR_IN, DT_ENUM, "0", "LP,HP,Notch");  // differs only in the last label
  d.emplace_back(nullptr, "Mode", DR_IN, DT_ENUM, "0", "A,B");
  d.emplace_back(nullptr, "Gain", DR_IN, DT_VOLTS, "0", "100, 0, 5, -5");
  d.emplace_back(nullptr, "Result", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "UI Text", DR_IN, DT_TEXT, "", "", 0x400);
}

// A gate with an autoduplicating, nameable input list and an "{AUTO}" choice.
inline void declare_mixer(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Spare Input", DR_IN, DT_VOLTS, "0", "", 0x4C);
  d.emplace_back(nullptr, "Choose", DR_IN, DT_ENUM, "0", "{AUTO}");
  d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS);
}

// Records the notifications it hears.
class Recorder : public Notifiable {
 public:
  struct Heard {
    Notifier* from;
    int code;
    NotifyArg arg;
  };
  void OnNotify(Notifier* n, int code, const NotifyArg& arg) override { heard.push_back({n, code, arg}); }
  std::vector<int> codes() const {
    std::vector<int> out;
    for (const auto& h : heard) out.push_back(h.code);
    return out;
  }
  std::vector<Heard> heard;
};

class FakeHost : public DocumentHost {
 public:
  bool engine_running() const override { return running; }
  void stop_engine() override {
    running = false;
    ++stops;
  }
  void restart_engine() override {
    running = true;
    ++restarts;
  }
  void send_plug_value(ug_base*, int index, const std::string& text) override { sent.push_back({index, text}); }
  bool running = false;
  int stops = 0;
  int restarts = 0;
  std::vector<std::pair<int, std::string>> sent;
};

inline void register_test_types() {
  static const bool done = [] {
    platform::set_message_boxes_silent(true);
    ModuleRegistry& r = registry();
    r.messages_allowed();
    auto add = [&](const char* name, std::uint32_t flags, DocFactory doc, DeclareFn declare) {
      if (r.find(name)) return;
      auto info = std::make_unique<Module_Info>(name, -1, flags, nullptr, doc);
      info->declare = declare;
      r.register_module(std::move(info));
    };
    add("Test Source", 0x100, nullptr, &declare_source);
    add("Test Sink", 0x100, nullptr, &declare_sink);
    add("Test Mixer", 0x100, nullptr, &declare_mixer);
    return true;
  }();
  (void)done;
}

// A document whose root is a "Container" named "Main".
class DocFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    register_test_types();
    doc = std::make_unique<CMorvatoneDocBase>(&host);
    doc->SetRoot(make_container());
    root = doc->GetRoot();
    root->SetTitle("Main");
    platform::clear_message_sink();
  }
  void TearDown() override { doc.reset(); }

  static std::unique_ptr<CContainer> make_container() {
    std::unique_ptr<CDocOb> object = create_document_object("Container");
    return std::unique_ptr<CContainer>(static_cast<CContainer*>(object.release()));
  }

  // A new module of the type, inserted into the container.
  CUG* add(const std::string& type, CContainer* into = nullptr) {
    std::unique_ptr<CDocOb> object = create_document_object(type);
    EXPECT_NE(object, nullptr) << type;
    return static_cast<CUG*>((into ? into : root)->InsertChild(std::move(object)));
  }
  CContainer* add_container(CContainer* into = nullptr) {
    return static_cast<CContainer*>((into ? into : root)->InsertChild(make_container()));
  }

  // The nth plug of that name.
  static CPlug2* plug(CUG* module, const std::string& name, int nth = 0) {
    for (std::size_t i = 0; i < module->PlugCount(); ++i) {
      CPlug2* p = module->PlugAt(i);
      if (p->IsDeclared() && p->GetName() == name && nth-- == 0) return p;
    }
    ADD_FAILURE() << "no plug " << name << " on " << module->GetTitle();
    return nullptr;
  }
  static int count_plugs(CUG* module, std::uint16_t index) {
    int n = 0;
    for (std::size_t i = 0; i < module->PlugCount(); ++i) n += module->PlugAt(i)->plug_index == index;
    return n;
  }
  static int count_spares(CUG* module) {
    int n = 0;
    for (std::size_t i = 0; i < module->PlugCount(); ++i) n += module->PlugAt(i)->IsSpare();
    return n;
  }
  static std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& m : platform::message_sink()) out.push_back(m.text);
    return out;
  }

  FakeHost host;
  std::unique_ptr<CMorvatoneDocBase> doc;
  CContainer* root = nullptr;
};

}  // namespace mv::test
