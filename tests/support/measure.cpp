// Signal measurements for tests.
#include "support/measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace mv::test {

// Sums squares in double and divides by the count; an empty span returns 0 instead of dividing by
// zero.
double rms(std::span<const float> x) {
  if (x.empty()) return 0;
  double sum = 0;
  for (float v : x) sum += double(v) * v;
  return std::sqrt(sum / double(x.size()));
}

// A true zero RMS maps to negative infinity rather than calling log10(0); an RMS of 0.5 gives
// about -6.02 dB.
double rms_db(std::span<const float> x) {
  double r = rms(x);
  return r > 0 ? 20.0 * std::log10(r) : -std::numeric_limits<double>::infinity();
}

double peak(std::span<const float> x) {
  double p = 0;
  for (float v : x) p = std::max(p, double(std::fabs(v)));
  return p;
}

// Only rising crossings count: a negative sample followed by a non-negative one. Each is placed
// where the straight line between the two samples meets zero, so -0.2 then 0.6 at i-1 gives i-1 +
// 0.25. The result is (count - 1) periods over the span from the first to the last crossing, times
// rate.
double pitch_zero_crossings(std::span<const float> x, double rate) {
  double first = -1, last = -1;
  std::size_t count = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      double at = double(i - 1) + double(-x[i - 1]) / (double(x[i]) - double(x[i - 1]));
      if (first < 0) first = at;
      last = at;
      ++count;
    }
  }
  // One crossing spans no period, so the function gives up with 0.
  if (count < 2 || last <= first) return 0;
  return double(count - 1) * rate / (last - first);
}

namespace {
// In-place radix-2 FFT, so a.size() must be a power of two. The first loop is the bit-reversal
// permutation: j holds i with its bits reversed, advanced by a carry that runs down from the top
// bit.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Butterfly stages of doubling length. The twiddle w is advanced by repeated multiplication with
  // exp(-2πi/len), so rounding error grows along each stage.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    double angle = -2 * std::numbers::pi / double(len);
    std::complex<double> w_len(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= w_len;
      }
    }
  }
}
}  // namespace

// The Hann window covers only the first m real samples, and the zero padding stays unwindowed.
// When x is longer than n, only its first n samples are used. The result holds bins 0 to n/2.
std::vector<double> magnitude_spectrum(std::span<const float> x, std::size_t n) {
  std::vector<std::complex<double>> a(n);
  const std::size_t m = std::min(x.size(), n);
  for (std::size_t i = 0; i < m; ++i) {
    // Dividing by m-1 puts zeros at both ends of the window. A single sample uses 1 to avoid
    // dividing by zero, which gives it weight 0.
    double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(m > 1 ? m - 1 : 1));
    a[i] = double(x[i]) * w;
  }
  fft(a);
  std::vector<double> mag(n / 2 + 1);
  for (std::size_t k = 0; k < mag.size(); ++k) mag[k] = std::abs(a[k]);
  return mag;
}

// Under 16 samples this returns 0. Otherwise n is the smallest power of two at least four times
// the length: 1000 samples give n = 4096, and bin_hz = rate/4096.
double pitch_fft_peak(std::span<const float> x, double rate, double fmin, double fmax) {
  if (x.size() < 16) return 0;
  std::size_t n = 1;
  while (n < x.size() * 4) n <<= 1;
  std::vector<double> mag = magnitude_spectrum(x, n);
  const double bin_hz = rate / double(n);
  std::size_t lo = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(fmin / bin_hz)));
  // Bins run from at least 1 to at most size-2, so best always has a neighbour on each side for
  // the interpolation below.
  std::size_t hi = std::min(mag.size() - 2, static_cast<std::size_t>(std::floor(fmax / bin_hz)));
  if (lo > hi) return 0;
  std::size_t best = lo;
  for (std::size_t k = lo; k <= hi; ++k)
    if (mag[k] > mag[best]) best = k;
  if (mag[best] <= 0) return 0;
  // Gaussian interpolation: exact for a Gaussian-shaped peak, very close for Hann.
  double a = std::log(mag[best - 1] + 1e-300), b = std::log(mag[best]), c = std::log(mag[best + 1] + 1e-300);
  // The offset is the vertex of a parabola through the three log magnitudes, clamped to half a
  // bin. The 1e-300 keeps the log finite when a neighbour is zero.
  double denom = a - 2 * b + c;
  double offset = denom != 0 ? 0.5 * (a - c) / denom : 0;
  return (double(best) + std::clamp(offset, -0.5, 0.5)) * bin_hz;
}

// Each lag's sum is divided by the root of both windows' energies, so r stays within [-1, 1]. Lags
// from min_lag-1 to max_lag+1 are computed so that every candidate has both neighbours.
double pitch_autocorrelation(std::span<const float> x, double rate, double fmin, double fmax) {
  const auto min_lag = static_cast<std::size_t>(std::floor(rate / fmax));
  const auto max_lag = static_cast<std::size_t>(std::ceil(rate / fmin));
  // min_lag must be at least 2 so that min_lag-1 is a usable lag. With rate 48000, fmax 1000 and
  // fmin 50, the lags run from 48 to 960, and x needs more than 1924 samples.
  if (min_lag < 2 || max_lag + 2 >= x.size() / 2) return 0;
  // One window length serves every lag, so i + lag reaches at most x.size() - 1 at max_lag + 1.
  const std::size_t window = x.size() - max_lag - 1;
  std::vector<double> r(max_lag + 2, 0.0);
  double energy0 = 0;
  for (std::size_t i = 0; i < window; ++i) energy0 += double(x[i]) * x[i];
  for (std::size_t lag = min_lag - 1; lag <= max_lag + 1; ++lag) {
    double sum = 0, energy = 0;
    for (std::size_t i = 0; i < window; ++i) {
      sum += double(x[i]) * x[i + lag];
      energy += double(x[i + lag]) * x[i + lag];
    }
    r[lag] = (energy0 > 0 && energy > 0) ? sum / std::sqrt(energy0 * energy) : 0;
  }
  double best = 0;
  for (std::size_t lag = min_lag; lag <= max_lag; ++lag) best = std::max(best, r[lag]);
  // A best correlation under 0.5 is taken as not periodic.
  if (best < 0.5) return 0;
  // Taking the first local maximum within 90% of the best prefers the shortest period, so a
  // double-period lag that correlates slightly better is not chosen.
  for (std::size_t lag = min_lag; lag <= max_lag; ++lag) {
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      double a = r[lag - 1], b = r[lag], c = r[lag + 1];
      double denom = a - 2 * b + c;
      double offset = denom != 0 ? 0.5 * (a - c) / denom : 0;
      return rate / (double(lag) + std::clamp(offset, -0.5, 0.5));
    }
  }
  // Reached when every lag near the best lies on a slope, for example when the best is at min_lag
  // and a higher value sits just below it.
  return 0;
}

// The comparison is strict, so the default threshold of 0 finds the first nonzero sample.
std::size_t first_above(std::span<const float> x, float threshold) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > threshold) return i;
  return x.size();
}

// Counts only NaNs, infinities and subnormals; zeros and normal values fall through to the default
// case.
SampleClasses classify(std::span<const float> x) {
  SampleClasses c;
  for (float v : x) {
    switch (std::fpclassify(v)) {
      case FP_NAN:
        ++c.nan;
        break;
      case FP_INFINITE:
        ++c.infinite;
        break;
      case FP_SUBNORMAL:
        ++c.denormal;
        break;
      default:
        break;
    }
  }
  return c;
}

}  // namespace mv::test
