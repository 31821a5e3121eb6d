// Formula wave shaper: "WaveShaper" (a curve through 11 drawn points) and
// "WaveShaper2" (a curve typed as a formula in x) map their input through a
// curve table made from the text their document module keeps per program.
#include "expr/wave_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/audio_master.h"
#include "engine/engine_host.h"
#include "engine/module_registry.h"
#include "engine/plug_list.h"
#include "engine/samp_block.h"
#include "expr/evaluator.h"

namespace mv {

namespace {

float finite_or_zero(double v) {
  const auto f = static_cast<float>(v);
  return std::isfinite(f) ? f : 0.0f;
}

}  // namespace

// ---- Curve tables ---------------------------------------------------------------------

void fill_formula_curve(const std::string& formula, WaveShaperTable& table) {
  std::string text = formula.empty() ? std::string(kDefaultShaperFormula) : formula;
  if (text.size() > kMaxShaperFormula) text.resize(kMaxShaperFormula);
  Evaluator e;
  for (int i = 0; i <= 512; ++i) {
    e.SetValue("x", (i / 512.0 - 0.5) * 10.0);
    double v = 0.0;
    bool assigned = false;
    // A formula that fails leaves what it had computed, as the panel draws it.
    (void)e.Evaluate(text, v, assigned);
    table[static_cast<std::size_t>(i)] = finite_or_zero(0.1 * v);
  }
  table[513] = table[512];
}

std::vector<ShaperPoint> parse_shaper_points(const std::string& text) {
  std::vector<ShaperPoint> points;
  std::size_t at = 0;
  while ((at = text.find('(', at)) != std::string::npos) {
    ++at;
    double x = 0.0, y = 0.0;
    int used = 0;
    if (std::sscanf(text.c_str() + at, " %lf , %lf )%n", &x, &y, &used) == 2 && used > 0 && std::isfinite(x) &&
        std::isfinite(y)) {
      // Pixel positions in the 100 x 100 drawing area.
      const int px = std::clamp(static_cast<int>(std::lround(std::clamp(x, -5.0, 5.0) * 10.0 + 50.0)), 0, 100);
      const int py = std::clamp(static_cast<int>(std::lround(50.0 - std::clamp(y, -5.0, 5.0) * 10.0)), 0, 100);
      points.push_back({px, py});
    }
  }
  return points;
}

void fill_points_curve(const std::string& text, WaveShaperTable& table) {
  std::vector<ShaperPoint> parsed = parse_shaper_points(text.empty() ? std::string(kDefaultShaperPoints) : text);
  // Points run left to right; one that does not is left out.
  std::vector<ShaperPoint> points;
  for (const ShaperPoint& p : parsed)
    if (points.empty() || p.px > points.back().px) points.push_back(p);
  if (points.size() < 2) points = parse_shaper_points(kDefaultShaperPoints);
  auto level = [](int py) { return static_cast<float>((50 - py) * 0.01); };
  // Left of the first point and right of the last the curve stays level.
  std::fill(table.begin(), table.end(), level(points.front().py));
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const double a = points[k].px * 5.12, b = points[k + 1].px * 5.12;
    const float ya = level(points[k].py), yb = level(points[k + 1].py);
    for (int i = static_cast<int>(std::ceil(a)); i < b && i < 512; ++i)
      table[static_cast<std::size_t>(i)] = static_cast<float>(ya + (yb - ya) * ((i - a) / (b - a)));
  }
  for (int i = static_cast<int>(std::ceil(points.back().px * 5.12)); i < 512; ++i)
    table[static_cast<std::size_t>(i)] = level(points.back().py);
  table[512] = table[511] + (table[511] - table[510]);
  table[513] = table[512];
}

void fill_shaper_curve(bool formula, const std::string& text, WaveShaperTable& table) {
  if (formula)
    fill_formula_curve(text, table);
  else
    fill_points_curve(text, table);
}

// ---- "WaveShaper", "WaveShaper2" ----------------------------------------------------

void ug_wave_shaper::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_IN, "Signal In", DT_VOLTS, "0");
  p.out(PN_OUT, "Signal Out", DT_VOLTS);
  p.param(PN_IGNORE_PROGRAM_CHANGE, "Ignore Program Change", DT_BOOL, "0").help(kIgnoreProgramChangeHelp);
}

void ug_wave_shaper::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  p.bind_volts(PN_IN, &in_);
  p.bind_volts(PN_OUT, &out_);
  p.bind_value(PN_IGNORE_PROGRAM_CHANGE, &ignore_program_change_);
}

void ug_wave_shaper::make_curves() {
  if (curves_) return;
  auto c = std::make_shared<Curves>();
  const ProgramTexts texts = distinct_program_texts(*this);
  c->tables.resize(texts.texts.size());
  for (std::size_t i = 0; i < texts.texts.size(); ++i) fill_shaper_curve(formula_, texts.texts[i], c->tables[i]);
  c->of_program = texts.of_program;
  c->current = texts.current;
  curves_ = std::move(c);
}

ug_base* ug_wave_shaper::clone() {
  // The voice copies share one set of curves.
  make_curves();
  auto* c = static_cast<ug_wave_shaper*>(ug_control::clone());
  if (c) c->curves_ = curves_;
  return c;
}

void ug_wave_shaper::open() {
  ug_control::open();
  make_curves();
  table_ = curves_->tables[curves_->current].data();
  // Outside an engine build an input nothing feeds reads 0 V.
  if (!in_) {
    silence_.assign(static_cast<std::size_t>(std::max(1, subblock_size()) + USampBlock::kSpare), 0.0f);
    in_ = silence_.data();
  }
  set_process_fn(&ug_wave_shaper::process_first);
}

void ug_wave_shaper::stage_text(const std::string& text) {
  // Built here, on the user-interface thread, once for all voice copies;
  // the audio thread only copies it.
  if (!curves_) return;
  Curves& c = *curves_;
  if (c.staged_text_valid && c.staged_text == text) return;
  WaveShaperTable fresh;
  fill_shaper_curve(formula_, text, fresh);
  c.staged_text = text;
  c.staged_text_valid = true;
  std::lock_guard<std::mutex> hold(c.staged_mutex);
  c.staged = fresh;
  c.staged_pending.store(true, std::memory_order_release);
}

bool ug_wave_shaper::take_staged() {
  Curves& c = *curves_;
  if (!c.staged_pending.load(std::memory_order_acquire)) return true;
  std::unique_lock<std::mutex> lock(c.staged_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  c.edited = c.staged;
  c.has_edit = true;
  c.staged_pending.store(false, std::memory_order_relaxed);
  return true;
}

void ug_wave_shaper::load_value(int program, bool) {
  if (!curves_) return;
  const float* chosen = table_;
  if (program >= 0) {
    chosen = curves_->tables[curves_->of_program[static_cast<std::size_t>(std::min(program, ControlValues::kPrograms - 1))]].data();
  } else {
    // The edit is copied by whichever voice copy hears of it first; the
    // others find it already taken. Should the panel hold it right now,
    // the next sub-block tries again.
    edit_waiting_ = !take_staged();
    if (curves_->has_edit) chosen = curves_->edited.data();
  }
  table_ = chosen;
  choose(clock);
}

void ug_wave_shaper::on_input_state(std::uint32_t time, UPlug* p, int state) {
  ug_control::on_input_state(time, p, state);
  if (!p || p == plug(PN_IN)) choose(time);
}

void ug_wave_shaper::choose(std::uint32_t time) {
  UPlug* out = plug(PN_OUT);
  if (plug(PN_IN)->state == ST_RUN) {
    out->set_state(time, ST_RUN);
    set_process_fn(&ug_wave_shaper::process_run);
  } else {
    out->set_state(time, ST_ONE_OFF);
    reset_sleep_countdown();
    set_process_fn(&ug_wave_shaper::process_held);
  }
}

void ug_wave_shaper::process_first(int start, int count) {
  choose(clock);
  const process_func chosen = process_fn;
  (this->*chosen)(start, count);
}

void ug_wave_shaper::retry_edit() {
  if (!edit_waiting_ || !take_staged()) return;
  edit_waiting_ = false;
  table_ = curves_->edited.data();
  reset_sleep_countdown();
}

void ug_wave_shaper::shape(int start, int count) {
  const float* __restrict table = table_;
  const float* __restrict in = in_ + start;
  float* __restrict out = out_ + start;
  for (int i = 0; i < count; ++i) {
    const float f = (in[i] + 0.5f) * 512.0f;
    // Beyond +-5 V the end entries hold (NaN reads entry 0).
    const float c = f > 0.0f ? (f < 512.0f ? f : 512.0f) : 0.0f;
    const int g = static_cast<int>(c);
    const float r = c - static_cast<float>(g);
    out[i] = table[g] + r * (table[g + 1] - table[g]);
  }
}

void ug_wave_shaper::process_run(int start, int count) {
  retry_edit();
  shape(start, count);
}

void ug_wave_shaper::process_held(int start, int count) {
  retry_edit();
  const int n = std::min(count, sleep_countdown);
  shape(start, n);
  sleep_countdown -= count;
  if (sleep_countdown <= 0 && !edit_waiting_) set_process_fn(&ug_base::suspend_when_idle);
}

namespace {

const RegisterModule reg{ModuleType("WaveShaper", 47, MT_INSERTABLE | MT_PANEL)
                             .unit<ug_wave_shaper_points>()
                             .document_class("Ctl_WaveShape")};
const RegisterModule reg2{ModuleType("WaveShaper2", 76, MT_INSERTABLE | MT_PANEL)
                              .unit<ug_wave_shaper_formula>()
                              .document_class("Ctl_WaveShape2")};

}  // namespace

}  // namespace mv
