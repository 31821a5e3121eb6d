#include "engine/ug_control.h"

#include "engine/ug_container.h"

namespace mv {

ug_control::~ug_control() {
  if (container) container->unfile_control(this);
}

void ug_control::handle_event(ug_event* e) {
  switch (e->type) {
    case UET_PROG_CHANGE: on_program_change(e->parm1); break;
    case UET_CONTROLLER: set_from_controller(e->parm2_float()); break;
    default: ug_base::handle_event(e); break;
  }
}

void ug_control::open() {
  ug_base::open();
  if (container) container->file_control(this);
}

void ug_control::on_input_state(std::uint32_t, UPlug* plug, int) {
  if (plug && plug->data == &controller_id_ && container) container->refile_control(this);
}

void ug_control::on_program_change(int program) {
  if (ignore_program_change_) return;
  load_value(program, false);
  if (container) container->notify_control_changed(clock, this);
}

}  // namespace mv
