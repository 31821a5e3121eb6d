// What a panel-control module shows below its title in its frame: the
// widgets of its appearance, bound to its own value.
#pragma once

#include <string>

namespace mv {

class CUG;
class SkinInfo;
class control_group;

// Adds the module's widgets to the frame's content from `row` on; false
// for a module that shows nothing beyond its title.
bool PopulateControl(CUG& module, control_group& content, int row, SkinInfo* skin);

// The volt meter's text: "%.3f" below 1, "%.2f" below 100, else "%.1f".
std::string VoltMeterText(double volts);

}  // namespace mv
