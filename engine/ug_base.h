// Unit generator base: every processing element of the engine derives from
// ug_base. A unit owns its plugs, receives events, and is advanced by the
// audio master slice by slice; its processing function sees contiguous runs
// of samples between queued events, so every change lands on its sample.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/interface_object.h"
#include "engine/ug_event.h"
#include "engine/uplug.h"

namespace mv {

class CUG;
class ug_container;
class ug_base;

// The unit's current processing function: (start offset in the sample
// blocks, sample count).
using process_func = void (ug_base::*)(int start, int count);

// Voice-copy lookup: {template unit, its copy in the voice being made}.
using CUGLookupList = std::vector<std::pair<ug_base*, ug_base*>>;

class ug_base : public EventProcessor {
 public:
  ug_base();
  // Slot 0: deletes the plugs (last to first, with their connections) and
  // the queued events; leaves the run list.
  ~ug_base() override;

  // Slot 1 (EventProcessor::resume_from_suspend).
  // Slot 2: advance by count samples, splitting at queued events.
  void process(int count) override;
  // Slot 3: code 1 announces outputs changed from outside.
  void on_ui_notify(int code, std::intptr_t parm) override;
  // Slot 4: state changes, functions, panel messages.
  void handle_event(ug_event* e) override;
  // Slot 5: a new, unconnected unit of the same class (voice copies). Units
  // that can sit on a voice path override it; the base answers null.
  virtual ug_base* create();
  // Slot 6: a voice copy linked after this unit in the clone chain.
  virtual ug_base* clone();
  // Slot 7.
  virtual void sleep();
  // Slot 8.
  virtual void wake();
  // Slot 9: queue a state change for the input end of the connection.
  virtual void queue_state_change(std::uint32_t time, UConnection* connection, int state);
  // Slot 10: an input's state or value changed.
  virtual void on_input_state(std::uint32_t time, UPlug* plug, int state);
  // Slot 11: the unit's plug declarations, in plug-index order.
  virtual void list_plugs(InterfaceObjectArray& declarations);
  // Slot 12.
  virtual void open();
  // Slot 13.
  virtual void close();
  // Slot 14.
  virtual bool has_polyphonic_input();
  // Slot 15.
  virtual void mark_polyphonic_downstream();
  // Slot 16.
  virtual void mark_polyphonic_upstream();
  // Slot 17.
  virtual void propagate_voice_id_down(int id);
  // Slot 18.
  virtual void propagate_voice_id_up(int id);
  // The source of every input that is not MIDI gets propagate_voice_id_up
  // (a unit tagged with a drum voice hands its number upstream).
  void pass_voice_id_up(int id);
  // Slot 19: makes the plugs' data (last to first), counts volts plugs.
  virtual void create_buffers();
  // Slot 20: connect this voice copy like its template.
  virtual void connect_clone(ug_base* source, const CUGLookupList& lookup);
  // Slot 21: no operation.
  virtual void reserved_slot_21() {}
  // Slot 22.
  virtual bool is_idle();

  // The plug at index; an index outside the array throws invalid_argument.
  UPlug* plug(int index) const;
  int plug_count() const { return static_cast<int>(plugs.size()); }
  // Appends a plug made from a declaration / from direction and data type.
  UPlug* add_plug(const InterfaceObject& declaration, int declaration_index);
  UPlug* add_plug(int direction, int data_type);
  // Appends an existing plug (the unit takes ownership).
  UPlug* add_plug(UPlug* p);

  void queue_module_refresh();
  void post_ui_notify(int code, std::intptr_t parm);
  // "<module name or class name> : text", shown to the user at the next idle.
  void report_message(const std::string& text);
  std::string description() const;

  // Event constructors (queued with wake).
  void run_function_at(std::uint32_t time, ug_func function);
  template <class T>
  void run_function_at(std::uint32_t time, void (T::*function)()) {
    run_function_at(time, static_cast<ug_func>(function));
  }
  void queue_program_change(std::uint32_t time, int program);
  // Turns the reader's records into UET_MIDI events at their times; channel
  // -1 takes every channel; system messages always pass.
  void queue_midi_from(midi_reader& reader, int channel, int tag = 0);

  void set_process_fn(process_func fn) { process_fn = fn; }
  template <class T>
  void set_process_fn(void (T::*fn)(int, int)) {
    process_fn = static_cast<process_func>(fn);
  }
  void reset_sleep_countdown() { sleep_countdown = subblock_size(); }

  // Shared processing functions.
  void process_nothing(int start, int count);
  // Leaves the run list when nothing is queued; otherwise tried again next
  // slice.
  void suspend_when_idle(int start, int count);

  // Engine-wide values, read through the unit's audio master.
  float sample_rate() const;
  int subblock_size() const;
  // Position of the unit's clock in the current sub-block.
  int block_offset() const;

  int voice_id = -1;
  std::vector<UPlug*> plugs;
  ug_container* container = nullptr;
  ug_container* patch_owner = nullptr;
  process_func process_fn = &ug_base::process_nothing;
  ug_base* next_clone = nullptr;
  process_func saved_process_fn = nullptr;
  int sleep_countdown = 0;
  int volts_inputs = 0;
  int volts_outputs = 0;
  CUG* module = nullptr;
};

// Debug text of a unit (its description).
std::string unit_class_name(const ug_base& u);

// A module's unit and then its voice copies, along the clone chain: how a
// panel message reaches every voice.
class it_ug_clones {
 public:
  explicit it_ug_clones(ug_base* unit) : first_(unit), current_(unit) {}
  void First() { current_ = first_; }
  void Next() {
    if (current_) current_ = current_->next_clone;
  }
  bool IsDone() const { return current_ == nullptr; }
  ug_base* CurrentItem() const { return current_; }

 private:
  ug_base* first_;
  ug_base* current_;
};

}  // namespace mv
