// Adders of the engine builder: "Float Adder", "MIDI Adder2" and its
// obsolete name, "Voice Combiner".
#include "engine/adders.h"

#include "engine/module_registry.h"

namespace mv {

// ---- "Float Adder" ------------------------------------------------------------------

void ug_adder::declare(InterfaceObjectArray& d) {
  // Declared in the same order as the PlugIndex values, output first, then the multi-input.
  PlugList p{d};
  p.out(PN_OUT, "Out", DT_VOLTS);
  // One entry per connection, summed here.
  p.in(PN_IN, "In", DT_VOLTS).flags(IO_MULTI_INPUT | IO_NOT_POLYPHONIC);
}

void ug_adder::list_plugs(InterfaceObjectArray& d) {
  PlugList p{d};
  declare(d);
  // Binds out_ to the output's volts buffer; both process functions write through it.
  p.bind_volts(PN_OUT, &out_);
}

void ug_adder::open() {
  ug_base::open();
  // Room for every entry, so a change never allocates.
  if (const InputArray_Float* a = plug(PN_IN)->float_inputs()) streaming_.reserve(a->entries.size());
  // Until the first input-state change arrives, the output is a constant 0.
  constant_ = 0.0f;
  set_process_fn(&ug_adder::sub_process_const);
}

void ug_adder::on_input_state(std::uint32_t time, UPlug*, int) { recompute(time); }

// Runs on every input-state change and rebuilds both parts from scratch. Running inputs become
// sample pointers in streaming_. Every other input with a block adds one sample to constant_.
void ug_adder::recompute(std::uint32_t time) {
  constant_ = 0.0f;
  streaming_.clear();
  if (const InputArray_Float* a = plug(PN_IN)->float_inputs()) {
    int offset = block_offset();
    for (const adder_input_info& e : a->entries) {
      if (!e.block) continue;
      if (e.state == ST_RUN) {
        streaming_.push_back(e.block->samples());
      } else {
        // Clamps the block offset into the block. For a 96-sample block, an offset of -5 reads
        // sample 0, and an offset of 100 reads sample 95.
        int i = offset < 0 ? 0 : (offset >= e.block->size() ? e.block->size() - 1 : offset);
        constant_ += e.block->get(i);
      }
    }
  }
  // With no streaming input the output is a one-off constant. The countdown is reset, so the
  // constant is written until the countdown runs out and the unit may suspend.
  if (streaming_.empty()) {
    reset_sleep_countdown();
    set_process_fn(&ug_adder::sub_process_const);
    plug(PN_OUT)->set_state(time, ST_ONE_OFF);
  } else {
    // Chosen only when streaming_ holds at least one pointer, which sub_process relies on when it
    // reads streaming_[0].
    set_process_fn(&ug_adder::sub_process);
    plug(PN_OUT)->set_state(time, ST_RUN);
  }
}

void ug_adder::sub_process_const(int start, int count) {
  float* __restrict out = out_ + start;
  const float c = constant_;
  for (int i = 0; i < count; ++i) out[i] = c;
  sleep_countdown -= count;
  // Every sample of the block now holds the constant.
  if (sleep_countdown <= 0) set_process_fn(&ug_base::suspend_when_idle);
}

void ug_adder::sub_process(int start, int count) {
  float* __restrict out = out_ + start;
  std::size_t first = 0;
  // A nonzero constant seeds the output, and every streaming input is then added to it. With a
  // zero constant the first input is copied instead, saving one pass. For example, with six inputs
  // and no constant: input 0 is copied, inputs 1 to 4 are added as a group of four, and input 5 is
  // added alone.
  if (constant_ != 0.0f) {
    const float c = constant_;
    for (int i = 0; i < count; ++i) out[i] = c;
  } else {
    const float* __restrict in = streaming_[0] + start;
    for (int i = 0; i < count; ++i) out[i] = in[i];
    first = 1;
  }
  // Four inputs a pass: the sum of many voices is bound by loading and
  // storing the output, not by the additions.
  const std::size_t n = streaming_.size();
  std::size_t j = first;
  for (; j + 4 <= n; j += 4) {
    const float* __restrict a = streaming_[j] + start;
    const float* __restrict b = streaming_[j + 1] + start;
    const float* __restrict c = streaming_[j + 2] + start;
    const float* __restrict d = streaming_[j + 3] + start;
    for (int i = 0; i < count; ++i) out[i] += (a[i] + b[i]) + (c[i] + d[i]);
  }
  for (; j < n; ++j) {
    const float* __restrict in = streaming_[j] + start;
    for (int i = 0; i < count; ++i) out[i] += in[i];
  }
}

namespace {
const RegisterModule reg_float_adder{ModuleType("Float Adder", 71, MT_INTERNAL).unit<ug_adder>()};
}  // namespace

// ---- "Voice Combiner" ---------------------------------------------------------------

ug_voice_combiner::ug_voice_combiner() { flags |= UGF_NOT_POLYPHONIC; }

namespace {
const RegisterModule reg_voice_combiner{ModuleType("Voice Combiner", 118, MT_INSERTABLE).unit<ug_voice_combiner>()};
}  // namespace

// ---- "MIDI Adder2" ------------------------------------------------------------------

void ug_adder_midi::declare(InterfaceObjectArray& d) {
  PlugList p{d};
  p.out(PN_OUT, "Out", DT_MIDI);
  p.in(PN_IN, "In", DT_MIDI).flags(IO_MULTI_INPUT);
}

void ug_adder_midi::list_plugs(InterfaceObjectArray& d) { declare(d); }

bool ug_adder_midi::merge() {
  InputArray_Midi2* in = plug(PN_IN)->midi_inputs();
  UMidiBuffer* out = plug(PN_OUT)->midi_buffer();
  if (!in || !out) return false;
  bool moved = false;
  // Each pass moves one record, so the loop ends only when every entry is empty.
  for (;;) {
    midi_input* best = nullptr;
    std::uint32_t best_time = 0;
    for (midi_input& e : in->entries) {
      if (e.empty()) continue;
      const std::uint32_t t = e.peek().time;
      // The oldest record first; on equal times the later entry.
      if (!best || !clock_after(t, best_time)) {
        best = &e;
        best_time = t;
      }
    }
    if (!best) break;
    out->append(best->take());
    moved = true;
  }
  // Consumers are told of new MIDI only when at least one record moved.
  if (moved) plug(PN_OUT)->announce_midi();
  return moved;
}

void ug_adder_midi::process(int count) {
  // Merging happens before the base processing of the block.
  const bool moved = merge();
  ug_base::process(count);
  // A block with no new MIDI lets the unit suspend until more arrives.
  if (!moved) suspend_when_idle(0, 0);
}

namespace {
const RegisterModule reg_midi_adder2{ModuleType("MIDI Adder2", 74, MT_INTERNAL).unit<ug_adder_midi>()};
// Registers the same unit class as "MIDI Adder2", so the obsolete name behaves identically.
const RegisterModule reg_midi_adder_obsolete{ModuleType("MIDI Adder(obsolete)", 18, MT_INTERNAL).unit<ug_adder_midi>()};
}  // namespace

}  // namespace mv
