// What display units publish for the panel. The audio thread writes, the
// user-interface thread reads when the unit's module is refreshed, without
// a lock: every value is an atomic, so a read mid-write sees either value.
#pragma once

#include <array>
#include <atomic>

namespace mv {

// A unit whose one display value the panel shows (LED, meters).
class DisplayUnit {
 public:
  virtual ~DisplayUnit() = default;
  virtual float display_value() const = 0;
};

// The two traces of a "Scope" as the panel draws them: its module copies
// each finished capture here at refresh, on the user-interface thread.
struct ScopeTraces {
  static constexpr int kLength = 104;
  std::array<std::atomic<float>, kLength> a{};
  std::array<std::atomic<float>, kLength> b{};
  // "IN STATE ERR!": the trigger came late while the input stood still.
  std::atomic<bool> error{false};
};

}  // namespace mv
