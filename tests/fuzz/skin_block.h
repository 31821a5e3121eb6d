// A patch archive around a stored skin block, for the skin-record fuzz
// target and the test that checks its seeds.
#pragma once

#include <cstdint>
#include <vector>

#include "patchfile/patch_bytes.h"

namespace mv::test {

// The first byte picks the file version (raw pixels below 94961, else PNG);
// the rest is the skin block after its flag: the count, then the skins.
inline std::vector<std::uint8_t> skin_block_archive(const std::uint8_t* data, std::size_t size) {
  const int v = size && (data[0] & 1) ? 94950 : 94990;
  Bytes b;
  b.i32(v).count(0).str("").i32(0);
  if (v < 94960) b.i32(0);
  b.i32(0).str("").str("").i32(0).str("").i32(1).i32(0).i32(0).i32(0).i32(16).str("").str("").str("");
  b.i32(1);
  if (size > 1) b.b.insert(b.b.end(), data + 1, data + size);
  b.object("CContainer", 95);
  b.str("Container").count(0).str("Main").i16(0).rect(0, 0, 20, 20).i32(0);
  if (v > 94950) b.rect(0, 0, 0, 0);
  b.rect(0, 0, 0, 0).rect(0, 0, 0, 0).point(0, 0).point(0, 0).u32(0).str("default").count(0).i32(0);
  if (v > 94950) b.u8(0);
  return b.b;
}

}  // namespace mv::test
