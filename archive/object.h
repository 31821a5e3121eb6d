// What every object stored in the patch archive is: a CObject that names its
// runtime class (the stored class name and schema), and the rectangle and
// point records the archive stores for it.
#pragma once

#include <cstdint>

namespace mv {

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// Runtime class of an archived object: its stored name and schema.
// Versionable classes accept any stored schema.
struct RuntimeClassInfo {
  const char* name;
  int schema;
  bool versionable;
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const RuntimeClassInfo& GetRuntimeClass() const = 0;
};

}  // namespace mv
