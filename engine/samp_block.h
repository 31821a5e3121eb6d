// A sample block: the float buffer one volts output writes each sub-block
// and every input it feeds reads in place.
#pragma once

#include <cstddef>
#include <new>

namespace mv {

class USampBlock {
 public:
  // Spare samples after the used length, so vector loops may overrun a little.
  static constexpr int kSpare = 8;
  static constexpr std::size_t kAlign = 32;

  explicit USampBlock(int size) : size_(size < 1 ? 1 : size) {
    samples_ = static_cast<float*>(
        ::operator new[](sizeof(float) * static_cast<std::size_t>(size_ + kSpare), std::align_val_t{kAlign}));
    // The spare samples are zeroed too: a vector loop that reads them then
    // reads defined values.
    for (int i = 0; i < size_ + kSpare; ++i) samples_[i] = 0.0f;
  }
  ~USampBlock() { ::operator delete[](samples_, std::align_val_t{kAlign}); }
  USampBlock(const USampBlock&) = delete;
  USampBlock& operator=(const USampBlock&) = delete;

  float* samples() { return samples_; }
  const float* samples() const { return samples_; }
  int size() const { return size_; }

  void set(float v) {
    for (int i = 0; i < size_; ++i) samples_[i] = v;
  }
  void clear() { set(0.0f); }
  void set_range(int start, int count, float v) {
    float* p = samples_ + start;
    for (int i = 0; i < count; ++i) p[i] = v;
  }
  void add(const USampBlock& other) {
    const float* q = other.samples_;
    int n = size_ < other.size_ ? size_ : other.size_;
    for (int i = 0; i < n; ++i) samples_[i] += q[i];
  }
  float get(int i) const { return samples_[i]; }
  void put(int i, float v) { samples_[i] = v; }

  int spare_int = 0;

 private:
  float* samples_;
  int size_;
};

}  // namespace mv
