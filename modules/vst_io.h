// "VST Input" and "VST Output": the units through which the host's audio and
// MIDI enter and leave the engine. The effect hands them the host's channel
// pointers at the start of every audio call; they copy between those and
// their plugs' sample blocks as the engine runs its slices.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

namespace mv {

class ug_vst_in;
class ug_vst_out;

// Implemented by the object that owns the engine of a plug-in instance: the
// units tell it when they open and close, so the effect can reach them.
class VstIoHost {
 public:
  virtual ~VstIoHost() = default;
  // Null when the unit closes.
  virtual void set_vst_in(ug_vst_in* unit) = 0;
  virtual void set_vst_out(ug_vst_out* unit) = 0;
  // "VST Output" wrote 0 in place of count NaN or infinite samples. Audio
  // thread, only when it happened.
  virtual void count_non_finite(std::uint64_t /*count*/) {}
};

// Plug 0 "MIDI Out" (host MIDI), plugs 1... "Audio" (one per host input).
class ug_vst_in : public ug_base {
 public:
  enum PlugIndex : int { PN_MIDI_OUT, PN_AUDIO };
  static void declare(InterfaceObjectArray& d);

  ug_vst_in();
  ~ug_vst_in() override;
  ug_base* create() override { return new ug_vst_in(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;
  void close() override;

  // Audio channels the unit has (its audio plugs).
  int channel_count() const { return plug_count() > 0 ? plug_count() - 1 : 0; }
  // The host's input pointers for this call; channels beyond host_count
  // read silence. Audio thread.
  void set_host_buffers(float* const* inputs, int host_count);
  // Host MIDI goes here (plug 0's buffer).
  UPlug* midi_out() const { return plug_count() > 0 ? plugs[PN_MIDI_OUT] : nullptr; }

  void sub_process(int start, int count);

 private:
  std::vector<const float*> host_channels_;
};

// Plug 0 "MIDI In" (MIDI for the host), plugs 1... "Audio" (one per host
// output).
class ug_vst_out : public ug_base {
 public:
  enum PlugIndex : int { PN_MIDI_IN, PN_AUDIO };
  static void declare(InterfaceObjectArray& d);

  ug_vst_out();
  ~ug_vst_out() override;
  ug_base* create() override { return new ug_vst_out(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  void open() override;
  void close() override;

  int channel_count() const { return plug_count() > 0 ? plug_count() - 1 : 0; }
  // The host's output pointers for this call and what the call asks for:
  // replacing overwrites the host's samples, otherwise they are added to.
  // Channels beyond host_count are not written. Audio thread.
  void set_host_buffers(float* const* outputs, int host_count, bool replacing, int frames);
  // After the engine ran the call: the samples the unit did not write while
  // it rested (every input still) get the inputs' last values.
  void finish_host_block();
  UPlug* midi_in() const { return plug_count() > 0 ? plugs[PN_MIDI_IN] : nullptr; }
  // Samples this unit replaced with 0 because they were NaN or infinite:
  // none ever reaches the host.
  std::uint64_t non_finite_samples() const { return non_finite_; }

  void sub_process(int start, int count);

 private:
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;
  // Host positions [from, to) of this call from the values kept at rest.
  void fill_still(int from, int to);

  std::vector<float*> host_channels_;  // the call's first samples
  std::vector<float> still_;           // each channel's value while at rest
  int still_bad_ = 0;                  // channels whose last value was not finite
  int host_frames_ = 0;
  int written_ = 0;                    // host samples of this call written so far
  bool replacing_ = true;
  std::uint64_t non_finite_ = 0;
};

}  // namespace mv
