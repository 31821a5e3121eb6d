// Chunks: the values of every parameter of a container for one patch (a
// program) or all of them (a bank), in the form hosts keep in their projects
// and program and bank files carry. Written with the parameters keyed by
// number; read keyed by position, number or name. A chunk is walked whole,
// every count and string checked against the bytes, before anything of it
// is applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class CContainer;

// The first number of a chunk says how its parameters are keyed.
enum ChunkMagic : std::int32_t {
  CHUNK_BY_POSITION = 852154,
  CHUNK_BY_ID = 852170,  // written
  CHUNK_BY_NAME = 852218,
};

// After the values of a bank, when a control has a MIDI controller: this
// number, n, and for each parameter its controller and NRPN (-1 -1 for
// parameters that have none). Readers that stop after the values skip it.
constexpr std::int32_t kChunkMidiAssignments = 0x4D764D41;

// magic, n, n parameter numbers, m (1 or 128), m patch names, then for each
// parameter its value text in each of the m patches; a bank may end with
// the MIDI assignments.
std::vector<std::uint8_t> WriteChunk(const CContainer& container, bool is_program);

struct ChunkCheck {
  enum Status { ok, unknown_magic, damaged };
  Status status = damaged;
  std::string problem;  // damaged: what was wrong and at which byte
  std::int32_t magic = 0;
  std::uint32_t keys = 0;
  std::uint32_t stored_patches = 0;
  bool midi_assignments = false;
};

// Walks the whole chunk without applying or allocating anything.
ChunkCheck CheckChunk(const std::uint8_t* data, std::size_t size);

// Applies a chunk CheckChunk found ok. The stored patch count decides where
// the values go: one patch goes into the current patch, more into patches 0
// upwards (patches past the container's are read and dropped). Answers how
// many keys found no parameter, or gave a value the parameter refused.
int ApplyChunk(CContainer& container, const std::uint8_t* data, std::size_t size);

}  // namespace mv
