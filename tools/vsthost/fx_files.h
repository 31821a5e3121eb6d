// Program (".fxp") and bank (".fxb") files as hosts write and read them: the
// plug-in's chunk when it keeps its programs as chunks, else its parameter
// values; and the raw chunk on its own, to carry a plug-in's whole state
// from one run to the next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vsthost/plugin.h"

namespace mv::host {

struct FxProgram {
  std::string name;           // at most 28 characters
  std::vector<float> values;  // parameter files only
};

struct FxFile {
  bool bank = false;
  bool opaque = true;  // a chunk ("FPCh", "FBCh"), else parameter values ("FxCk", "FxBk")
  VstInt32 unique_id = 0;
  VstInt32 fx_version = 0;
  VstInt32 count = 0;            // at offset 24: parameters of a program, programs of a bank
  VstInt32 current_program = -1;  // banks of version 2
  std::string program_name;       // opaque programs
  std::vector<std::uint8_t> chunk;
  std::vector<FxProgram> programs;  // parameter files: one, or one per program of a bank
};

std::vector<std::uint8_t> encode_fx(const FxFile& file);
// Every count and size checked against the bytes; false with the reason.
bool decode_fx(const std::uint8_t* data, std::size_t size, FxFile& out, std::string& error);

// The plug-in's current program (or its whole bank) to a file, and back: a
// file is loaded as whatever kind it is. A file of another plug-in (by its
// unique ID) is refused.
bool save_fx(Plugin& plugin, bool bank, const std::string& path, std::string& error);
bool load_fx(Plugin& plugin, const std::string& path, std::string& error);

// The plug-in's bank chunk as raw bytes, and back.
bool save_chunk(Plugin& plugin, const std::string& path, std::string& error);
bool load_chunk(Plugin& plugin, const std::string& path, std::string& error);

// What a run takes in before it starts and writes out at its end
// (--load-fxp/--load-fxb/--chunk-in, --save-fxp/--save-fxb/--chunk-out).
struct StateFiles {
  std::string load_fxp, load_fxb, chunk_in;
  std::string save_fxp, save_fxb, chunk_out;
  // Before the run, and after it; false with the reason.
  bool load(Plugin& plugin, std::string& error) const;
  bool save(Plugin& plugin, std::string& error) const;
};

}  // namespace mv::host
