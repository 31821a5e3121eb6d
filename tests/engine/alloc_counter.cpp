// Replaces the global allocation functions of the engine test program with
// counting ones (they count only on a thread that armed them).
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_armed = false;
thread_local std::size_t t_count = 0;

// The counter and its flag are per thread, so allocations made by other threads while a test is
// armed never reach this thread's count.
void* counted_alloc(std::size_t n) {
  if (t_armed) ++t_count;
  // A zero-byte request is raised to one byte, so that an empty allocation still gets its own
  // block instead of a null that would throw.
  if (n == 0) n = 1;
  if (void* p = std::malloc(n)) return p;
  throw std::bad_alloc();
}

void* counted_aligned_alloc(std::size_t n, std::align_val_t al) {
  if (t_armed) ++t_count;
  std::size_t a = static_cast<std::size_t>(al);
  // The alignment is raised to at least pointer size, and the size is rounded up to a multiple of
  // it, as std::aligned_alloc requires; for example, n=10 and a=16 gives 16.
  if (a < sizeof(void*)) a = sizeof(void*);
  std::size_t size = (n + a - 1) / a * a;
  if (size == 0) size = a;
#if defined(_WIN32)
  void* p = _aligned_malloc(size, a);
#else
  void* p = std::aligned_alloc(a, size);
#endif
  if (!p) throw std::bad_alloc();
  return p;
}

// Blocks from the aligned path must come back here, because _aligned_malloc memory can only be
// released by _aligned_free.
void aligned_free(void* p) {
#if defined(_WIN32)
  _aligned_free(p);
#else
  std::free(p);
#endif
}

}  // namespace

namespace mv::test {

void alloc_counter_arm() {
  // Resetting before arming makes disarm report only allocations made since this arm.
  t_count = 0;
  t_armed = true;
}

std::size_t alloc_counter_disarm() {
  t_armed = false;
  return t_count;
}

}  // namespace mv::test

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
// The nothrow forms count like the throwing ones and turn bad_alloc into null.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
// Releases are not counted; only allocations raise the count.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

void* operator new(std::size_t n, std::align_val_t a) { return counted_aligned_alloc(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_aligned_alloc(n, a); }
void operator delete(void* p, std::align_val_t) noexcept { aligned_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { aligned_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { aligned_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { aligned_free(p); }
