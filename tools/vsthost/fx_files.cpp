/*
 * Reads and writes VST program and bank files, which are big-endian records that open with 'CcnK',
 * a byte size and a kind tag. encode_fx and decode_fx convert between an FxFile and those bytes; a
 * record holds either parameter programs, each a nested 'FxCk' record, or one opaque chunk.
 * save_fx and load_fx move state between a loaded Plugin and such a file, choosing the chunk form
 * when the plug-in sets effFlagsProgramChunks. save_chunk and load_chunk move the raw bank chunk
 * with no header. StateFiles runs the configured loads or saves in a fixed order.
 */
#include "tools/vsthost/fx_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/vsthost/wav.h"

namespace mv::host {

namespace {

// 7 four-byte fields (tag, size, kind, version, ID, fxVersion, count) plus the 28-byte name make
// 56.
constexpr std::size_t kProgramHeader = 56;  // parameters or chunk size follow
constexpr std::size_t kNameBytes = 28;
// Parameter counts believed in a file: far above any plug-in's.
constexpr std::uint32_t kMaxCount = 1u << 20;

// Most significant byte first.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}
void put_name(std::vector<std::uint8_t>& out, const std::string& name) {
  // Names longer than 27 bytes are cut, and the rest is zero-filled, so at least one zero byte
  // always follows.
  const std::size_t n = std::min(name.size(), kNameBytes - 1);  // hosts expect a terminator
  out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
  out.insert(out.end(), kNameBytes - n, 0);
}
void put_float(std::vector<std::uint8_t>& out, float f) {
  // The float's bits are written big-endian like an integer.
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  put32(out, u);
}
// byteSize: what follows the field.
void patch_size(std::vector<std::uint8_t>& out, std::size_t start) {
  // byteSize counts the bytes after the size field. start must be where the tag was written, with
  // a 4-byte placeholder after it; a program with 3 values is 68 bytes, so 60 is stored.
  const auto size = static_cast<std::uint32_t>(out.size() - start - 8);
  for (int i = 0; i < 4; ++i) out[start + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
}

void encode_params_program(std::vector<std::uint8_t>& out, const FxFile& f, const FxProgram& p) {
  const std::size_t start = out.size();
  put_tag(out, "CcnK");
  // Placeholder, filled in by patch_size.
  put32(out, 0);
  put_tag(out, "FxCk");
  put32(out, 1);
  put32(out, static_cast<std::uint32_t>(f.unique_id));
  put32(out, static_cast<std::uint32_t>(f.fx_version));
  put32(out, static_cast<std::uint32_t>(p.values.size()));
  put_name(out, p.name);
  for (float v : p.values) put_float(out, v);
  patch_size(out, start);
}

class Reader {
 public:
  // Borrows the buffer. Each read fails without moving when too few bytes remain, so callers can
  // chain reads with || and stop at the first failure.
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t remaining() const { return size_ - pos_; }
  bool u32(std::uint32_t& v) {
    if (remaining() < 4) return false;
    const std::uint8_t* p = data_ + pos_;
    v = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    pos_ += 4;
    return true;
  }
  // out must hold 5 chars; the terminator lets callers use strcmp.
  bool tag(char out[5]) {
    if (remaining() < 4) return false;
    std::memcpy(out, data_ + pos_, 4);
    out[4] = '\0';
    pos_ += 4;
    return true;
  }
  bool name(std::string& out) {
    if (remaining() < kNameBytes) return false;
    const char* s = reinterpret_cast<const char*>(data_ + pos_);
    // Stops at the first zero byte; a name that fills all 28 bytes is taken whole.
    out.assign(s, std::find(s, s + kNameBytes, '\0'));
    pos_ += kNameBytes;
    return true;
  }
  bool skip(std::size_t n) {
    if (remaining() < n) return false;
    pos_ += n;
    return true;
  }
  bool bytes(std::size_t n, std::vector<std::uint8_t>& out) {
    if (remaining() < n) return false;
    out.assign(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool read_params_program(Reader& in, FxProgram& p, std::string& error) {
  char chunk_magic[5], fx_magic[5];
  std::uint32_t skip = 0, count = 0;
  // The 12 skipped bytes are the inner program's version, ID and fxVersion; the bank's own fields
  // are used instead.
  if (!in.tag(chunk_magic) || !in.u32(skip) || !in.tag(fx_magic) || !in.skip(12) || !in.u32(count) ||
      !in.name(p.name)) {
    error = "a program inside the bank is cut short";
    return false;
  }
  if (std::strcmp(fx_magic, "FxCk") != 0) {
    error = std::string("a program inside the bank is '") + fx_magic + "', not 'FxCk'";
    return false;
  }
  // The count is bounded by the bytes left before resizing, so a corrupt count cannot allocate
  // beyond the file.
  if (count > kMaxCount || count > in.remaining() / 4) {
    error = "a program inside the bank has " + std::to_string(count) + " values, more than the file holds";
    return false;
  }
  p.values.resize(count);
  for (float& v : p.values) {
    std::uint32_t u = 0;
    // The check above guarantees 4 bytes for each value, so the result is not tested.
    in.u32(u);
    std::memcpy(&v, &u, 4);
  }
  return true;
}

// The file's unique ID must be the plug-in's.
bool same_plugin(const Plugin& plugin, const FxFile& f, const std::string& path, std::string& error) {
  if (f.unique_id == plugin.effect()->uniqueID) return true;
  error = path + " belongs to the plug-in '" + fourcc_text(f.unique_id) + "', not to '" +
          fourcc_text(plugin.effect()->uniqueID) + "'";
  return false;
}

}  // namespace

std::vector<std::uint8_t> encode_fx(const FxFile& f) {
  std::vector<std::uint8_t> out;
  // Neither a bank nor a chunk means a single parameter program; with no program, an empty one is
  // written.
  if (!f.bank && !f.opaque) {
    encode_params_program(out, f, f.programs.empty() ? FxProgram{} : f.programs.front());
    return out;
  }
  put_tag(out, "CcnK");
  put32(out, 0);
  // FBCh is a chunk bank, FxBk a parameter bank and FPCh a chunk program.
  put_tag(out, f.bank ? (f.opaque ? "FBCh" : "FxBk") : "FPCh");
  // Version 2 only for a bank with a current program; decode_fx reads current_program only from
  // version 2.
  put32(out, f.bank && f.current_program >= 0 ? 2 : 1);
  put32(out, static_cast<std::uint32_t>(f.unique_id));
  put32(out, static_cast<std::uint32_t>(f.fx_version));
  if (f.bank) {
    // A chunk bank stores f.count, a parameter bank the number of programs it holds.
    put32(out, static_cast<std::uint32_t>(f.opaque ? f.count : static_cast<VstInt32>(f.programs.size())));
    put32(out, f.current_program >= 0 ? static_cast<std::uint32_t>(f.current_program) : 0);
    // Reserved bytes; decode_fx skips the same 124.
    out.insert(out.end(), 124, 0);
  } else {
    put32(out, static_cast<std::uint32_t>(f.count));
    put_name(out, f.program_name);
  }
  if (f.opaque) {
    put32(out, static_cast<std::uint32_t>(f.chunk.size()));
    out.insert(out.end(), f.chunk.begin(), f.chunk.end());
  } else {
    for (const FxProgram& p : f.programs) encode_params_program(out, f, p);
  }
  // The outer size covers the whole file; each inner program carries its own.
  patch_size(out, 0);
  return out;
}

bool decode_fx(const std::uint8_t* data, std::size_t size, FxFile& out, std::string& error) {
  // A null buffer reads as empty and fails on the header.
  out = FxFile{};
  if (!data) size = 0;
  Reader in(data, size);
  char chunk_magic[5], fx_magic[5];
  std::uint32_t byte_size = 0, version = 0, id = 0, fx_version = 0, count = 0;
  if (!in.tag(chunk_magic) || !in.u32(byte_size) || !in.tag(fx_magic) || !in.u32(version) || !in.u32(id) ||
      !in.u32(fx_version) || !in.u32(count)) {
    error = "shorter than a program or bank header";
    return false;
  }
  if (std::strcmp(chunk_magic, "CcnK") != 0) {
    error = "not a program or bank file (it starts with '" + printable(chunk_magic, 4) + "')";
    return false;
  }
  const std::string kind = fx_magic;
  out.unique_id = static_cast<VstInt32>(id);
  out.fx_version = static_cast<VstInt32>(fx_version);
  out.count = static_cast<VstInt32>(count);
  // Two flags from the kind: FxCk sets neither and must be checked separately.
  out.bank = kind == "FBCh" || kind == "FxBk";
  out.opaque = kind == "FBCh" || kind == "FPCh";
  if (!out.bank && !out.opaque && kind != "FxCk") {
    error = "unknown kind '" + printable(fx_magic, 4) + "'";
    return false;
  }
  if (out.bank) {
    std::uint32_t current = 0;
    if (!in.u32(current) || !in.skip(124)) {
      error = "shorter than a bank header";
      return false;
    }
    // Only version 2 carries a current program; otherwise FxFile's default stays.
    if (version >= 2) out.current_program = static_cast<VstInt32>(current);
  } else if (!in.name(out.program_name)) {
    error = "shorter than a program header";
    return false;
  }
  if (out.opaque) {
    std::uint32_t chunk_size = 0;
    if (!in.u32(chunk_size)) {
      error = "no chunk size";
      return false;
    }
    // Bytes after the chunk are ignored.
    if (!in.bytes(chunk_size, out.chunk)) {
      error = "its chunk of " + std::to_string(chunk_size) + " bytes is longer than the file";
      return false;
    }
    return true;
  }
  if (!out.bank) {
    FxProgram p;
    p.name = out.program_name;
    if (count > kMaxCount || count > in.remaining() / 4) {
      error = "it has " + std::to_string(count) + " values, more than the file holds";
      return false;
    }
    p.values.resize(count);
    for (float& v : p.values) {
      std::uint32_t u = 0;
      in.u32(u);
      std::memcpy(&v, &u, 4);
    }
    out.programs.push_back(std::move(p));
    return true;
  }
  // Each program of a bank takes at least its 56-byte header.
  if (count > in.remaining() / kProgramHeader) {
    error = "it has " + std::to_string(count) + " programs, more than the file holds";
    return false;
  }
  out.programs.resize(count);
  for (FxProgram& p : out.programs)
    if (!read_params_program(in, p, error)) return false;
  return true;
}

bool save_fx(Plugin& plugin, bool bank, const std::string& path, std::string& error) {
  AEffect* e = plugin.effect();
  FxFile f;
  f.bank = bank;
  // A plug-in that keeps chunks is saved as a chunk, whether as a bank or a program.
  f.opaque = (e->flags & effFlagsProgramChunks) != 0;
  f.unique_id = e->uniqueID;
  f.fx_version = e->version;
  if (f.opaque) {
    // The flag matches the one load_fx passes to set_chunk for the same file kind.
    f.chunk = plugin.get_chunk(!bank);
    if (f.chunk.empty()) {
      error = "the plug-in gave no chunk";
      return false;
    }
    f.count = bank ? e->numPrograms : e->numParams;
    if (bank) f.current_program = static_cast<VstInt32>(plugin.dispatch(effGetProgram));
    else f.program_name = plugin.text(effGetProgramName, 0, kVstMaxProgNameLen).text;
  } else if (!bank) {
    FxProgram p;
    p.name = plugin.text(effGetProgramName, 0, kVstMaxProgNameLen).text;
    for (int i = 0; i < e->numParams; ++i) p.values.push_back(plugin.get_parameter(i));
    f.count = e->numParams;
    f.programs.push_back(std::move(p));
  } else {
    // Each program in turn, then back to the one that was current.
    const VstIntPtr current = plugin.dispatch(effGetProgram);
    f.current_program = static_cast<VstInt32>(current);
    for (int k = 0; k < e->numPrograms; ++k) {
      plugin.dispatch(effSetProgram, 0, k);
      FxProgram p;
      p.name = plugin.text(effGetProgramName, 0, kVstMaxProgNameLen).text;
      for (int i = 0; i < e->numParams; ++i) p.values.push_back(plugin.get_parameter(i));
      f.programs.push_back(std::move(p));
    }
    plugin.dispatch(effSetProgram, 0, current);
  }
  return write_file(path, encode_fx(f), error);
}

bool load_fx(Plugin& plugin, const std::string& path, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!read_file(path, bytes, error)) return false;
  FxFile f;
  if (!decode_fx(bytes.data(), bytes.size(), f, error)) {
    // Decode errors get the path in front; read errors are passed on as they are.
    error = path + ": " + error;
    return false;
  }
  if (!same_plugin(plugin, f, path, error)) return false;
  AEffect* e = plugin.effect();
  if (f.opaque) {
    // Chunk files go only to chunk plug-ins; parameter files go to any plug-in.
    if (!(e->flags & effFlagsProgramChunks)) {
      error = path + " holds a chunk, and the plug-in takes none";
      return false;
    }
    if (!f.bank) {
      plugin.dispatch(effSetProgramName, 0, 0, f.program_name.data());
      plugin.set_chunk(f.chunk, true);
    } else {
      plugin.set_chunk(f.chunk, false);
      // The file's current program is applied after the chunk, but only when it is in range.
      if (f.current_program >= 0 && f.current_program < e->numPrograms)
        plugin.dispatch(effSetProgram, 0, f.current_program);
    }
    return true;
  }
  auto apply = [&](const FxProgram& p) {
    // Extra values are ignored, and parameters the file lacks keep their values.
    const int n = std::min<int>(static_cast<int>(p.values.size()), e->numParams);
    for (int i = 0; i < n; ++i) plugin.set_parameter(i, p.values[static_cast<std::size_t>(i)]);
    std::string name = p.name;
    // Copied because dispatch takes a non-const pointer.
    plugin.dispatch(effSetProgramName, 0, 0, name.data());
  };
  if (!f.bank) {
    apply(f.programs.front());
    return true;
  }
  // Programs beyond the plug-in's count are dropped.
  const int n = std::min<int>(static_cast<int>(f.programs.size()), e->numPrograms);
  for (int k = 0; k < n; ++k) {
    plugin.dispatch(effSetProgram, 0, k);
    apply(f.programs[static_cast<std::size_t>(k)]);
  }
  // An out-of-range or absent current program selects program 0.
  plugin.dispatch(effSetProgram, 0, f.current_program >= 0 && f.current_program < n ? f.current_program : 0);
  return true;
}

bool save_chunk(Plugin& plugin, const std::string& path, std::string& error) {
  if (!(plugin.effect()->flags & effFlagsProgramChunks)) {
    error = "the plug-in keeps no chunks";
    return false;
  }
  // The whole bank chunk, the same flag that load_chunk passes back.
  const std::vector<std::uint8_t> chunk = plugin.get_chunk(false);
  if (chunk.empty()) {
    error = "the plug-in gave no chunk";
    return false;
  }
  return write_file(path, chunk, error);
}

bool load_chunk(Plugin& plugin, const std::string& path, std::string& error) {
  if (!(plugin.effect()->flags & effFlagsProgramChunks)) {
    error = "the plug-in takes no chunks";
    return false;
  }
  std::vector<std::uint8_t> chunk;
  if (!read_file(path, chunk, error)) return false;
  // An empty file is refused rather than handed to the plug-in.
  if (chunk.empty()) {
    error = path + " is empty";
    return false;
  }
  plugin.set_chunk(chunk, false);
  return true;
}

// The raw chunk first, then the bank, then the program, so a program file lands on top of a bank;
// the first error stops the rest.
bool StateFiles::load(Plugin& plugin, std::string& error) const {
  if (!chunk_in.empty() && !load_chunk(plugin, chunk_in, error)) return false;
  if (!load_fxb.empty() && !load_fx(plugin, load_fxb, error)) return false;
  if (!load_fxp.empty() && !load_fx(plugin, load_fxp, error)) return false;
  return true;
}

// Same order as load; empty paths are skipped, and the first error stops the rest.
bool StateFiles::save(Plugin& plugin, std::string& error) const {
  if (!chunk_out.empty() && !save_chunk(plugin, chunk_out, error)) return false;
  if (!save_fxb.empty() && !save_fx(plugin, true, save_fxb, error)) return false;
  if (!save_fxp.empty() && !save_fx(plugin, false, save_fxp, error)) return false;
  return true;
}

}  // namespace mv::host
