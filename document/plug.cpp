/*
 * Implements the plugs on modules. A plug reads its direction, data type, flags and name from its
 * owner's declaration at plug_index. It keeps its value as text, copied into a value holder when
 * one exists, and keeps a list of lines to other plugs. Connect checks a proposed link and shows a
 * warning box when it refuses; otherwise it inserts a new line into a container. Wall plugs
 * (CPlugIO2) pair with a twin across a container wall and take their type, flags and lists from
 * the real plug reached through the walls. Walks that can loop are bounded by a per-thread depth
 * guard and a step limit.
 */
#include "document/plug.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "document/container.h"
#include "document/document.h"
#include "document/line.h"
#include "document/ug.h"
#include "platform/platform.h"

namespace mv {

// These messages are shown in a warning box by refuse when Connect rejects a link.
const char kMsgSameDirection[] = "Can't connect same direction plugs (plugs on the left = Inputs, right = Outputs";
const char kMsgDifferentTypes[] = "Can't connect different plug types (eg you can't connect a voltage p_to a filename)";
const char kMsgDifferentUiTypes[] = "Can't connect different plug types";
const char kMsgOneInputOnly[] = "This type of plug accepts only one input";
const char kMsgListNotCompatible[] = "The choices in this listbox are not compatible with that plug";
const char kMsgWrongListbox[] = "This is the wrong type of listbox";
const char kMsgAlreadyConnected[] = "These two plugs are already connected";

const RuntimeClassInfo CPlug2::kRuntimeClass{"CPlug2", 2, true};
const RuntimeClassInfo CPlugNameable::kRuntimeClass{"CPlugNameable", 1, false};
const RuntimeClassInfo CPlugIO2::kRuntimeClass{"CPlugIO2", 1, false};
const RuntimeClassInfo CPlugControled::kRuntimeClass{"CPlugControled", 1, false};
const RuntimeClassInfo CPlugFeature::kRuntimeClass{"CPlugFeature", 1, false};
const RuntimeClassInfo CPlugFeature2::kRuntimeClass{"CPlugFeature2", 1, false};
const RuntimeClassInfo CPlugFeature3::kRuntimeClass{"CPlugFeature3", 1, false};

// An empty std::function by default; when set, CreateValueHolder uses it instead of choosing a
// holder by type.
std::function<std::unique_ptr<PlugValueHolder>(CPlugControled&)> CPlugControled::holder_factory;

namespace {

// Walks from plug to plug (upstream notices, lists through container walls)
// can meet a loop that a patch is free to contain; the depth bound ends
// them.
constexpr int kMaxWalkDepth = 64;
// Caps the hops of walk_through_containers, so a ring of paired walls that never returns to the
// start still ends.
constexpr int kMaxWalkSteps = 4096;

// Counts nesting of guarded calls on the current thread. A guard made past depth 64 reports not ok
// and its caller returns an empty result. The destructor lowers the count, so it unwinds with each
// return; for example, the 65th nested GetListText gives "".
class DepthGuard {
 public:
  DepthGuard() : ok_(++depth_ <= kMaxWalkDepth) {}
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  static thread_local int depth_;
  bool ok_;
};
thread_local int DepthGuard::depth_ = 0;

// Formats with three decimals, so 0.5 becomes "0.500".
std::string format_3f(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// Shows the warning with an OK button only and returns null, so Connect can refuse and return in
// one statement.
CLine2* refuse(const char* message) {
  platform::message_box(message, "Morvatone", platform::MB_OK_ONLY | platform::MB_ICON_WARNING);
  return nullptr;
}

}  // namespace

// ---- CPlug2 -------------------------------------------------------------

CPlug2::CPlug2(std::uint16_t index, std::string value) : plug_index(index), value_text(std::move(value)) {}

// Lines are removed first, then destruction is announced and the owner is told the child is gone;
// the value holder is released last.
CPlug2::~CPlug2() {
  DisconnectAll();
  AnnounceDestruction();
  if (owner) owner->Notify(NC_CHILD_REMOVED, NotifyArg(this));
  variable.reset();
}

// True only with an owner and an index inside its declarations; callers use it to avoid the throws
// in GetDeclaration.
bool CPlug2::HasDeclaration() const {
  return owner && plug_index < owner->GetDeclarations().size();
}

// Throws invalid_argument without an owner or past the declarations, so every getter built on it
// throws the same way; GetNotes checks HasDeclaration instead.
const InterfaceObject& CPlug2::GetDeclaration() const {
  if (!owner) throw std::invalid_argument("plug without module");
  const InterfaceObjectArray& d = owner->GetDeclarations();
  if (plug_index >= d.size())
    throw std::invalid_argument("plug index " + std::to_string(plug_index) + " beyond the declarations of \"" +
                                owner->TypeName() + "\"");
  return d[plug_index];
}

int CPlug2::GetDirection() const { return GetDeclaration().direction; }
int CPlug2::GetDataType() const { return GetDeclaration().data_type; }
std::uint32_t CPlug2::GetFlags() const { return GetDeclaration().flags; }
std::string CPlug2::GetName() const { return GetDeclaration().name; }
std::string CPlug2::GetValueListText() const { return GetDeclaration().value_list; }
std::string CPlug2::GetNotes() const { return HasDeclaration() ? GetDeclaration().help : std::string(); }

// Both bounds come from parsing the expanded list text, so an output plug reports the bounds of
// its first partner's list.
int CPlug2::GetListMinimum() const {
  EnumBounds b = enum_list_bounds(GetListText());
  return b.lowest;
}

int CPlug2::GetListMaximum() const {
  EnumBounds b = enum_list_bounds(GetListText());
  return b.highest;
}

VoltageScale CPlug2::GetScale() const { return parse_voltage_scale(GetValueListText()); }

// Without a holder the stored text is returned. Text types read the holder's text, volts and float
// format its number (2.5 gives "2.500"), and other types give an empty string.
std::string CPlug2::GetValueText() const {
  if (!variable) return value_text;
  switch (GetDataType()) {
    case DT_TEXT: return variable->GetText();
    case DT_VOLTS:
    case DT_FLOAT: return format_3f(variable->GetValue());
    default: return {};
  }
}

// Numbers go through strtod, so "1.5V" gives 1.5 and unparsable text gives 0.
void CPlug2::PushToHolder(const std::string& text) {
  if (!variable) return;
  switch (GetDataType()) {
    case DT_TEXT: variable->SetText(text); break;
    case DT_VOLTS:
    case DT_FLOAT: variable->SetValue(static_cast<float>(std::strtod(text.c_str(), nullptr))); break;
    default: break;
  }
}

// Equal text returns at once: no send, no modified mark, no notice. NC_VALUE is sent only when
// from_parameter is set.
void CPlug2::SetValueText(const std::string& text, bool from_parameter) {
  if (text == value_text) return;
  value_text = text;
  PushToHolder(text);
  if (owner) {
    owner->SendPlugValue(this);
    owner->SetModified();
  }
  if (from_parameter) Notify(NC_VALUE, NotifyArg(0));
}

// Sets text and holder without sending to the owner, marking it modified or notifying; AddLine
// uses it to seed a twin.
void CPlug2::LoadValueText(const std::string& text) {
  value_text = text;
  PushToHolder(text);
}

// Inputs and parameters expand their own declared list through the owner. An output takes the list
// of the plug at the far end of its first line, so it follows what it drives; outputs with no
// lines give "".
std::string CPlug2::GetListText() const {
  DepthGuard guard;
  if (!guard.ok()) return {};
  if (GetDirection() != DR_OUT) return owner ? owner->ExpandPlugList(GetValueListText()) : GetValueListText();
  CPlug2* first = FirstPartnerPlug();
  return first && first->IsDeclared() ? first->GetListText() : std::string();
}

std::string CPlug2::GetEnumText() const { return GetListText(); }

std::string CPlug2::GetUnitLabel() const { return GetDataType() == DT_VOLTS ? "Volts" : std::string(); }

// Requires IO_RENAME. An autoduplicate plug with no lines counts only while its partner has lines.
bool CPlug2::IsExposed() const {
  const std::uint32_t flags = GetFlags();
  if ((flags & IO_RENAME) == 0) return false;
  if ((flags & IO_AUTODUPLICATE) && lines.empty()) {
    CPlug2* partner = GetPartner();
    return partner && !partner->lines.empty();
  }
  return true;
}

// Hidden plugs and outputs without IO_LINKED_DATA are never editable; unwired autoduplicate plugs
// follow the same partner rule as IsExposed.
bool CPlug2::IsEditable() const {
  if (hidden) return false;
  const std::uint32_t flags = GetFlags();
  if (GetDirection() == DR_OUT && (flags & IO_LINKED_DATA) == 0) return false;
  if ((flags & IO_AUTODUPLICATE) && lines.empty()) {
    CPlug2* partner = GetPartner();
    return partner && !partner->lines.empty();
  }
  return true;
}

// An input passes the notice up each line to its source plug. Any other direction hands it to the
// owner module, which ends this chain. The guard stops feedback loops.
void CPlug2::NotifyUpstream(CPlug2* source, int code) {
  DepthGuard guard;
  if (!guard.ok()) return;
  if (GetDirection() == DR_IN) {
    // Copied: a notice may change the lines.
    std::vector<CLine2*> copy = lines;
    for (CLine2* line : copy) {
      CPlug2* from = line->from_plug;
      if (from && from != this && from->IsDeclared()) from->NotifyUpstream(source, code);
    }
  } else if (owner) {
    owner->OnUpstreamNotify(this, source, code);
  }
}

// CPlugIO2 overrides this to pair with its twin before running the shared steps.
void CPlug2::AddLine(CLine2* line) { AddLineSteps(line); }

// The line is recorded before the flags are read, so the first-line checks below see a size of 1.
void CPlug2::AddLineSteps(CLine2* line) {
  lines.push_back(line);
  if (owner) owner->OnLineAdded(line);
  const std::uint32_t flags = GetFlags();
  // On its first line, a linked-data plug copies the value of the line's to-end plug, with no
  // parameter notice.
  if ((flags & IO_LINKED_DATA) && lines.size() == 1 && line->to_plug && line->to_plug != this)
    SetValueText(line->to_plug->GetValueText(), false);
  // On the first line of an autoduplicate plug whose partner has no lines, new plugs are created
  // in the partner's slot and in this slot, which keeps a free plug available. With IO_RENAME,
  // this plug first takes the far plug's name.
  if ((flags & IO_AUTODUPLICATE) && lines.size() == 1) {
    CPlug2* partner = GetPartner();
    if (!(partner && !partner->lines.empty())) {
      if (partner && partner->HasDeclaration())
        partner->owner->CreatePlug(partner->plug_index, partner->GetDeclaration());
      if (flags & IO_RENAME) {
        if (CPlug2* other = line->OtherEnd(this); other && other->IsDeclared()) SetName(other->GetName());
      }
      if (HasDeclaration()) owner->CreatePlug(plug_index, GetDeclaration());
    }
  }
  // Enum plugs send NC_LIST_CHANGED upstream so the sources can react to a new listener.
  if (GetDataType() == DT_ENUM) NotifyUpstream(this, NC_LIST_CHANGED);
}

void CPlug2::RemoveLine(CLine2* line) {
  auto it = std::find(lines.begin(), lines.end(), line);
  // A line this plug does not hold is ignored.
  if (it == lines.end()) return;
  lines.erase(it);
  // May destroy this plug: nothing touches it afterwards.
  if (owner) owner->DropSparePlug(this);
}

// The checks run in order and the first failure shows its message and returns null. Null also
// comes back silently for null, self, undeclared plugs or when no container is found.
CLine2* CPlug2::Connect(CPlug2* other) {
  if (!other || other == this) return nullptr;
  // A plug whose properties cannot be read (its module's type is unknown)
  // takes no line.
  if (!IsDeclared() || !other->IsDeclared()) return nullptr;

  const int my_dir = GetDirection();
  const int other_dir = other->GetDirection();
  if (my_dir == other_dir) return refuse(kMsgSameDirection);

  const int my_type = GetDataType();
  const int other_type = other->GetDataType();
  const std::uint32_t my_flags = GetFlags();
  const std::uint32_t other_flags = other->GetFlags();
  // Type and UI-flag equality are skipped when either end is a container wall plug.
  if (my_dir != DR_CONTAINER_IO && other_dir != DR_CONTAINER_IO) {
    if (my_type != other_type) return refuse(kMsgDifferentTypes);
    // XOR leaves the bit set only when exactly one side has IO_UI_COMMUNICATION.
    if ((my_flags ^ other_flags) & IO_UI_COMMUNICATION) return refuse(kMsgDifferentUiTypes);
  }

  // Inputs other than MIDI and volts take at most one line. UI-communication plugs skip this
  // check.
  if ((my_flags & IO_UI_COMMUNICATION) == 0) {
    auto single_input_taken = [](int dir, int type, const CPlug2* p) {
      return dir == DR_IN && type != DT_MIDI && type != DT_VOLTS && !p->lines.empty();
    };
    if (single_input_taken(my_dir, my_type, this) || single_input_taken(other_dir, other_type, other))
      return refuse(kMsgOneInputOnly);
  }

  // An enum output that already drives lines accepts this plug only if both lists are equal.
  if (other_dir == DR_OUT && other_type == DT_ENUM && !other->lines.empty() &&
      !enum_lists_equal(other->GetListText(), GetListText()))
    return refuse(kMsgListNotCompatible);

  // An enum output that is already wired needs the new partner's list to equal its first partner's
  // list.
  if (my_dir == DR_OUT && my_type == DT_ENUM && !lines.empty()) {
    CPlug2* first = FirstPartnerPlug();
    const std::string first_list = first && first->IsDeclared() ? first->GetListText() : std::string();
    if (!enum_lists_equal(other->GetListText(), first_list)) return refuse(kMsgWrongListbox);
  }

  if (IsConnectedTo(other)) return refuse(kMsgAlreadyConnected);

  // The line lives in the container that holds this plug's module. The top
  // container's own plugs have no such container: the line then goes where
  // the other module lives.
  CContainer* container = owner ? owner->parent : nullptr;
  if (!container && other->owner) container = other->owner->parent;
  if (!container) return nullptr;

  container->SetModified();
  EngineRestartGuard restart(container->GetHost());
  auto line = std::make_unique<CLine2>(this, other);
  // The container takes ownership of the line; the returned pointer is that child cast back to a
  // line.
  return static_cast<CLine2*>(container->InsertChild(std::move(line)));
}

// Each line leaves this plug's list before DetachPlug and Delete, so the loop ends even if those
// calls reach back into this plug.
void CPlug2::DisconnectAll() {
  while (!lines.empty()) {
    CLine2* line = lines.front();
    lines.erase(lines.begin());
    line->DetachPlug(this);
    line->Delete();
  }
}

bool CPlug2::IsConnectedTo(const CPlug2* other) const {
  return std::any_of(lines.begin(), lines.end(), [&](const CLine2* l) { return l->OtherEnd(this) == other; });
}

CPlug2* CPlug2::FirstPartnerPlug() const { return lines.empty() ? nullptr : lines.front()->OtherEnd(this); }

// Counts only lines whose far plug's module exists and is not disabled.
int CPlug2::CountLiveLines() const {
  int n = 0;
  for (const CLine2* line : lines) {
    const CPlug2* other = line->OtherEnd(this);
    if (other && other->owner && !other->owner->IsDisabled()) ++n;
  }
  return n;
}

// A spare is a declared, unwired autoduplicate plug whose partner is missing or also unwired.
bool CPlug2::IsSpare() const {
  if (!IsDeclared() || (GetFlags() & IO_AUTODUPLICATE) == 0 || !lines.empty()) return false;
  CPlug2* partner = GetPartner();
  return !partner || partner->lines.empty();
}

// Parameters and hidden plugs are never shown; IO_HIDE plugs show only while connected.
bool CPlug2::IsShownInStructure() const {
  if (GetDirection() == DR_PARAMETER || hidden) return false;
  return !(lines.empty() && (GetFlags() & IO_HIDE));
}

// Inputs and parameters need a value sent only when no live line feeds them; outputs need one only
// with linked data.
bool CPlug2::NeedsValueSent() const {
  const int dir = GetDirection();
  if (dir == DR_IN || dir == DR_PARAMETER) return CountLiveLines() == 0;
  return dir == DR_OUT && (GetFlags() & IO_LINKED_DATA) != 0;
}

// Lines are copied before NC_RECT because a line's handler may change this list.
void CPlug2::SetPinPosition(Point p) {
  if (pin_position == p) return;
  pin_position = p;
  std::vector<CLine2*> copy = lines;
  for (CLine2* line : copy) line->Notify(NC_RECT);
}

// ---- CPlugNameable -------------------------------------------------------

CPlugNameable::CPlugNameable(std::uint16_t index, std::string value, std::string name)
    : CPlug2(index, std::move(value)), user_name(std::move(name)) {}

// The partner gets the same text, and the equality check stops the back-and-forth after one step.
void CPlugNameable::SetName(const std::string& text) {
  if (text == user_name) return;
  user_name = text;
  Notify(NC_TITLE, NotifyArg(&user_name));
  if (owner) {
    owner->OnPlugsChanged(0);
    owner->SetModified();
  }
  if (CPlug2* partner = GetPartner()) partner->SetName(text);
}

// ---- CPlugIO2 ------------------------------------------------------------

CPlugIO2::CPlugIO2() {
  // A type of -1 means none is fixed yet, so GetDataType asks the end plug.
  io_direction = DR_IN;
  io_type = -1;
}

CPlugIO2::CPlugIO2(std::uint16_t index, std::string name) : CPlugNameable(index, std::string(), std::move(name)) {}

// The twin's back-pointer is cleared only if it still points here, so a twin that has been paired
// again keeps its new partner.
CPlugIO2::~CPlugIO2() {
  DisconnectAll();
  if (partner && partner->partner == this) partner->partner = nullptr;
  partner = nullptr;
}

// Old pairings are broken first, which leaves the former twins unpaired; then a and b link both
// ways. Null or identical arguments do nothing.
void CPlugIO2::Pair(CPlugIO2* a, CPlugIO2* b) {
  if (!a || !b || a == b) return;
  if (a->partner && a->partner != b) a->partner->partner = nullptr;
  if (b->partner && b->partner != a) b->partner->partner = nullptr;
  a->partner = b;
  b->partner = a;
}

// Returns the real module plug reached through walls, or null when the walk ends on a wall plug or
// an undeclared plug.
const CPlug2* CPlugIO2::EndPlug() const {
  const CPlug2* end = FollowThroughContainers(const_cast<CPlugIO2*>(this));
  if (!end || dynamic_cast<const CPlugIO2*>(end) || !end->IsDeclared()) return nullptr;
  return end;
}

// A fixed type wins; otherwise the end plug's type is used, or volts when none is reached.
int CPlugIO2::GetDataType() const {
  if (io_type >= 0) return io_type;
  const CPlug2* end = EndPlug();
  return end ? end->GetDataType() : DT_VOLTS;
}

std::uint32_t CPlugIO2::GetFlags() const {
  // These flags are always added, so a wall plug renames, duplicates and groups even without an
  // end plug.
  constexpr std::uint32_t kWallFlags = IO_RENAME | IO_AUTODUPLICATE | IO_PLUG_GROUP;
  const CPlug2* end = EndPlug();
  return end ? end->GetFlags() | kWallFlags : kWallFlags;
}

std::string CPlugIO2::GetValueListText() const {
  const CPlug2* end = EndPlug();
  return end ? end->GetValueListText() : std::string();
}

std::string CPlugIO2::GetListText() const {
  DepthGuard guard;
  if (!guard.ok()) return {};
  const CPlug2* end = EndPlug();
  return end ? end->GetListText() : std::string();
}

std::string CPlugIO2::GetEnumText() const {
  DepthGuard guard;
  if (!guard.ok()) return {};
  const CPlug2* end = EndPlug();
  return end ? end->GetEnumText() : std::string();
}

void CPlugIO2::NotifyUpstream(CPlug2* source, int code) {
  DepthGuard guard;
  if (!guard.ok()) return;
  // A wall plug that is not an input forwards the notice to its twin, continuing it on the other
  // side of the wall.
  if (GetDirection() != DR_IN && partner) {
    partner->NotifyUpstream(source, code);
    return;
  }
  CPlug2::NotifyUpstream(source, code);
}

CPlug2* CPlugIO2::GetRealPlug() { return FollowThroughContainers(this); }

void CPlugIO2::AddLine(CLine2* line) {
  bool paired_now = false;
  CPlug2* other = line->OtherEnd(this);
  // Only an unpaired plug with a declared far end looks for a twin. It takes the first unpaired
  // DR_CONTAINER_IO wall plug on the other side.
  if (!partner && other && other->IsDeclared() && owner) {
    // The twin lives on the other side of the wall: on the container when
    // this plug belongs to its IO module, else on the container's IO module.
    CUG* side = nullptr;
    if (owner->GetTypeFlags() & 0x004)
      side = owner->parent;
    else if (auto* container = dynamic_cast<CContainer*>(owner))
      side = container->GetIoModule();
    if (side) {
      for (std::size_t i = 0; i < side->PlugCount(); ++i) {
        auto* twin = dynamic_cast<CPlugIO2*>(side->PlugAt(i));
        if (twin && twin != this && !twin->partner && twin->GetDirection() == DR_CONTAINER_IO) {
          Pair(this, twin);
          break;
        }
      }
    }
    if (partner) {
      paired_now = true;
      const int type = other->GetDataType();
      io_type = partner->io_type = static_cast<std::int16_t>(type);
      // When the far plug sends, this plug becomes the input and its twin the output. When the far
      // plug is an input, the roles swap and the twin is seeded with that input's value.
      if (other->GetDirection() != DR_IN) {
        io_direction = DR_IN;
        partner->io_direction = DR_OUT;
      } else {
        io_direction = DR_OUT;
        partner->io_direction = DR_IN;
        partner->LoadValueText(other->GetValueText());
      }
      SetName(other->GetName());
    }
  }
  AddLineSteps(line);
  // Runs after the line steps, which may rename this plug, so the twin ends with the final name.
  if (paired_now && partner) partner->SetName(GetName());
}

namespace {

// Follows the twin link when the plug has the given direction, otherwise the first line's far
// plug. It stops at an undeclared plug, a dead end, the start, or a DR_CONTAINER_IO plug.
CPlug2* walk_through_containers(CPlug2* start, int direction_flag) {
  CPlug2* p = start;
  for (int steps = 0; steps < kMaxWalkSteps; ++steps) {
    if (!p->IsDeclared()) return p;
    CPlug2* next = p->GetDirection() == direction_flag ? p->GetPartner() : p->FirstPartnerPlug();
    if (!next || next == start || !next->IsDeclared() || next->GetDirection() == DR_CONTAINER_IO) return p;
    p = next;
  }
  return p;  // a loop of walls that never comes back to the start
}

}  // namespace

// Walks with DR_IN first, then DR_OUT; the first walk ending on a non-wall plug wins. If both end
// on wall plugs, the start is returned, and EndPlug then yields null.
CPlug2* FollowThroughContainers(CPlug2* plug) {
  if (!plug) return nullptr;
  CPlug2* end = walk_through_containers(plug, DR_IN);
  if (!dynamic_cast<CPlugIO2*>(end)) return end;
  end = walk_through_containers(plug, DR_OUT);
  if (!dynamic_cast<CPlugIO2*>(end)) return end;
  return plug;
}

// ---- CPlugControled -------------------------------------------------------

CPlugControled::CPlugControled(std::uint16_t index, int direction, int data_type, std::string list_text)
    : CPlugNameable(index, std::string(),
                    direction == DR_IN ? "Input" : direction == DR_OUT ? "Output" : "Parameter"),
      own_direction(direction),
      own_type(data_type),
      own_list_text(std::move(list_text)) {
  // Numeric plugs start at "0" so the holder gets a parsable value.
  if (data_type == DT_VOLTS || data_type == DT_FLOAT) value_text = "0";
  CreateValueHolder();
  PushToHolder(value_text);
}

std::uint32_t CPlugControled::GetFlags() const {
  // The declared IO_HIDE bit is dropped. Text plugs with a list gain IO_FILENAME, and outputs gain
  // linked data.
  std::uint32_t flags = GetDeclaration().flags & ~static_cast<std::uint32_t>(IO_HIDE);
  if (own_type == DT_TEXT && !own_list_text.empty()) flags |= IO_FILENAME;
  if (own_direction == DR_OUT) flags |= IO_LINKED_DATA;
  return flags;
}

// The factory wins when set. Otherwise text and numeric types get a matching holder, other types
// get none, and relay is set only for inputs.
void CPlugControled::CreateValueHolder() {
  if (holder_factory) {
    variable = holder_factory(*this);
    return;
  }
  variable.reset();
  if (own_type == DT_TEXT)
    variable = std::make_unique<TextValueHolder>();
  else if (own_type == DT_VOLTS || own_type == DT_FLOAT)
    variable = std::make_unique<FloatValueHolder>();
  if (variable) variable->relay = own_direction == DR_IN;
}

// Rebuilds the holder after loading and pushes the loaded text into it.
void CPlugControled::OnLoaded() {
  CreateValueHolder();
  PushToHolder(value_text);
}

// ---- CPlugFeature ---------------------------------------------------------

std::uint32_t CPlugFeature::GetFlags() const {
  // Feature plugs always carry IO_UI_COMMUNICATION, so outside walls they link only to plugs that
  // also have it.
  std::uint32_t flags = IO_UI_COMMUNICATION;
  if (feature_type == DT_TEXT && !feature_list_text.empty()) flags |= IO_FILENAME;
  return flags;
}

}  // namespace mv
