// Counts heap allocations made on the calling thread while armed. The test
// program replaces the global allocation functions (alloc_counter.cpp); the
// count is only kept between arm() and disarm().
#pragma once

#include <cstddef>

namespace mv::test {

void alloc_counter_arm();
// Number of allocations on this thread since arm().
std::size_t alloc_counter_disarm();

}  // namespace mv::test
