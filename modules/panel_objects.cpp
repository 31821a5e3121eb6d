// Document and panel object types without an engine unit and without plugs:
// panel groups and boxes, sub-panels, lines, control groups, images and the
// scaler add-in.
#include "engine/module_registry.h"

namespace mv {

namespace {

ModuleType panel_object(const char* name, int index, std::uint32_t flags, const char* document_class) {
  return ModuleType(name, index, flags).document_class(document_class);
}

const RegisterModule reg_panel_group{panel_object("Panel Group", 35, MT_PANEL, "CPanelBox2")};
const RegisterModule reg_line{panel_object("Line", 42, MT_INSERTABLE | MT_INTERNAL, "CLine2")};
const RegisterModule reg_group{panel_object("Group", 43, MT_PANEL | MT_INTERNAL, "")};
const RegisterModule reg_tabbed_box{panel_object("Tabbed Box", 97, MT_PANEL, "CTabBox")};
const RegisterModule reg_sub_panel{panel_object("Sub Panel", 102, MT_PANEL, "CPortal")};
const RegisterModule reg_control_group{panel_object("Control Group", 120, MT_PANEL | MT_INTERNAL, "control_group_ob")};
// Index -1: these types cannot be named by number.
const RegisterModule reg_image{panel_object("Image", -1, MT_INSERTABLE | MT_PANEL, "control_ob_bitmap")};
const RegisterModule reg_tinted_image{
    panel_object("Tinted Image", -1, MT_INSERTABLE | MT_PANEL, "control_ob_bitmap_tinted")};
const RegisterModule reg_scaler{panel_object("Scaler", -1, MT_INSERTABLE, "ui_scaler")};

}  // namespace

}  // namespace mv
