// The wave shapers' engine unit and their curve tables: "WaveShaper" draws
// its curve through 11 points, "WaveShaper2" computes it from a formula in
// x. Inputs from -5 V to +5 V run across the table; beyond, the ends hold.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ug_control.h"

namespace mv {

// 513 curve entries for -5 V ... +5 V (0.1 per volt) and a guard entry.
using WaveShaperTable = std::array<float, 514>;

inline constexpr const char kDefaultShaperFormula[] = "5 * sin(x/PI)";
inline constexpr const char kDefaultShaperPoints[] =
    "(-5.0,-5.0)(-4.0,-4.0)(-3.0,-3.0)(-2.0,-2.0)(-1.0,-1.0)(0.0,0.0)(1.0,1.0)(2.0,2.0)(3.0,3.0)(4.0,4.0)(5.0,5.0)";
// A formula is cut to this many characters, as its edit box holds it.
inline constexpr std::size_t kMaxShaperFormula = 200;

// A drawn point as a pixel of the 100 x 100 drawing area: x = px x 0.1 - 5,
// y = 5 - py x 0.1.
struct ShaperPoint {
  int px = 0;
  int py = 0;
};
// Every readable "(x,y)" of the text, in order; x and y are kept to +-5.
std::vector<ShaperPoint> parse_shaper_points(const std::string& text);

// Entry i = 0.1 x formula(x) at x = (i / 512 - 0.5) x 10; an empty formula
// is the default one. A result that is no finite number gives 0.
void fill_formula_curve(const std::string& formula, WaveShaperTable& table);
// Straight lines between the points (the identity when the text holds
// fewer than two points running left to right).
void fill_points_curve(const std::string& text, WaveShaperTable& table);
void fill_shaper_curve(bool formula, const std::string& text, WaveShaperTable& table);

class ug_wave_shaper : public ug_control {
 public:
  enum PlugIndex : int { PN_IN, PN_OUT, PN_IGNORE_PROGRAM_CHANGE };
  static void declare(InterfaceObjectArray& d);

  explicit ug_wave_shaper(bool formula) : formula_(formula) {}
  void list_plugs(InterfaceObjectArray& declarations) override;
  ug_base* clone() override;
  void open() override;
  void on_input_state(std::uint32_t time, UPlug* plug, int state) override;
  // Program >= 0: that program's curve; -1: the current patch's new curve,
  // staged by stage_text.
  void load_value(int program, bool glide) override;
  // The module's new text for the current patch (user-interface thread).
  void stage_text(const std::string& text) override;

  // The curve in use (audio thread; tests).
  const float* table() const { return table_; }

 private:
  struct Curves {
    std::vector<WaveShaperTable> tables;  // each distinct text of the programs once
    std::array<std::uint8_t, ControlValues::kPrograms> of_program{};
    std::uint8_t current = 0;  // the curve of the patch current at the build
    // The current patch's curve as edited while the engine runs: built on
    // the user-interface thread into `staged`, copied into `edited` by the
    // audio thread, which only tries the lock.
    std::string staged_text;  // user-interface thread only
    bool staged_text_valid = false;
    std::mutex staged_mutex;
    WaveShaperTable staged{};
    std::atomic<bool> staged_pending{false};
    WaveShaperTable edited{};  // audio thread only
    bool has_edit = false;
  };

  void make_curves();
  bool take_staged();
  void retry_edit();
  void choose(std::uint32_t time);
  void shape(int start, int count);
  void process_first(int start, int count);
  void process_run(int start, int count);
  void process_held(int start, int count);

  bool formula_;
  std::shared_ptr<Curves> curves_;
  const float* table_ = nullptr;
  bool edit_waiting_ = false;
  float* in_ = nullptr;
  float* out_ = nullptr;
  std::vector<float> silence_;
};

class ug_wave_shaper_points : public ug_wave_shaper {
 public:
  ug_wave_shaper_points() : ug_wave_shaper(false) {}
  ug_base* create() override { return new ug_wave_shaper_points(); }
};

class ug_wave_shaper_formula : public ug_wave_shaper {
 public:
  ug_wave_shaper_formula() : ug_wave_shaper(true) {}
  ug_base* create() override { return new ug_wave_shaper_formula(); }
};

}  // namespace mv
