#include "bench/AllocationCounter.h"

#include "tools/probe/RealtimeProbe.h"

// The real-time probe replaces operator new and the whole malloc family of the program (malloc,
// calloc, realloc, posix_memalign, aligned_alloc, memalign, ...) and counts every call.
long long quen::bench::allocationCount()
{
    return quen::probe::allocationCountAllThreads();
}
