// Base of the panel-control units ("Slider", "List Entry", the envelopes...):
// a control files itself with its container under its MIDI controller number
// so the container can route controllers to it, and recalls its value when
// the program changes. The concrete controls bind their "MIDI Controller
// ID", "MIDI NRPN" and "Ignore Program Change" plugs to the fields below.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ug_base.h"

namespace mv {

// The numbers a value source shows: one per program and the current
// patch's, as its document module keeps them (volts, list values). The
// document writes them on the user-interface thread whenever they change;
// the unit and its voice copies, which share one store, read them on the
// audio thread. Atomics: no lock, no data race.
class ControlValues {
 public:
  static constexpr int kPrograms = 128;
  // A program outside 0 ... 127 reads program 0.
  float program(int p) const {
    return programs_[static_cast<std::size_t>(p >= 0 && p < kPrograms ? p : 0)].load(std::memory_order_relaxed);
  }
  float current() const { return current_.load(std::memory_order_relaxed); }
  void set_program(int p, float v) {
    if (p >= 0 && p < kPrograms) programs_[static_cast<std::size_t>(p)].store(v, std::memory_order_relaxed);
  }
  void set_current(float v) { current_.store(v, std::memory_order_relaxed); }

 private:
  std::array<std::atomic<float>, kPrograms> programs_{};
  std::atomic<float> current_{0.0f};
};

// The texts a text-valued module keeps, each distinct text once, and which
// of them the current patch and every program hold. Units that turn texts
// into tables (curves, segment lists) build one table per distinct text.
struct ProgramTexts {
  std::vector<std::string> texts;
  std::array<std::uint8_t, ControlValues::kPrograms> of_program{};
  std::uint8_t current = 0;
};
// From the unit's document module through its host (build thread); an
// empty text counts as `empty_as`. Without a host: the one text `empty_as`.
ProgramTexts distinct_program_texts(const ug_base& unit, const std::string& empty_as = {});

class ug_control : public ug_base {
 public:
  // Leaves the container's controller list.
  ~ug_control() override;

  // UET_PROG_CHANGE -> on_program_change, UET_CONTROLLER ->
  // set_from_controller; everything else -> base.
  void handle_event(ug_event* e) override;
  // Base open, then files itself with its container.
  void open() override;
  // A change of "MIDI Controller ID" files the control again. Units that
  // override it call this too.
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;
  // Code 1: the value changed on the panel or from the host (recalled with
  // a glide, sent out through the automator); code 2: recalled at once.
  void on_ui_notify(int code, std::intptr_t parm) override;
  // Voice copies share the template's value store.
  ug_base* clone() override;

  // Recalls the program's value unless program changes are ignored, and
  // tells the container (MIDI automation out).
  virtual void on_program_change(int program);
  virtual int controller_id() const { return controller_id_; }
  virtual int nrpn() const { return nrpn_; }
  // The value of the program (-1: the current patch) from the document.
  virtual void load_value(int /*program*/, bool /*glide*/) {}
  // Sets the value from a controller value x (0 ... 1); true when it changed.
  virtual bool set_from_controller(float /*x*/) { return false; }
  virtual std::string display_text() const { return {}; }
  virtual float normalised_value() const { return 0.0f; }

  // A text control's new current text (user-interface thread): staged for
  // the audio thread, which takes it at the notification that follows.
  virtual void stage_text(const std::string& /*text*/) {}

  // The value store, made and filled from the document module (through
  // EngineHost::module_value) on first use; build thread.
  ControlValues& values();
  // Null until values() made it.
  ControlValues* values_or_null() const { return values_.get(); }

  // Links of the container's controller list the control is filed in.
  ug_control* filed_prev = nullptr;
  ug_control* filed_next = nullptr;
  int filed_in = -1;

 protected:
  std::int16_t controller_id_ = -1;  // -1 none; 99 NRPN, 101 RPN
  std::int16_t nrpn_ = 0;
  std::uint8_t ignore_program_change_ = 0;

 private:
  std::shared_ptr<ControlValues> values_;
};

// The unit that sends the controls' changes out as MIDI ("MIDI Automator
// Output"); the container calls it while "MIDI Automation" is on.
class controller_sender {
 public:
  virtual ~controller_sender() = default;
  virtual void send_control(std::uint32_t time, int controller, int number, float x) = 0;
};

}  // namespace mv
