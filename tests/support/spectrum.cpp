/*
 * Measures spectra for tests using a periodic 7-term Blackman-Harris window. spectrum_of windows
 * and transforms the largest power-of-two stretch starting at offset, and scales the bins so that
 * a sinusoid centred on a bin reads its amplitude. The Spectrum methods then read levels,
 * amplitudes and peak frequencies from those bins. worst_alias uses them to find the strongest bin
 * that lies neither near DC nor near a harmonic below Nyquist.
 */
#include "support/spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace mv::test {

namespace {

// The same radix-2 transform as a plain loop, but with twiddles taken from a table of n/2 entries.
// Stage len reads every (n/len)-th entry, so rounding error does not accumulate.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  std::vector<std::complex<double>> tw(n / 2);
  for (std::size_t k = 0; k < n / 2; ++k)
    tw[k] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t stride = n / len;
    for (std::size_t i = 0; i < n; i += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = tw[k * stride];
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Main lobe half width of the window, in bins.
constexpr double kLobeBins = 8.0;

// 7-term Blackman-Harris: side lobes below -180 dB, so the measuring floor
// lies far under anything a float signal can hold.
constexpr double kWindow[] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                              0.01081174209837, 0.00077658482522, 0.00001388721735};

}  // namespace

Spectrum spectrum_of(const std::vector<float>& x, double rate, std::size_t offset) {
  Spectrum s;
  s.rate = rate;
  const std::size_t avail = x.size() > offset ? x.size() - offset : 0;
  // n is the largest power of two that fits: 3000 available samples give 2048, and the rest are
  // ignored.
  std::size_t n = 1;
  while (n * 2 <= avail) n *= 2;
  s.n = n;
  std::vector<std::complex<double>> a(n);
  double wsum = 0, w2sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    double w = 0;
    // The cosine terms alternate in sign, and t divides by n rather than n-1, which makes this the
    // periodic form of the window.
    for (int m = 0; m < 7; ++m) w += (m % 2 ? -1.0 : 1.0) * kWindow[m] * std::cos(m * t);
    wsum += w;
    w2sum += w * w;
    a[i] = static_cast<double>(x[offset + i]) * w;
  }
  fft(a);
  s.mag.resize(n / 2 + 1);
  // Multiplying by 2/wsum cancels the window's gain and the one-sided split.
  for (std::size_t k = 0; k <= n / 2; ++k) s.mag[k] = 2.0 * std::abs(a[k]) / wsum;
  // Equivalent noise bandwidth in bins: n·Σw²/(Σw)².
  s.enbw = static_cast<double>(n) * w2sum / (wsum * wsum);
  return s;
}

double Spectrum::level_near(double f, double width_hz) const {
  const double b = bin_hz();
  const auto lo = static_cast<std::size_t>(std::max(0.0, (f - width_hz) / b));
  const auto hi = std::min(mag.size() - 1, static_cast<std::size_t>((f + width_hz) / b + 1));
  double m = 0;
  for (std::size_t k = lo; k <= hi; ++k) m = std::max(m, mag[k]);
  return m;
}

// Sums power over at least the main lobe plus one bin on each side. Dividing by enbw turns the sum
// back into amplitude, so a lone sinusoid of amplitude A reads A even when it falls between bins.
double Spectrum::amplitude_near(double f, double width_hz) const {
  const double b = bin_hz();
  const double w = std::max(width_hz, (kLobeBins + 1) * b);
  const auto lo = static_cast<std::size_t>(std::max(0.0, (f - w) / b));
  const auto hi = std::min(mag.size() - 1, static_cast<std::size_t>((f + w) / b + 1));
  double p = 0;
  for (std::size_t k = lo; k <= hi; ++k) p += mag[k] * mag[k];
  return std::sqrt(p / enbw);
}

double Spectrum::peak_frequency(double lo_hz, double hi_hz) const {
  const double b = bin_hz();
  // Clamping lo to at least 1 and hi to at most size-2 keeps both neighbours of best in range.
  auto lo = static_cast<std::size_t>(std::max(1.0, lo_hz / b));
  auto hi = std::min(mag.size() - 2, static_cast<std::size_t>(hi_hz / b + 1));
  std::size_t best = lo;
  for (std::size_t k = lo; k <= hi; ++k)
    if (mag[k] > mag[best]) best = k;
  // Parabola through the log magnitudes of the peak and its neighbours.
  const double l = std::log(mag[best - 1] + 1e-300), c = std::log(mag[best] + 1e-300),
               r = std::log(mag[best + 1] + 1e-300);
  const double den = l - 2 * c + r;
  const double d = den != 0 ? 0.5 * (l - r) / den : 0.0;
  // Unlike pitch_fft_peak, this offset is not clamped.
  return (static_cast<double>(best) + d) * b;
}

// Ratios are floored at 1e-20, so zero gives -400 dB rather than -inf.
double to_db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-20)); }

// 880 against 440 gives 1200.
double cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

AliasReport worst_alias(const Spectrum& s, double f0) {
  AliasReport r;
  const double b = s.bin_hz();
  r.fundamental = s.level_near(f0, (kLobeBins + 1) * b);
  const double nyquist = s.rate / 2;
  const double guard = (kLobeBins + 2) * b;
  double worst = 0;
  for (std::size_t k = 0; k < s.mag.size(); ++k) {
    const double f = static_cast<double>(k) * b;
    if (f < guard) continue;  // DC
    // Distance to the nearest harmonic below Nyquist.
    const double h = std::round(f / f0);
    // Bins near harmonics above Nyquist are not skipped, so their folded images can count as the
    // worst alias.
    if (h >= 1 && h * f0 < nyquist && std::fabs(f - h * f0) <= guard) continue;
    if (s.mag[k] > worst) {
      worst = s.mag[k];
      r.at_hz = f;
    }
  }
  // When no bin qualifies, worst stays 0 and the result is the -400 dB floor.
  r.db = to_db(worst / r.fundamental);
  return r;
}

}  // namespace mv::test
