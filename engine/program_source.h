// A unit that selects programs ("Patch Select"): its document module reads
// the program at refresh (user-interface thread) and switches its container
// to it, after the engine has.
#pragma once

namespace mv {

class program_source {
 public:
  virtual ~program_source() = default;
  // Any thread.
  virtual int current_program() const = 0;
};

}  // namespace mv
