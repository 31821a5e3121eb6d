// A unit that captures traces for the panel ("Scope"): the panel takes the
// newest complete capture on the user-interface thread, never waiting for
// the audio thread and never making it wait.
#pragma once

#include <array>

namespace mv {

class TraceSource {
 public:
  static constexpr int kTraceLength = 102;
  using Trace = std::array<float, kTraceLength>;

  virtual ~TraceSource() = default;
  // True and both traces when a capture completed since the last call.
  virtual bool take_traces(Trace& a, Trace& b) = 0;
  // "IN STATE ERR!": the trigger came late while the input stood still.
  virtual bool trace_error() const = 0;
};

}  // namespace mv
