// Document modules with stored data of their own beyond the plain module
// record: the LED and keyboard panel rectangles, the patch selector, module
// plug-in and hosted VST plug-in modules, and the sequencers' patterns.
// These hold what the patch file stores; the subsystems that give the
// modules their behaviour build on them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/control.h"
#include "document/ug.h"

namespace mv {

class CLED : public CUG {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit CLED(Module_Info* type = nullptr) : CUG(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
  Rect GetRect(int view) const override { return view == VIEW_PANEL ? panel_rect : CUG::GetRect(view); }
  Rect panel_rect;
};

class Ctl_Keyboard2 : public CUG, public hasOwnerDrawn {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit Ctl_Keyboard2(Module_Info* type = nullptr) : CUG(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
  Rect GetRect(int view) const override { return view == VIEW_PANEL ? panel_rect : CUG::GetRect(view); }
  Rect panel_rect;
};

class Ctl_PatchSel : public CUG {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit Ctl_PatchSel(Module_Info* type = nullptr) : CUG(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
  // The unit took a program from MIDI: its container switches to it (the
  // engine has already).
  void Refresh() override;
};

// A module whose type comes from a module plug-in library.
class CPlugin : public CUG {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit CPlugin(Module_Info* type = nullptr) : CUG(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
  std::string plugin_file;  // the module plug-in's file name
};

// A hosted VST 2 plug-in: the library and the plug-in state stored with the
// patch.
class Ctl_VST_Plugin : public CUG_with_patches {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit Ctl_VST_Plugin(Module_Info* type = nullptr) : CUG_with_patches(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  struct StoredProgram {
    std::string name;
    std::vector<float> values;        // one per parameter, when the plug-in has no chunks
    std::vector<std::uint8_t> chunk;  // files before version 39 only
  };

  std::string library_name;
  std::int32_t stored_unique_id = 0;
  bool chunk_flag = false;
  std::int32_t parameter_count = 0;
  std::int32_t program_count = 0;
  std::int32_t current_program = 0;
  std::vector<std::uint8_t> chunk;
  std::vector<StoredProgram> programs;
  std::vector<std::int32_t> controller_assignments;
};

// The older step sequencer.
class CStepSeq : public CUG {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit CStepSeq(Module_Info* type = nullptr) : CUG(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
  Rect GetRect(int view) const override { return view == VIEW_PANEL ? panel_rect : CUG::GetRect(view); }

  Rect panel_rect;
  std::int32_t setting = 0;
  std::vector<std::vector<std::array<std::int32_t, 4>>> patterns;  // 4 words per step
  std::int32_t flag = 0;
  std::vector<std::int32_t> tail;
};

// Pattern sequencers: tempo, chain and per-pattern steps.
class CPattSeq : public CControl {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  static constexpr int kPatterns = 32;
  explicit CPattSeq(Module_Info* type = nullptr);
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  float tempo = 120.0f;
  bool chain_mode = false;
  std::vector<std::int32_t> chain;
  std::int32_t current_pattern = 0;
};

class CStepSeq2 : public CPattSeq {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit CStepSeq2(Module_Info* type = nullptr);
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  struct Step {
    std::int32_t note = 48;
    std::int32_t velocity = 100;
    std::int32_t spare = 1;
    std::int32_t modulation = 0;
    std::int32_t slide = 0;
  };
  std::vector<std::vector<Step>> patterns;  // 32 patterns
};

class CDrumSeq : public CPattSeq {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  explicit CDrumSeq(Module_Info* type = nullptr);
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  std::vector<std::vector<std::int32_t>> patterns;  // 32 patterns of step masks
};

// A module of a document class that carries no data beyond the plain module
// record and that this build gives no class of its own: it keeps its stored
// class name so that it is written back under it.
class CStoredModule : public CUG {
 public:
  CStoredModule(const RuntimeClassInfo& info) : CUG(nullptr), info_(info) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return info_; }

 private:
  const RuntimeClassInfo& info_;
};

}  // namespace mv
