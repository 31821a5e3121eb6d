/*
 * Builds band-limited oscillator wavetable sets by summing harmonics, and hands out shared copies
 * of them, of a silent table and of a pitch-to-phase-increment lookup. Each shape's harmonic list
 * is summed into levels, each with more harmonics than the one built before it. Each level's
 * limits are phase increments that mark the range in which its top harmonic stays below half a
 * cycle per sample. The shared_ functions use the owner's cache when given one and an unowned
 * cache otherwise.
 */
#include "modules/wavetables.h"

#include <cmath>
#include <numbers>

namespace mv {

namespace {

struct Harmonic {
  int h;
  double a;
};

// Saw uses harmonics 1 to 256 at -1/h. Triangle uses the odd harmonics up to 255 at 1/h², with
// alternating sign. Sine and cosine use only the fundamental.
std::vector<Harmonic> harmonics_of(WaveShape shape) {
  std::vector<Harmonic> list;
  double e = 1.0;
  switch (shape) {
    case WaveShape::Sine:
    case WaveShape::Cosine:
      list.push_back({1, 1.0});
      e = 1.0;
      break;
    case WaveShape::Saw:
      for (int h = 1; h <= 256; ++h) list.push_back({h, -1.0 / h});
      e = 0.64;
      break;
    case WaveShape::Triangle: {
      double sign = 1.0;
      for (int h = 1; h <= 255; h += 2) {
        list.push_back({h, sign / (static_cast<double>(h) * h)});
        sign = -sign;
      }
      e = 0.81;
      break;
    }
  }
  // Every wave then peaks near ±0.5 (±5 V).
  for (Harmonic& x : list) x.a *= 0.5 * e;
  return list;
}

}  // namespace

void build_wavetable_set(WavetableSet& set, WaveShape shape, bool window) {
  const std::vector<Harmonic> hs = harmonics_of(shape);
  const int count = static_cast<int>(hs.size());
  const bool cosine = shape == WaveShape::Cosine;

  // sin (or cos) of k * 2pi/512; a harmonic's phase h * j wraps at 512.
  double base[kWavePoints];
  for (int k = 0; k < kWavePoints; ++k) {
    const double w = 2.0 * std::numbers::pi * k / kWavePoints;
    base[k] = cosine ? std::cos(w) : std::sin(w);
  }

  set.clear();
  std::vector<double> amp(static_cast<std::size_t>(count));
  std::vector<double> acc(kWaveTableSize);
  int i = 0;
  // Each pass ends a level at index top and moves i to the first harmonic at or above sqrt2 times
  // its number, or to the last one. For the saw, the tops are 1, 2, 4, 6, 9, 13 and so on, and the
  // last level holds every harmonic.
  while (i < count) {
    const int top = i;
    if (top == count - 1) {
      i = top + 1;
    } else {
      do {
        ++i;
      } while (hs[static_cast<std::size_t>(i)].h < std::numbers::sqrt2 * hs[static_cast<std::size_t>(top)].h &&
               i < count - 1);
    }

    // Levels are inserted at the front, so the richest level ends up first and the one-harmonic
    // level last.
    set.insert(set.begin(), Uwavetable());
    Uwavetable& level = set.front();
    // 2^31 is half the 32-bit phase cycle; dividing by the top harmonic and scaling by 2^(-1/6)
    // gives about 1.91e9 for the fundamental alone.
    const double limit = 2147483648.0 / hs[static_cast<std::size_t>(top)].h * std::pow(2.0, -1.0 / 6.0);
    level.upper_limit = static_cast<std::uint32_t>(limit);
    // The level built before this one, now at index 1, takes this level's upper limit as its
    // richer_limit, and that limit times 2^(-1/12) as its lower_limit.
    if (set.size() > 1) {
      set[1].richer_limit = level.upper_limit;
      set[1].lower_limit = static_cast<std::uint32_t>(level.upper_limit * std::pow(2.0, -1.0 / 12.0));
    }

    for (int n = 0; n <= top; ++n) {
      const Harmonic& x = hs[static_cast<std::size_t>(n)];
      double a = x.a;
      if (window) {
        // The weight 0.54 + 0.46·cos(pi·(h−1)/(top+1)) is 1 at the fundamental and falls as h−1
        // nears top+1.
        const float arg = 3.1415927f * static_cast<float>(x.h - 1) / static_cast<float>(top + 1);
        a *= static_cast<double>(0.54f + 0.46f * std::cos(arg));
      }
      amp[static_cast<std::size_t>(n)] = a;
    }
    level.allocate(kWaveTableSize);
    for (int j = 0; j < kWaveTableSize; ++j) {
      double sum = 0.0;
      for (int n = 0; n <= top; ++n) {
        // The product is taken in long and wrapped at kWavePoints, so harmonic h passes through
        // the base table h times per period.
        const int k = static_cast<int>((static_cast<long>(hs[static_cast<std::size_t>(n)].h) * j) % kWavePoints);
        sum += amp[static_cast<std::size_t>(n)] * base[k];
      }
      level.set(j, static_cast<float>(sum));
    }
    level.set_initialised(true);
  }
  // The richest level has no richer neighbour, so both its limits are zeroed; ids then follow the
  // final order.
  if (!set.empty()) {
    set.front().richer_limit = 0;
    set.front().lower_limit = 0;
  }
  for (std::size_t n = 0; n < set.size(); ++n) set[n].id = static_cast<int>(n);
}

namespace {

// The name is the cache key, so the windowed and plain sets of a shape are stored apart.
const char* set_name(WaveShape shape, bool window) {
  switch (shape) {
    case WaveShape::Sine: return window ? "osc sine set" : "osc sine set plain";
    case WaveShape::Cosine: return window ? "osc cosine set" : "osc cosine set plain";
    case WaveShape::Saw: return window ? "osc saw set smoothed" : "osc saw set";
    case WaveShape::Triangle: return window ? "osc triangle set smoothed" : "osc triangle set";
  }
  return "";
}

template <class T, class Fill>
std::shared_ptr<const T> shared(SharedTables* owner, const char* name, int key, Fill&& fill) {
  if (owner) return owner->get<T>(name, key, fill);
  return SharedTables::get_unowned<T>(name, key, fill);
}

}  // namespace

std::shared_ptr<const WavetableSet> shared_wavetable_set(SharedTables* owner, WaveShape shape, bool window) {
  // The levels do not depend on the sample rate (their limits are phase
  // increments), so one set serves every rate.
  return shared<WavetableSet>(owner, set_name(shape, window), -1,
                              [&](WavetableSet& set) { build_wavetable_set(set, shape, window); });
}

// An upper limit of 0xFFFFFFFF lets this table accept any phase increment.
std::shared_ptr<const Uwavetable> shared_silent_wavetable(SharedTables* owner) {
  return shared<Uwavetable>(owner, "osc silent table", -1, [](Uwavetable& t) {
    t.allocate(kWaveTableSize);
    t.upper_limit = 0xFFFFFFFFu;
  });
}

void fill_pitch_lookup(ULookup_Integer& table, float sample_rate) {
  table.allocate(kWaveTableSize);
  // A rate of zero or less falls back to 44100.
  const double rate = sample_rate > 0.0f ? static_cast<double>(sample_rate) : 44100.0;
  for (int i = 0; i < kWaveTableSize; ++i) {
    // Every 512 entries add one volt. Entry 0 is 8 V, so 440·2^3 = 3520 Hz, an increment of about
    // 3.43e8 at 44.1 kHz; the 0.5 rounds it.
    const double volts = (0.8 + i / 5120.0) * 10.0;
    double inc = 440.0 * std::pow(2.0, volts - 5.0) * 4294967296.0 / rate + 0.5;
    // At very low sample rates the top entries would not fit: saturate.
    if (inc > 4294967295.0) inc = 4294967295.0;
    table.set_raw(i, static_cast<std::int32_t>(static_cast<std::uint32_t>(inc)));
  }
}

// This lookup depends on the rate, so it is keyed by sample_rate_key.
std::shared_ptr<const ULookup_Integer> shared_pitch_lookup(SharedTables* owner, float sample_rate) {
  return shared<ULookup_Integer>(owner, kPitchLookupName, sample_rate_key(sample_rate),
                                 [&](ULookup_Integer& t) { fill_pitch_lookup(t, sample_rate); });
}

}  // namespace mv
