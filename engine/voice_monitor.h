// "VoiceMonitor": the voice preparation gives a polyphonic container one,
// copied into every voice. It listens to the outputs by which the voice's
// sound leaves the voice path and asks the voice source to suspend the voice
// once they have been still for a sub-block after the note was released.
#pragma once

#include <climits>
#include <cstdint>

#include "engine/ug_base.h"

namespace mv {

struct Voice;

class ug_voice_monitor : public ug_base {
 public:
  // Plug 0 is never connected; plug 1 listens to every exit of the voice.
  enum PlugIndex : int { PN_OUT, PN_IN };
  static void declare(InterfaceObjectArray& d);

  ug_voice_monitor();
  ug_base* create() override { return new ug_voice_monitor(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;
  void wake() override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;
  // The slice, then the check whether the voice may be suspended.
  void process(int count) override;

 private:
  void count_down(int start, int count);
  void start_watching();

  int countdown_ = 0;
  bool running_ = false;
  // release_time of the voice when suspension was last asked for: asked once
  // per release.
  int asked_for_ = INT_MIN;
  Voice* voice_ = nullptr;
};

}  // namespace mv
