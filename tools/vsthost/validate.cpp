// The validation checks.
#include "tools/vsthost/validate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>

#include "tools/vsthost/plugin.h"
#include "tools/vsthost/render.h"

namespace mv::host {

namespace {

struct Instance {
  std::shared_ptr<PluginLibrary> library;
  std::unique_ptr<Plugin> plugin;
};

bool make_instance(const std::string& path, Instance& out, CheckResult& r, double rate = 44100) {
  std::string error;
  out.library = PluginLibrary::load(path, error);
  if (out.library) out.plugin = Plugin::create(out.library, error, rate);
  if (!out.plugin) {
    r.fail(error);
    return false;
  }
  out.plugin->open();
  return true;
}

// A chord played into the plug-in while it renders, so instruments sound.
std::vector<MidiMessage> test_notes(double length) {
  std::vector<MidiMessage> midi;
  std::string error;
  parse_note_list("C4:0.01:" + std::to_string(length * 0.6) + ":100,E4:0.02:" + std::to_string(length * 0.5) +
                      ":90,G4:0.05:" + std::to_string(length * 0.4) + ":80",
                  midi, error);
  return midi;
}

// A sine test tone for every input.
WavData test_input(double rate, double seconds, int channels) {
  WavData w;
  w.sample_rate = static_cast<int>(rate);
  auto n = static_cast<std::size_t>(rate * seconds);
  w.channels.assign(static_cast<std::size_t>(std::max(channels, 0)), std::vector<float>(n));
  for (std::size_t c = 0; c < w.channels.size(); ++c)
    for (std::size_t i = 0; i < n; ++i)
      w.channels[c][i] = 0.25f * static_cast<float>(std::sin(2 * 3.141592653589793 * 441.0 * double(i) / rate));
  return w;
}

std::string counts_text(const SampleCounts& c) {
  return std::to_string(c.nan) + " NaN, " + std::to_string(c.infinite) + " infinite, " +
         std::to_string(c.denormal) + " denormal samples";
}

bool render_once(Plugin& p, double rate, const BlockPlan& blocks, double seconds, RenderResult& result,
                 CheckResult& r, const std::string& label) {
  RenderOptions o;
  o.sample_rate = rate;
  o.blocks = blocks;
  o.length_seconds = seconds;
  o.midi = test_notes(seconds);
  WavData input = test_input(rate, seconds, p.effect()->numInputs);
  if (p.effect()->numInputs > 0) o.input = &input;
  std::string error;
  if (!render(p, o, result, error)) {
    r.fail(label + ": " + error);
    return false;
  }
  if (!result.counts.clean()) r.fail(label + ": " + counts_text(result.counts));
  if (result.counts.denormal) r.note(label + ": " + std::to_string(result.counts.denormal) + " denormal samples");
  return true;
}

CheckResult check_open_close(ValidateContext& ctx) {
  CheckResult r;
  // Several instances from one loaded library, then fresh loads.
  std::string error;
  auto lib = PluginLibrary::load(ctx.path, error);
  if (!lib) {
    r.fail(error);
    return r;
  }
  for (int i = 0; i < 10; ++i) {
    auto p = Plugin::create(lib, error);
    if (!p) {
      r.fail("instance " + std::to_string(i + 1) + ": " + error);
      return r;
    }
    p->open();
  }
  {
    std::vector<std::unique_ptr<Plugin>> alive;
    for (int i = 0; i < 4; ++i) {
      auto p = Plugin::create(lib, error);
      if (!p) {
        r.fail("simultaneous instance " + std::to_string(i + 1) + ": " + error);
        return r;
      }
      p->open();
      alive.push_back(std::move(p));
    }
  }
  lib.reset();
  for (int i = 0; i < 3; ++i) {
    Instance inst;
    if (!make_instance(ctx.path, inst, r)) return r;
  }
  r.note("10 sequential, 4 simultaneous instances, 3 library loads");
  return r;
}

CheckResult check_resume_suspend(ValidateContext& ctx) {
  CheckResult r;
  Instance inst;
  if (!make_instance(ctx.path, inst, r)) return r;
  Plugin& p = *inst.plugin;
  p.configure(44100, 512);
  for (int i = 0; i < 20; ++i) {
    p.resume();
    if (i % 2) {
      RenderResult result;
      if (!render_once(p, 44100, BlockPlan{}, 0.05, result, r, "cycle " + std::to_string(i))) return r;
    }
    p.suspend();
  }
  r.note("20 resume/suspend cycles, processing in every second one");
  return r;
}

CheckResult check_block_sizes(ValidateContext& ctx) {
  CheckResult r;
  Instance inst;
  if (!make_instance(ctx.path, inst, r)) return r;
  for (int size : {1, 2, 3, 7, 16, 31, 64, 100, 127, 256, 512, 1000, 1024, 2048, 4096}) {
    BlockPlan plan;
    plan.fixed = size;
    RenderResult result;
    double seconds = size < 16 ? 0.05 : 0.25;
    render_once(*inst.plugin, 44100, plan, seconds, result, r, "block " + std::to_string(size));
  }
  BlockPlan random;
  random.random = true;
  random.seed = 12345;
  random.max_random = 1024;
  RenderResult result;
  render_once(*inst.plugin, 44100, random, 0.5, result, r, "random blocks");
  if (r.status == CheckStatus::pass) r.note("block sizes 1 ... 4096 and random sizes: no NaN or infinite samples");
  return r;
}

CheckResult check_sample_rates(ValidateContext& ctx) {
  CheckResult r;
  for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
    // A fresh instance per rate, as a host does when a project's rate changes,
    // then a change of rate on the running instance.
    Instance inst;
    if (!make_instance(ctx.path, inst, r, rate)) return r;
    RenderResult result;
    render_once(*inst.plugin, rate, BlockPlan{}, 0.25, result, r, "rate " + std::to_string(int(rate)));
    render_once(*inst.plugin, rate == 44100.0 ? 48000.0 : 44100.0, BlockPlan{}, 0.1, result, r,
                "rate " + std::to_string(int(rate)) + " changed");
  }
  if (r.status == CheckStatus::pass) r.note("22050 ... 192000 Hz: no NaN or infinite samples");
  return r;
}

CheckResult check_parameters(ValidateContext& ctx) {
  CheckResult r;
  Instance inst;
  if (!make_instance(ctx.path, inst, r)) return r;
  Plugin& p = *inst.plugin;
  const int n = p.effect()->numParams;
  if (n < 0 || n > 100000) {
    r.fail("parameter count " + std::to_string(n));
    return r;
  }
  if (n == 0) {
    r.status = CheckStatus::skip;
    r.note("no parameters");
    return r;
  }
  int overruns = 0;
  for (int i = 0; i < n; ++i) {
    PluginText name = p.param_name(i);
    if (name.overran) ++overruns;
    float original = p.get_parameter(i);
    if (!std::isfinite(original) || original < 0.0f || original > 1.0f)
      r.fail("parameter " + std::to_string(i) + " (" + name.text + ") reads " + std::to_string(original));
    for (float v : {0.0f, 0.25f, 0.5f, 1.0f}) {
      p.set_parameter(i, v);
      float back = p.get_parameter(i);
      if (!std::isfinite(back) || back < 0.0f || back > 1.0f)
        r.fail("parameter " + std::to_string(i) + " (" + name.text + ") set to " + std::to_string(v) + " reads " +
               std::to_string(back));
      p.param_display(i);
      p.param_label(i);
    }
    p.set_parameter(i, original);
  }
  // Parameter changes while processing.
  RenderResult result;
  render_once(p, 44100, BlockPlan{}, 0.1, result, r, "after parameter changes");
  r.note(std::to_string(n) + " parameters set to 0, 0.25, 0.5, 1 and restored");
  if (overruns) r.note(std::to_string(overruns) + " parameter names longer than 8 characters");
  return r;
}

// Names within the published sizes, programs and pins asked for in and out
// of range: answers for indexes outside the counts must be "no" and must not
// write.
CheckResult check_names_and_pins(ValidateContext& ctx) {
  CheckResult r;
  Instance inst;
  if (!make_instance(ctx.path, inst, r)) return r;
  Plugin& p = *inst.plugin;
  const AEffect* e = p.effect();
  int overruns = 0;
  auto check = [&](const PluginText& t, const std::string& what) {
    if (t.overran) {
      ++overruns;
      r.fail(what + " is " + std::to_string(t.length) + " characters, longer than the published size allows");
    }
  };
  check(p.text(effGetEffectName, 0, kVstMaxEffectNameLen - 1), "the effect name");
  check(p.text(effGetVendorString, 0, kVstMaxVendorStrLen - 1), "the vendor text");
  check(p.text(effGetProductString, 0, kVstMaxProductStrLen - 1), "the product text");
  check(p.text(effGetProgramName, 0, kVstMaxProgNameLen - 1), "the current program's name");
  const int programs = std::clamp(e->numPrograms, 0, 1024);
  for (int i = 0; i < programs; ++i)
    check(p.program_name_indexed(i), "the name of program " + std::to_string(i));
  // Out of range the answer should be "no"; plug-ins that answer anyway are
  // noted (what they write is checked to stay within its size above).
  char first[kVstSafeStringBuffer] = {};
  const bool indexed_names = programs > 0 && p.dispatch(effGetProgramNameIndexed, 0, -1, first) != 0;
  for (int bad : {-1, programs, programs + 1, 100000}) {
    char buffer[kVstSafeStringBuffer];
    std::memset(buffer, 0x5A, sizeof buffer);
    const VstIntPtr answer = p.dispatch(effGetProgramNameIndexed, bad, -1, buffer);
    if (indexed_names && (answer != 0 || buffer[0] != 0x5A))
      r.note("program " + std::to_string(bad) + " of " + std::to_string(programs) + " answered " +
             std::to_string(answer) + " or wrote a name");
  }
  for (VstInt32 opcode : {effGetOutputProperties, effGetInputProperties}) {
    const bool output = opcode == effGetOutputProperties;
    const int count = std::clamp(output ? e->numOutputs : e->numInputs, 0, 1024);
    for (int i = -1; i <= count + 1; ++i) {
      VstPinProperties pin;
      std::memset(&pin, 0x5A, sizeof pin);
      const VstIntPtr answer = p.dispatch(opcode, i, 0, &pin);
      const std::string which = std::string(output ? "output" : "input") + " pin " + std::to_string(i);
      if (!answer) continue;
      if (i < 0 || i >= count) r.note(which + " answered although there are " + std::to_string(count));
      if (!std::memchr(pin.label, 0, sizeof pin.label)) r.fail(which + ": label without terminator");
      if (!std::memchr(pin.shortLabel, 0, sizeof pin.shortLabel)) r.fail(which + ": short label without terminator");
    }
  }
  for (const char* what : {"", "receiveVstMidiEvent", "no such thing"})
    p.dispatch(effCanDo, 0, 0, const_cast<char*>(what));
  r.note(std::to_string(programs) + " program names, " + std::to_string(e->numOutputs) + " outputs, " +
         std::to_string(e->numInputs) + " inputs" + (overruns ? "" : "; every name within its published size"));
  return r;
}

CheckResult check_chunks(ValidateContext& ctx) {
  CheckResult r;
  Instance a;
  if (!make_instance(ctx.path, a, r)) return r;
  if (!(a.plugin->effect()->flags & effFlagsProgramChunks)) {
    r.status = CheckStatus::skip;
    r.note("no effFlagsProgramChunks");
    return r;
  }
  // Move the state away from the defaults first, so a restore is visible.
  for (int i = 0; i < a.plugin->effect()->numParams; ++i) a.plugin->set_parameter(i, (i % 3) / 2.0f);
  for (bool program : {true, false}) {
    const char* kind = program ? "program" : "bank";
    std::vector<std::uint8_t> first = a.plugin->get_chunk(program);
    if (first.empty()) {
      r.note(std::string(kind) + " chunk is empty");
      continue;
    }
    Instance b;
    if (!make_instance(ctx.path, b, r)) return r;
    b.plugin->set_chunk(first, program);
    std::vector<std::uint8_t> second = b.plugin->get_chunk(program);
    if (second != first)
      r.fail(std::string(kind) + " chunk differs after set on a new instance (" + std::to_string(first.size()) +
             " bytes -> " + std::to_string(second.size()) + " bytes)");
    else
      r.note(std::string(kind) + " chunk of " + std::to_string(first.size()) + " bytes survives a round trip");
  }
  return r;
}

}  // namespace

const std::vector<Check>& validation_checks() {
  static const std::vector<Check> checks = {
      {"open-close", "instantiate and close repeatedly", check_open_close},
      {"resume-suspend", "resume/suspend cycles", check_resume_suspend},
      {"block-sizes", "processing at block sizes 1 ... 4096 and random sizes", check_block_sizes},
      {"sample-rates", "processing at 22050 ... 192000 Hz", check_sample_rates},
      {"parameters", "parameter set/get and display texts", check_parameters},
      {"chunks", "chunk get -> new instance -> set -> get gives the same bytes", check_chunks},
      {"names-and-pins", "names within their sizes; programs and pins in and out of range", check_names_and_pins},
  };
  return checks;
}

int validate(const std::string& path, const std::string& filter, std::ostream& out) {
  ValidateContext ctx{path};
  int failed = 0, passed = 0, skipped = 0;
  out << "validating " << path << "\n";
  for (const Check& check : validation_checks()) {
    if (!filter.empty() && std::string(check.name).find(filter) == std::string::npos) continue;
    out << "[ RUN  ] " << check.name << " - " << check.description << std::endl;
    auto start = std::chrono::steady_clock::now();
    CheckResult r = check.run(ctx);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    for (const std::string& note : r.notes) out << "         " << note << "\n";
    const char* tag = r.status == CheckStatus::pass ? "[ PASS ]" : r.status == CheckStatus::fail ? "[ FAIL ]" : "[ SKIP ]";
    out << tag << " " << check.name << " (" << ms << " ms)" << std::endl;
    (r.status == CheckStatus::pass ? passed : r.status == CheckStatus::fail ? failed : skipped)++;
  }
  out << "checks passed " << passed << ", failed " << failed << ", skipped " << skipped << std::endl;
  out << (failed ? "VALIDATION FAILED" : "VALIDATION PASSED") << std::endl;
  return failed ? 1 : 0;
}

}  // namespace mv::host
