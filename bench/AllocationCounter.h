#pragma once

// Counts heap allocations in a benchmark program: linking AllocationCounter.cpp (with the real-time
// probe, tools/probe) replaces the global operator new family and the C allocation functions
// (malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign, ...) with versions that count
// every call. Read the count before and after the code under test.
//
//     const long long before = quen::bench::allocationCount();
//     engine.process(block, false);
//     const long long allocations = quen::bench::allocationCount() - before;
//
// Threading: the count is atomic; every thread's allocations are counted.

namespace quen::bench
{
long long allocationCount();
} // namespace quen::bench
