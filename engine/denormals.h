// Denormal numbers cost filters and envelopes dearly as signals decay; while
// an object of this class lives the processor flushes them to zero
// (flush-to-zero and denormals-are-zero on x86, flush-to-zero on ARM64).
// The previous mode comes back when it goes.
#pragma once

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define MV_DENORMALS_SSE 1
#elif defined(__i386__) && defined(__GNUC__)
// A 32-bit build without SSE code generation: the SSE unit (present on every
// processor that runs a current Windows) is still set for code that uses it.
#define MV_DENORMALS_SSE_ASM 1
#endif

namespace mv {

class DenormalsOff {
 public:
#if defined(MV_DENORMALS_SSE)
  // FTZ (bit 15) and DAZ (bit 6) of MXCSR.
  static constexpr unsigned kBits = 0x8040;
  DenormalsOff() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kBits); }
  ~DenormalsOff() { _mm_setcsr(saved_); }
#elif defined(MV_DENORMALS_SSE_ASM)
  static constexpr unsigned kBits = 0x8040;
  DenormalsOff() {
    __asm__ __volatile__("stmxcsr %0" : "=m"(saved_));
    unsigned csr = saved_ | kBits;
    __asm__ __volatile__("ldmxcsr %0" : : "m"(csr));
  }
  ~DenormalsOff() { __asm__ __volatile__("ldmxcsr %0" : : "m"(saved_)); }
#elif defined(__aarch64__)
  DenormalsOff() {
    unsigned long fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    saved_ = fpcr;
    fpcr |= (1UL << 24);  // FZ
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
  }
  ~DenormalsOff() { __asm__ __volatile__("msr fpcr, %0" : : "r"(saved_)); }
#else
  DenormalsOff() = default;
#endif
  DenormalsOff(const DenormalsOff&) = delete;
  DenormalsOff& operator=(const DenormalsOff&) = delete;

 private:
#if defined(MV_DENORMALS_SSE) || defined(MV_DENORMALS_SSE_ASM)
  unsigned saved_;
#elif defined(__aarch64__)
  unsigned long saved_ = 0;
#endif
};

}  // namespace mv
