// Time to build (and tear down) the engine of a 1,000-module patch: ten
// containers of 98 "Float Adder" modules each (chains with extra lines
// forward, so adders get put in front of inputs), chained from container to
// container through their walls. The containers hold no voice source and are
// flattened into the top container.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "document/container.h"
#include "document/document.h"
#include "runtime/engine_build.h"
#include "document/plug.h"
#include "platform/platform.h"

namespace mv {
namespace {

constexpr int kBoxes = 10;
constexpr int kPerBox = 98;

CPlug2* named(CUG* m, const char* name) {
  for (std::size_t i = 0; i < m->PlugCount(); ++i)
    if (m->PlugAt(i)->IsDeclared() && m->PlugAt(i)->GetName() == name) return m->PlugAt(i);
  return nullptr;
}

CPlug2* spare_wall(CUG* m) {
  for (std::size_t i = 0; i < m->PlugCount(); ++i) {
    auto* io = dynamic_cast<CPlugIO2*>(m->PlugAt(i));
    if (io && !io->partner && io->lines.empty()) return io;
  }
  return nullptr;
}

struct Patch {
  Patch() {
    platform::set_message_boxes_silent(true);
    doc = std::make_unique<CMorvatoneDocBase>();
    std::unique_ptr<CDocOb> top = create_document_object("Container");
    doc->SetRoot(std::unique_ptr<CContainer>(static_cast<CContainer*>(top.release())));
    root = doc->GetRoot();
    root->SetTitle("Main");
    std::mt19937 rng(1);
    CUG* previous_last = nullptr;
    CContainer* previous_box = nullptr;
    for (int b = 0; b < kBoxes; ++b) {
      auto* box = static_cast<CContainer*>(root->InsertChild(create_document_object("Container")));
      std::vector<CUG*> adders;
      for (int i = 0; i < kPerBox; ++i)
        adders.push_back(static_cast<CUG*>(box->InsertChild(create_document_object("Float Adder"))));
      for (int i = 0; i + 1 < kPerBox; ++i) named(adders[i], "Out")->Connect(named(adders[i + 1], "In"));
      for (int k = 0; k < kPerBox; ++k) {
        const int i = static_cast<int>(rng() % kPerBox);
        const int j = static_cast<int>(rng() % kPerBox);
        if (i + 1 < j) named(adders[i], "Out")->Connect(named(adders[j], "In"));
      }
      if (previous_last) {
        // Out of the previous container, into this one.
        CPlug2* out_wall = spare_wall(previous_box->GetIoModule());
        named(previous_last, "Out")->Connect(out_wall);
        CPlug2* in_wall = spare_wall(box);
        out_wall->GetPartner()->Connect(in_wall);
        in_wall->GetPartner()->Connect(named(adders.front(), "In"));
      }
      previous_last = adders.back();
      previous_box = box;
    }
  }
  std::unique_ptr<CMorvatoneDocBase> doc;
  CContainer* root = nullptr;
};

Patch& patch() {
  static Patch p;
  return p;
}

int count_modules(CContainer* c) {
  int n = 0;
  for (std::size_t i = 0; i < c->ChildCount(); ++i) {
    if (auto* sub = dynamic_cast<CContainer*>(c->ChildAt(i))) n += 1 + count_modules(sub);
    else if (dynamic_cast<CUG*>(c->ChildAt(i))) ++n;
  }
  return n;
}

void BM_BuildEngine1000Modules(benchmark::State& state) {
  Patch& p = patch();
  EngineOwner owner;
  owner.set_host_block_size(512);
  std::size_t units = 0;
  for (auto _ : state) {
    if (!build_engine(p.root, owner)) {
      state.SkipWithError("build failed");
      break;
    }
    std::vector<ug_base*> all;
    owner.top_unit()->collect_units(all);
    units = all.size();
    owner.teardown_engine();
  }
  state.counters["modules"] = count_modules(p.root);
  state.counters["units"] = static_cast<double>(units);
}
BENCHMARK(BM_BuildEngine1000Modules)->Unit(benchmark::kMillisecond);

// The same with the master reset and every unit opened, as a resume does.
void BM_StartEngine1000Modules(benchmark::State& state) {
  Patch& p = patch();
  EngineOwner owner;
  owner.set_host_block_size(512);
  for (auto _ : state) {
    if (!owner.start_engine(p.root)) {
      state.SkipWithError("start failed");
      break;
    }
    owner.stop_engine();
  }
}
BENCHMARK(BM_StartEngine1000Modules)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mv

BENCHMARK_MAIN();
