// Program ("fxp") and bank ("fxb") files: a header of big-endian numbers and
// the chunk of a module with patches.
//
//   offset  program                         bank
//   0       "CcnK"                          "CcnK"
//   4       byte size, written as 0         byte size, written as 0
//   8       "FPCh"                          "FBCh"
//   12      version 1                       version 1
//   16      unique identifier               unique identifier
//   20      version of the patch            version of the patch
//   24      1                               program count
//   28      program name, 28 bytes          reserved, zero
//   56      chunk size
//   60      chunk
//   156                                     chunk size
//   160                                     chunk
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "document/chunk.h"
#include "document/container.h"
#include "document/document.h"
#include "platform/platform.h"

namespace mv {

namespace {

constexpr std::size_t kHeaderSize = 60;
constexpr std::size_t kBankChunkAt = 160;
constexpr std::size_t kNameAt = 28;
constexpr std::size_t kNameBytes = 28;
constexpr std::size_t kNameChars = 20;
// Programs and banks of any plug-in of this system load into any other.
constexpr std::uint32_t kWildcardId = 0x4D76746E;  // "Mvtn"

const char kCannotOpen[] = "Couldn't open file.\n";
const char kNotCompatible[] = "This file not compatible\n";

void put_be32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void put_tag(std::vector<std::uint8_t>& out, std::size_t at, const char* tag) { std::memcpy(&out[at], tag, 4); }

// Where a file keeps its chunk, read from its header.
struct FxLayout {
  bool is_program = true;
  std::uint32_t unique_id = 0;
  std::string program_name;
  std::size_t chunk_at = 0;
  std::uint64_t chunk_size = 0;
};

// The header of a file whose first `size` bytes are at data; false with the
// problem when they are too few for it. The kind is read from the file's own
// tag ("FPCh", "FBCh") so a program opened as a bank (or the reverse) is
// still read as what it is; other tags are taken as the kind asked for.
bool read_header(const std::uint8_t* data, std::size_t size, bool is_program, FxLayout& out, std::string& problem) {
  if (size < kHeaderSize) {
    problem = "it is shorter than a program file's header";
    return false;
  }
  if (std::memcmp(data + 8, "FPCh", 4) == 0)
    is_program = true;
  else if (std::memcmp(data + 8, "FBCh", 4) == 0)
    is_program = false;
  out.is_program = is_program;
  out.unique_id = be32(data + 16);
  if (is_program) {
    // At most 28 bytes, whether the name is terminated or not.
    const char* name = reinterpret_cast<const char*>(data + kNameAt);
    out.program_name.assign(name, std::find(name, name + kNameBytes, '\0'));
    out.chunk_size = be32(data + 56);
    out.chunk_at = kHeaderSize;
  } else {
    if (size < kBankChunkAt) {
      problem = "it is shorter than a bank file's header";
      return false;
    }
    out.chunk_size = be32(data + kBankChunkAt - 4);
    out.chunk_at = kBankChunkAt;
  }
  return true;
}

// The header, and a chunk of the size it states within the file.
bool read_layout(const std::uint8_t* data, std::size_t size, bool is_program, FxLayout& out, std::string& problem) {
  if (!read_header(data, size, is_program, out, problem)) return false;
  if (out.chunk_size > size - out.chunk_at) {
    problem = "its chunk of " + std::to_string(out.chunk_size) + " bytes is longer than the file";
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> CUG_with_patches::MakeFx(bool is_program) {
  const std::uint8_t* chunk = nullptr;
  const std::size_t size = GetChunk(&chunk, is_program);
  if (size == 0 || !chunk) return {};
  const std::size_t at = is_program ? kHeaderSize : kBankChunkAt;
  std::vector<std::uint8_t> out(at, 0);
  put_tag(out, 0, "CcnK");
  put_tag(out, 8, is_program ? "FPCh" : "FBCh");
  put_be32(out, 12, 1);
  put_be32(out, 16, GetUniqueId());
  put_be32(out, 20, static_cast<std::uint32_t>(GetFxVersion()));
  if (is_program) {
    put_be32(out, 24, 1);
    const std::string name = GetProgramName().substr(0, kNameChars);
    std::memcpy(&out[kNameAt], name.data(), name.size());
    put_be32(out, 56, static_cast<std::uint32_t>(size));
  } else {
    put_be32(out, 24, static_cast<std::uint32_t>(GetProgramCount()));
    put_be32(out, kBankChunkAt - 4, static_cast<std::uint32_t>(size));
  }
  out.insert(out.end(), chunk, chunk + size);
  return out;
}

bool CUG_with_patches::LoadFxBytes(bool is_program, const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kNothing = 0;
  if (!data) {
    data = &kNothing;
    size = 0;
  }
  FxLayout layout;
  std::string problem;
  if (!read_layout(data, size, is_program, layout, problem)) {
    platform::message_box("This file cannot be loaded: " + problem + ".\n");
    return false;
  }
  const std::uint32_t own = GetUniqueId();
  if (layout.unique_id != own && layout.unique_id != kWildcardId && own != kWildcardId) {
    platform::message_box(kNotCompatible);
    return false;
  }
  const std::uint8_t* chunk = data + layout.chunk_at;
  const auto chunk_size = static_cast<std::size_t>(layout.chunk_size);
  // Nothing is applied, not even the name, unless the whole chunk reads.
  const ChunkCheck check = CheckChunk(chunk, chunk_size);
  if (check.status == ChunkCheck::damaged) {
    platform::message_box("This file cannot be loaded: its chunk is damaged (" + check.problem + ").\n");
    return false;
  }
  if (check.status == ChunkCheck::unknown_magic) {
    platform::message_box(kNotCompatible);
    return false;
  }
  if (layout.is_program) SetProgramName(layout.program_name);
  const bool applied = SetChunk(chunk, chunk_size, layout.is_program);
  RefreshParameters();
  return applied;
}

bool CUG_with_patches::SaveFx(bool is_program, const std::string& given_path) {
  const char* extension = is_program ? "fxp" : "fxb";
  std::string path = given_path;
  if (path.empty()) {
    CMorvatoneDocBase* doc = GetDocument();
    DocumentHost* app = doc ? doc->GetApp() : nullptr;
    path = app ? app->ask_file_name(true, extension) : std::string();
    if (path.empty()) return false;  // cancelled
  }
  if (!UsesStandardFxFiles()) return SaveFxCustom(is_program, path);
  std::FILE* f = platform::open_write(path);
  if (!f) {
    platform::message_box(kCannotOpen);
    return false;
  }
  const std::vector<std::uint8_t> bytes = MakeFx(is_program);
  bool ok = true;
  if (bytes.empty()) {
    platform::message_box("Save Disabled by plugin");
    ok = false;
  } else if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    ok = false;
  }
  if (std::fclose(f) != 0) ok = false;
  if (!ok && !bytes.empty()) platform::message_box("Couldn't write file.\n");
  return ok;
}

bool CUG_with_patches::LoadFx(bool is_program, const std::string& given_path) {
  std::string path = given_path;
  if (path.empty()) {
    CMorvatoneDocBase* doc = GetDocument();
    DocumentHost* app = doc ? doc->GetApp() : nullptr;
    path = app ? app->ask_file_name(false, is_program ? "fxp" : "fxb") : std::string();
    if (path.empty()) return false;  // cancelled
  }
  if (!UsesStandardFxFiles()) {
    const bool ok = LoadFxCustom(is_program, path);
    RefreshParameters();
    return ok;
  }
  std::FILE* f = platform::open_shared_read(path);
  if (!f) {
    platform::message_box(kCannotOpen);
    return false;
  }
  // The header first; the rest only as far as the header says, read as it
  // arrives, so a wrong file of any size costs no more than its length.
  std::vector<std::uint8_t> bytes(kBankChunkAt);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  FxLayout layout;
  std::string problem;
  if (read_header(bytes.data(), bytes.size(), is_program, layout, problem)) {
    const std::uint64_t want = std::uint64_t{layout.chunk_at} + layout.chunk_size;
    std::uint8_t block[16384];
    while (bytes.size() < want) {
      const auto ask = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, want - bytes.size()));
      const std::size_t n = std::fread(block, 1, ask, f);
      if (n == 0) break;
      bytes.insert(bytes.end(), block, block + n);
    }
  }
  std::fclose(f);
  return LoadFxBytes(is_program, bytes.data(), bytes.size());
}

}  // namespace mv
