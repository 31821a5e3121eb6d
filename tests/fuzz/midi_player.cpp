// Fuzz target: any file given to "MIDI Player" plays (or is refused) without
// a crash, a read outside the image, a hang or a request to stop the engine.
// The format's low byte (unused by the player) picks loop mode and whether
// the file's tempo is ignored.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/engine_test_units.h"
#include "support/paths.h"
#include "support/unit_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = mv::test::temp_file("fuzz.mid");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  const int settings = size > 9 ? data[9] : 0;

  mv::test::UnitHarness h(8000.0f, 64);
  auto* sink = h.add<mv::test::TestMidiSink>();
  mv::ug_base* player = h.add("MIDI Player");
  h.connect(player, 2, sink, 0);
  h.set(player, 0, path);
  h.set(player, 1, "12");
  h.set(player, 3, (settings & 2) ? "1" : "0");
  h.set(player, 4, (settings & 1) ? "1" : "0");
  h.start();
  h.skip(3 * 8000);
  if (h.master().stop_requested.load()) __builtin_trap();
  for (const auto& [clock, message] : sink->received)
    if (!(message & 0x80) || (message & 0xFF808000) != 0) __builtin_trap();
  return 0;
}
