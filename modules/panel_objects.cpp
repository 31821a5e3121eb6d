// Document and panel object types without an engine unit and without plugs
// that register themselves: control groups, images and the scaler add-in.
#include <memory>

#include "engine/module_registry.h"

namespace mv {

namespace {

std::unique_ptr<Module_Info> panel_object(const char* name, int index, std::uint32_t flags,
                                          const char* document_class) {
  auto info = std::make_unique<Module_Info>(name, index, flags, nullptr);
  info->document_class = document_class;
  return info;
}

const RegisterModule reg_control_group{panel_object("Control Group", 120, 0x88, "control_group_ob")};
const RegisterModule reg_image{panel_object("Image", -1, 0x180, "control_ob_bitmap")};
const RegisterModule reg_tinted_image{panel_object("Tinted Image", -1, 0x180, "control_ob_bitmap_tinted")};
const RegisterModule reg_scaler{panel_object("Scaler", -1, 0x100, "ui_scaler")};

}  // namespace

}  // namespace mv
