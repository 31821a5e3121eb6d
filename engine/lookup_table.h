// Precomputed curves shared by unit generators: a float table read by value
// or by interpolation, and an integer table. Filled once, then only read.
#pragma once

#include <cstdint>
#include <memory>

namespace mv {

class LookupTable {
 public:
  virtual ~LookupTable() = default;
  LookupTable() = default;
  LookupTable(const LookupTable&) = delete;
  LookupTable& operator=(const LookupTable&) = delete;
  LookupTable(LookupTable&&) = default;
  LookupTable& operator=(LookupTable&&) = default;

  int size() const { return size_; }
  bool initialised() const { return initialised_; }
  void set_initialised(bool on) { initialised_ = on; }

 protected:
  int size_ = 0;
  bool initialised_ = false;
};

// Table of 32-bit floats.
class ULookup : public LookupTable {
 public:
  // Discards the old entries; n new entries, all 0.
  void allocate(int n);
  // Magnitudes below 1e-20 are stored as 0 (keeps denormals out of signals).
  void set(int i, float value);
  void set_raw(int i, float value) { data_[i] = value; }
  float get(int i) const { return data_[i]; }
  const float* data() const { return data_.get(); }
  float* data() { return data_.get(); }

  // Linear interpolation over a table of n + 2 entries that spans 0..1 with n
  // steps (514 entries: 512 steps). Negative and NaN positions read entry 0;
  // positions past the end read the last entry. Never reads outside the table.
  float interpolate(float x) const;

 private:
  std::unique_ptr<float[]> data_;
};

// Table of 32-bit integers.
class ULookup_Integer : public LookupTable {
 public:
  void allocate(int n);
  void set(int i, std::int32_t value) { data_[i] = value; }
  void set_raw(int i, std::int32_t value) { data_[i] = value; }
  std::int32_t get(int i) const { return data_[i]; }
  const std::int32_t* data() const { return data_.get(); }

 private:
  std::unique_ptr<std::int32_t[]> data_;
};

// Kinds of table a shared entry holds.
enum LookupKind : int {
  LK_FLOAT = 0,    // ULookup
  LK_INTEGER = 1,  // ULookup_Integer
};

// Fills the windowed-sinc interpolation table "Sine-C Interpolation": 33 rows
// of 8 taps, row r for the fractional position r/32, each row summing to 1.
void fill_sine_c_interpolation(ULookup& table);
inline constexpr const char kSineCInterpolationName[] = "Sine-C Interpolation";

}  // namespace mv
