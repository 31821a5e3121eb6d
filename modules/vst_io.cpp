// The host's audio and MIDI at the top level: "VST Input" and "VST Output".
#include "modules/vst_io.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/audio_master.h"
#include "engine/module_registry.h"

namespace mv {

namespace {

VstIoHost* io_host(const ug_base& unit) {
  return unit.master ? dynamic_cast<VstIoHost*>(unit.master->app) : nullptr;
}

// Takes as many of the host's channel pointers as both sides have; the rest
// are null (silent in, ignored out).
template <class T>
void take_host_channels(std::vector<T*>& channels, float* const* host, int host_count) {
  const int n = static_cast<int>(channels.size());
  const int given = host ? std::min(n, std::max(host_count, 0)) : 0;
  for (int i = 0; i < given; ++i) channels[static_cast<std::size_t>(i)] = host[i];
  for (int i = given; i < n; ++i) channels[static_cast<std::size_t>(i)] = nullptr;
}

// What reaches the host: NaN and infinity become 0 (branch-free, so the loops
// vectorise). Both answer how many samples they replaced.
int copy_finite(float* __restrict to, const float* __restrict from, int count) {
  int bad = 0;
  for (int i = 0; i < count; ++i) {
    const bool finite = (std::bit_cast<std::uint32_t>(from[i]) & 0x7F800000u) != 0x7F800000u;
    bad += finite ? 0 : 1;
    to[i] = finite ? from[i] : 0.0f;
  }
  return bad;
}

int add_finite(float* __restrict to, const float* __restrict from, int count) {
  int bad = 0;
  for (int i = 0; i < count; ++i) {
    const bool finite = (std::bit_cast<std::uint32_t>(from[i]) & 0x7F800000u) != 0x7F800000u;
    bad += finite ? 0 : 1;
    to[i] += finite ? from[i] : 0.0f;
  }
  return bad;
}

}  // namespace

// ---- "VST Input" -------------------------------------------------------------------

// One "Audio" plug per host channel: the auto-duplicate list grows as the
// top container's plugs are connected.
void ug_vst_in::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_MIDI_OUT, "MIDI Out", DT_MIDI);
  p.out(PN_AUDIO, "Audio", DT_VOLTS).flags(IO_PLUG_GROUP | IO_AUTODUPLICATE);
}

ug_vst_in::ug_vst_in() { set_process_fn(&ug_vst_in::sub_process); }

ug_vst_in::~ug_vst_in() = default;

void ug_vst_in::list_plugs(InterfaceObjectArray& declarations) { declare(declarations); }

void ug_vst_in::open() {
  ug_base::open();
  host_channels_.assign(static_cast<std::size_t>(channel_count()), nullptr);
  set_process_fn(&ug_vst_in::sub_process);
  // Host audio changes all the time.
  bool heard = false;
  for (int i = PN_AUDIO; i < plug_count(); ++i) {
    plugs[static_cast<std::size_t>(i)]->set_state(clock, ST_RUN);
    heard = heard || !plugs[static_cast<std::size_t>(i)]->connections.empty();
  }
  // Host MIDI goes straight to the plug's buffer: with no audio to copy
  // the unit has nothing to do in the run list.
  if (!heard) set_process_fn(&ug_base::suspend_when_idle);
  if (VstIoHost* host = io_host(*this)) host->set_vst_in(this);
}

void ug_vst_in::close() {
  if (VstIoHost* host = io_host(*this)) host->set_vst_in(nullptr);
  ug_base::close();
}

void ug_vst_in::set_host_buffers(float* const* inputs, int host_count) {
  take_host_channels(host_channels_, inputs, host_count);
}

void ug_vst_in::sub_process(int start, int count) {
  const int n = std::min(static_cast<int>(host_channels_.size()), channel_count());
  for (int i = 0; i < n; ++i) {
    const UPlug* out = plugs[static_cast<std::size_t>(PN_AUDIO + i)];
    float* to = out->get_samples();
    if (!to || out->connections.empty()) continue;  // nobody listens
    to += start;
    const float*& from = host_channels_[static_cast<std::size_t>(i)];
    if (from) {
      std::memcpy(to, from, sizeof(float) * static_cast<std::size_t>(count));
      from += count;
    } else {
      std::fill(to, to + count, 0.0f);
    }
  }
}

namespace {
const RegisterModule reg_vst_input{ModuleType("VST Input", 94, MT_INTERNAL).unit<ug_vst_in>()};
}  // namespace

// ---- "VST Output" ------------------------------------------------------------------

void ug_vst_out::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_MIDI_IN, "MIDI In", DT_MIDI);
  p.in(PN_AUDIO, "Audio", DT_VOLTS).flags(IO_NOT_POLYPHONIC | IO_PLUG_GROUP | IO_AUTODUPLICATE);
}

ug_vst_out::ug_vst_out() {
  flags |= UGF_NOT_POLYPHONIC;
  set_process_fn(&ug_vst_out::sub_process);
}

ug_vst_out::~ug_vst_out() = default;

void ug_vst_out::list_plugs(InterfaceObjectArray& declarations) { declare(declarations); }

void ug_vst_out::open() {
  ug_base::open();
  host_channels_.assign(static_cast<std::size_t>(channel_count()), nullptr);
  still_.assign(static_cast<std::size_t>(channel_count()), 0.0f);
  still_bad_ = 0;
  host_frames_ = written_ = 0;
  set_process_fn(&ug_vst_out::sub_process);
  if (VstIoHost* host = io_host(*this)) host->set_vst_out(this);
}

void ug_vst_out::close() {
  if (VstIoHost* host = io_host(*this)) host->set_vst_out(nullptr);
  ug_base::close();
}

void ug_vst_out::set_host_buffers(float* const* outputs, int host_count, bool replacing, int frames) {
  replacing_ = replacing;
  host_frames_ = std::max(frames, 0);
  written_ = 0;
  take_host_channels(host_channels_, outputs, host_count);
}

void ug_vst_out::on_input_state(std::uint32_t, UPlug*, int) {
  // Something moved: back to copying (a unit at rest wakes for this).
  set_process_fn(&ug_vst_out::sub_process);
}

void ug_vst_out::fill_still(int from, int to) {
  if (to <= from) return;
  const int count = to - from;
  const int n = std::min(static_cast<int>(host_channels_.size()), static_cast<int>(still_.size()));
  for (int i = 0; i < n; ++i) {
    float* out = host_channels_[static_cast<std::size_t>(i)];
    if (!out) continue;
    out += from;
    const float v = still_[static_cast<std::size_t>(i)];
    if (replacing_ && v == 0.0f)
      std::memset(out, 0, sizeof(float) * static_cast<std::size_t>(count));
    else if (replacing_)
      std::fill(out, out + count, v);
    else if (v != 0.0f)
      for (int k = 0; k < count; ++k) out[k] += v;
  }
  if (still_bad_ > 0) {
    const auto bad = static_cast<std::uint64_t>(still_bad_) * static_cast<std::uint64_t>(count);
    non_finite_ += bad;
    if (VstIoHost* host = io_host(*this)) host->count_non_finite(bad);
  }
}

void ug_vst_out::finish_host_block() {
  fill_still(written_, host_frames_);
  written_ = host_frames_;
}

void ug_vst_out::sub_process(int start, int count) {
  // Where this stretch sits in the host's call: after a rest the unit may
  // wake part-way through it.
  const int at = master ? clock_diff(clock, master->host_block_start()) : written_;
  if (at < 0 || at + count > host_frames_) return;  // not this call's samples
  fill_still(written_, at);
  written_ = at + count;

  const int n = std::min(static_cast<int>(host_channels_.size()), channel_count());
  int bad = 0;
  bool still = true;
  for (int i = 0; i < n; ++i) {
    const UPlug* in = plugs[static_cast<std::size_t>(PN_AUDIO + i)];
    const float* from = in->get_samples();
    if (from && in->state >= ST_RUN) still = false;
    float* to = host_channels_[static_cast<std::size_t>(i)];
    if (!to) continue;
    to += at;
    if (from && in->state < ST_RUN) {
      // A still input holds one value from its last change on: no per-sample
      // copy or check, and nothing at all to add when it is silence.
      float v = from[start];
      if (!std::isfinite(v)) {
        bad += count;
        v = 0.0f;
      }
      if (replacing_ && v == 0.0f)
        std::memset(to, 0, sizeof(float) * static_cast<std::size_t>(count));
      else if (replacing_)
        std::fill(to, to + count, v);
      else if (v != 0.0f)
        for (int k = 0; k < count; ++k) to[k] += v;
    } else if (replacing_) {
      if (from)
        bad += copy_finite(to, from + start, count);
      else
        std::fill(to, to + count, 0.0f);
    } else if (from) {
      bad += add_finite(to, from + start, count);
    }
  }
  if (bad > 0) {
    non_finite_ += static_cast<std::uint64_t>(bad);
    if (VstIoHost* host = io_host(*this)) host->count_non_finite(static_cast<std::uint64_t>(bad));
  }
  if (still && count > 0) {
    // Every input still: keep the values and leave the run list; the effect
    // writes the host's samples from them (finish_host_block) until an
    // input moves again.
    still_bad_ = 0;
    for (int i = 0; i < static_cast<int>(still_.size()); ++i) {
      const float* from = i < channel_count() ? plugs[static_cast<std::size_t>(PN_AUDIO + i)]->get_samples() : nullptr;
      float v = from ? from[start + count - 1] : 0.0f;
      if (!std::isfinite(v)) {
        v = 0.0f;
        ++still_bad_;
      }
      still_[static_cast<std::size_t>(i)] = v;
    }
    set_process_fn(&ug_base::suspend_when_idle);
  }
}

namespace {
const RegisterModule reg_vst_output{ModuleType("VST Output", 95, MT_INTERNAL).unit<ug_vst_out>()};
}  // namespace

}  // namespace mv
