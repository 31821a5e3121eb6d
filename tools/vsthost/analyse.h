// Quick measurements of a rendered file for people at a terminal: level and
// pitch of each channel.
#pragma once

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
};

// Skips the first skip_seconds (onsets) of each channel.
std::vector<ChannelAnalysis> analyse(const WavData& data, double skip_seconds = 0.05);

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

// "A4", "C#5" ... for a MIDI note.
std::string note_name(int note);

}  // namespace mv::host
