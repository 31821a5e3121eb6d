// The classes a patch archive may name and the layout of each one's record,
// shared by the patch reader and writer.
#pragma once

#include <memory>
#include <string>

#include "document/doc_ob.h"

namespace mv {

enum class RecordLayout {
  DocOb,            // CDocOb part only
  Module,           // CUG record
  Container,
  Line,
  Plug,
  PlugNameable,
  PlugIO,
  PlugControled,
  PlugFeature,
  PlugFeature3,
  Control,          // CControl record
  ModuleRect,       // CUG record; rect (CLED, Ctl_Keyboard2)
  PatchSel,
  ModulePlugin,
  VstPlugin,
  StepSeq,
  PattSeq,
  StepSeq2,
  DrumSeq,
  ControlObBase,
  ControlGroup,
  ControlOb,
  PanelBox,
  Portal,
  TabBox,
  SkinBitmap,
  AnimBitmap,
  Font,
  EmbeddedFile,
  LegacyGraphic,    // read only: CGraphicObject
  LegacyLine,       // read only: CLine, becomes a CLine2
  LegacyPanelBox,   // read only: CPanelBox, becomes a CPanelBox2
};

struct StoredClass {
  const char* name;
  RecordLayout layout;
  int schema;
  bool versionable;
};

// The class of that stored name, or null when archives cannot hold it.
const StoredClass* find_stored_class(const std::string& name);
// An empty object of the class for reading its record.
std::unique_ptr<CObject> create_stored_object(const StoredClass& cls);

// An object of an old class that converts to nothing (read and dropped).
class CLegacyGraphic : public CDocOb {
 public:
  static const RuntimeClassInfo kRuntimeClass;
  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }
};

}  // namespace mv
