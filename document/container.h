// Containers: modules that own a sub-tree of modules, lines and panel
// objects, with their windows, skin, "Spare" plug and the patch memory
// (128 named patches and the current one). CUG_with_patches is the base of
// every module with programs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/ug.h"

namespace mv {

class SkinInfo;

// Draws the patch selector bar in the structure view (panel layer).
class hasOwnerDrawn {
 public:
  virtual ~hasOwnerDrawn() = default;
};

// Modules that keep one value per patch (the panel controls) and copy them
// when the container copies patches.
class PatchValues {
 public:
  virtual ~PatchValues() = default;
  virtual void CopyPatch(int source, int first, int last) = 0;
};

class CUG_with_patches : public CUG, public hasOwnerDrawn {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  static constexpr int kPatchCount = 128;

  explicit CUG_with_patches(Module_Info* type = nullptr) : CUG(type) {}
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  // Virtual operations in slot order.
  virtual void RefreshParameters() {}
  virtual bool UsesStandardFxFiles() const { return true; }
  virtual void OpenPanel() {}
  // Copies the current patch into first..last; false (nothing done) when
  // the range is not within the patches that exist.
  virtual bool CopyPatches(int /*first*/, int /*last*/) { return false; }
  virtual bool SaveFxCustom(bool /*is_program*/, const std::string& /*path*/) { return false; }
  virtual bool LoadFxCustom(bool /*is_program*/, const std::string& /*path*/) { return false; }
  virtual std::uint32_t GetUniqueId() const { return 0; }
  virtual int GetFxVersion() const { return 0; }
  virtual void SetProgramName(const std::string&) {}
  virtual std::string GetProgramName() const { return {}; }
  virtual int GetProgramCount() const { return kPatchCount; }
  // The chunk of all parameter values (the current patch, or every patch);
  // its size (0: none). The bytes stay valid until the next chunk is made.
  virtual std::size_t GetChunk(const std::uint8_t** data, bool /*is_program*/) {
    if (data) *data = nullptr;
    return 0;
  }
  // Applies a chunk; false when it was not taken (then nothing changed).
  virtual bool SetChunk(const std::uint8_t* /*data*/, std::size_t /*size*/, bool /*is_program*/) { return false; }

  bool IsValidPatch(int patch) const { return patch >= 0 && patch < GetProgramCount(); }

  // Program ("fxp") and bank ("fxb") files holding the chunk, or the
  // module's own kind of file when it does not use the standard ones. An
  // empty path asks the user for one. A file that cannot be used is
  // reported and changes nothing; after a load RefreshParameters runs.
  bool SaveFx(bool is_program, const std::string& path = {});
  bool LoadFx(bool is_program, const std::string& path = {});
  // The same on bytes in memory: the file's bytes (empty when there is no
  // chunk to save), and a load from a file read whole.
  std::vector<std::uint8_t> MakeFx(bool is_program);
  bool LoadFxBytes(bool is_program, const std::uint8_t* data, std::size_t size);

  // The last chunk made, owned until the next one.
  std::vector<std::uint8_t> last_chunk;
};

class CContainer : public CUG_with_patches {
 public:
  static const RuntimeClassInfo kRuntimeClass;  // schema 95, versionable

  explicit CContainer(Module_Info* type = nullptr);
  // Destroys the children head first.
  ~CContainer() override;

  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  // CDocOb operations.
  void PropagateHint(int hint) override;
  CMorvatoneDocBase* GetDocument() const override;
  void OnLoaded() override;
  Rect GetWindowRect(int view) const override;
  void SetWindowRect(int view, const Rect& r) override;
  void ClearOpenFlags(std::uint32_t mask) override { open_flags &= ~mask; }
  Rect GetRect(int view) const override;
  void SetRect(int view, const Rect& r) override;
  void SelectAllChildren(bool state, CDocOb* except) override;
  Point GetScrollPosition(int view) const override;
  void Initialise() override;
  std::unique_ptr<GenericIterator<generic_parameter>> CreateParameterIterator() const override;

  // CUG operations.
  ug_base* create_unit(UnitBuilder& builder) override;
  // Switches the patch when the container shows its controls.
  void ProgramChange(int patch) override;
  void ForgetUnitGenerator() override;

  // Patch memory.
  bool CopyPatches(int first, int last) override;
  std::uint32_t GetUniqueId() const override;
  void SetProgramName(const std::string& text) override;
  std::string GetProgramName() const override;
  std::size_t GetChunk(const std::uint8_t** data, bool is_program) override;
  // An unknown first number is ignored without a word; a damaged chunk is
  // refused whole and reported; keys that find no parameter are reported
  // after everything else was applied.
  bool SetChunk(const std::uint8_t* data, std::size_t size, bool is_program) override;

  // The "Patch Copy" dialog's range (from 0, either order): the current
  // patch copied into every patch of it but itself. A bound on the current
  // patch moves one inwards; a range around it is copied in two parts,
  // each naming its copies from 1. False when nothing was copied.
  bool CopyPatchesAround(int first, int last);
  // Makes the patch current; refused (false) for a patch that does not
  // exist. Tells "Program" and "Program Name" 31, every module of the
  // container ProgramChange, then its own listeners 28.
  bool SetProgram(int patch);
  // False for a patch that does not exist.
  bool SetPatchName(int index, const std::string& text);
  // Empty for a patch that does not exist.
  std::string GetPatchName(int index) const;
  // Patch names read from a file: missing names get their default, names
  // beyond the patches that exist are dropped.
  void LoadPatchNames(std::vector<std::string> names);
  // A current patch read from a file; one that does not exist becomes 0.
  void LoadCurrentPatch(int patch);
  const std::vector<std::string>& PatchNames() const { return patch_names; }
  int CurrentPatch() const { return current_patch; }

  // Children: lines at the tail in the order made, everything else at the
  // head, newest first.
  CDocOb* AddChild(std::unique_ptr<CDocOb> object);
  // Appends a child read from a file: the stored list is already in child
  // order. No notification.
  CDocOb* AppendLoadedChild(std::unique_ptr<CDocOb> object);
  // AddChild, then 17; a "Patch Select" child also tells the document's
  // views 39 and the parent 14.
  CDocOb* InsertChild(std::unique_ptr<CDocOb> object);
  // 16, then unlinks the child and hands it back (null when not a child).
  std::unique_ptr<CDocOb> RemoveChild(CDocOb* object);
  std::size_t ChildCount() const { return children_.size(); }
  CDocOb* ChildAt(std::size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  bool HasChild(const CDocOb* object) const;
  // The first child module whose type has flag 32 (a voice source).
  CUG* FindFirstModule() const;
  // Visits the container, then each child.
  template <class F>
  void ForEachDocOb(F&& visitor) {
    visitor(static_cast<CDocOb*>(this));
    for (std::size_t i = 0; i < children_.size(); ++i) visitor(children_[i].get());
  }
  // A new module of the named type, placed, selected, told 51; null (with
  // "IO Modules only go inside a Container" for an IO module in a
  // container without parent) when refused or unknown.
  CUG* CreateModule(const std::string& type_name);
  // The first child of an IO-module type; one of type "IO Mod" is made when
  // there is none.
  CUG* GetIoModule();

  // The "Spare" plug shown or hidden.
  void SetHideSpare(bool hide);
  void SetSkinName(const std::string& name);
  void SetScrollPosition(int view, Point p);

  std::uint32_t open_flags = 0;
  CMorvatoneDocBase* document = nullptr;  // set on the root only
  Rect panel_window_rect{30, 30, 530, 330};
  Rect structure_window_rect{0, 0, 500, 400};
  Rect panel_rect;
  Point panel_scroll;
  Point structure_scroll;
  SkinInfo* skin = nullptr;  // looked up by name by the skin layer
  std::string skin_name = "default";
  bool hide_spare = false;

 private:
  void PatchSelectChanged(CDocOb* child);
  void ApplyHideSpare();
  void NotifyProgramParameters();

  std::vector<std::unique_ptr<CDocOb>> children_;
  int current_patch = 0;
  std::vector<std::string> patch_names;
};

// "Patch %d" for patch n counted from 0.
std::string default_patch_name(int patch);

}  // namespace mv
