// mvhost render: MIDI (a file or a note list) and audio through a plug-in
// into a WAV file written as it comes, with progress on a terminal.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "platform/process.h"
#include "shell/vendor_queries.h"
#include "tools/common/suggest.h"
#include "tools/mvhost/commands.h"
#include "tools/vsthost/fx_files.h"
#include "tools/vsthost/render.h"
#include "tools/vsthost/smf.h"
#include "tools/vsthost/wav.h"

namespace mv::tools {

namespace {

using namespace mv::host;

// Block, format and tail stay as raw text until run_render parses them. The optionals tell an
// option left out from one set to a value, so RenderOptions keeps its defaults for anything not
// given.
struct RenderCommandOptions {
  std::string plugin, output, midi_path, notes, input_path, block = "512", format = "f32", tail, midi_out;
  std::vector<std::string> params;
  std::optional<double> rate, length, bpm;
  std::optional<int> program;
  StateFiles state;
};

// Succeeds only when the whole text is a finite number: "1e3" passes, while "12abc", "" and "inf"
// fail.
bool parse_number(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(out);
}

// Accepts "random" (varying sizes with the plan's seed unchanged), "random:SEED", or a whole fixed
// size from 1 to 65536. For example, "512" sets fixed to 512, and "random:7" sets random with seed
// 7.
bool parse_block(const std::string& v, BlockPlan& plan, std::string& error) {
  double number = 0;
  if (v.rfind("random", 0) == 0) {
    plan.random = true;
    if (v.size() > 6) {
      // "randomx" fails because the seventh character is not ':', and "random:" fails because the
      // empty seed is not a number. The upper bound of 2^32 - 1 makes the cast to uint32_t exact.
      if (v[6] != ':' || !parse_number(v.substr(7), number) || number < 0 || number > 4294967295.0 ||
          number != std::floor(number)) {
        error = "--block random:SEED needs a whole number as its seed";
        return false;
      }
      plan.seed = static_cast<std::uint32_t>(number);
    }
    return true;
  }
  // "1.5" fails because it is not a whole number, and "0" is below the minimum of 1.
  if (!parse_number(v, number) || number < 1 || number > 65536 || number != std::floor(number)) {
    error = "--block needs a size from 1 to 65536, or random[:SEED]";
    return false;
  }
  plan.fixed = static_cast<int>(number);
  return true;
}

// "Cutoff=0.5" or "3=0.5": the parameter by index or by name.
bool resolve_param(Plugin& p, const std::string& text, int& index, float& value, std::string& error) {
  // The last '=' splits the text, so the value is everything after it and a name may contain '=':
  // "a=b=0.5" gives the name "a=b". An empty name (eq == 0) is rejected.
  const std::size_t eq = text.rfind('=');
  double number = 0;
  if (eq == std::string::npos || eq == 0 || !parse_number(text.substr(eq + 1), number) || number < 0 || number > 1) {
    error = "--param needs NAME=VALUE or INDEX=VALUE with a value from 0 to 1, not \"" + text + "\"";
    return false;
  }
  value = static_cast<float>(number);
  const std::string name = text.substr(0, eq);
  const int count = p.effect()->numParams;
  double as_index = 0;
  // A whole number is taken as an index, so "3=0.5" means parameter 3. "2.5=0.5" is not whole, so
  // "2.5" is looked up as a name.
  if (parse_number(name, as_index) && as_index == std::floor(as_index)) {
    // With no parameters at all, the message gives the count but no index range.
    if (as_index < 0 || as_index >= count) {
      error = "no parameter " + name + ": the plug-in has " + std::to_string(count) +
              (count == 1 ? " parameter" : " parameters") + (count > 0 ? " (0 to " + std::to_string(count - 1) + ")" : "");
      return false;
    }
    index = static_cast<int>(as_index);
    return true;
  }
  std::vector<std::string> names;
  // Exact matches win, and case-insensitive matches are used only when there are none. With
  // parameters "Cutoff" and "cutoff", "Cutoff" finds exactly one, while "CUTOFF" finds two and is
  // reported as ambiguous.
  std::vector<int> exact, folded;
  auto fold = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // Same cap of 100000 as in info. Every name is kept so that did_you_mean can suggest one when
  // nothing matches.
  for (int i = 0; i < count && i < 100000; ++i) {
    names.push_back(p.param_name(i).text);
    if (names.back() == name) exact.push_back(i);
    if (fold(names.back()) == fold(name)) folded.push_back(i);
  }
  const std::vector<int>& found = exact.empty() ? folded : exact;
  if (found.size() == 1) {
    index = found[0];
    return true;
  }
  if (found.size() > 1) {
    // The error names only the first two matching indices and adds "..." when there are more.
    error = std::to_string(found.size()) + " parameters are named \"" + name + "\": give the index (" +
            std::to_string(found[0]) + ", " + std::to_string(found[1]) + (found.size() > 2 ? ", ..." : "") + ")";
    return false;
  }
  error = "no parameter named \"" + name + "\"" + did_you_mean(name, names) + " (mvhost info lists them)";
  return false;
}

std::string seconds_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

// The order matters: options, MIDI and input first so the rate is known, then the plug-in is
// created at that rate, then state, program and parameters. After that the writer opens, the
// render runs, the file is closed, and the state and MIDI output are saved, followed by the report
// and warnings.
int run_render(const RenderCommandOptions& o) {
  RenderOptions options;
  std::string error;
  if (!parse_block(o.block, options.blocks, error)) return usage_error(error);
  // Anything other than s16 or s24 becomes f32; the option's IsMember check allows only the three
  // names.
  WavFormat format = o.format == "s16" ? WavFormat::s16 : o.format == "s24" ? WavFormat::s24 : WavFormat::f32;
  if (o.rate) options.sample_rate = *o.rate;
  if (o.length) options.length_seconds = *o.length;
  if (o.bpm) options.tempo_bpm = *o.bpm;
  // An empty --tail leaves the tail setting of RenderOptions as it was.
  if (!o.tail.empty()) {
    double seconds = 0;
    if (o.tail == "auto") {
      options.tail.automatic = true;
    } else if (parse_number(o.tail, seconds) && seconds >= 0 && seconds <= 3600) {
      options.tail.seconds = seconds;
    } else {
      return usage_error("--tail needs seconds or \"auto\", not \"" + o.tail + "\"");
    }
  }

  if (!o.midi_path.empty()) {
    SmfFile smf;
    if (!read_smf(o.midi_path, smf, error)) return fail(error);
    options.midi = std::move(smf.messages);
  } else if (!o.notes.empty()) {
    if (!parse_note_list(o.notes, options.midi, error)) return fail(error);
  }
  WavReader input;
  std::optional<WavFileSource> source;
  if (!o.input_path.empty()) {
    if (!input.open(o.input_path, error)) return fail(error);
    // Without --rate, the input's own rate is used. With a different --rate, the input is played
    // at that rate unchanged and only a warning is given.
    if (!o.rate) options.sample_rate = input.sample_rate();
    else if (input.sample_rate() != static_cast<int>(options.sample_rate))
      warn("the input is at " + std::to_string(input.sample_rate()) + " Hz, rendering at " +
           std::to_string(static_cast<int>(options.sample_rate)) + " Hz without resampling");
    // source refers to input and options.input_source points into source, so both must stay alive
    // until render returns; they live to the end of this function.
    source.emplace(input);
    options.input_source = &*source;
  }

  Loaded l;
  const auto created = std::chrono::steady_clock::now();
  // The plug-in is created only now because it needs the final sample rate and the largest block
  // size. The timing covers both loading and opening.
  if (!load_plugin(o.plugin, l, options.sample_rate, options.blocks.max_block())) return kExitFailed;
  const double instance_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - created).count();
  Plugin& p = *l.plugin;
  if (options.input_source && p.effect()->numInputs == 0) warn("the plug-in has no inputs; --input is not used");
  // The state first, so --program and --param change what it brought.
  if (!o.state.load(p, error)) return fail(error);
  if (o.program) {
    const int programs = p.effect()->numPrograms;
    // A program number beyond numPrograms fails with the valid range; the command line already
    // rejects negative numbers.
    if (*o.program < 0 || *o.program >= programs)
      return fail("no program " + std::to_string(*o.program) + ": the plug-in has " + std::to_string(programs) +
                  (programs == 1 ? " program" : " programs") +
                  (programs > 0 ? " (0 to " + std::to_string(programs - 1) + ")" : ""));
    // The program number goes in the value argument of effSetProgram.
    p.dispatch(effSetProgram, 0, *o.program);
  }
  for (const std::string& text : o.params) {
    int index = 0;
    float value = 0;
    if (!resolve_param(p, text, index, value, error)) return fail(error);
    // Parameters are applied in command-line order, so a later --param for the same parameter
    // wins.
    p.set_parameter(index, value);
  }

  WavWriter writer;
  const int channels = p.effect()->numOutputs;
  // The WAV file gets one channel per plug-in output.
  if (channels <= 0) return fail("the plug-in has no outputs");
  // The file header takes a whole rate, so a rate of 44100.4 is written as 44100.
  if (!writer.open(o.output, static_cast<int>(std::lround(options.sample_rate)), channels, format, error))
    return fail(error);
  // Each block goes to the file as soon as the plug-in produces it. The channel count argument is
  // ignored because the writer was opened with the channel count already fixed.
  options.sink = [&writer](const float* const* out, int, int frames, std::string& why) {
    return writer.write(out, static_cast<std::size_t>(frames), why);
  };
  options.capture_midi = !o.midi_out.empty();
  // Progress for people at a terminal, and only when the figure changes.
  int shown = -1;
  // Progress appears only when stderr is a terminal. shown starts at -1 so the first call always
  // prints, and later calls print only when the whole percent changes: 0.505 shows as 50.
  if (platform::is_terminal(stderr)) {
    options.progress = [&shown](double fraction) {
      const int percent = static_cast<int>(fraction * 100);
      if (percent == shown) return;
      shown = percent;
      std::fprintf(stderr, "\rrendering %3d%%", percent);
      std::fflush(stderr);
    };
  }
  RenderResult result;
  const auto render_start = std::chrono::steady_clock::now();
  const bool ok = render(p, options, result, error);
  const double render_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - render_start).count();
  // The newline ends the progress line only when progress printed something.
  if (shown >= 0) std::fprintf(stderr, "\n");
  std::string close_error;
  // The file is closed even when the render failed, and a render error is reported before a close
  // error.
  const bool closed = writer.close(close_error);
  if (!ok) return fail(error);
  if (!closed) return fail(close_error);
  // State is saved only after both render and close succeeded.
  if (!o.state.save(p, error)) return fail(error);
  if (!o.midi_out.empty()) {
    std::size_t skipped = 0;
    // skipped counts the messages that a MIDI file cannot store, so they are subtracted from the
    // count reported as written.
    if (!write_smf(o.midi_out, result.midi_out, options.tempo_bpm, error, &skipped)) return fail(error);
    std::printf("wrote %zu MIDI events from the plug-in to %s\n", result.midi_out.size() - skipped,
                o.midi_out.c_str());
    if (skipped) warn(std::to_string(skipped) + " real-time or system messages cannot be stored in a MIDI file");
  }

  const double rate = options.sample_rate;
  std::printf("rendered %lld frames (%s) in %zu blocks, %zu events, %d channels at %d Hz, %s, to %s\n",
              static_cast<long long>(result.frames), seconds_text(static_cast<double>(result.frames) / rate).c_str(),
              result.blocks, result.events_sent, channels, static_cast<int>(std::lround(rate)),
              format == WavFormat::f32 ? "32-bit float" : format == WavFormat::s16 ? "16-bit" : "24-bit",
              o.output.c_str());
  const double audio_seconds = static_cast<double>(result.frames) / rate;
  // The speed is audio time over render time: 10 s of audio rendered in 0.5 s prints 20x. A zero
  // render time prints 0.
  std::printf("instance created and opened in %.1f ms; rendered at %.0fx real time\n", instance_ms,
              render_seconds > 0 ? audio_seconds / render_seconds : 0.0);
  // Notes that start after the end are reported as a warning. Other leftover events only get an
  // informational line.
  if (result.notes_after_end)
    warn(std::to_string(result.notes_after_end) + (result.notes_after_end == 1 ? " note starts" : " notes start") +
         " after the end of the render at " + seconds_text(*options.length_seconds) + " (the first MIDI event after it at " +
         seconds_text(result.first_after_end_seconds) + "): not played; give a longer --length");
  else if (result.events_after_end)
    std::printf("%zu MIDI events after the end of the render were not sent (notes still held at the end, or "
                "controllers)\n",
                result.events_after_end);
  if (result.tail_cut)
    warn("--tail auto: still sounding " + seconds_text(options.tail.max_auto_seconds) +
         " after the last event; stopped there");
  // Denormal samples trigger the warning too, even when clean() reports no NaN or infinite
  // samples.
  if (!result.counts.clean() || result.counts.denormal)
    warn(std::to_string(result.counts.nan) + " NaN, " + std::to_string(result.counts.infinite) + " infinite, " +
         std::to_string(result.counts.denormal) + " denormal samples");
  // Ours answer how many NaN or infinite samples their patch made (written
  // as 0); other plug-ins answer 0.
  if (const VstIntPtr replaced = p.dispatch(effVendorSpecific, mv::kVendorNonFiniteSamples); replaced > 0)
    warn("the patch made " + std::to_string(replaced) + " NaN or infinite samples; the plug-in wrote 0 for them");
  // The writer counts the samples it clipped; the message names the 16-bit or 24-bit file format.
  if (writer.clipped())
    warn(std::to_string(writer.clipped()) + " samples beyond full scale were clipped in the " +
         (format == WavFormat::s16 ? "16-bit" : "24-bit") + " file");
  return 0;
}

}  // namespace

// Registers the render sub-command. Its options, including the state files, are held in a
// shared_ptr kept alive by the returned closure.
Command add_render_command(CLI::App& app) {
  auto o = std::make_shared<RenderCommandOptions>();
  CLI::App* sub = app.add_subcommand("render", "Play MIDI and audio through a plug-in into a WAV file");
  sub->footer(
      "Plays MIDI (a file or a note list) and optional input audio through the plug-in into a WAV file\n"
      "written as it comes, events at their exact samples, at any rate and block size. Progress is shown\n"
      "on a terminal. Examples:\n"
      "  mvhost render Pad.so -o pad.wav --notes \"C4:0:2,E4:0:2,G4:0:2\" --tail auto\n"
      "  mvhost render Pad.so -o pad.wav --midi song.mid --param Cutoff=0.3 --program 2 --format s24\n"
      "  mvhost render Pad.so -o a.wav --midi a.mid --chunk-out pad.chunk   (then --chunk-in pad.chunk)");
  sub->add_option("plugin", o->plugin, "The plug-in library (.so, .dll)")->required()->type_name("PLUGIN");
  sub->add_option("-o,--output", o->output, "The WAV file to write")->required()->type_name("FILE");
  auto* midi = sub->add_option("--midi", o->midi_path, "A Standard MIDI File to play (notes, controllers...)")->type_name("FILE");
  auto* notes = sub->add_option("--notes", o->notes,
                                "Notes to play: NOTE:START:DURATION[:VELOCITY],... with NOTE as A4, C#5, Bb3\n"
                                "or a MIDI number, times in seconds, velocity 1 to 127 (100)")
                   ->type_name("LIST");
  // CLI11 rejects a command line that gives both --midi and --notes.
  midi->excludes(notes);
  sub->add_option("--input", o->input_path, "A WAV file fed to the plug-in's inputs (read as the render goes)")->type_name("FILE");
  // The rate is checked between 1000 and 1536000 Hz; left out, RenderOptions or the input decides
  // it.
  sub->add_option("--rate", o->rate, "Sample rate (default 48000, or the input's)")->check(CLI::Range(1000.0, 1536000.0).description(""))->type_name("HZ");
  sub->add_option("--block", o->block, "Block size 1 to 65536, or random[:SEED] for varying sizes (512)")->type_name("SIZE");
  sub->add_option("--format", o->format, "Sample format of the file: f32, s16 or s24 (f32)")
      ->check(CLI::IsMember({"f32", "s16", "s24"}).description(""))->type_name("FORMAT");
  auto* length = sub->add_option("--length", o->length, "Length of the render in seconds (up to 3600)")
                     ->check(CLI::Range(0.0001, 3600.0).description(""))->type_name("SECONDS");
  auto* tail = sub->add_option("--tail", o->tail,
                               "Without --length: how long to go on after the last event and the end of the\n"
                               "input, in seconds (1), or auto: until the output is silent (at most 30 s)")
                   ->type_name("SECONDS|auto");
  // --length and --tail exclude each other, since a fixed length leaves no tail to choose.
  length->excludes(tail);
  sub->add_option("--param", o->params,
                  "Set a parameter before rendering: NAME=VALUE or INDEX=VALUE, VALUE from 0 to 1\n"
                  "(may be given more than once)")->type_name("NAME=VALUE");
  // The NonNegativeNumber check rejects negative programs on the command line; the upper bound is
  // checked once the plug-in is loaded.
  sub->add_option("--program", o->program, "Select this program (from 0) before rendering")->check(CLI::NonNegativeNumber.description(""))->type_name("N");
  sub->add_option("--bpm", o->bpm, "Tempo of the host's transport in beats per minute (120)")->check(CLI::Range(1.0, 999.0).description(""))->type_name("BPM");
  sub->add_option("--midi-out", o->midi_out, "Write the MIDI the plug-in sends to this MIDI file")->type_name("FILE");
  // The plug-in's state: loaded before --program and --param apply, saved
  // when the render ends, so one render carries it into the next.
  sub->add_option("--load-fxp", o->state.load_fxp, "Load this program file (.fxp) before rendering")->type_name("FILE");
  sub->add_option("--load-fxb", o->state.load_fxb, "Load this bank file (.fxb) before rendering")->type_name("FILE");
  sub->add_option("--chunk-in", o->state.chunk_in, "Load this raw chunk (the whole state) before rendering")->type_name("FILE");
  sub->add_option("--save-fxp", o->state.save_fxp, "Save the current program to this file (.fxp) at the end")->type_name("FILE");
  sub->add_option("--save-fxb", o->state.save_fxb, "Save the bank to this file (.fxb) at the end")->type_name("FILE");
  sub->add_option("--chunk-out", o->state.chunk_out, "Save the raw chunk (the whole state) to this file at the end")->type_name("FILE");
  return {sub, [o] { return run_render(*o); }};
}

}  // namespace mv::tools
