// Loading time of a generated patch of 1,000 modules (sliders, VCAs and
// level adjusters wired in chains): reading and linking the archive, the
// whole document load, and writing it.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "document/document.h"
#include "document/patch_file.h"
#include "platform/platform.h"
#include "support/patch_samples.h"
#include "tools/patchwriter/patch_writer.h"

namespace {

// The static map keeps the written bytes for each module count, so generating and writing happen
// once and outside any timed loop; references stay valid because std::map elements do not move
// when later entries are added.
const std::vector<std::uint8_t>& patch_bytes(int modules) {
  static std::map<int, std::vector<std::uint8_t>> cache;
  auto it = cache.find(modules);
  if (it == cache.end()) it = cache.emplace(modules, mv::write_patch(mv::test::generated_patch(modules))).first;
  return it->second;
}

void BM_ReadPatch(benchmark::State& state) {
  const auto& bytes = patch_bytes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    mv::PatchReadResult r = mv::read_patch(bytes.data(), bytes.size());
    // A failed read stops the benchmark with an error instead of timing a failure path.
    if (r.status != mv::PatchReadStatus::ok) state.SkipWithError("read failed");
    // Using the root keeps the read from being optimised away.
    benchmark::DoNotOptimize(r.contents.root);
  }
  // This reports the archive size alongside the time.
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadPatch)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LoadDocument(benchmark::State& state) {
  // Silenced message boxes keep a load that reports problems from waiting for a user.
  mv::platform::set_message_boxes_silent(true);
  const auto& bytes = patch_bytes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    mv::CMorvatoneDocBase doc;
    if (!doc.LoadFromArchive(bytes.data(), bytes.size(), true)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(doc.GetRoot());
  }
}
BENCHMARK(BM_LoadDocument)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_WritePatch(benchmark::State& state) {
  // The patch is built before the loop, so only write_patch is timed.
  const mv::PatchContents patch = mv::test::generated_patch(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes = mv::write_patch(patch);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_WritePatch)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
