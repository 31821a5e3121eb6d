// "Control Plugs": brings engine values to the panel. Its volts inputs are
// averaged and polled ten times a second, its text inputs passed on when they
// change; what changed is handed to the module's document object through the
// application's refresh queue, which reads it on the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/ug_base.h"

namespace mv {

class ug_control_plugs : public ug_base {
 public:
  // Samples over which the running average settles.
  static constexpr int kAverageLength = 1000;
  // Smallest change of an average (in samples, 1.0 = 10 V) that is reported.
  static constexpr float kReportThreshold = 0.00001f;

  // Every plug the user adds comes from the one spare declaration.
  enum PlugIndex : int { PN_SPARE };
  static void declare(InterfaceObjectArray& d);

  ug_control_plugs();
  ~ug_control_plugs() override;
  ug_base* create() override { return new ug_control_plugs(); }
  void list_plugs(InterfaceObjectArray& declarations) override;
  // Also sets up the averages of the volts inputs and the hand-over of the
  // text inputs (the plugs are made by the builder from the document).
  void create_buffers() override;
  void open() override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;

  // ---- User-interface thread
  // The last value reported for the volts input at plug_index, in volts;
  // false when the plug is not a volts input or nothing was reported yet.
  bool reported_volts(int plug_index, float& volts) const;
  // The text of the text input at plug_index passed on since the last call;
  // false when there is none.
  bool take_text(int plug_index, std::string& text);

  // ---- Audio thread (and tests)
  int poll_interval() const { return poll_interval_; }
  // Running average of the volts input at plug_index (1.0 = 10 V).
  float average(int plug_index) const;
  bool polling() const { return polling_; }
  // The average after count more samples (count may exceed the averaging
  // length: the samples are taken in runs of at most kAverageLength, each
  // weighted as the formula weights one slice).
  static float update_average(float average, const float* samples, int count);

 private:
  struct VoltsInput {
    UPlug* plug = nullptr;
    float average = 0.0f;
    float last_reported = 0.0f;
    std::atomic<float> reported{0.0f};
    std::atomic<bool> has_report{false};
  };
  struct TextInput {
    UPlug* plug = nullptr;
    std::mutex mutex;
    std::string text;
    bool pending = false;
    bool retry = false;  // the user-interface thread held the text: pass it at the next poll
  };

  void sub_process(int start, int count);
  void poll();
  void pass_text(TextInput& t);
  void ensure_polling(std::uint32_t time);
  VoltsInput* volts_input(int plug_index) const;
  TextInput* text_input(int plug_index) const;

  std::unique_ptr<VoltsInput[]> volts_;
  int volts_count_ = 0;
  std::unique_ptr<TextInput[]> texts_;
  int text_count_ = 0;
  int poll_interval_ = 1;
  bool polling_ = false;
  bool last_poll_ = false;
};

}  // namespace mv
