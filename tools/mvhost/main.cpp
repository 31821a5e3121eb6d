// mvhost: a command-line VST 2 host for inspecting, rendering through and
// validating plug-ins (our own and third-party ones).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/patchwriter/png_encoder.h"
#include "tools/vsthost/analyse.h"
#include "tools/vsthost/fx_files.h"
#include "tools/vsthost/plugin.h"
#include "tools/vsthost/render.h"
#include "tools/vsthost/smf.h"
#include "tools/vsthost/validate.h"
#include "tools/vsthost/wav.h"

// fontconfig keeps process-wide caches it never frees (a plug-in drawing its
// panel uses it); they are not leaks of ours.
#if !defined(_WIN32)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig";
}
#endif

namespace {

using namespace mv::host;

const char* kUsage =
    "usage:\n"
    "  mvhost info <plugin> [--editor-rect]\n"
    "  mvhost render <plugin> -o out.wav [--midi file.mid | --notes \"A4:0:1.0,...\"]\n"
    "         [--input in.wav] [--rate R] [--block N | --block random[:seed]]\n"
    "         [--format f32|s16] [--length seconds] [--param index=value ...]\n"
    "         [--load-fxp f.fxp] [--load-fxb f.fxb] [--chunk-in file]\n"
    "         [--save-fxp f.fxp] [--save-fxb f.fxb] [--chunk-out file]\n"
    "  mvhost validate <plugin> [--check name]\n"
    "  mvhost analyse <file.wav> [--midi file.mid | --notes \"A4:0:1.0,...\"]\n"
    "  mvhost panel <plugin> -o panel.png\n"
    "notes: note:start:duration[:velocity] with note as A4, C#5, Bb3 or a MIDI number;\n"
    "       times in seconds. analyse with the notes that played measures their pitches.\n";

int usage(const std::string& problem = {}) {
  if (!problem.empty()) std::cerr << "mvhost: " << problem << "\n";
  std::cerr << kUsage;
  return 2;
}

struct Loaded {
  std::shared_ptr<PluginLibrary> library;
  std::unique_ptr<Plugin> plugin;
};

bool load(const std::string& path, Loaded& out, double sample_rate = 44100, int max_block = 1024) {
  std::string error;
  out.library = PluginLibrary::load(path, error);
  if (out.library) out.plugin = Plugin::create(out.library, error, sample_rate, max_block);
  if (!out.plugin) {
    std::cerr << "mvhost: " << error << "\n";
    return false;
  }
  out.plugin->open();
  return true;
}

std::string flags_text(VstInt32 flags) {
  static const struct {
    VstInt32 bit;
    const char* name;
  } kFlags[] = {
      {effFlagsHasEditor, "HasEditor"},         {effFlagsHasClip, "HasClip"},
      {effFlagsHasVu, "HasVu"},                 {effFlagsCanMono, "CanMono"},
      {effFlagsCanReplacing, "CanReplacing"},   {effFlagsProgramChunks, "ProgramChunks"},
      {effFlagsIsSynth, "IsSynth"},             {effFlagsNoSoundInStop, "NoSoundInStop"},
      {effFlagsExtIsAsync, "ExtIsAsync"},       {effFlagsExtHasBuffer, "ExtHasBuffer"},
      {effFlagsCanDoubleReplacing, "CanDoubleReplacing"},
  };
  std::string out;
  VstInt32 known = 0;
  for (const auto& f : kFlags) {
    known |= f.bit;
    if (flags & f.bit) out += (out.empty() ? "" : " ") + std::string(f.name);
  }
  if (flags & ~known) {
    char extra[32];
    std::snprintf(extra, sizeof extra, "0x%X", static_cast<unsigned>(flags & ~known));
    out += (out.empty() ? "" : " ") + std::string("unknown:") + extra;
  }
  return out.empty() ? "none" : out;
}

const char* category_text(VstIntPtr c) {
  static const char* kNames[] = {"unknown",     "effect",  "synth",       "analysis",
                                 "mastering",   "spacializer", "room fx", "surround fx",
                                 "restoration", "offline process", "shell", "generator"};
  return c >= 0 && c < 12 ? kNames[c] : "invalid";
}

void print_pins(Plugin& p, bool inputs) {
  const int n = inputs ? p.effect()->numInputs : p.effect()->numOutputs;
  std::printf("%s: %d\n", inputs ? "inputs" : "outputs", n);
  for (int i = 0; i < n && i < 256; ++i) {
    // Room beyond the record for plug-ins that write past it.
    union {
      VstPinProperties pin;
      char bytes[kVstSafeStringBuffer * 2];
    } u{};
    VstIntPtr ok = p.dispatch(inputs ? effGetInputProperties : effGetOutputProperties, i, 0, &u.pin);
    if (!ok) {
      std::printf("  %d: (no properties)\n", i);
      continue;
    }
    std::printf("  %d: \"%s\" short \"%s\" flags%s%s%s arrangement %d\n", i,
                printable(u.pin.label, sizeof u.pin.label).c_str(),
                printable(u.pin.shortLabel, sizeof u.pin.shortLabel).c_str(),
                (u.pin.flags & kVstPinIsActive) ? " active" : "", (u.pin.flags & kVstPinIsStereo) ? " stereo" : "",
                (u.pin.flags & kVstPinUseSpeaker) ? " speaker" : "", u.pin.arrangementType);
  }
}

int cmd_info(const std::vector<std::string>& args) {
  if (args.empty()) return usage("info needs a plug-in");
  bool editor_rect = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--editor-rect") editor_rect = true;
    else return usage("unknown option " + args[i]);
  }
  Loaded l;
  if (!load(args[0], l)) return 1;
  Plugin& p = *l.plugin;
  AEffect* e = p.effect();
  std::printf("file: %s\n", args[0].c_str());
  std::printf("entry point: %s\n", p.library().entry_name().c_str());
  std::printf("name: %s\n", p.effect_name().c_str());
  std::printf("vendor: %s\n", p.vendor().c_str());
  std::printf("product: %s\n", p.product().c_str());
  std::printf("vendor version: %ld\n", static_cast<long>(p.dispatch(effGetVendorVersion)));
  std::printf("unique id: '%s' %d (0x%08X)\n", fourcc_text(e->uniqueID).c_str(), e->uniqueID,
              static_cast<unsigned>(e->uniqueID));
  std::printf("version: %d\n", e->version);
  std::printf("vst version: %ld\n", static_cast<long>(p.dispatch(effGetVstVersion)));
  std::printf("category: %s\n", category_text(p.dispatch(effGetPlugCategory)));
  std::printf("flags: %s\n", flags_text(e->flags).c_str());
  std::printf("initial delay: %d\n", e->initialDelay);
  std::printf("tail size: %ld\n", static_cast<long>(p.dispatch(effGetTailSize)));
  print_pins(p, true);
  print_pins(p, false);

  const int params = e->numParams;
  std::printf("parameters: %d\n", params);
  for (int i = 0; i < params && i < 100000; ++i) {
    PluginText name = p.param_name(i), label = p.param_label(i), display = p.param_display(i);
    std::printf("  %d: name \"%s\" label \"%s\" display \"%s\" value %.6g%s\n", i, name.text.c_str(),
                label.text.c_str(), display.text.c_str(), static_cast<double>(p.get_parameter(i)),
                p.dispatch(effCanBeAutomated, i) ? "" : " (not automatable)");
  }
  const int programs = e->numPrograms;
  std::printf("programs: %d (current %ld)\n", programs, static_cast<long>(p.dispatch(effGetProgram)));
  for (int i = 0; i < programs && i < 100000; ++i) {
    PluginText name = p.program_name_indexed(i);
    std::printf("  %d: \"%s\"\n", i, name.text.c_str());
  }
  std::printf("can do:\n");
  for (const char* what : vst_plug_can_do::all) {
    VstIntPtr answer = p.can_do(what);
    std::printf("  %s: %s\n", what, answer > 0 ? "yes" : answer < 0 ? "no" : "don't know");
  }
  if (editor_rect) {
    // Some plug-ins crash here without a display: say what was asked first.
    std::printf("editor rect: asking...\n");
    std::fflush(stdout);
    ERect* rect = nullptr;
    VstIntPtr ok = p.dispatch(effEditGetRect, 0, 0, &rect);
    if (ok && rect)
      std::printf("editor rect: %d x %d\n", rect->right - rect->left, rect->bottom - rect->top);
    else
      std::printf("editor rect: none\n");
  }
  std::fflush(stdout);
  return 0;
}

bool parse_number(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(out);
}

int cmd_render(const std::vector<std::string>& args) {
  if (args.empty()) return usage("render needs a plug-in");
  std::string output, midi_path, notes, input_path;
  RenderOptions options;
  bool rate_given = false;
  WavFormat format = WavFormat::f32;
  std::vector<std::pair<int, float>> params;
  StateFiles state;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    double number = 0;
    if (a == "-o" || a == "--output") {
      if (!value(output)) return usage("-o needs a file");
    } else if (a == "--midi") {
      if (!value(midi_path)) return usage("--midi needs a file");
    } else if (a == "--notes") {
      if (!value(notes)) return usage("--notes needs a list");
    } else if (a == "--input") {
      if (!value(input_path)) return usage("--input needs a file");
    } else if (a == "--rate") {
      if (!value(v) || !parse_number(v, number) || number < 1000 || number > 1536000)
        return usage("--rate needs a sample rate from 1000 to 1536000");
      options.sample_rate = number;
      rate_given = true;
    } else if (a == "--block") {
      if (!value(v)) return usage("--block needs a size or random[:seed]");
      if (v.rfind("random", 0) == 0) {
        options.blocks.random = true;
        if (v.size() > 6) {
          if (v[6] != ':' || !parse_number(v.substr(7), number) || number < 0 || number > 4294967295.0)
            return usage("--block random:seed needs a number");
          options.blocks.seed = static_cast<std::uint32_t>(number);
        }
      } else if (!parse_number(v, number) || number < 1 || number > 65536 || number != std::floor(number)) {
        return usage("--block needs a size from 1 to 65536");
      } else {
        options.blocks.fixed = static_cast<int>(number);
      }
    } else if (a == "--format") {
      if (!value(v) || (v != "f32" && v != "s16")) return usage("--format is f32 or s16");
      format = v == "f32" ? WavFormat::f32 : WavFormat::s16;
    } else if (a == "--length") {
      if (!value(v) || !parse_number(v, number) || number <= 0 || number > 3600)
        return usage("--length needs seconds (up to 3600)");
      options.length_seconds = number;
    } else if (a == "--param") {
      std::size_t eq;
      double index = 0;
      if (!value(v) || (eq = v.find('=')) == std::string::npos || !parse_number(v.substr(0, eq), index) ||
          !parse_number(v.substr(eq + 1), number) || index < 0 || number < 0 || number > 1)
        return usage("--param needs index=value with a value from 0 to 1");
      params.emplace_back(static_cast<int>(index), static_cast<float>(number));
    } else if (state.take(args, i, v)) {
      if (!v.empty()) return usage(v);
    } else {
      return usage("unknown option " + a);
    }
  }
  if (output.empty()) return usage("render needs -o out.wav");
  if (!midi_path.empty() && !notes.empty()) return usage("give --midi or --notes, not both");

  std::string error;
  if (!midi_path.empty()) {
    SmfFile smf;
    if (!read_smf(midi_path, smf, error)) {
      std::cerr << "mvhost: " << error << "\n";
      return 1;
    }
    options.midi = std::move(smf.messages);
  } else if (!notes.empty()) {
    if (!parse_note_list(notes, options.midi, error)) {
      std::cerr << "mvhost: " << error << "\n";
      return 1;
    }
  }
  WavData input;
  if (!input_path.empty()) {
    if (!read_wav(input_path, input, error)) {
      std::cerr << "mvhost: " << error << "\n";
      return 1;
    }
    if (!rate_given) options.sample_rate = input.sample_rate;
    else if (input.sample_rate != static_cast<int>(options.sample_rate))
      std::cerr << "mvhost: warning: input is at " << input.sample_rate << " Hz, rendering at "
                << options.sample_rate << " Hz without resampling\n";
    options.input = &input;
  }

  Loaded l;
  const auto created = std::chrono::steady_clock::now();
  if (!load(args[0], l, options.sample_rate, options.blocks.max_block())) return 1;
  const double instance_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - created).count();
  if (options.input && l.plugin->effect()->numInputs == 0)
    std::cerr << "mvhost: warning: the plug-in has no inputs; --input is not used\n";
  // The state first, so --param changes what it brought.
  if (!state.load(*l.plugin, error)) {
    std::cerr << "mvhost: " << error << "\n";
    return 1;
  }
  for (auto [index, value] : params) {
    if (index >= l.plugin->effect()->numParams) {
      std::cerr << "mvhost: no parameter " << index << "\n";
      return 1;
    }
    l.plugin->set_parameter(index, value);
  }

  // Progress only for renders that take more than a moment.
  auto start = std::chrono::steady_clock::now();
  bool shown = false;
  options.progress = [&](double fraction) {
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed < std::chrono::seconds(1) && !shown) return;
    shown = true;
    std::fprintf(stderr, "\rrendering %3d%%", static_cast<int>(fraction * 100));
    std::fflush(stderr);
  };
  RenderResult result;
  const auto render_start = std::chrono::steady_clock::now();
  bool ok = render(*l.plugin, options, result, error);
  const double render_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - render_start).count();
  if (shown) std::fprintf(stderr, "\n");
  if (!ok) {
    std::cerr << "mvhost: " << error << "\n";
    return 1;
  }
  if (!state.save(*l.plugin, error)) {
    std::cerr << "mvhost: " << error << "\n";
    return 1;
  }
  if (!write_wav(output, result.output, format, error)) {
    std::cerr << "mvhost: " << error << "\n";
    return 1;
  }
  std::printf("rendered %zu frames in %zu blocks, %zu events, %zu channels at %d Hz to %s\n",
              result.output.frames(), result.blocks, result.events_sent, result.output.channels.size(),
              result.output.sample_rate, output.c_str());
  const double audio_seconds = static_cast<double>(result.output.frames()) / result.output.sample_rate;
  std::printf("instance created and opened in %.1f ms; rendered at %.0fx real time\n", instance_ms,
              render_seconds > 0 ? audio_seconds / render_seconds : 0.0);
  if (!result.counts.clean() || result.counts.denormal)
    std::printf("warning: %zu NaN, %zu infinite, %zu denormal samples\n", result.counts.nan,
                result.counts.infinite, result.counts.denormal);
  return 0;
}

int cmd_validate(const std::vector<std::string>& args) {
  if (args.empty()) return usage("validate needs a plug-in");
  std::string filter;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--check" && i + 1 < args.size()) filter = args[++i];
    else return usage("unknown option " + args[i]);
  }
  return validate(args[0], filter, std::cout);
}

int cmd_analyse(const std::vector<std::string>& args) {
  std::string wav_path, midi_path, notes;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--midi" && i + 1 < args.size()) {
      midi_path = args[++i];
    } else if (a == "--notes" && i + 1 < args.size()) {
      notes = args[++i];
    } else if (wav_path.empty() && !a.empty() && a[0] != '-') {
      wav_path = a;
    } else {
      return usage("analyse: unexpected " + a);
    }
  }
  if (wav_path.empty()) return usage("analyse needs one WAV file");
  if (!midi_path.empty() && !notes.empty()) return usage("give --midi or --notes, not both");
  WavData data;
  std::string error;
  if (!read_wav(wav_path, data, error)) {
    std::cerr << "mvhost: " << error << "\n";
    return 1;
  }
  std::vector<MidiMessage> midi;
  if (!midi_path.empty()) {
    SmfFile smf;
    if (!read_smf(midi_path, smf, error)) {
      std::cerr << "mvhost: " << midi_path << ": " << error << "\n";
      return 1;
    }
    midi = std::move(smf.messages);
  } else if (!notes.empty() && !parse_note_list(notes, midi, error)) {
    std::cerr << "mvhost: " << error << "\n";
    return 1;
  }
  std::printf("%s: %zu channels, %zu frames at %d Hz (%.3f s)\n", wav_path.c_str(), data.channels.size(),
              data.frames(), data.sample_rate, static_cast<double>(data.frames()) / data.sample_rate);
  const std::vector<ChannelAnalysis> result = analyse(data);
  for (std::size_t c = 0; c < result.size(); ++c) {
    const ChannelAnalysis& a = result[c];
    std::printf("channel %zu: pitch %.2f Hz, level %.2f dBFS RMS, peak %.2f dBFS\n", c + 1, a.pitch_hz, a.rms_db,
                a.peak_db);
  }
  if (midi_path.empty() && notes.empty()) return 0;
  std::printf("pitches of the notes played (channel 1):\n");
  bool all_found = true;
  for (const NoteStretch& s : analyse_notes(data, midi, 0)) {
    for (const NoteMeasurement& m : s.notes) {
      if (m.measured_hz > 0) {
        std::printf("  %7.3f - %7.3f s  %-4s %8.2f Hz: measured %8.2f Hz (%+6.2f cents, %6.1f dBFS)\n", s.start,
                    s.end, note_name(m.note).c_str(), m.expected_hz, m.measured_hz, m.cents(), m.level_db);
      } else {
        all_found = false;
        std::printf("  %7.3f - %7.3f s  %-4s %8.2f Hz: not heard\n", s.start, s.end, note_name(m.note).c_str(),
                    m.expected_hz);
      }
    }
  }
  return all_found ? 0 : 1;
}

}  // namespace

// The editor's picture, drawn by the plug-in without a window. Only our own
// plug-in answers the vendor call that asks for it.
constexpr VstInt32 kRenderPanelCode = static_cast<VstInt32>(0x4D76506E);  // 'MvPn'

int cmd_panel(const std::vector<std::string>& args) {
  if (args.empty()) return usage("panel needs a plug-in");
  std::string output;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size())
      output = args[++i];
    else
      return usage("unknown option " + args[i]);
  }
  if (output.empty()) return usage("panel needs -o file.png");
  Loaded l;
  if (!load(args[0], l)) return 1;
  Plugin& p = *l.plugin;
  if (!(p.effect()->flags & effFlagsHasEditor)) {
    std::cerr << "mvhost: the plug-in has no editor\n";
    return 1;
  }
  ERect* rect = nullptr;
  if (!p.dispatch(effEditGetRect, 0, 0, &rect) || !rect) {
    std::cerr << "mvhost: the plug-in gave no editor rectangle\n";
    return 1;
  }
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (w <= 0 || h <= 0) {
    std::cerr << "mvhost: the editor rectangle is empty\n";
    return 1;
  }
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  if (!p.dispatch(effVendorSpecific, kRenderPanelCode, static_cast<VstIntPtr>(pixels.size()), pixels.data())) {
    std::cerr << "mvhost: the plug-in cannot draw its panel without a window\n";
    return 1;
  }
  const std::vector<std::uint8_t> png = mv::encode_png(pixels, w, h);
  std::FILE* f = std::fopen(output.c_str(), "wb");
  bool written = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
  if (f && std::fclose(f) != 0) written = false;
  if (!written) {
    std::cerr << "mvhost: cannot write " << output << "\n";
    return 1;
  }
  std::printf("panel: %d x %d written to %s\n", w, h, output.c_str());
  return 0;
}

int main(int argc, char** argv) {
  mv::platform::set_message_boxes_silent(true);
  if (argc < 2) return usage();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "info") return cmd_info(args);
  if (command == "render") return cmd_render(args);
  if (command == "validate") return cmd_validate(args);
  if (command == "analyse" || command == "analyze") return cmd_analyse(args);
  if (command == "panel") return cmd_panel(args);
  if (command == "-h" || command == "--help" || command == "help") {
    std::printf("%s", kUsage);
    return 0;
  }
  return usage("unknown command " + command);
}
