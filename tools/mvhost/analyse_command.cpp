// mvhost analyse and compare: measurements of WAV files.
#include <cmath>
#include <cstdio>

#include "tools/mvhost/commands.h"
#include "tools/vsthost/analyse.h"
#include "tools/patchwriter/png_encoder.h"
#include "tools/vsthost/render.h"
#include "tools/vsthost/smf.h"
#include "tools/vsthost/wav.h"

namespace mv::tools {

namespace {

using namespace mv::host;

// Formats a level with two decimals. Any non-finite value (-inf from log10 of 0, +inf or NaN)
// prints as "-inf dBFS", so a silent channel or an absent difference still reads as a level.
std::string db_text(double db) {
  if (!std::isfinite(db)) return "-inf dBFS";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dBFS", db);
  return text;
}

// "A4 +3 cents".
std::string pitch_name(double hz) {
  // Written as !(hz > 0) so that NaN is rejected along with zero and negative values. An empty
  // result leaves the name column blank.
  if (!(hz > 0)) return "";
  // Converts to a fractional MIDI note number with A4 = 440 Hz as note 69 and 12 notes per octave.
  // For example, 880 Hz gives 69 + 12 * 1 = 81.
  const double note = 69 + 12 * std::log2(hz / 440.0);
  const int nearest = static_cast<int>(std::lround(note));
  // Outside the MIDI range 0 to 127 there is no note to name, so the pitch stays unnamed.
  if (nearest < 0 || nearest > 127) return "";
  // Because the note is rounded to the nearest whole note first, the cents always fall between -50
  // and +50. For example, 445 Hz gives note 69.196, nearest 69, and +20 cents.
  const int cents = static_cast<int>(std::lround((note - nearest) * 100));
  char text[48];
  std::snprintf(text, sizeof text, "%s %+d cents", note_name(nearest).c_str(), cents);
  return text;
}

// Filled by the options of add_analyse_command before run_analyse reads them. midi_path and notes
// cannot both be set, and width is limited to 400 to 8000.
struct AnalyseOptions {
  std::string file, png, midi_path, notes;
  int width = 1200;
  bool no_segments = false;
};

// Prints, in order, the file summary, each channel's measurements, the pitch segments, the pitch
// of each played note and the PNG notice. Read errors return kExitFailed through fail, and so does
// any played note that was not heard.
int run_analyse(const AnalyseOptions& o) {
  WavData data;
  std::string error;
  if (!read_wav(o.file, data, error)) return fail(error);
  std::vector<MidiMessage> midi;
  if (!o.midi_path.empty()) {
    SmfFile smf;
    if (!read_smf(o.midi_path, smf, error)) return fail(error);
    midi = std::move(smf.messages);
  } else if (!o.notes.empty() && !parse_note_list(o.notes, midi, error)) {
    return fail(error);
  }
  // A zero sample rate would divide by zero, so the duration is shown as 0 s instead.
  const double seconds = data.sample_rate > 0 ? static_cast<double>(data.frames()) / data.sample_rate : 0;
  std::printf("%s: %zu channels, %s, %d Hz, %zu frames (%.3f s)\n", o.file.c_str(), data.channels.size(),
              data.format.text().c_str(), data.sample_rate, data.frames(), seconds);
  const std::vector<ChannelAnalysis> result = analyse(data);
  for (std::size_t c = 0; c < result.size(); ++c) {
    const ChannelAnalysis& a = result[c];
    std::string dc = "none";
    // A DC offset below 1e-7 in magnitude is reported as "none". Otherwise its level is 20 *
    // log10(|dc|), so 0.001 shows as -60.00 dBFS.
    if (std::fabs(a.dc) >= 1e-7) {
      char text[64];
      std::snprintf(text, sizeof text, "%+.6f (%s)", a.dc, db_text(20 * std::log10(std::fabs(a.dc))).c_str());
      dc = text;
    }
    std::printf("channel %zu: pitch %.2f Hz, level %s RMS, peak %s, DC offset %s, %zu clipped samples\n", c + 1,
                a.pitch_hz, db_text(a.rms_db).c_str(), db_text(a.peak_db).c_str(), dc.c_str(), a.clipped);
  }
  if (!o.no_segments) {
    const std::vector<PitchSegment> segments = pitch_segments(data);
    std::printf("notes and segments (all channels mixed): %zu\n", segments.size());
    const std::size_t shown = std::min<std::size_t>(segments.size(), 100);
    for (std::size_t i = 0; i < shown; ++i) {
      const PitchSegment& s = segments[i];
      // A segment with pitch_hz of zero or less had no clear pitch, so it gets the row without Hz
      // and note name.
      if (s.pitch_hz > 0)
        std::printf("  %8.3f - %8.3f s: %9.2f Hz  %-16s %s RMS\n", s.start, s.end, s.pitch_hz,
                    pitch_name(s.pitch_hz).c_str(), db_text(s.rms_db).c_str());
      else
        std::printf("  %8.3f - %8.3f s: no clear pitch             %s RMS\n", s.start, s.end, db_text(s.rms_db).c_str());
    }
    if (shown < segments.size()) std::printf("  ... and %zu more\n", segments.size() - shown);
  }
  // Given the notes that played: the pitch of each, and a failure when one
  // was not heard.
  bool all_heard = true;
  // Without notes, midi stays empty, nothing is measured, all_heard stays true and the exit code
  // can only fail on read or PNG errors.
  if (!o.midi_path.empty() || !o.notes.empty()) {
    std::printf("pitches of the notes played (channel 1):\n");
    // The last argument selects the first channel, index 0, which the heading prints as channel 1.
    for (const NoteStretch& s : analyse_notes(data, midi, 0)) {
      for (const NoteMeasurement& m : s.notes) {
        // A note that was not heard marks the run as failed, but the loop goes on so that every
        // note is still listed.
        if (m.measured_hz > 0) {
          std::printf("  %7.3f - %7.3f s  %-4s %8.2f Hz: measured %8.2f Hz (%+6.2f cents, %6.1f dBFS)\n", s.start,
                      s.end, note_name(m.note).c_str(), m.expected_hz, m.measured_hz, m.cents(), m.level_db);
        } else {
          all_heard = false;
          std::printf("  %7.3f - %7.3f s  %-4s %8.2f Hz: not heard\n", s.start, s.end, note_name(m.note).c_str(),
                      m.expected_hz);
        }
      }
    }
  }
  if (!o.png.empty()) {
    // If the PNG cannot be written, the run fails even when every note was heard.
    if (!write_file(o.png, draw_analysis_png(data, o.width), error)) return fail(error);
    std::printf("waveform and spectrum drawn to %s%s\n", o.png.c_str(),
                png_compressed() ? "" : " (uncompressed: this build has no zlib)");
  }
  return all_heard ? 0 : kExitFailed;
}

// The default tolerance of -999 is the bottom of the range that --tolerance accepts. Unless it is
// raised, only a zero difference or one no greater than 10^(-999/20) counts as equal.
struct CompareOptions {
  std::string a, b;
  double tolerance = -999;
};

// Reads both files, lets compare fill a Comparison, prints it and returns 0 when the files count
// as the same, kExitFailed otherwise.
int run_compare(const CompareOptions& o) {
  WavData a, b;
  std::string error;
  // The || stops at the first file that fails to read, so error describes that file and the second
  // is never opened.
  if (!read_wav(o.a, a, error) || !read_wav(o.b, b, error)) return fail(error);
  Comparison c;
  if (!compare(a, b, c, error)) return fail(o.a + " and " + o.b + " cannot be compared: " + error);
  // Converts to dBFS; a zero difference becomes -INFINITY, which db_text prints as -inf. For
  // example, a difference of 0.001 gives -60 dBFS.
  const double max_db = c.max_difference > 0 ? 20 * std::log10(c.max_difference) : -INFINITY;
  std::printf("compared %zu frames of %zu channels at %d Hz\n", c.frames, a.channels.size(), a.sample_rate);
  // Whichever file has more frames is named as the longer one.
  if (c.length_difference)
    std::printf("lengths differ: %s is %zu frames longer\n", a.frames() > b.frames() ? o.a.c_str() : o.b.c_str(),
                c.length_difference);
  // The time comes from the frame index divided by the first file's sample rate, and the channel
  // is printed counting from 1.
  std::printf("largest difference: %.9g (%s) at %.6f s (frame %zu), channel %d\n", c.max_difference,
              db_text(max_db).c_str(), static_cast<double>(c.max_frame) / a.sample_rate, c.max_frame,
              c.max_channel + 1);
  std::printf("level of the difference: %s RMS (%s: %s RMS)\n", db_text(c.difference_rms_db).c_str(), o.a.c_str(),
              db_text(c.a_rms_db).c_str());
  // Any difference in length fails regardless of tolerance. For example, with --tolerance -90, a
  // largest difference of 1e-5 is -100 dBFS, which is at or below -90, so the files count as the
  // same.
  const bool same = c.length_difference == 0 && (c.max_difference == 0 || max_db <= o.tolerance);
  // "identical" comes from Comparison::identical(); files that are only the same within the
  // tolerance print "equal within the tolerance" instead.
  std::printf("%s\n", c.identical() ? "identical" : same ? "equal within the tolerance" : "different");
  return same ? 0 : kExitFailed;
}

}  // namespace

// The options live in a shared_ptr so that the returned closure keeps them alive after this
// function returns; CLI11 fills them during parsing and the closure runs afterwards.
Command add_analyse_command(CLI::App& app) {
  auto o = std::make_shared<AnalyseOptions>();
  CLI::App* sub = app.add_subcommand("analyse", "Measure a WAV file");
  sub->footer(
      "Measures a WAV file: sample format, duration, per channel pitch, RMS and peak level, DC offset and\n"
      "clipped samples; the pitch of each note or steady segment; optionally a picture of waveform and spectrum.\n"
      "Given the notes that played (--midi or --notes), it measures the pitch of each wherever the held notes\n"
      "stay the same for 50 ms or more (chords too), and fails when a note was not heard.");
  sub->alias("analyze");
  sub->add_option("file", o->file, "The WAV file")->required()->type_name("FILE");
  auto* midi = sub->add_option("--midi", o->midi_path, "The MIDI file that played: measure the pitch of each note")
                   ->type_name("FILE");
  auto* notes = sub->add_option("--notes", o->notes, "The notes that played, as render takes them: measure each")
                    ->type_name("LIST");
  // With excludes, CLI11 rejects a command line that gives both --midi and --notes.
  midi->excludes(notes);
  sub->add_option("--png", o->png, "Draw the waveform of each channel and the average spectrum into this PNG file")
      ->type_name("FILE");
  // The empty description keeps the range text out of the option's help line.
  sub->add_option("--width", o->width, "Width of the picture in pixels (1200)")->check(CLI::Range(400, 8000).description(""))->type_name("PIXELS");
  sub->add_flag("--no-segments", o->no_segments, "Leave out the notes and segments");
  return {sub, [o] { return run_analyse(*o); }};
}

// Registers the compare sub-command. The closure runs run_compare once the command line has filled
// the shared options.
Command add_compare_command(CLI::App& app) {
  auto o = std::make_shared<CompareOptions>();
  CLI::App* sub = app.add_subcommand("compare", "Compare two WAV files");
  sub->footer(
      "Compares two WAV files sample by sample: the largest difference and the level of the difference. Exit\n"
      "code 0 when they are equal (within --tolerance), 1 when they differ.");
  sub->add_option("a", o->a, "The first WAV file")->required()->type_name("FILE");
  sub->add_option("b", o->b, "The second WAV file")->required()->type_name("FILE");
  // The range caps the tolerance at 0 dBFS and bottoms it at the -999 default.
  sub->add_option("--tolerance", o->tolerance,
                  "Differences at or below this level in dBFS count as equal (default: none)")
      ->check(CLI::Range(-999.0, 0.0).description(""))->type_name("DBFS");
  return {sub, [o] { return run_compare(*o); }};
}

}  // namespace mv::tools
