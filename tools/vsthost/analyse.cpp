#include "tools/vsthost/analyse.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace mv::host {

namespace {

double to_db(double v) { return v > 0 ? 20.0 * std::log10(v) : -std::numeric_limits<double>::infinity(); }

// Mean period between the first and last rising zero crossing (around the
// mean), each placed between its two samples.
double zero_crossing_pitch(const float* x, std::size_t n, double dc, double rate) {
  double first = -1, last = -1;
  std::size_t count = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const double a = x[i - 1] - dc, b = x[i] - dc;
    if (a < 0 && b >= 0) {
      const double t = static_cast<double>(i - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  if (count < 2 || last <= first) return 0;
  return rate * static_cast<double>(count - 1) / (last - first);
}

}  // namespace

std::vector<ChannelAnalysis> analyse(const WavData& data, double skip_seconds) {
  std::vector<ChannelAnalysis> out;
  const std::size_t skip = static_cast<std::size_t>(std::max(0.0, skip_seconds) * data.sample_rate);
  for (const auto& channel : data.channels) {
    ChannelAnalysis a;
    const std::size_t start = std::min(skip, channel.size());
    const float* x = channel.data() + start;
    const std::size_t n = channel.size() - start;
    double sum = 0, squares = 0, peak = 0;
    for (std::size_t i = 0; i < n; ++i) {
      sum += x[i];
      squares += static_cast<double>(x[i]) * x[i];
      peak = std::max(peak, std::fabs(static_cast<double>(x[i])));
    }
    a.dc = n ? sum / static_cast<double>(n) : 0;
    a.peak_db = to_db(peak);
    a.rms_db = to_db(n ? std::sqrt(squares / static_cast<double>(n)) : 0);
    a.pitch_hz = peak > 0 ? zero_crossing_pitch(x, n, a.dc, data.sample_rate) : 0;
    out.push_back(a);
  }
  return out;
}

}  // namespace mv::host

namespace mv::host {

namespace {

constexpr double kPi = 3.14159265358979323846;

double note_hz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

// Samples under a Hann window, and the window's sum.
struct Windowed {
  std::vector<double> v;
  double sum = 0;
};
Windowed hann(const float* x, std::size_t n) {
  Windowed w;
  w.v.resize(n);
  const double step = 2.0 * kPi / static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const double h = 0.5 - 0.5 * std::cos(step * static_cast<double>(i));
    w.v[i] = h * x[i];
    w.sum += h;
  }
  return w;
}

// Magnitude of the windowed spectrum at one frequency: the amplitude of a
// sinusoid of that frequency, for a window well longer than its period.
double magnitude_at(const Windowed& w, double hz, double rate) {
  const double omega = 2.0 * kPi * hz / rate;
  // A rotating phasor instead of sin and cos per sample, renormalised now
  // and then.
  const double c = std::cos(omega), s = std::sin(omega);
  double re = 0, im = 0, pr = 1, pi = 0;
  for (std::size_t i = 0; i < w.v.size(); ++i) {
    re += w.v[i] * pr;
    im -= w.v[i] * pi;
    const double nr = pr * c - pi * s;
    pi = pr * s + pi * c;
    pr = nr;
    if ((i & 1023) == 1023) {
      const double m = std::sqrt(pr * pr + pi * pi);
      pr /= m;
      pi /= m;
    }
  }
  return w.sum > 0 ? 2.0 * std::sqrt(re * re + im * im) / w.sum : 0;
}

NoteMeasurement measure_note(const Windowed& w, double rate, int note) {
  const std::size_t n = w.v.size();
  auto windowed_magnitude = [&](double hz) { return magnitude_at(w, hz, rate); };
  NoteMeasurement m;
  m.note = note;
  m.expected_hz = note_hz(note);
  // Half a semitone either side: a neighbour a semitone away has its own
  // peak outside, and only its flank reaches in.
  const double lo = m.expected_hz * std::exp2(-0.5 / 12.0), hi = m.expected_hz * std::exp2(0.5 / 12.0);
  if (hi >= rate / 2 || n < 64) return m;
  // Scan in steps of an eighth of the window's main lobe; the strongest
  // peak inside the range (not a flank rising to its edge) is the note's.
  const double lobe = rate / static_cast<double>(n);
  const double step = std::max(lobe / 8.0, (hi - lo) / 800.0);
  std::vector<double> mags;
  for (double f = lo - step; f <= hi + step; f += step) mags.push_back(windowed_magnitude(f));
  double best = 0, best_mag = -1;
  for (std::size_t k = 1; k + 1 < mags.size(); ++k) {
    const double f = lo - step + step * static_cast<double>(k);
    if (f < lo || f > hi) continue;
    if (mags[k] >= mags[k - 1] && mags[k] >= mags[k + 1] && mags[k] > best_mag) {
      best_mag = mags[k];
      best = f;
    }
  }
  if (best_mag < 0) return m;
  double a = best - step, b = best + step;
  const double g = 0.5 * (std::sqrt(5.0) - 1.0);
  double c = b - g * (b - a), d = a + g * (b - a);
  double mc = windowed_magnitude(c), md = windowed_magnitude(d);
  for (int k = 0; k < 40 && b - a > 1e-6; ++k) {
    if (mc > md) {
      b = d;
      d = c;
      md = mc;
      c = b - g * (b - a);
      mc = windowed_magnitude(c);
    } else {
      a = c;
      c = d;
      mc = md;
      d = a + g * (b - a);
      md = windowed_magnitude(d);
    }
  }
  const double f = 0.5 * (a + b);
  const double mag = windowed_magnitude(f);
  m.level_db = to_db(mag);
  // A partial 60 dB below full scale is leakage, not a note.
  if (mag > 1e-3) m.measured_hz = f;
  return m;
}

}  // namespace

double NoteMeasurement::cents() const {
  return measured_hz > 0 && expected_hz > 0 ? 1200.0 * std::log2(measured_hz / expected_hz) : 0;
}

std::string note_name(int note) {
  static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  if (note < 0 || note > 127) return "?";
  return std::string(names[note % 12]) + std::to_string(note / 12 - 1);
}

std::vector<NoteStretch> analyse_notes(const WavData& data, const std::vector<MidiMessage>& midi, int channel) {
  std::vector<NoteStretch> out;
  if (channel < 0 || static_cast<std::size_t>(channel) >= data.channels.size() || data.sample_rate <= 0) return out;
  const std::vector<float>& x = data.channels[static_cast<std::size_t>(channel)];
  const double rate = data.sample_rate;
  const double total = static_cast<double>(x.size()) / rate;
  // Held notes per MIDI channel and note.
  std::vector<bool> held(16 * 128, false);
  double since = 0;
  auto close = [&](double until) {
    std::vector<int> notes;
    for (int k = 0; k < 16 * 128; ++k)
      if (held[static_cast<std::size_t>(k)] &&
          std::find(notes.begin(), notes.end(), k % 128) == notes.end())
        notes.push_back(k % 128);
    std::sort(notes.begin(), notes.end());
    until = std::min(until, total);
    // Onsets and releases are left out: 20 ms at the start, 10 ms at the end.
    const double from = since + 0.02, to = until - 0.01;
    since = until;
    if (notes.empty() || to - from < 0.05) return;
    NoteStretch s;
    s.start = from;
    s.end = to;
    const std::size_t a = static_cast<std::size_t>(from * rate), b = static_cast<std::size_t>(to * rate);
    const Windowed w = hann(x.data() + a, b - a);
    for (int note : notes) s.notes.push_back(measure_note(w, rate, note));
    out.push_back(std::move(s));
  };
  for (const MidiMessage& m : midi) {
    if (m.bytes.empty() || m.bytes[0] >= 0xF0) continue;
    const int status = m.bytes[0] & 0xF0, c = m.bytes[0] & 0x0F;
    const int d1 = m.bytes.size() > 1 ? m.bytes[1] & 0x7F : 0, d2 = m.bytes.size() > 2 ? m.bytes[2] & 0x7F : 0;
    const bool on = status == 0x90 && d2 > 0;
    const bool off = status == 0x80 || (status == 0x90 && d2 == 0);
    const bool all_off = status == 0xB0 && (d1 == 120 || d1 == 123);
    if (!on && !off && !all_off) continue;
    if (m.seconds > since) close(m.seconds);
    if (all_off) {
      for (int k = 0; k < 128; ++k) held[static_cast<std::size_t>(c * 128 + k)] = false;
    } else {
      held[static_cast<std::size_t>(c * 128 + d1)] = on;
    }
  }
  close(total);
  return out;
}

}  // namespace mv::host
