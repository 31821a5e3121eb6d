// The document's own classes in the archive's class registry.
#include "archive/runtime_classes.h"
#include "document/container.h"
#include "document/embedded_files.h"
#include "document/line.h"
#include "document/plug.h"
#include "document/ug.h"

namespace mv {

namespace {

// Registers T's class record with a factory that makes a default T, so the archive can build
// objects of that class by its recorded class.
template <class T>
void add() {
  register_runtime_class(T::kRuntimeClass, &make_runtime_object<T>);
}

// Runs every registration once, when this file's static variables are initialised; the flag itself
// is never read.
[[maybe_unused]] const bool kRegistered = [] {
  add<CDocOb>();
  add<CUG>();
  add<CUG_with_patches>();
  add<CContainer>();
  add<CLine2>();
  add<CPlug2>();
  add<CPlugNameable>();
  add<CPlugIO2>();
  add<CPlugControled>();
  add<CPlugFeature>();
  add<CPlugFeature2>();
  add<CPlugFeature3>();
  add<imbedded_file>();
  return true;
}();

}  // namespace

}  // namespace mv
