#include "document/chunk.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "archive/archive.h"
#include "document/container.h"
#include "document/control.h"
#include "document/host_parameters.h"

namespace mv {

namespace {

bool known_magic(std::int32_t magic) {
  return magic == CHUNK_BY_POSITION || magic == CHUNK_BY_ID || magic == CHUNK_BY_NAME;
}

// Steps over the parts of a chunk after its magic, checking each.
void walk(ArchiveReader& in, std::int32_t magic, ChunkCheck& check) {
  check.keys = in.int_count("parameter count");
  if (magic == CHUNK_BY_NAME) {
    in.need_items(check.keys, 1, "parameter name");
    for (std::uint32_t i = 0; i < check.keys; ++i) in.skip_string();
  } else {
    in.need_items(check.keys, 4, "parameter number");
    in.skip(std::size_t{4} * check.keys, "the parameter numbers");
  }
  check.stored_patches = in.int_count("patch count");
  in.need_items(check.stored_patches, 1, "patch name");
  for (std::uint32_t i = 0; i < check.stored_patches; ++i) in.skip_string();
  const std::uint64_t values = std::uint64_t{check.keys} * check.stored_patches;
  in.need_items(values, 1, "value");
  for (std::uint64_t i = 0; i < values; ++i) in.skip_string();
  // What follows the values is ours only when it says so, and then whole.
  if (in.remaining() < 4 || in.i32() != kChunkMidiAssignments) return;
  if (in.int_count("MIDI assignment count") != check.keys) in.fail("MIDI assignments for other parameters");
  in.need_items(check.keys, 8, "MIDI assignment");
  in.skip(std::size_t{8} * check.keys, "the MIDI assignments");
  check.midi_assignments = true;
}

std::string chunk_problem(const ArchiveError& e) {
  return e.what_text() + " at byte " + std::to_string(e.offset());
}

// The parameter each stored key stands for (null: none). By position each
// key takes the next parameter; by number or name the next parameter is
// tried first, then the first of the whole list with that key.
class KeyMatcher {
 public:
  KeyMatcher(const std::vector<generic_parameter*>& list, std::int32_t magic) : list_(list), magic_(magic) {
    for (std::size_t i = list_.size(); i-- > 0;) {
      if (magic_ == CHUNK_BY_NAME)
        by_name_[list_[i]->GetName()] = i;
      else if (magic_ == CHUNK_BY_ID)
        by_id_[list_[i]->GetId()] = i;
    }
  }

  generic_parameter* by_id(std::int32_t id) {
    if (magic_ == CHUNK_BY_POSITION) return take_next();
    if (next_ < list_.size() && list_[next_]->GetId() == id) return take_next();
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : take(it->second);
  }

  generic_parameter* by_name(const std::string& name) {
    if (next_ < list_.size() && list_[next_]->GetName() == name) return take_next();
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : take(it->second);
  }

 private:
  generic_parameter* take_next() { return next_ < list_.size() ? take(next_) : nullptr; }
  generic_parameter* take(std::size_t i) {
    next_ = i + 1;
    return list_[i];
  }

  const std::vector<generic_parameter*>& list_;
  std::int32_t magic_;
  std::size_t next_ = 0;
  std::unordered_map<std::string, std::size_t> by_name_;
  std::unordered_map<std::int32_t, std::size_t> by_id_;
};

}  // namespace

std::vector<std::uint8_t> WriteChunk(const CContainer& container, bool is_program) {
  const std::vector<generic_parameter*> parameters = CollectParameters(container);
  const int first = is_program ? container.CurrentPatch() : 0;
  const int count = is_program ? 1 : CContainer::kPatchCount;
  ArchiveWriter out;
  out.i32(CHUNK_BY_ID);
  out.i32(static_cast<std::int32_t>(parameters.size()));
  for (const generic_parameter* p : parameters) out.i32(p->GetId());
  out.i32(count);
  for (int patch = first; patch < first + count; ++patch) out.string(container.GetPatchName(patch));
  bool assigned = false;
  for (const generic_parameter* p : parameters) {
    const auto* control = dynamic_cast<const CControl*>(p);
    for (int patch = first; patch < first + count; ++patch)
      out.string(control ? control->GetPatchValueText(patch) : p->GetValueText());
    assigned |= control && control->GetMidiController() >= 0;
  }
  // A bank keeps what the controls learnt (a program leaves it alone).
  if (!is_program && assigned) {
    out.i32(kChunkMidiAssignments);
    out.i32(static_cast<std::int32_t>(parameters.size()));
    for (const generic_parameter* p : parameters) {
      const auto* control = dynamic_cast<const CControl*>(p);
      out.i32(control ? control->GetMidiController() : -1);
      out.i32(control ? control->GetMidiNrpn() : -1);
    }
  }
  return std::move(out.data());
}

ChunkCheck CheckChunk(const std::uint8_t* data, std::size_t size) {
  ChunkCheck check;
  if (!data) size = 0;
  // Too short for the first number: not a chunk of ours at all.
  if (size < 4) {
    check.status = ChunkCheck::unknown_magic;
    return check;
  }
  ArchiveReader in(data, size);
  try {
    check.magic = in.i32();
    if (!known_magic(check.magic)) {
      check.status = ChunkCheck::unknown_magic;
      return check;
    }
    walk(in, check.magic, check);
    check.status = ChunkCheck::ok;
  } catch (const ArchiveError& e) {
    check.status = ChunkCheck::damaged;
    check.problem = chunk_problem(e);
  }
  return check;
}

int ApplyChunk(CContainer& container, const std::uint8_t* data, std::size_t size) {
  ArchiveReader in(data, size);
  const std::int32_t magic = in.i32();
  const std::vector<generic_parameter*> parameters = CollectParameters(container);
  KeyMatcher matcher(parameters, magic);

  const std::uint32_t n = in.int_count("parameter count");
  std::vector<generic_parameter*> found;
  found.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i)
    found.push_back(magic == CHUNK_BY_NAME ? matcher.by_name(in.string()) : matcher.by_id(in.i32()));

  // One stored patch is a program: it goes into the current patch, whatever
  // the host said it was handing over. More are a bank from patch 0.
  const std::uint32_t m = in.int_count("patch count");
  const bool program = m == 1;
  auto target = [&](std::uint32_t stored) -> int {
    if (program) return container.CurrentPatch();
    return stored < static_cast<std::uint32_t>(CContainer::kPatchCount) ? static_cast<int>(stored) : -1;
  };
  for (std::uint32_t s = 0; s < m; ++s) {
    const std::string name = in.string();
    if (target(s) >= 0) container.SetPatchName(target(s), name);
  }

  int unmatched = 0;
  for (generic_parameter* p : found) {
    bool refused = p == nullptr;
    auto* control = dynamic_cast<CControl*>(p);
    for (std::uint32_t s = 0; s < m; ++s) {
      const std::string text = in.string();
      const int patch = target(s);
      if (!p || patch < 0) continue;
      if (control)
        refused |= !control->SetPatchValueText(patch, text);
      else
        p->SetValueText(text);
    }
    if (refused) ++unmatched;
  }
  // CheckChunk saw the assignments whole, for as many parameters as keys.
  if (in.remaining() >= 4 && in.i32() == kChunkMidiAssignments) {
    in.int_count("MIDI assignment count");
    for (generic_parameter* p : found) {
      const std::int32_t controller = in.i32();
      const std::int32_t nrpn = in.i32();
      auto* control = dynamic_cast<CControl*>(p);
      if (!control || controller < -1 || controller > 127) continue;
      if (controller == 99 || controller == 101) control->SetMidiNrpn(std::clamp(nrpn, 0, 16383));
      control->SetMidiController(controller);
      // A controller that was learnt works where it comes back.
      if (controller >= 0) control->EnsureMidiAutomation();
    }
  }
  return unmatched;
}

}  // namespace mv
