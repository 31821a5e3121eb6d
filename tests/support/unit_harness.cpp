/*
 * Drives engine units in isolation from tests. UnitHarness owns an audio master and a top
 * container; each added unit gets its plugs, buffers and a rising sort order before joining the
 * container. Sources are SignalSource units wired to inputs. The needed order is: add units, then
 * set, feed or connect, then start, then run or skip. run advances the master's sample clock in
 * slices that stay inside one sub-block, so each slice can be copied from the output plug's
 * buffer.
 */
#include "support/unit_harness.h"

#include <algorithm>
#include <stdexcept>

#include "engine/module_registry.h"
#include "engine/partnered_unit.h"

namespace mv::test {

// ---- SignalSource ------------------------------------------------------------------

SignalSource::SignalSource() { set_process_fn(&SignalSource::write); }

void SignalSource::list_plugs(InterfaceObjectArray& d) {
  d.emplace_back(nullptr, "Out", DR_OUT, DT_VOLTS, "", "", 0, "", &out_);
}

// The sample and function modes clear each other; write tries fn_ first.
void SignalSource::stream(std::vector<float> samples) {
  samples_ = std::move(samples);
  fn_ = nullptr;
  streaming_ = true;
}

void SignalSource::stream(std::function<float(std::uint32_t)> fn) {
  fn_ = std::move(fn);
  samples_.clear();
  streaming_ = true;
}

void SignalSource::hold(float value) {
  streaming_ = false;
  value_ = value;
}

// Only the value's index travels in the event (parm1), so handle_event can look it up in steps_.
void SignalSource::step_at(std::uint32_t at, float value) {
  steps_.push_back(value);
  queue_event(new_event(at, kStep, static_cast<int>(steps_.size()) - 1), true);
}

void SignalSource::open() {
  ug_base::open();
  set_process_fn(&SignalSource::write);
  // open reads streaming_, so stream or hold must come before start.
  plug(0)->set_state(clock, streaming_ ? ST_RUN : ST_ONE_OFF);
}

void SignalSource::handle_event(ug_event* e) {
  if (e->type != kStep) return ug_base::handle_event(e);
  streaming_ = false;
  // A step ends any streaming for good and announces the new value as a one-off at the event's own
  // time.
  value_ = steps_[static_cast<std::size_t>(e->parm1)];
  plug(0)->set_state(e->time, ST_ONE_OFF);
}

// t is the absolute clock, so samples_[0] plays at clock 0. Past the end the last sample holds:
// with 3 samples, clock 10 reads samples_[2]. With no fn and no samples, value_ is written.
void SignalSource::write(int start, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t t = clock + static_cast<std::uint32_t>(i);
    float v = value_;
    if (streaming_) {
      if (fn_) {
        v = fn_(t);
      } else if (!samples_.empty()) {
        v = samples_[std::min<std::size_t>(t, samples_.size() - 1)];
      }
    }
    out_[start + i] = v;
  }
}

// ---- UnitHarness --------------------------------------------------------------------

UnitHarness::UnitHarness(float sample_rate, int subblock, EngineHost* app) : master_(app) {
  master_.set_sample_rate(sample_rate);
  master_.set_subblock_size(subblock);
  top_ = std::make_unique<ug_container>();
  top_->master = &master_;
}

UnitHarness::~UnitHarness() {
  top_.reset();  // units before the master whose pool they use
}

ug_base* UnitHarness::add(const std::string& type_name) {
  std::unique_ptr<ug_base> u = registry().create_unit(type_name);
  // The registry's unit is released to the container, which holds it from here on.
  if (!u) throw std::invalid_argument("no unit for module type " + type_name);
  return add(u.release());
}

ug_base* UnitHarness::add(ug_base* u) {
  u->master = &master_;
  InterfaceObjectArray d;
  u->list_plugs(d);
  // Plug numbers follow the order list_plugs gives, and create_buffers runs only after every plug
  // is added.
  for (std::size_t i = 0; i < d.size(); ++i) u->add_plug(d[i], static_cast<int>(i));
  u->create_buffers();
  u->sort_order = next_sort_++;
  top_->add_unit(u);
  // A second unit the type brings along ("Feedback Delay") runs before it.
  if (auto* paired = dynamic_cast<PartneredUnit*>(u)) {
    if (ug_base* partner = paired->create_partner()) {
      partner->sort_order = next_sort_++;
      top_->add_unit(partner);
    }
  }
  return u;
}

void UnitHarness::set(ug_base* unit, int plug, const std::string& text) { unit->plug(plug)->set_default(text); }

void UnitHarness::connect(ug_base* from, int out_plug, ug_base* to, int in_plug) {
  mv::connect(from->plug(out_plug), to->plug(in_plug));
}

SignalSource* UnitHarness::feed(ug_base* unit, int plug, std::vector<float> samples) {
  // Added after the unit it feeds, so its higher sort order makes it run first.
  auto* s = add<SignalSource>();
  s->stream(std::move(samples));
  connect(s, 0, unit, plug);
  return s;
}

SignalSource* UnitHarness::feed(ug_base* unit, int plug, std::function<float(std::uint32_t)> fn) {
  auto* s = add<SignalSource>();
  s->stream(std::move(fn));
  connect(s, 0, unit, plug);
  return s;
}

SignalSource* UnitHarness::feed_steps(ug_base* unit, int plug, float initial) {
  auto* s = add<SignalSource>();
  // Holds initial until the caller queues changes with step_at.
  s->hold(initial);
  connect(s, 0, unit, plug);
  return s;
}

void UnitHarness::start() {
  master_.reset_and_open(top_.get(), 0);
  master_.running = true;
}

std::vector<float> UnitHarness::run(ug_base* unit, int out_plug, int samples) {
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(samples));
  const int block = master_.subblock_size();
  UPlug* p = unit->plug(out_plug);
  while (samples > 0) {
    // Up to the end of the current sub-block, so the block holds the slice.
    const int offset = static_cast<int>(master_.sample_clock() - master_.subblock_start());
    // With a 64-sample block and the clock 36 past the sub-block start, n is 28, ending the slice
    // at the block boundary; at offset 0 a full block runs.
    int n = (offset > 0 && offset < block) ? block - offset : block;
    n = std::min(n, samples);
    master_.run(n);
    const float* b = p->get_samples();
    // The clock less n is where this slice began; its distance from the sub-block start indexes
    // the plug's buffer.
    const int from = static_cast<int>(master_.sample_clock() - static_cast<std::uint32_t>(n) - master_.subblock_start());
    out.insert(out.end(), b + from, b + from + n);
    samples -= n;
  }
  return out;
}

void UnitHarness::skip(int samples) {
  // Zero or negative counts run nothing.
  if (samples > 0) master_.run(samples);
}

}  // namespace mv::test
