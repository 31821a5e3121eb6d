// The validation checks.
#include "tools/vsthost/validate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "platform/process.h"

#include "tools/vsthost/plugin.h"
#include "tools/vsthost/render.h"

namespace mv::host {

namespace {

// Keeps the library next to the instance created from it. Members are destroyed in reverse order
// of declaration, so the plug-in goes before this library reference.
struct Instance {
  std::shared_ptr<PluginLibrary> library;
  std::unique_ptr<Plugin> plugin;
};

// Loads the library at path and creates one instance at the given sample rate. On either failure,
// the error text becomes a failure in r and the function returns false. On success the instance
// has already been opened, so callers can dispatch to it straight away.
bool make_instance(const std::string& path, Instance& out, CheckResult& r, double rate = 44100) {
  std::string error;
  out.library = PluginLibrary::load(path, error);
  // create runs only when the load succeeded, so the test below covers both steps and reports the
  // error of whichever step failed.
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
  // The three entries start at 0.01, 0.02 and 0.05 s, with third fields of 60, 50 and 40 percent
  // of length: for 0.25 s, C4 gets "0.150000". A parse error is ignored and whatever was parsed is
  // returned.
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
  // The sample count truncates: 44100 Hz for 0.05 s gives 2205 samples. A negative channel count
  // gives no channels, and the loops then do nothing.
  auto n = static_cast<std::size_t>(rate * seconds);
  w.channels.assign(static_cast<std::size_t>(std::max(channels, 0)), std::vector<float>(n));
  for (std::size_t c = 0; c < w.channels.size(); ++c)
    for (std::size_t i = 0; i < n; ++i)
      w.channels[c][i] = 0.25f * static_cast<float>(std::sin(2 * 3.141592653589793 * 441.0 * double(i) / rate));
  return w;
}

// Produces text such as "0 NaN, 2 infinite, 0 denormal samples" for failure messages.
std::string counts_text(const SampleCounts& c) {
  return std::to_string(c.nan) + " NaN, " + std::to_string(c.infinite) + " infinite, " +
         std::to_string(c.denormal) + " denormal samples";
}

// Renders for the given number of seconds with the test chord, and with the test tone on the
// inputs when the plug-in has any. Returns false only when render itself fails. Bad samples are
// recorded in r but still return true, so callers can go on with further renders. label prefixes
// every message.
bool render_once(Plugin& p, double rate, const BlockPlan& blocks, double seconds, RenderResult& result,
                 CheckResult& r, const std::string& label) {
  RenderOptions o;
  o.sample_rate = rate;
  o.blocks = blocks;
  o.length_seconds = seconds;
  o.midi = test_notes(seconds);
  // o.input points at this local, so the local must outlive the render call below.
  WavData input = test_input(rate, seconds, p.effect()->numInputs);
  if (p.effect()->numInputs > 0) o.input = &input;
  std::string error;
  if (!render(p, o, result, error)) {
    r.fail(label + ": " + error);
    return false;
  }
  // Samples rejected by clean() fail the check. A nonzero denormal count is also warned about on
  // its own line, so one render can both fail and warn.
  if (!result.counts.clean()) r.fail(label + ": " + counts_text(result.counts));
  if (result.counts.denormal) r.warn(label + ": " + std::to_string(result.counts.denormal) + " denormal samples");
  return true;
}

// Exercises instance lifetime in three shapes. First, ten instances are created one after another,
// each destroyed at the end of its pass. Next, four instances are kept alive together until the
// inner block ends. Last come three fresh loads of the library. The first failure ends the check.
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
    // p goes out of scope at the end of each pass, so at most one instance from this loop exists
    // at a time.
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
  // Drops this check's own library reference before the separate loads below.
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
  // The instance is configured once. The loop then alternates resume and suspend, rendering 0.05 s
  // only when i is odd (1, 3 ... 19). That gives ten processing cycles and ten empty ones.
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
  // Mixes powers of two with uneven sizes such as 7, 31, 100 and 1000. A failed render does not
  // stop the loop, so every size is tried and each failure is recorded.
  for (int size : {1, 2, 3, 7, 16, 31, 64, 100, 127, 256, 512, 1000, 1024, 2048, 4096}) {
    BlockPlan plan;
    plan.fixed = size;
    RenderResult result;
    // Small blocks render only 0.05 s, so block size 1 takes 2205 process calls at 44100 Hz
    // instead of 11025.
    double seconds = size < 16 ? 0.05 : 0.25;
    render_once(*inst.plugin, 44100, plan, seconds, result, r, "block " + std::to_string(size));
  }
  // The random plan has the seed fixed at 12345 and each size capped at 1024.
  BlockPlan random;
  random.random = true;
  random.seed = 12345;
  random.max_random = 1024;
  RenderResult result;
  render_once(*inst.plugin, 44100, random, 0.5, result, r, "random blocks");
  // The summary note is added only when nothing failed; warnings such as denormals leave the
  // status at pass.
  if (r.status == CheckStatus::pass) r.note("block sizes 1 ... 4096 and random sizes: no NaN or infinite samples");
  return r;
}

CheckResult check_sample_rates(ValidateContext& ctx) {
  CheckResult r;
  // Each rate gets a new instance created at that rate. The second render then switches to 44100
  // Hz, or to 48000 when the rate already is 44100, so the rate really changes. A failed instance
  // ends the check; a failed render is only recorded.
  for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
    // A fresh instance per rate, as a host does when a project's rate changes,
    // then a change of rate on the running instance.
    Instance inst;
    if (!make_instance(ctx.path, inst, r, rate)) return r;
    RenderResult result;
    // int(rate) gives labels such as "rate 88200".
    render_once(*inst.plugin, rate, BlockPlan{}, 0.25, result, r, "rate " + std::to_string(int(rate)));
    render_once(*inst.plugin, rate == 44100.0 ? 48000.0 : 44100.0, BlockPlan{}, 0.1, result, r,
                "rate " + std::to_string(int(rate)) + " changed");
  }
  if (r.status == CheckStatus::pass) r.note("22050 ... 192000 Hz: no NaN or infinite samples");
  return r;
}

// Sets each parameter to 0, 0.25, 0.5 and 1, expecting every read to be finite and within 0 ... 1.
// It asks for the display and label texts after each set, then restores the first value read. A
// count outside 0 ... 100000 fails before any parameter is touched; zero parameters is a skip.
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
    // Counted once per parameter, from the name asked for before the sets.
    if (name.overran) ++overruns;
    float original = p.get_parameter(i);
    // Even the value read before any set must be in range: 1.5 or NaN fails.
    if (!std::isfinite(original) || original < 0.0f || original > 1.0f)
      r.fail("parameter " + std::to_string(i) + " (" + name.text + ") reads " + std::to_string(original));
    for (float v : {0.0f, 0.25f, 0.5f, 1.0f}) {
      p.set_parameter(i, v);
      float back = p.get_parameter(i);
      if (!std::isfinite(back) || back < 0.0f || back > 1.0f)
        r.fail("parameter " + std::to_string(i) + " (" + name.text + ") set to " + std::to_string(v) + " reads " +
               std::to_string(back));
      // The texts are not examined; the calls make the plug-in format every value that was set.
      p.param_display(i);
      p.param_label(i);
    }
    // Restores exactly what was first read, even when that value failed the range test.
    p.set_parameter(i, original);
  }
  // Parameter changes while processing.
  RenderResult result;
  render_once(p, 44100, BlockPlan{}, 0.1, result, r, "after parameter changes");
  r.note(std::to_string(n) + " parameters set to 0, 0.25, 0.5, 1 and restored");
  // The count comes from param_name's overran flag on each parameter name.
  if (overruns) r.warn(std::to_string(overruns) + " parameter names longer than 8 characters");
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
  // Every overrun both increments the count and fails the check, giving the length that was
  // reported.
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
  // A negative count is taken as none. Beyond 1024 programs, only the first 1024 are asked for.
  const int programs = std::clamp(e->numPrograms, 0, 1024);
  for (int i = 0; i < programs; ++i)
    check(p.program_name_indexed(i), "the name of program " + std::to_string(i));
  // Out of range the answer should be "no"; plug-ins that answer anyway are
  // noted (what they write is checked to stay within its size above).
  char first[kVstSafeStringBuffer] = {};
  // Out-of-range answers are judged only when index 0 gives a nonzero answer. A plug-in that never
  // answers effGetProgramNameIndexed produces no warnings here.
  const bool indexed_names = programs > 0 && p.dispatch(effGetProgramNameIndexed, 0, -1, first) != 0;
  // Tries just below, at and just past the valid range, plus one far index: for 8 programs that is
  // -1, 8, 9 and 100000.
  for (int bad : {-1, programs, programs + 1, 100000}) {
    char buffer[kVstSafeStringBuffer];
    // The 0x5A fill makes a write visible: a first byte that is no longer 0x5A means the plug-in
    // wrote something.
    std::memset(buffer, 0x5A, sizeof buffer);
    const VstIntPtr answer = p.dispatch(effGetProgramNameIndexed, bad, -1, buffer);
    if (indexed_names && (answer != 0 || buffer[0] != 0x5A))
      r.warn("program " + std::to_string(bad) + " of " + std::to_string(programs) + " answered " +
             std::to_string(answer) + " or wrote a name");
  }
  for (VstInt32 opcode : {effGetOutputProperties, effGetInputProperties}) {
    const bool output = opcode == effGetOutputProperties;
    const int count = std::clamp(output ? e->numOutputs : e->numInputs, 0, 1024);
    // Indexes run from -1 to count + 1, so two outputs are asked for -1, 0, 1, 2 and 3. Only
    // nonzero answers are examined.
    for (int i = -1; i <= count + 1; ++i) {
      VstPinProperties pin;
      std::memset(&pin, 0x5A, sizeof pin);
      const VstIntPtr answer = p.dispatch(opcode, i, 0, &pin);
      const std::string which = std::string(output ? "output" : "input") + " pin " + std::to_string(i);
      if (!answer) continue;
      // A pin answering outside the range only warns. A label with no terminator inside its field
      // fails, in range or not. The 0x5A fill keeps leftover bytes from passing as a terminator.
      if (i < 0 || i >= count) r.warn(which + " answered although there are " + std::to_string(count));
      if (!std::memchr(pin.label, 0, sizeof pin.label)) r.fail(which + ": label without terminator");
      if (!std::memchr(pin.shortLabel, 0, sizeof pin.shortLabel)) r.fail(which + ": short label without terminator");
    }
  }
  // Asks effCanDo with an empty text, a known query and a nonsense one. The answers are not
  // examined; only that each call returns matters.
  for (const char* what : {"", "receiveVstMidiEvent", "no such thing"})
    p.dispatch(effCanDo, 0, 0, const_cast<char*>(what));
  // The closing "every name within its published size" is appended only when no overrun was
  // counted.
  r.note(std::to_string(programs) + " program names, " + std::to_string(e->numOutputs) + " outputs, " +
         std::to_string(e->numInputs) + " inputs" + (overruns ? "" : "; every name within its published size"));
  return r;
}

// Moves the parameters away from their defaults, then takes the program chunk and then the bank
// chunk from instance a. Each chunk is set on a new instance and read back, and the bytes must
// match. Without the chunk flag the check is a skip. An empty chunk warns and skips only that
// kind.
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
      r.warn(std::string(kind) + " chunk is empty");
      continue;
    }
    // A new instance per kind, so setting the program chunk cannot affect the bank comparison.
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

CheckResult check_load(ValidateContext& ctx) {
  CheckResult r;
  Instance inst;
  if (!make_instance(ctx.path, inst, r)) return r;
  Plugin& p = *inst.plugin;
  const AEffect* e = p.effect();
  // One note carries the identity and the counts. The only way to fail this check, once the
  // plug-in loads, is the missing outputs below.
  r.note("\"" + p.effect_name() + "\" by \"" + p.vendor() + "\", unique id '" + fourcc_text(e->uniqueID) + "', " +
         std::to_string(e->numInputs) + " inputs, " + std::to_string(e->numOutputs) + " outputs, " +
         std::to_string(e->numParams) + " parameters, " + std::to_string(e->numPrograms) + " programs" +
         ((e->flags & effFlagsIsSynth) ? ", instrument" : ""));
  if (e->numOutputs <= 0) r.fail("the plug-in has no outputs");
  return r;
}

// An instrument sounds when it gets a note; an effect passes a tone on.
CheckResult check_sound(ValidateContext& ctx) {
  CheckResult r;
  Instance inst;
  if (!make_instance(ctx.path, inst, r)) return r;
  Plugin& p = *inst.plugin;
  // An instrument gets one A4 note. An effect without the instrument flag gets the 441 Hz tone on
  // every input. A non-instrument with no inputs cannot be judged and is skipped.
  const bool synth = (p.effect()->flags & effFlagsIsSynth) != 0;
  const int inputs = p.effect()->numInputs;
  if (!synth && inputs <= 0) {
    r.status = CheckStatus::skip;
    r.note("neither an instrument nor an effect with inputs");
    return r;
  }
  const double rate = 44100;
  RenderOptions o;
  o.sample_rate = rate;
  o.length_seconds = 1.5;
  std::string error;
  // The tone lasts 1.5 s to match the render length, but it is attached only for effects.
  WavData input = test_input(rate, 1.5, inputs);
  if (synth) {
    parse_note_list("A4:0.1:1.0:100", o.midi, error);
  } else {
    o.input = &input;
  }
  RenderResult result;
  if (!render(p, o, result, error)) {
    r.fail(error);
    return r;
  }
  // The level while the note is held (or the tone plays).
  const std::size_t from = static_cast<std::size_t>(0.2 * rate), to = static_cast<std::size_t>(1.0 * rate);
  double peak = 0, squares = 0;
  std::size_t n = 0;
  for (const auto& channel : result.output.channels)
    for (std::size_t i = from; i < to && i < channel.size(); ++i) {
      if (!std::isfinite(channel[i])) continue;
      peak = std::max(peak, static_cast<double>(std::fabs(channel[i])));
      squares += static_cast<double>(channel[i]) * channel[i];
      ++n;
    }
  auto db = [](double v) {
    char text[32];
    // For example, 0.25 gives "-12.0 dBFS". A value of zero or less shows "-inf dBFS", so the -999
    // placeholder is never shown.
    std::snprintf(text, sizeof text, "%.1f dBFS", v > 0 ? 20 * std::log10(v) : -999.0);
    return std::string(v > 0 ? text : "-inf dBFS");
  };
  // RMS over every measured sample of all channels together. When nothing was measured it is 0,
  // which shows as -inf.
  const double rms = n ? std::sqrt(squares / static_cast<double>(n)) : 0;
  const std::string what = synth ? "a note (A4, velocity 100)" : "a 441 Hz tone at -12 dBFS";
  // A peak under 1e-5 (-100 dBFS) counts as silence: a failure for an instrument, only a warning
  // for an effect.
  if (peak < 1e-5) {
    if (synth)
      r.fail("silent for " + what + ": peak " + db(peak));
    else
      r.warn("silent for " + what + " at its inputs: peak " + db(peak));
  } else {
    r.note(what + ": peak " + db(peak) + ", RMS " + db(rms));
  }
  if (!result.counts.clean()) r.fail(counts_text(result.counts));
  return r;
}

// The result file has one text per line, so line breaks inside a text become spaces before
// writing.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  // Items are separated by ", "; an empty vector gives "[]".
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + json_string(items[i]);
  return out + "]";
}

// Any status other than pass or fail is named "skip".
const char* status_name(CheckStatus s) {
  return s == CheckStatus::pass ? "pass" : s == CheckStatus::fail ? "fail" : "skip";
}

// Writes the file the child leaves for the parent. It has a status line, one prefixed line per
// text, and a closing "end", so a result cut short by a crash can be told from a complete one.
// Answers whether the stream was still good after the last write.
bool write_result(const CheckResult& r, const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  out << "status " << status_name(r.status) << "\n";
  for (const auto& t : r.notes) out << "note " << one_line(t) << "\n";
  for (const auto& t : r.warnings) out << "warning " << one_line(t) << "\n";
  for (const auto& t : r.failures) out << "failure " << one_line(t) << "\n";
  out << "end\n";
  return static_cast<bool>(out);
}

// Reads the format of write_result, taking the key as the text up to the first space. Unknown keys
// are ignored, and an unknown status word counts as pass. Texts are appended to what r already
// holds. Answers true only when an "end" line was read, even if other lines were filled in.
bool read_result(const std::string& path, CheckResult& r) {
  std::ifstream in(path);
  std::string line;
  bool ended = false;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string text = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (key == "status") r.status = text == "fail" ? CheckStatus::fail : text == "skip" ? CheckStatus::skip : CheckStatus::pass;
    else if (key == "note") r.notes.push_back(text);
    else if (key == "warning") r.warnings.push_back(text);
    else if (key == "failure") r.failures.push_back(text);
    else if (key == "end") ended = true;
  }
  return ended;
}

// A std::exception thrown by the check becomes a failure result, so the child can still write a
// file. Other exception types are not caught here.
CheckResult run_in_process(const Check& check, ValidateContext& ctx) {
  try {
    return check.run(ctx);
  } catch (const std::exception& e) {
    CheckResult r;
    r.fail(std::string("exception: ") + e.what());
    return r;
  }
}

// One check in a child process; its output is the plug-in's.
CheckResult run_in_child(const Check& check, const std::string& path, const ValidateOptions& options,
                         std::string& plugin_output) {
  // Starts this program again as "validate path --child-check name --child-result file", with a
  // time limit. It then reads and removes the file. The file name joins a random number and the
  // check name, in the temp directory or the current one when that cannot be found.
  CheckResult r;
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) folder = ".";
  const std::string result_path =
      (folder / ("mvhost-check-" + std::to_string(std::random_device{}()) + "-" + check.name + ".txt")).string();
  const platform::ChildResult child = platform::run_child(
      {options.self, "validate", path, "--child-check", check.name, "--child-result", result_path}, {},
      options.timeout_seconds);
  plugin_output = child.output;
  // The file is read whatever happened to the child. A timeout or crash adds a failure to whatever
  // the child wrote, while a failed start discards it.
  const bool have = read_result(result_path, r);
  std::filesystem::remove(result_path, ec);
  if (!child.started) {
    r = CheckResult{};
    r.fail("could not start " + options.self + " for the check");
  } else if (child.timed_out) {
    r.fail("did not finish within " + std::to_string(options.timeout_seconds) + " s");
  } else if (child.crashed) {
    r.fail("the plug-in crashed the host (" + child.crash + ")");
  } else if (!have) {
    // Reached only for a child that ran to its end. run_check_child exits with 2 for an unknown
    // name and 1 when the write failed.
    r.fail("the check ended without a result (exit code " + std::to_string(child.exit_code) + ")");
  }
  return r;
}

}  // namespace

// The static list is built on the first call. Its order is the order in which validate runs the
// checks.
const std::vector<Check>& validation_checks() {
  static const std::vector<Check> checks = {
      {"load", "load the library and create an instance", check_load},
      {"open-close", "instantiate and close repeatedly", check_open_close},
      {"resume-suspend", "resume/suspend cycles", check_resume_suspend},
      {"block-sizes", "processing at block sizes 1 ... 4096 and random sizes", check_block_sizes},
      {"sample-rates", "processing at 22050 ... 192000 Hz", check_sample_rates},
      {"parameters", "parameter set/get and display texts", check_parameters},
      {"chunks", "chunk get -> new instance -> set -> get gives the same bytes", check_chunks},
      {"names-and-pins", "names within their sizes; programs and pins in and out of range", check_names_and_pins},
      {"sound", "an instrument sounds for a note; an effect passes a tone on", check_sound},
  };
  return checks;
}

// Exact match on the name; unknown names give nullptr.
const Check* find_check(const std::string& name) {
  for (const Check& c : validation_checks())
    if (name == c.name) return &c;
  return nullptr;
}

// The exit code only says whether a result was written. The check's own pass, fail or skip is
// inside the file.
int run_check_child(const std::string& path, const std::string& name, const std::string& result_path) {
  const Check* check = find_check(name);
  if (!check) return 2;
  ValidateContext ctx{path};
  const CheckResult r = run_in_process(*check, ctx);
  return write_result(r, result_path) ? 0 : 1;
}

// Chosen checks keep the order of validation_checks, not the order given in options.checks. Names
// that match no check are ignored. Each check runs in this process when asked to, or when self is
// empty; otherwise it runs in a child. Answers 0 when no check failed, whatever the skips and
// warnings.
int validate(const std::string& path, const ValidateOptions& options, std::ostream& out, std::ostream& plugin_out) {
  ValidateContext ctx{path};
  int failed = 0, passed = 0, skipped = 0, warnings = 0;
  std::vector<const Check*> chosen;
  for (const Check& check : validation_checks()) {
    const bool wanted = options.checks.empty() ||
                        std::find(options.checks.begin(), options.checks.end(), check.name) != options.checks.end();
    // Loading comes first whatever was chosen: nothing else can run without it.
    if (wanted || std::string(check.name) == "load") chosen.push_back(&check);
  }
  if (!options.json) out << "validating " << path << "\n";
  std::string json_checks;
  bool stopped = false;
  for (const Check* check : chosen) {
    if (!options.json) out << "[ RUN  ] " << check->name << " - " << check->description << std::endl;
    const auto start = std::chrono::steady_clock::now();
    std::string plugin_output;
    // In process, plugin_output stays empty, since nothing captures the plug-in's output.
    const CheckResult r = options.in_process || options.self.empty() ? run_in_process(*check, ctx)
                                                                      : run_in_child(*check, path, options, plugin_output);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    (r.status == CheckStatus::pass ? passed : r.status == CheckStatus::fail ? failed : skipped)++;
    warnings += static_cast<int>(r.warnings.size());
    if (options.json) {
      // Entries are joined by commas, with none before the first.
      json_checks += std::string(json_checks.empty() ? "" : ",") + "\n    {\"name\": " + json_string(check->name) +
                     ", \"status\": " + json_string(status_name(r.status)) + ", \"ms\": " + std::to_string(ms) +
                     ",\n     \"failures\": " + json_list(r.failures) + ",\n     \"warnings\": " +
                     json_list(r.warnings) + ",\n     \"notes\": " + json_list(r.notes) +
                     ",\n     \"plugin_output\": " + json_string(plugin_output) + "}";
    } else {
      for (const std::string& t : r.failures) out << "         failure: " << t << "\n";
      for (const std::string& t : r.warnings) out << "         warning: " << t << "\n";
      for (const std::string& t : r.notes) out << "         " << t << "\n";
      const char* tag = r.status == CheckStatus::pass ? "[ PASS ]" : r.status == CheckStatus::fail ? "[ FAIL ]" : "[ SKIP ]";
      out << tag << " " << check->name << " (" << ms << " ms";
      if (!r.warnings.empty()) out << ", " << r.warnings.size() << (r.warnings.size() == 1 ? " warning" : " warnings");
      out << ")" << std::endl;
      // Plug-in output is printed only in text mode; in JSON it goes into the plugin_output field.
      if (!plugin_output.empty()) {
        // The plug-in's own words, apart from the report.
        plugin_out << "plug-in output during " << check->name << ":\n";
        std::istringstream lines(plugin_output);
        std::string line;
        while (std::getline(lines, line)) plugin_out << "  | " << line << "\n";
        plugin_out.flush();
      }
    }
    // A failed load ends the loop. The remaining chosen checks are neither run nor counted.
    if (std::string(check->name) == "load" && r.status == CheckStatus::fail) {
      stopped = true;
      break;
    }
  }
  // Skips and warnings do not affect the overall result; only failures do.
  const bool ok = failed == 0;
  if (options.json) {
    out << "{\n  \"plugin\": " << json_string(path) << ",\n  \"result\": " << json_string(ok ? "passed" : "failed")
        << ",\n  \"passed\": " << passed << ", \"failed\": " << failed << ", \"skipped\": " << skipped
        << ", \"warnings\": " << warnings << ",\n  \"stopped_early\": " << (stopped ? "true" : "false")
        << ",\n  \"checks\": [" << json_checks << "\n  ]\n}" << std::endl;
  } else {
    if (stopped) out << "the plug-in does not load: no further checks" << std::endl;
    out << "checks passed " << passed << ", failed " << failed << ", skipped " << skipped << "; warnings "
        << warnings << std::endl;
    out << (ok ? "VALIDATION PASSED" : "VALIDATION FAILED") << std::endl;
  }
  return ok ? 0 : 1;
}

}  // namespace mv::host
