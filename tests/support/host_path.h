// The whole path a host takes with a patch, as one call: the bytes are read
// as a patch; one the reader takes becomes a plug-in instance (the effect
// object, in this process), which is resumed (the engine is built), played a
// few blocks of both kinds with notes, a program change and a parameter
// change, idled, suspended and closed. Used by the whole-path fuzz target
// and by the tests that replay its finds. Header only: only programs that
// link the shell include it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/vst2.h"
#include "shell/mv_vst.h"

namespace mv::test {

struct HostPathResult {
  bool loaded = false;        // the reader took the bytes and the instance came up
  bool engine = false;        // the first resume built an engine
  bool finite = true;         // every sample handed to the host was a finite number
  std::size_t samples = 0;    // samples written to the host's outputs
  double peak = 0.0;          // largest magnitude among them
};

namespace host_path_detail {

inline VstIntPtr VSTCALLBACK host_callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// The host's events for one block: MIDI messages {delta, status, data1, data2}.
class Events {
 public:
  Events(std::initializer_list<std::array<int, 4>> list) {
    for (const auto& e : list) {
      VstMidiEvent m{};
      m.type = kVstMidiType;
      m.byteSize = sizeof(VstMidiEvent);
      m.deltaFrames = e[0];
      m.midiData[0] = static_cast<char>(e[1]);
      m.midiData[1] = static_cast<char>(e[2]);
      m.midiData[2] = static_cast<char>(e[3]);
      midi_.push_back(m);
    }
    // VstEvents declares two pointers and is followed by the rest.
    block_.resize(sizeof(VstEvents) + midi_.size() * sizeof(VstEvent*));
    auto* events = reinterpret_cast<VstEvents*>(block_.data());
    events->numEvents = static_cast<VstInt32>(midi_.size());
    VstEvent** slots = events->events;  // through a pointer: the array runs past its declared two
    for (std::size_t i = 0; i < midi_.size(); ++i) slots[i] = reinterpret_cast<VstEvent*>(&midi_[i]);
  }
  VstEvents* get() { return reinterpret_cast<VstEvents*>(block_.data()); }

 private:
  std::vector<VstMidiEvent> midi_;
  std::vector<std::uint8_t> block_;
};

class Host {
 public:
  static constexpr int kMaxBlock = 256;
  Host(MvVst& vst, HostPathResult& result) : vst_(vst), result_(result) {
    in_.assign(static_cast<std::size_t>(std::max(vst.num_inputs(), 0)), std::vector<float>(kMaxBlock, 0.25f));
    out_.assign(static_cast<std::size_t>(std::max(vst.num_outputs(), 0)), std::vector<float>(kMaxBlock, 0.0f));
    for (auto& c : in_) in_ptrs_.push_back(c.data());
    for (auto& c : out_) out_ptrs_.push_back(c.data());
    in_ptrs_.push_back(nullptr);
    out_ptrs_.push_back(nullptr);
  }
  void play(int frames, VstEvents* events = nullptr, bool replacing = true) {
    if (events) vst_.dispatch(effProcessEvents, 0, 0, events, 0.0f);
    if (replacing) {
      vst_.process_replacing(in_ptrs_.data(), out_ptrs_.data(), frames);
    } else {
      for (auto& c : out_) std::fill(c.begin(), c.end(), 0.0f);
      vst_.process(in_ptrs_.data(), out_ptrs_.data(), frames);
    }
    for (const auto& c : out_) {
      for (int i = 0; i < frames; ++i) {
        const float v = c[static_cast<std::size_t>(i)];
        if (!std::isfinite(v)) result_.finite = false;
        else result_.peak = std::max(result_.peak, static_cast<double>(std::fabs(v)));
      }
      result_.samples += static_cast<std::size_t>(frames);
    }
  }

 private:
  MvVst& vst_;
  HostPathResult& result_;
  std::vector<std::vector<float>> in_, out_;
  std::vector<float*> in_ptrs_, out_ptrs_;
};

}  // namespace host_path_detail

inline HostPathResult play_host_path(const std::uint8_t* data, std::size_t size) {
  using host_path_detail::Events;
  using host_path_detail::Host;
  HostPathResult result;
  // Read without an application object: files the patch carries are not
  // written anywhere.
  auto document = std::make_unique<CMorvatoneDocVST>();
  if (!document->LoadFromArchive(data, size, true) || !document->GetRoot()) return result;
  bool failed = false;
  auto vst = std::make_unique<MvVst>(&host_path_detail::host_callback, std::move(document), &failed);
  if (failed) return result;
  result.loaded = true;

  vst->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  vst->dispatch(effSetBlockSize, 0, Host::kMaxBlock, nullptr, 0.0f);
  vst->dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
  result.engine = vst->engine_ready();
  {
    Host host(*vst, result);
    Events notes{{10, 0x90, 60, 100}, {20, 0x90, 67, 80}, {30, 0xB0, 1, 64}};
    host.play(Host::kMaxBlock, notes.get());
    vst->dispatch(effSetProgram, 0, 1, nullptr, 0.0f);
    for (int i = 0; i < vst->num_params() && i < 4; ++i) vst->set_parameter(i, 0.7f);
    Events change{{0, 0xC0, 2, 0}, {5, 0xE0, 0, 0x60}};
    host.play(100, change.get());
    host.play(1);
    vst->dispatch(effIdle, 0, 0, nullptr, 0.0f);
    Events release{{3, 0x80, 60, 0}, {4, 0x90, 67, 0}};
    host.play(Host::kMaxBlock, release.get(), false);
    host.play(155);
  }
  vst->dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
  vst.reset();
  return result;
}

}  // namespace mv::test
