#include "tools/vsthost/analyse.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
