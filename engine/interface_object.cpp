/*
 * Gives debug names for plug directions and states, and builds plug declarations, adding the
 * polyphony default to volts inputs that make no polyphony choice.
 */
#include "engine/interface_object.h"

#include <utility>

namespace mv {

const char* direction_name(int direction) {
  switch (direction) {
    case DR_IN: return "DR_IN";
    case DR_OUT: return "DR_OUT";
    case DR_CONTAINER_IO: return "DR_CONTAINER_IO";
    case DR_PARAMETER: return "DR_PARAMETER";
    default: return "unknowen";
  }
}

const char* state_name(int state) {
  switch (state) {
    case ST_STOP: return "ST_STOP";
    case ST_ONE_OFF: return "ST_ONE_OFF";
    case ST_RUN: return "ST_RUN";
    default: return "GetStatString ERROR";
  }
}

InterfaceObject::InterfaceObject(void* parameter_variable, std::string name_, int direction_, int data_type_,
                                 std::string default_value_, std::string value_list_, std::uint32_t flags_,
                                 std::string help_, void* block_variable_)
    : sVariable{parameter_variable, data_type_},
      name(std::move(name_)),
      direction(direction_),
      default_value(std::move(default_value_)),
      value_list(std::move(value_list_)),
      flags(flags_),
      help(std::move(help_)),
      block_variable(block_variable_) {
  // Example: a volts input declared with 0x004 ends with 0x005, and one declared with 0x200 keeps
  // 0x200. Outputs and other data types keep their flags unchanged; data_type here is the
  // sVariable base member, set before this body runs.
  if (direction == DR_IN && data_type == DT_VOLTS && (flags & (IO_POLY_DEFAULT | IO_NOT_POLYPHONIC)) == 0)
    flags |= IO_POLY_DEFAULT;
}

}  // namespace mv
