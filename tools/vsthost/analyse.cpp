/*
 * Measures rendered audio and draws it. analyse reports level, DC offset, clipping and a
 * zero-crossing pitch for each channel. pitch_segments mixes all channels to mono, runs
 * frame_pitch on overlapping frames and groups consecutive frames into segments of one pitch.
 * frame_pitch gets its autocorrelation from fft. draw_analysis_png paints the waveforms and the
 * result of average_spectrum into an RGB Canvas and passes it to encode_png_rgb. analyse_notes
 * cuts one channel wherever the set of held MIDI notes changes, windows each stretch once with
 * hann, and has measure_note locate each held note's peak through magnitude_at.
 */
#include "tools/vsthost/analyse.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "tools/patchwriter/png_encoder.h"

namespace mv::host {

namespace {

constexpr double kPi = 3.141592653589793;

// Turns an amplitude into dB (20 log10); for example, 0.5 gives about -6.02. Zero or a negative
// value gives -inf, which callers either print as it is or clamp (average_spectrum clamps at
// -200).
double to_db(double v) { return v > 0 ? 20.0 * std::log10(v) : -std::numeric_limits<double>::infinity(); }

// Mean period between the first and last rising zero crossing (around the
// mean), each placed between its two samples.
double zero_crossing_pitch(const float* x, std::size_t n, double dc, double rate) {
  // -1 marks "not found yet"; an interpolated crossing is never negative, so the sign test is
  // enough.
  double first = -1, last = -1;
  std::size_t count = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const double a = x[i - 1] - dc, b = x[i] - dc;
    if (a < 0 && b >= 0) {
      // Places the crossing by linear interpolation. With a = -0.2 and b = 0.6 at i = 10: t = 9 +
      // (-0.2)/(-0.8) = 9.25.
      const double t = static_cast<double>(i - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  if (count < 2 || last <= first) return 0;
  // count crossings span count - 1 periods. For example, 5 crossings from sample 100 to 500 at
  // 48000 Hz give 48000 * 4 / 400 = 480 Hz.
  return rate * static_cast<double>(count - 1) / (last - first);
}

// In-place radix-2 FFT; n a power of two. inverse: without the 1/n.
void fft(std::vector<std::complex<double>>& a, bool inverse) {
  const std::size_t n = a.size();
  // Bit-reversal permutation: j is kept as the bit-reversed value of i by adding one from the top
  // bit down. Swapping only when i < j stops each pair from being swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    // The sign of the twiddle angle chooses forward or inverse. Nothing is scaled, so a forward
    // then an inverse transform multiplies by n, and frame_pitch divides that back out.
    const double angle = 2 * kPi / static_cast<double>(len) * (inverse ? 1 : -1);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      // The twiddle factor is advanced by one multiplication per butterfly instead of a cos/sin
      // call each time.
      std::complex<double> w(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

// Smallest power of two not below n: 0 and 1 give 1, and 2400 gives 4096.
std::size_t power_of_two_at_least(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// All channels mixed to one.
std::vector<float> mono_mix(const WavData& data) {
  // Each channel is read for data.frames() samples. Non-finite samples add nothing, but the scale
  // still divides by the full channel count.
  std::vector<float> mix(data.frames(), 0.0f);
  if (data.channels.empty()) return mix;
  const float scale = 1.0f / static_cast<float>(data.channels.size());
  for (const auto& c : data.channels)
    for (std::size_t i = 0; i < mix.size(); ++i)
      if (std::isfinite(c[i])) mix[i] += c[i] * scale;
  return mix;
}

// Takes its argument by value because nth_element reorders it. An even count returns the upper
// middle value, so {1,2,3,4} gives 3; an empty vector gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

std::vector<ChannelAnalysis> analyse(const WavData& data, double skip_seconds) {
  std::vector<ChannelAnalysis> out;
  // Converts the skip to samples, with a negative skip treated as 0. For example, 0.05 s at 48000
  // Hz is 2400 samples.
  const std::size_t skip = static_cast<std::size_t>(std::max(0.0, skip_seconds) * data.sample_rate);
  const double full_scale = data.format.full_scale();
  for (const auto& channel : data.channels) {
    ChannelAnalysis a;
    // Clipping is counted over the whole channel, before the skip. The negated < form also counts
    // NaN as clipped.
    for (float v : channel)
      if (!(std::fabs(static_cast<double>(v)) < full_scale)) ++a.clipped;
    // A channel shorter than the skip leaves n = 0, which gives dc 0, peak and rms of -inf, and
    // pitch 0.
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
    // Crossings are measured around the channel's own mean, so a DC offset does not hide them; a
    // silent stretch is not searched.
    a.pitch_hz = peak > 0 ? zero_crossing_pitch(x, n, a.dc, data.sample_rate) : 0;
    out.push_back(a);
  }
  return out;
}

double frame_pitch(const float* x, std::size_t n, double rate) {
  // Below 64 samples there are too few lags to find a period.
  if (n < 64 || rate <= 0) return 0;
  // Autocorrelation through the spectrum, zero-padded against wrap-around.
  std::vector<std::complex<double>> a(power_of_two_at_least(2 * n));
  double mean = 0;
  for (std::size_t i = 0; i < n; ++i) mean += x[i];
  mean /= static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) a[i] = x[i] - mean;
  fft(a, false);
  // |X|^2 followed by the inverse transform gives the autocorrelation r(t) times a.size(); scale
  // undoes that factor.
  for (auto& v : a) v = std::norm(v);
  fft(a, true);
  const double scale = 1.0 / static_cast<double>(a.size());
  // Normalized square difference: 2 r(t) / (sum of x[i]^2 + x[i+t]^2).
  const std::size_t max_lag = n / 2;
  std::vector<double> nsdf(max_lag, 0.0);
  double m = 0;
  // m starts as twice the energy, the denominator at lag 0. Each later lag drops x[t-1] from the
  // front and x[n-t] from the back, because those samples leave the overlap.
  for (std::size_t i = 0; i < n; ++i) m += 2 * (x[i] - mean) * (x[i] - mean);
  for (std::size_t t = 0; t < max_lag; ++t) {
    if (t > 0) {
      const double p = x[t - 1] - mean, q = x[n - t] - mean;
      m -= p * p + q * q;
    }
    // The value lies in [-1, 1] and is 1 at lag 0. A near-zero denominator gives 0 instead of
    // dividing.
    nsdf[t] = m > 1e-12 ? 2 * a[t].real() * scale / m : 0;
  }
  // Key maxima: the highest point of each positive lobe after the first
  // dip below zero.
  const auto min_lag = static_cast<std::size_t>(std::max(2.0, rate / 5000.0));
  std::vector<std::size_t> peaks;
  std::size_t t = 1;
  while (t < max_lag && nsdf[t] > 0) ++t;
  while (t < max_lag) {
    while (t < max_lag && nsdf[t] <= 0) ++t;
    std::size_t best = t;
    while (t < max_lag && nsdf[t] > 0) {
      if (nsdf[t] > nsdf[best]) best = t;
      ++t;
    }
    // A lobe counts only if it closed before max_lag, so a flank still rising at the end of the
    // range is not taken as a peak.
    if (best < max_lag && best >= min_lag && t < max_lag) peaks.push_back(best);
  }
  if (peaks.empty()) return 0;
  double highest = 0;
  for (std::size_t p : peaks) highest = std::max(highest, nsdf[p]);
  // Gives up unless some key maximum reaches 0.6.
  if (highest < 0.6) return 0;  // no clear period
  // Takes the first key maximum within 90% of the highest. That is the shortest period, so
  // multiples of the period (an octave or more below) are not chosen.
  for (std::size_t p : peaks) {
    if (nsdf[p] < 0.9 * highest) continue;
    double period = static_cast<double>(p);
    if (p > 0 && p + 1 < max_lag) {
      // Parabolic interpolation through three lags. With l = 0.8, c = 0.9, r = 0.85: d = -0.15,
      // and the period moves by 0.5 * (-0.05) / (-0.15) ≈ +0.17 of a lag.
      const double l = nsdf[p - 1], c = nsdf[p], r = nsdf[p + 1];
      const double d = l - 2 * c + r;
      if (d != 0) period += 0.5 * (l - r) / d;
    }
    return period > 0 ? rate / period : 0;
  }
  return 0;
}

std::vector<PitchSegment> pitch_segments(const WavData& data) {
  std::vector<PitchSegment> out;
  if (data.sample_rate <= 0 || data.frames() == 0) return out;
  const double rate = data.sample_rate;
  const std::vector<float> mix = mono_mix(data);
  // About 50 ms rounded up to a power of two and clamped to 1024..8192; at 48 kHz, 2400 samples
  // becomes 4096.
  const std::size_t window =
      std::clamp<std::size_t>(power_of_two_at_least(static_cast<std::size_t>(rate * 0.05)), 1024, 8192);
  // Normally half a window, but long files use larger hops so that there are at most about 3000
  // frames. For example, 10 minutes at 48 kHz (28.8 M samples) gives a hop of 9600.
  const std::size_t hop = std::max(window / 2, mix.size() / 3000);
  // -60 dBFS, that is 0.001.
  const double silence = std::pow(10.0, -60.0 / 20.0);

  // The segment being built. first and last are the start samples of its first and last frames.
  // pitches holds one entry per frame (0 when unpitched), and squares and count add up the
  // deviation energy and samples of all its frames.
  struct Open {
    bool active = false;
    bool pitched = false;
    std::size_t first = 0, last = 0;  // frame starts
    std::vector<double> pitches;
    double squares = 0;
    std::size_t count = 0;
  } seg;
  // Emits the open segment, if there is one, and resets it. It is called on silence, on a change
  // of pitch or pitchedness, and at the end.
  auto close = [&] {
    if (!seg.active) return;
    const std::size_t frames = seg.pitches.empty() ? 1 : seg.pitches.size();
    // A lone frame between others is an onset or a gap, not a note.
    if (frames >= 2 || hop >= window) {
      PitchSegment s;
      // The edges to the sample: where the level first and last comes near
      // the segment's own.
      const double level = seg.count ? std::sqrt(seg.squares / static_cast<double>(seg.count)) : 0;
      const float threshold = static_cast<float>(0.3 * level);
      // The search region runs from the first frame's start to the end of the last frame, clipped
      // to the file. Samples under 0.3 times the segment's RMS are trimmed from the front, by at
      // most one window, and from the back, no further than the last frame's start.
      std::size_t first = seg.first, last = std::min(seg.last + window, mix.size());
      const std::size_t first_limit = std::min(seg.first + window, last);
      while (first < first_limit && std::fabs(mix[first]) < threshold) ++first;
      while (last > std::max(seg.last, first) && std::fabs(mix[last - 1]) < threshold) --last;
      s.start = static_cast<double>(first) / rate;
      s.end = static_cast<double>(last) / rate;
      s.pitch_hz = seg.pitched ? median(seg.pitches) : 0;
      s.rms_db = to_db(seg.count ? std::sqrt(seg.squares / static_cast<double>(seg.count)) : 0);
      out.push_back(s);
    }
    seg = Open{};
  };
  for (std::size_t start = 0; start < mix.size(); start += hop) {
    const std::size_t n = std::min(window, mix.size() - start);
    const float* x = mix.data() + start;
    // Level around the frame's mean: a DC offset is no sound.
    double mean = 0, squares = 0;
    for (std::size_t i = 0; i < n; ++i) mean += x[i];
    mean = n ? mean / static_cast<double>(n) : 0;
    for (std::size_t i = 0; i < n; ++i) squares += (x[i] - mean) * (x[i] - mean);
    const double rms = n ? std::sqrt(squares / static_cast<double>(n)) : 0;
    // A tail frame shorter than half a window is treated like silence and closes the segment.
    if (rms < silence || n < window / 2) {
      close();
      continue;
    }
    const double pitch = frame_pitch(x, n, rate);
    const bool pitched = pitch > 0;
    bool joins = seg.active && seg.pitched == pitched;
    // A pitched frame joins only within half a semitone of the segment's running median. 450 Hz
    // against 440 Hz gives about 0.39 and joins; 466 Hz gives about 1.0 and starts a new segment.
    if (joins && pitched) joins = std::fabs(12 * std::log2(pitch / median(seg.pitches))) < 0.5;
    if (!joins) {
      close();
      seg.active = true;
      seg.pitched = pitched;
      seg.first = start;
    }
    seg.last = start;
    seg.pitches.push_back(pitched ? pitch : 0);
    seg.squares += squares;
    seg.count += n;
  }
  close();
  return out;
}

std::vector<double> average_spectrum(const WavData& data, std::size_t fft_size) {
  // Rounded up to a power of two of at least 64; the default 8192 stays as it is, and 5000 becomes
  // 8192.
  fft_size = power_of_two_at_least(std::max<std::size_t>(fft_size, 64));
  std::vector<double> power(fft_size / 2 + 1, 0.0);
  std::vector<double> window(fft_size);
  double window_sum = 0;
  for (std::size_t i = 0; i < fft_size; ++i) {
    // Periodic Hann window, whose sum is fft_size/2. A full-scale sine then peaks at |X| =
    // window_sum/2, so the scaling below gives 0 dB.
    window[i] = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(fft_size));
    window_sum += window[i];
  }
  const std::size_t frames = data.frames();
  // Frames never overlap, and long files are stepped more coarsely so that each channel has at
  // most about 300 frames.
  const std::size_t hop = std::max(fft_size, frames / 300);
  std::size_t count = 0;
  std::vector<std::complex<double>> a(fft_size);
  for (const auto& channel : data.channels) {
    for (std::size_t start = 0; start < frames; start += hop) {
      for (std::size_t i = 0; i < fft_size; ++i) {
        const std::size_t at = start + i;
        // Samples past the end are zero padding, and non-finite samples count as 0.
        const double v = at < frames && std::isfinite(channel[at]) ? channel[at] : 0.0;
        a[i] = v * window[i];
      }
      fft(a, false);
      for (std::size_t k = 0; k < power.size(); ++k) power[k] += std::norm(a[k]);
      ++count;
      if (start + fft_size >= frames) break;
    }
  }
  std::vector<double> out(power.size());
  for (std::size_t k = 0; k < power.size(); ++k) {
    // The power is averaged over every frame of every channel. With no frames, every bin reads
    // -200, and the floor keeps -inf out of the result.
    const double amplitude = count ? 2 * std::sqrt(power[k] / static_cast<double>(count)) / window_sum : 0;
    out[k] = std::max(to_db(amplitude), -200.0);
  }
  return out;
}

// ---- Picture ---------------------------------------------------------------------------

namespace {

// Packed RGB, 3 bytes per pixel, rows top to bottom, which is the layout encode_png_rgb takes.
// Colours are 0xRRGGBB.
struct Canvas {
  int width, height;
  std::vector<std::uint8_t> rgb;
  Canvas(int w, int h, std::uint32_t fill) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3) {
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
      rgb[i] = static_cast<std::uint8_t>(fill >> 16);
      rgb[i + 1] = static_cast<std::uint8_t>(fill >> 8);
      rgb[i + 2] = static_cast<std::uint8_t>(fill);
    }
  }
  void set(int x, int y, std::uint32_t c) {
    // Drawing outside the canvas is dropped, so the line and text helpers need no bounds checks of
    // their own.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    p[0] = static_cast<std::uint8_t>(c >> 16);
    p[1] = static_cast<std::uint8_t>(c >> 8);
    p[2] = static_cast<std::uint8_t>(c);
  }
  void vline(int x, int y0, int y1, std::uint32_t c) {
    if (y0 > y1) std::swap(y0, y1);
    for (int y = y0; y <= y1; ++y) set(x, y, c);
  }
  void hline(int x0, int x1, int y, std::uint32_t c) {
    for (int x = x0; x <= x1; ++x) set(x, y, c);
  }
  // Text in a 3x5 pixel font, each pixel drawn as a 2x2 block.
  void text(int x, int y, const std::string& s, std::uint32_t c) {
    // Each character takes 8 px: 6 drawn plus a gap of 2. x is pulled left so that the string ends
    // inside the canvas when it fits.
    x = std::clamp(x, 0, std::max(0, width - 8 * static_cast<int>(s.size())));
    for (char ch : s) {
      // 15 bits, row by row, with the top-left pixel at bit 14.
      const std::uint16_t g = glyph(ch);
      for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col)
          if (g & (1u << (14 - (row * 3 + col))))
            for (int d = 0; d < 4; ++d) set(x + col * 2 + (d & 1), y + row * 2 + (d >> 1), c);
      x += 8;
    }
  }
  // Characters without a case return 0, so they draw nothing but still advance 8 px.
  static std::uint16_t glyph(char c) {
    switch (c) {
      case '0': return 0b111101101101111;
      case '1': return 0b010110010010111;
      case '2': return 0b111001111100111;
      case '3': return 0b111001111001111;
      case '4': return 0b101101111001001;
      case '5': return 0b111100111001111;
      case '6': return 0b111100111101111;
      case '7': return 0b111001001010010;
      case '8': return 0b111101111101111;
      case '9': return 0b111101111001111;
      case '.': return 0b000000000000010;
      case '-': return 0b000000111000000;
      case 'k': return 0b100101110101101;
      case 'H': return 0b101101111101101;
      case 'z': return 0b000111011110111;
      case 'd': return 0b001001111101111;
      case 'B': return 0b110101110101110;
      case 's': return 0b000111110011111;
      default: return 0;
    }
  }
};

constexpr std::uint32_t kBackground = 0x12161B, kGrid = 0x2A313A, kText = 0xB8C2CC, kWave = 0x3FB27F,
                        kWaveRms = 0x9BE8C4, kClip = 0xE05050, kSpectrum = 0x2F5F8F, kSpectrumLine = 0x8CC8FF;

// Whole values and values of 10 s or more drop the decimals, so 3 gives "3s" and 0.5 gives "0.5s".
std::string seconds_label(double s) {
  char text[32];
  if (s >= 10 || s == std::floor(s))
    std::snprintf(text, sizeof text, "%.0fs", s);
  else
    std::snprintf(text, sizeof text, "%.1fs", s);
  return text;
}

}  // namespace

std::vector<std::uint8_t> draw_analysis_png(const WavData& data, int width) {
  // At most 8 channels are drawn. A file with no channels still leaves room for one band.
  width = std::clamp(width, 400, 8000);
  const int channels = static_cast<int>(std::min<std::size_t>(data.channels.size(), 8));
  const int left = 56, right = 16, top = 12, wave_h = 150, gap = 28, spec_h = 260, bottom = 28;
  const int plot_w = width - left - right;
  // For stereo the height is 12 + 2 * 178 + 260 + 28 = 656.
  const int height = top + std::max(channels, 1) * (wave_h + gap) + spec_h + bottom;
  Canvas c(width, height, kBackground);
  const std::size_t frames = data.frames();
  const double seconds = data.sample_rate > 0 ? static_cast<double>(frames) / data.sample_rate : 0;
  const double full_scale = data.format.full_scale();

  for (int ch = 0; ch < channels; ++ch) {
    const int y0 = top + ch * (wave_h + gap);
    const int mid = y0 + wave_h / 2;
    for (int k = 0; k <= 4; ++k) c.hline(left, left + plot_w - 1, y0 + k * wave_h / 4, kGrid);
    c.text(4, y0, std::to_string(ch + 1), kText);
    c.text(4, y0 + 14, "0dB", kText);
    const auto& x = data.channels[static_cast<std::size_t>(ch)];
    for (int px = 0; px < plot_w && frames > 0; ++px) {
      // Column px covers frames [a, b). b is at least a + 1, so a file with fewer frames than
      // columns still puts a sample under each column; for example, 48000 frames over 1128 columns
      // gives [0, 42) for column 0.
      const std::size_t a = frames * static_cast<std::size_t>(px) / static_cast<std::size_t>(plot_w);
      const std::size_t b = std::max(a + 1, frames * static_cast<std::size_t>(px + 1) / static_cast<std::size_t>(plot_w));
      // lo and hi start at 0, so every bar reaches the zero line.
      float lo = 0, hi = 0;
      double squares = 0;
      bool clipped = false;
      for (std::size_t i = a; i < b && i < frames; ++i) {
        const float v = std::isfinite(x[i]) ? x[i] : 0.0f;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        squares += static_cast<double>(v) * v;
        clipped = clipped || !(std::fabs(static_cast<double>(v)) < full_scale);
      }
      const double rms = std::sqrt(squares / static_cast<double>(b - a));
      // ±1 maps to mid ∓ 74 px; values beyond full scale are clamped to the band.
      auto y_of = [&](double v) { return mid - static_cast<int>(std::lround(std::clamp(v, -1.0, 1.0) * (wave_h / 2 - 1))); };
      c.vline(left + px, y_of(hi), y_of(lo), clipped ? kClip : kWave);
      c.vline(left + px, y_of(rms), y_of(-rms), kWaveRms);
    }
    // Time marks under the waveform.
    if (seconds > 0) {
      // A power of ten near seconds/8, then ×5 or ×2 to keep at most 8 steps. For 30 s:
      // 10^floor(log10 3.75) = 1, and 30 > 16 gives a step of 5, so the marks fall at 0, 5, …, 30.
      double step = std::pow(10.0, std::floor(std::log10(seconds / 8)));
      if (seconds / step > 16) step *= 5;
      else if (seconds / step > 8) step *= 2;
      for (double t = 0; t <= seconds + 1e-9; t += step) {
        const int px = left + static_cast<int>(t / seconds * (plot_w - 1));
        c.vline(px, y0 + wave_h, y0 + wave_h + 3, kText);
        if (ch == channels - 1 || channels == 1) c.text(px - 6, y0 + wave_h + 6, seconds_label(t), kText);
      }
    }
  }

  // Average spectrum, log frequency from 20 Hz to the top, 0 to -120 dBFS.
  const int s0 = top + std::max(channels, 1) * (wave_h + gap);
  const std::vector<double> spectrum = average_spectrum(data);
  const double nyquist = data.sample_rate / 2.0;
  const double f_lo = 20, f_hi = std::max(nyquist, 40.0);
  // Log frequency scale: 20 Hz at the left edge, f_hi at the right. f_hi is at least 40, so a rate
  // of 0 does not divide by log 1.
  auto x_of = [&](double f) { return left + static_cast<int>(std::log(f / f_lo) / std::log(f_hi / f_lo) * (plot_w - 1)); };
  // 0 dB at the top and -120 dB at the bottom; anything lower is drawn at the bottom.
  auto y_of_db = [&](double db) { return s0 + static_cast<int>(std::clamp(-db / 120.0, 0.0, 1.0) * (spec_h - 1)); };
  for (int db = 0; db >= -120; db -= 20) {
    c.hline(left, left + plot_w - 1, y_of_db(db), kGrid);
    c.text(4, y_of_db(db) - 4, std::to_string(db) + (db == 0 ? "dB" : ""), kText);
  }
  // The list is ascending, so the first frequency past f_hi ends the loop.
  for (double f : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0}) {
    if (f > f_hi) break;
    const int px = x_of(f);
    c.vline(px, s0, s0 + spec_h - 1, kGrid);
    std::string label = f >= 1000 ? std::to_string(static_cast<int>(f / 1000)) + "k" : std::to_string(static_cast<int>(f));
    c.text(px - 6, s0 + spec_h + 6, label, kText);
  }
  c.text(left + plot_w - 16, s0 + spec_h + 6, "Hz", kText);
  if (data.sample_rate > 0 && spectrum.size() > 1) {
    // The spectrum has fft_size/2 + 1 bins, so this is rate/fft_size; at 48 kHz with 8192 points,
    // about 5.86 Hz.
    const double bin_hz = data.sample_rate / (2.0 * static_cast<double>(spectrum.size() - 1));
    int prev_y = -1;
    for (int px = 0; px < plot_w; ++px) {
      // The loudest bin under the column.
      const double fa = f_lo * std::pow(f_hi / f_lo, static_cast<double>(px) / plot_w);
      const double fb = f_lo * std::pow(f_hi / f_lo, static_cast<double>(px + 1) / plot_w);
      // Narrow low-frequency columns still read at least one bin. Columns past the last bin read
      // none and stay at -200, which is the bottom of the plot.
      auto ka = static_cast<std::size_t>(fa / bin_hz), kb = static_cast<std::size_t>(std::ceil(fb / bin_hz));
      kb = std::min(std::max(kb, ka + 1), spectrum.size());
      double db = -200;
      for (std::size_t k = ka; k < kb; ++k) db = std::max(db, spectrum[k]);
      const int y = y_of_db(db);
      c.vline(left + px, y, s0 + spec_h - 1, kSpectrum);
      // Joins to the previous column, so a steep change draws as one connected line.
      if (prev_y >= 0) c.vline(left + px, prev_y, y, kSpectrumLine);
      c.set(left + px, y, kSpectrumLine);
      prev_y = y;
    }
  }
  return encode_png_rgb(c.rgb, c.width, c.height);
}

bool compare(const WavData& a, const WavData& b, Comparison& out, std::string& error) {
  // out is reset even when the files cannot be compared.
  out = Comparison{};
  if (a.sample_rate != b.sample_rate) {
    error = "the sample rates differ (" + std::to_string(a.sample_rate) + " and " + std::to_string(b.sample_rate) +
            " Hz)";
    return false;
  }
  if (a.channels.size() != b.channels.size()) {
    error = "the channel counts differ (" + std::to_string(a.channels.size()) + " and " +
            std::to_string(b.channels.size()) + ")";
    return false;
  }
  out.frames = std::min(a.frames(), b.frames());
  // Frames beyond the shorter file are counted here but not compared.
  out.length_difference = std::max(a.frames(), b.frames()) - out.frames;
  double squares = 0, a_squares = 0;
  for (std::size_t c = 0; c < a.channels.size(); ++c) {
    for (std::size_t i = 0; i < out.frames; ++i) {
      const double x = a.channels[c][i], y = b.channels[c][i];
      // Two equal non-finite values differ by 0, any other pair with a non-finite value by
      // infinity; because NaN never equals NaN, two NaNs count as infinite. Infinite differences
      // can set the maximum but stay out of the RMS.
      const double d = std::isfinite(x) && std::isfinite(y) ? std::fabs(x - y) : (x == y ? 0.0 : INFINITY);
      if (d > out.max_difference) {
        out.max_difference = d;
        out.max_frame = i;
        out.max_channel = static_cast<int>(c);
      }
      if (std::isfinite(d)) squares += d * d;
      if (std::isfinite(x)) a_squares += x * x;
    }
  }
  // Both RMS values divide by the number of compared samples, frames × channels.
  const double n = static_cast<double>(out.frames * std::max<std::size_t>(a.channels.size(), 1));
  out.difference_rms_db = to_db(n > 0 ? std::sqrt(squares / n) : 0);
  out.a_rms_db = to_db(n > 0 ? std::sqrt(a_squares / n) : 0);
  return true;
}

// ---- Pitches of the notes played ----------------------------------------------------

namespace {

// Equal temperament: note 69 is 440 Hz and note 60 is about 261.63 Hz.
double note_hz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

// Samples under a Hann window, and the window's sum.
struct Windowed {
  std::vector<double> v;
  double sum = 0;
};
// Symmetric Hann window, zero at both ends. The sum is kept so that magnitude_at can turn a DFT
// sum into an amplitude; analyse_notes only passes stretches of at least 50 ms.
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
  // A single DFT term at any frequency, not just at bin centres.
  const double omega = 2.0 * kPi * hz / rate;
  // A rotating phasor instead of sin and cos per sample, renormalised now
  // and then.
  const double c = std::cos(omega), s = std::sin(omega);
  double re = 0, im = 0, pr = 1, pi = 0;
  for (std::size_t i = 0; i < w.v.size(); ++i) {
    re += w.v[i] * pr;
    im -= w.v[i] * pi;
    // Rotates the phasor (pr, pi) by omega each sample. Subtracting into im makes the sum x ·
    // e^{-iωk}.
    const double nr = pr * c - pi * s;
    pi = pr * s + pi * c;
    pr = nr;
    // Every 1024 samples the phasor is pulled back to unit length, so rounding cannot make the
    // magnitude drift over long windows.
    if ((i & 1023) == 1023) {
      const double m = std::sqrt(pr * pr + pi * pi);
      pr /= m;
      pi /= m;
    }
  }
  // Same scaling as average_spectrum: a sinusoid of amplitude A well inside the window gives A.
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
  // A range reaching Nyquist or a stretch under 64 samples leaves measured_hz and level_db at 0.
  if (hi >= rate / 2 || n < 64) return m;
  // Scan in steps of an eighth of the window's main lobe; the strongest
  // peak inside the range (not a flank rising to its edge) is the note's.
  const double lobe = rate / static_cast<double>(n);
  // An eighth of the main lobe, but never finer than 1/800 of the range. For 1 s at 48 kHz the
  // lobe is 1 Hz, so the step is 0.125 Hz, about 203 steps across A4's range.
  const double step = std::max(lobe / 8.0, (hi - lo) / 800.0);
  std::vector<double> mags;
  // One step beyond each edge, so that points on the edges can be compared with neighbours
  // outside.
  for (double f = lo - step; f <= hi + step; f += step) mags.push_back(windowed_magnitude(f));
  double best = 0, best_mag = -1;
  for (std::size_t k = 1; k + 1 < mags.size(); ++k) {
    const double f = lo - step + step * static_cast<double>(k);
    if (f < lo || f > hi) continue;
    // Only local maxima count, so a flank rising to the range edge is never picked.
    if (mags[k] >= mags[k - 1] && mags[k] >= mags[k + 1] && mags[k] > best_mag) {
      best_mag = mags[k];
      best = f;
    }
  }
  if (best_mag < 0) return m;
  // Golden-section search over ±1 step around the coarse peak, assuming a single maximum there.
  // Each round shrinks the bracket by g ≈ 0.618, and the 1e-6 Hz limit ends it before 40 rounds.
  double a = best - step, b = best + step;
  const double g = 0.5 * (std::sqrt(5.0) - 1.0);
  double c = b - g * (b - a), d = a + g * (b - a);
  double mc = windowed_magnitude(c), md = windowed_magnitude(d);
  for (int k = 0; k < 40 && b - a > 1e-6; ++k) {
    // Keeps the side of the larger magnitude and reuses one interior point, so each round needs
    // one new evaluation.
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
  // For example, 445 Hz against 440 Hz gives about +19.6 cents.
  return measured_hz > 0 && expected_hz > 0 ? 1200.0 * std::log2(measured_hz / expected_hz) : 0;
}

std::vector<NoteStretch> analyse_notes(const WavData& data, const std::vector<MidiMessage>& midi, int channel) {
  std::vector<NoteStretch> out;
  // A missing channel or a rate of 0 gives no stretches.
  if (channel < 0 || static_cast<std::size_t>(channel) >= data.channels.size() || data.sample_rate <= 0) return out;
  const std::vector<float>& x = data.channels[static_cast<std::size_t>(channel)];
  const double rate = data.sample_rate;
  const double total = static_cast<double>(x.size()) / rate;
  // Held notes per MIDI channel and note.
  std::vector<bool> held(16 * 128, false);
  double since = 0;
  // Measures the stretch from since to until with the notes held before the current event applies,
  // then moves since on. A note held on several channels is measured once.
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
    // since has already moved on, so a stretch that is too short or has no notes is skipped
    // without merging into the next one.
    if (notes.empty() || to - from < 0.05) return;
    NoteStretch s;
    s.start = from;
    s.end = to;
    // until ≤ total, so b stays within the channel.
    const std::size_t a = static_cast<std::size_t>(from * rate), b = static_cast<std::size_t>(to * rate);
    const Windowed w = hann(x.data() + a, b - a);
    for (int note : notes) s.notes.push_back(measure_note(w, rate, note));
    out.push_back(std::move(s));
  };
  for (const MidiMessage& m : midi) {
    // System messages are skipped. Data bytes are masked to 7 bits, and missing ones read as 0.
    if (m.bytes.empty() || m.bytes[0] >= 0xF0) continue;
    const int status = m.bytes[0] & 0xF0, c = m.bytes[0] & 0x0F;
    const int d1 = m.bytes.size() > 1 ? m.bytes[1] & 0x7F : 0, d2 = m.bytes.size() > 2 ? m.bytes[2] & 0x7F : 0;
    const bool on = status == 0x90 && d2 > 0;
    const bool off = status == 0x80 || (status == 0x90 && d2 == 0);
    // Controllers 120 and 123 release every note on that channel.
    const bool all_off = status == 0xB0 && (d1 == 120 || d1 == 123);
    if (!on && !off && !all_off) continue;
    // Messages at or before since only change the held set, so notes that change at the same
    // moment make a single cut.
    if (m.seconds > since) close(m.seconds);
    if (all_off) {
      for (int k = 0; k < 128; ++k) held[static_cast<std::size_t>(c * 128 + k)] = false;
    } else {
      held[static_cast<std::size_t>(c * 128 + d1)] = on;
    }
  }
  // The last stretch runs to the end of the file.
  close(total);
  return out;
}

}  // namespace mv::host
