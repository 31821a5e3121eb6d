// Measurements of a rendered file for people at a terminal: level, DC offset,
// clipped samples and pitch of each channel, the pitch of each note (or
// steady segment) and of each note a MIDI file played, the average spectrum,
// a picture of waveform and spectrum,
// and the difference between two files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vsthost/smf.h"
#include "tools/vsthost/wav.h"

namespace mv::host {

struct ChannelAnalysis {
  double peak_db = 0;    // dBFS; -inf for silence
  double rms_db = 0;     // dBFS
  double pitch_hz = 0;   // from rising zero crossings; 0 when not periodic
  double dc = 0;         // mean value
  std::size_t clipped = 0;  // samples at or beyond the format's full scale (whole file)
};

// Skips the first skip_seconds (onsets) of each channel.
std::vector<ChannelAnalysis> analyse(const WavData& data, double skip_seconds = 0.05);

// A stretch of the file (all channels mixed) that sounds at one pitch, or
// sounds without a clear one (pitch_hz 0).
struct PitchSegment {
  double start = 0, end = 0;  // seconds
  double pitch_hz = 0;
  double rms_db = 0;
};

// Notes and steady segments, in time order; silence is left out. Long files
// are looked at in coarser steps (at most a few thousand frames in all).
std::vector<PitchSegment> pitch_segments(const WavData& data);

// Pitch of one frame by the normalized square difference of the samples
// with themselves shifted; 0 when no period is clear. For tests too.
double frame_pitch(const float* x, std::size_t n, double rate);

// Average magnitude spectrum of all channels (Hann windows), in dBFS for a
// full-scale sine; bin k is k * rate / fft_size Hz.
std::vector<double> average_spectrum(const WavData& data, std::size_t fft_size = 8192);

// Waveform of each channel above the average spectrum, as a PNG image.
std::vector<std::uint8_t> draw_analysis_png(const WavData& data, int width = 1200);

struct Comparison {
  std::size_t frames = 0;         // compared (the shorter length)
  std::size_t length_difference = 0;
  double max_difference = 0;      // largest |a - b|
  std::size_t max_frame = 0;
  int max_channel = 0;
  double difference_rms_db = 0;   // dBFS of a - b; -inf when equal
  double a_rms_db = 0;            // dBFS of a, for scale
  bool identical() const { return max_difference == 0 && length_difference == 0; }
};

// Sample by sample; the files must have the same rate and channel count.
bool compare(const WavData& a, const WavData& b, Comparison& out, std::string& error);

// The pitches of the notes that played: the file is cut where the set of
// held notes changes (note-on, note-off, all notes off; every MIDI
// channel), and in each stretch of 50 ms or more, its edges left out, the
// strongest spectral peak within half a semitone of each held note is
// measured (Hann window, the peak placed by golden-section search).
struct NoteMeasurement {
  int note = 0;             // MIDI note held
  double expected_hz = 0;   // 440 Hz at note 69, equal temperament
  double measured_hz = 0;   // 0: no peak within half a semitone
  double level_db = 0;      // peak level of the partial, dBFS
  double cents() const;     // measured against expected; 0 when not measured
};
struct NoteStretch {
  double start = 0, end = 0;  // seconds
  std::vector<NoteMeasurement> notes;
};
std::vector<NoteStretch> analyse_notes(const WavData& data, const std::vector<MidiMessage>& midi, int channel = 0);

}  // namespace mv::host
