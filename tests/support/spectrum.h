// High-dynamic-range spectra for tests (a window whose side lobes lie below
// anything a float signal holds), amplitudes of single components, and the
// strongest component that is no harmonic of a fundamental (aliasing). Level
// and pitch by zero crossings: support/measure.h.
#pragma once

#include <cstddef>
#include <vector>

namespace mv::test {

// Magnitude spectrum of the first n samples (n: the largest power of two
// that fits) under a 7-term Blackman-Harris window (side lobes below
// -180 dB, main lobe +-8 bins). Bin k is k * rate / n Hz; a full-scale sine of amplitude a reads a.
struct Spectrum {
  std::vector<double> mag;
  double rate = 0;
  std::size_t n = 0;
  double bin_hz() const { return rate / static_cast<double>(n); }
  // Peak magnitude within +-width_hz of f (reads up to 0.1 dB low between
  // bins).
  double level_near(double f, double width_hz) const;
  // Amplitude of the one sinusoid near f, from the power of every bin
  // within +-width_hz (at least the window's main lobe): exact wherever the
  // sinusoid falls between bins.
  double amplitude_near(double f, double width_hz) const;
  double enbw = 1;  // equivalent noise bandwidth of the window, in bins
  // Frequency of the strongest peak between lo and hi, to a fraction of a bin.
  double peak_frequency(double lo_hz, double hi_hz) const;
};
Spectrum spectrum_of(const std::vector<float>& x, double rate, std::size_t offset = 0);

double to_db(double ratio);
double cents(double f, double reference);

// The strongest spectral component that is no harmonic k * f0 below half
// the sample rate, relative to the fundamental, in dB.
struct AliasReport {
  double db = -400;     // strongest non-harmonic component / fundamental
  double at_hz = 0;     // where it lies
  double fundamental = 0;
};
AliasReport worst_alias(const Spectrum& s, double f0);

}  // namespace mv::test
