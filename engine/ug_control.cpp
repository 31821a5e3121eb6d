/*
 * Panel controls file themselves with their container on open, file again when the plug bound to
 * controller_id_ changes, and leave the container's list on destruction. Program changes and
 * controller values arrive as events and become load_value and set_from_controller calls. Program
 * values come from the document through the host into one ControlValues store, which the template
 * and its voice copies share.
 */
#include "engine/ug_control.h"

#include "engine/audio_master.h"
#include "engine/engine_host.h"
#include "engine/ug_container.h"

namespace mv {

ProgramTexts distinct_program_texts(const ug_base& unit, const std::string& empty_as) {
  ProgramTexts p;
  // A linear search hands back the first index of each distinct text. E.g. current "a" and
  // programs "" and "a" with empty_as "x" give texts {"a","x"}, current 0 and of_program 1 and 0.
  auto index_of = [&](std::string text) -> std::uint8_t {
    if (text.empty()) text = empty_as;
    for (std::size_t i = 0; i < p.texts.size(); ++i)
      if (p.texts[i] == text) return static_cast<std::uint8_t>(i);
    p.texts.push_back(std::move(text));
    return static_cast<std::uint8_t>(p.texts.size() - 1);
  };
  EngineHost* app = (unit.master && unit.module) ? unit.master->app : nullptr;
  p.current = index_of(app ? app->module_value_text(unit.module, -1) : std::string());
  for (int i = 0; i < ControlValues::kPrograms; ++i)
    p.of_program[static_cast<std::size_t>(i)] = app ? index_of(app->module_value_text(unit.module, i)) : p.current;
  return p;
}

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
  // The plug is recognised by the field it is bound to, so only a change of the controller number
  // files the control again.
  if (plug && plug->data == &controller_id_ && container) container->refile_control(this);
}

void ug_control::on_ui_notify(int code, std::intptr_t parm) {
  switch (code) {
    case 1:
      resume_from_suspend();
      load_value(-1, true);
      if (container) container->notify_control_changed(clock, this);
      break;
    case 2:
      resume_from_suspend();
      load_value(-1, false);
      break;
    default: ug_base::on_ui_notify(code, parm); break;
  }
}

ControlValues& ug_control::values() {
  if (values_) return *values_;
  values_ = std::make_shared<ControlValues>();
  EngineHost* app = master ? master->app : nullptr;
  if (app && module) {
    values_->set_current(static_cast<float>(app->module_value(module, -1)));
    for (int p = 0; p < ControlValues::kPrograms; ++p)
      values_->set_program(p, static_cast<float>(app->module_value(module, p)));
  }
  return *values_;
}

ug_base* ug_control::clone() {
  // The store is made before copying, so the template and every voice copy point at one store that
  // is filled only once.
  values();
  auto* c = static_cast<ug_control*>(ug_base::clone());
  if (c) c->values_ = values_;
  return c;
}

void ug_control::on_program_change(int program) {
  if (ignore_program_change_) return;
  load_value(program, false);
  if (container) container->notify_control_changed(clock, this);
}

}  // namespace mv
