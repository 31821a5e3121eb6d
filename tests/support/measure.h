// Signal measurements for tests: level, peak, pitch (zero crossings, FFT peak,
// autocorrelation), onsets and sample classes. Sound is checked by measuring
// it, never by hashing it.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace mv::test {

double rms(std::span<const float> x);
double rms_db(std::span<const float> x);  // dB relative to full scale; -inf for silence
double peak(std::span<const float> x);    // largest absolute value

// Frequency from rising zero crossings, each placed between its two samples by
// linear interpolation; the mean period between the first and last crossing.
// Best on clean periodic signals with one crossing per period. 0 when fewer
// than two crossings.
double pitch_zero_crossings(std::span<const float> x, double rate);

// Frequency of the strongest spectral peak between fmin and fmax: Hann window,
// zero padding to a power of two (at least 4x), and Gaussian interpolation of
// the peak bin on log magnitudes. 0 when nothing lies in the range.
double pitch_fft_peak(std::span<const float> x, double rate, double fmin, double fmax);

// Fundamental by normalised autocorrelation: the first lag whose correlation
// comes within 10% of the best between 1/fmax and 1/fmin, refined by parabolic
// interpolation. Robust against strong harmonics. 0 when not periodic.
double pitch_autocorrelation(std::span<const float> x, double rate, double fmin, double fmax);

// Index of the first sample whose magnitude exceeds threshold; x.size() if none.
std::size_t first_above(std::span<const float> x, float threshold = 0.0f);

struct SampleClasses {
  std::size_t nan = 0, infinite = 0, denormal = 0;
};
SampleClasses classify(std::span<const float> x);

// Magnitude spectrum of x (Hann window, zero padded to n, a power of two).
std::vector<double> magnitude_spectrum(std::span<const float> x, std::size_t n);

}  // namespace mv::test
