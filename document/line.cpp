/*
 * Builds a line between two plugs and registers it with both. On destruction it unhooks itself
 * from its plugs and from its parent container's child list. The rectangle and highlight setters
 * notify listeners.
 */
#include "document/line.h"

#include "document/container.h"
#include "document/plug.h"
#include "engine/module_registry.h"

namespace mv {

const RuntimeClassInfo CLine2::kRuntimeClass{"CLine2", 1, false};

CLine2::CLine2() : CDocOb(registry().find("Line")) {}

CLine2::CLine2(CPlug2* p, CPlug2* q) : CDocOb(registry().find("Line")) {
  // Example: an output p and an input q keep their order, while an input p or an output q swaps
  // them so that q becomes the from-plug.
  if (p->GetDirection() != DR_IN && q->GetDirection() != DR_OUT) {
    from_plug = p;
    to_plug = q;
  } else {
    from_plug = q;
    to_plug = p;
  }
  from_plug->AddLine(this);
  to_plug->AddLine(this);
}

CLine2::~CLine2() {
  AnnounceGone();
  CPlug2* from = from_plug;
  CPlug2* to = to_plug;
  // The ends are cleared before RemoveLine, so the line reports no ends while the plugs react.
  from_plug = to_plug = nullptr;
  // Either plug may be dropped as a spare when it loses this line.
  if (from) from->RemoveLine(this);
  // A line with both ends on one plug is removed from that plug only once.
  if (to && to != from) to->RemoveLine(this);
  if (parent) {
    CContainer* container = parent;
    std::unique_ptr<CDocOb> self = container->RemoveChild(this);
    // RemoveChild hands back ownership of this object, and releasing it keeps the object from
    // being deleted a second time.
    self.release();  // already being destroyed
  }
}

void CLine2::SetRect(int, const Rect& r) {
  if (rect == r) return;
  rect = r;
  Notify(NC_RECT);
}

CPlug2* CLine2::OtherEnd(const CPlug2* p) const {
  if (p == from_plug) return to_plug;
  if (p == to_plug) return from_plug;
  return nullptr;
}

void CLine2::DetachPlug(const CPlug2* p) {
  if (from_plug == p) from_plug = nullptr;
  if (to_plug == p) to_plug = nullptr;
}

void CLine2::SetHighlight(std::int32_t value) {
  highlight = value;
  Notify(NC_RECT);
  Notify(NC_LINE_MARKED);
}

}  // namespace mv
