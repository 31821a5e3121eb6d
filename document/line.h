// A connection line between two plugs. It lives in the child list of the
// container that holds the module it was drawn from, owns nothing, and
// detaches itself from both plugs and its container when destroyed.
#pragma once

#include <cstdint>

#include "document/doc_ob.h"

namespace mv {

class CPlug2;

class CLine2 : public CDocOb {
 public:
  static const RuntimeClassInfo kRuntimeClass;

  // A line made by the archive: no plugs yet.
  CLine2();
  // A line between two plugs: p is the from-plug unless p is an input or q
  // an output. Both plugs are told AddLine.
  CLine2(CPlug2* p, CPlug2* q);
  ~CLine2() override;

  const RuntimeClassInfo& GetRuntimeClass() const override { return kRuntimeClass; }

  Rect GetRect(int) const override { return rect; }
  // Stores the rectangle and tells 35 when it changed.
  void SetRect(int view, const Rect& r) override;
  std::string GetTitle() const override { return "Line"; }

  // The plug at the other end from p (null when p is not an end).
  CPlug2* OtherEnd(const CPlug2* p) const;
  // Takes p off this line's ends (the plug's own list is left alone).
  void DetachPlug(const CPlug2* p);
  // Marks the line for highlighting: tells 35, then 36.
  void SetHighlight(std::int32_t value);

  CPlug2* from_plug = nullptr;
  CPlug2* to_plug = nullptr;
  std::int32_t highlight = 0;
  Rect rect;
};

}  // namespace mv
