/*
 * Counts and records heap allocations and shared-lock acquisitions by standing in for the C
 * allocation functions, the pthread lock functions and operator new. Each replacement reports to
 * countAllocation or countLock, directly or through another replacement, and then calls the C
 * library. Allocations on every thread raise one atomic total; the detailed counts and events are
 * thread-local and grow only while an AudioThreadScope has set watching. The query functions read
 * the calling thread's data, which stays in place after the scope ends until the next one resets
 * it.
 */
#include "tools/probe/RealtimeProbe.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <new>
#include <pthread.h>
#include <utility>
#include <vector>

// The C library's own implementations, under the names it exports for this purpose.
extern "C" {
// The replacements must call these names: calling malloc from the malloc below would recurse
// without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* p);

// The lock functions behind their older version names (glibc keeps them exported).
int realPthreadMutexLock(pthread_mutex_t* mutex);
int realPthreadMutexTrylock(pthread_mutex_t* mutex);
int realPthreadRwlockRdlock(pthread_rwlock_t* lock);
int realPthreadRwlockWrlock(pthread_rwlock_t* lock);
}
// Each directive binds a local name to a versioned glibc symbol, so the wrappers do not resolve to
// themselves. GLIBC_2.2.5 is the base symbol version on x86-64, which ties this file to that
// platform.
__asm__(".symver realPthreadMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver realPthreadMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");
__asm__(".symver realPthreadRwlockRdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver realPthreadRwlockWrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

namespace
{
using quen::probe::Event;

std::atomic<long long> allAllocations{0};

// Per thread, constant-initialised (no constructor runs on first use, so the allocation functions
// may read them at any time).
thread_local bool watching = false;
thread_local bool inside = false; // an event of this thread is being recorded
thread_local long long allocations = 0;
thread_local long long sharedLocks = 0;
thread_local int eventCount = 0;
thread_local Event* events = nullptr; // eventCapacity events, made by the scope before watching

// Lives in static storage: in some loaded object's image rather than on the heap or a stack.
bool isStatic(const void* address)
{
    // dladdr succeeds only for an address inside a loaded object's mapping, which heap and stack
    // addresses are not.
    Dl_info info;
    return dladdr(address, &info) != 0 && info.dli_fname != nullptr;
}

void record(Event::Kind kind, std::size_t size, const void* address)
{
    // A full buffer drops the event, but the caller has already raised its counter, so the counts
    // stay exact beyond eventCapacity.
    if (events == nullptr || eventCount >= quen::probe::eventCapacity)
        return;
    Event& event = events[eventCount++];
    event.kind = kind;
    event.size = size;
    event.address = address;
    // Frames run from the innermost call outwards, so a stack deeper than maxFrames loses its
    // outermost callers.
    event.numFrames = backtrace(event.frames, Event::maxFrames);
}

void countAllocation(std::size_t size)
{
    // This comes before the watching test so that unwatched threads count too. Relaxed order is
    // enough because the total guards no other data.
    allAllocations.fetch_add(1, std::memory_order_relaxed);
    if (!watching || inside)
        return;
    // Walking the stack may itself allocate or lock; the flag makes such nested calls return early
    // instead of recursing or being counted as the thread's own.
    inside = true;
    ++allocations;
    record(Event::Kind::allocation, size, nullptr);
    inside = false;
}

void countLock(const void* lock)
{
    if (!watching || inside)
        return;
    // The flag goes up before isStatic, because dladdr may take locks and so come back here.
    inside = true;
    if (isStatic(lock))
    {
        ++sharedLocks;
        record(Event::Kind::sharedLock, 0, lock);
    }
    inside = false;
}

void* allocateForNew(std::size_t size)
{
    countAllocation(size);
    // operator new must return a non-null pointer even for zero bytes, while malloc(0) is allowed
    // to return null, which would look like a failure.
    return __libc_malloc(size == 0 ? 1 : size);
}

void* allocateAlignedForNew(std::size_t size, std::align_val_t alignment)
{
    countAllocation(size);
    return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}
} // namespace

// ---- the C allocation functions ---------------------------------------------------------------------

extern "C" {
void* malloc(std::size_t size)
{
    countAllocation(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    countAllocation(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    // Every call counts as one allocation, even when the block is resized in place.
    countAllocation(size);
    return __libc_realloc(p, size);
}

void* reallocarray(void* p, std::size_t count, std::size_t size)
{
    // Dividing avoids the overflow it tests for: with a 64-bit size_t and size 16, a count of 2^60
    // is refused because the product would wrap to 0. The old block stays valid and nothing is
    // counted.
    if (size != 0 && count > static_cast<std::size_t>(-1) / size)
    {
        errno = ENOMEM;
        return nullptr;
    }
    // This goes through the replacement above, which does the counting; counting here as well
    // would double it.
    return realloc(p, count * size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    // The alignment must be a multiple of the pointer size and a power of two: with 8-byte
    // pointers 4 fails the first test, and 24 passes it but fails the second, as 24 & 23 is 16.
    // Errors are returned, not put in errno, and leave *result untouched.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    countAllocation(size);
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr && size != 0)
        return ENOMEM;
    *result = p;
    return 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    countAllocation(size);
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    countAllocation(size);
    return __libc_memalign(alignment, size);
}

void* valloc(std::size_t size)
{
    countAllocation(size);
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size)
{
    countAllocation(size);
    return __libc_pvalloc(size);
}

// ---- locks --------------------------------------------------------------------------------------------

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    countLock(mutex);
    return realPthreadMutexLock(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    // The attempt is counted before its outcome is known, so a trylock that finds the mutex busy
    // counts as well.
    countLock(mutex);
    return realPthreadMutexTrylock(mutex);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    countLock(lock);
    return realPthreadRwlockRdlock(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    countLock(lock);
    return realPthreadRwlockWrlock(lock);
}
} // extern "C"

// ---- operator new -------------------------------------------------------------------------------------

void* operator new(std::size_t size)
{
    if (void* p = allocateForNew(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    // Forwarding to the single-object form counts the request once and shares its bad_alloc.
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateForNew(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateForNew(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAlignedForNew(size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}

// Memory from both __libc_malloc and __libc_memalign can be released with free, so every form of
// delete ends there, and sizes and alignments are not needed.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// ---- the probe's interface ----------------------------------------------------------------------------

namespace quen::probe
{
void prepare()
{
    // The first stack walk loads the unwinder; the first dladdr sets up the loader's tables.
    void* frames[4];
    backtrace(frames, 4);
    Dl_info info;
    dladdr(reinterpret_cast<const void*>(&prepare), &info);
}

AudioThreadScope::AudioThreadScope()
{
    // The buffer is made before watching is set, so it adds to the total of all threads but not to
    // this scope's counts. With 64-bit pointers it takes about 1.2 MB.
    if (events == nullptr)
        events = new Event[eventCapacity]; // kept for the thread's life: later scopes reuse it
    allocations = 0;
    sharedLocks = 0;
    eventCount = 0;
    watching = true;
}

AudioThreadScope::~AudioThreadScope()
{
    watching = false;
}

Counts threadCounts()
{
    return {allocations, sharedLocks};
}

// This can be lower than the sum of threadCounts: after 5000 allocations it is 4096.
int threadEventCount()
{
    return eventCount;
}

// The index must lie between 0 and threadEventCount() - 1 and is not checked. The next scope on
// this thread overwrites the event behind the reference.
const Event& threadEvent(int index)
{
    return events[index];
}

long long allocationCountAllThreads()
{
    return allAllocations.load(std::memory_order_relaxed);
}

bool findFrameIn(const Event& event, const void* objectAddress)
{
    Dl_info object;
    if (dladdr(objectAddress, &object) == 0)
        return false;
    for (int i = 0; i < event.numFrames; ++i)
    {
        Dl_info frame;
        // All addresses in one loaded object share its load base, so equal bases mean the same
        // program or library.
        if (dladdr(event.frames[i], &frame) != 0 && frame.dli_fbase == object.dli_fbase)
            return true;
    }
    return false;
}

std::string describe(const Event& event)
{
    std::string text = event.kind == Event::Kind::allocation
                           ? "allocation of " + std::to_string(event.size) + " bytes\n"
                           : "shared lock\n";
    for (int i = 0; i < event.numFrames; ++i)
    {
        Dl_info frame;
        char line[512];
        // The offset is the frame's address minus the load base, so it stays the same wherever the
        // library is loaded: 0x7f0000001a2b with base 0x7f0000000000 prints as +0x1a2b. The symbol
        // name is left blank when dladdr finds none.
        if (dladdr(event.frames[i], &frame) != 0 && frame.dli_fname != nullptr)
            std::snprintf(line, sizeof line, "  %s+0x%zx %s\n", frame.dli_fname,
                          static_cast<std::size_t>(static_cast<const char*>(event.frames[i])
                                                   - static_cast<const char*>(frame.dli_fbase)),
                          frame.dli_sname != nullptr ? frame.dli_sname : "");
        else
            std::snprintf(line, sizeof line, "  %p\n", event.frames[i]);
        text += line;
    }
    return text;
}
// Call this after the scope has ended: its own vector and strings allocate, and under watching
// they would add to the events being read.
std::string describeDistinct(Event::Kind kind, int limit)
{
    std::vector<std::pair<int, int>> distinct; // first event with the stack, occurrences
    // Stacks are told apart by their innermost frames: where the event happened and its callers.
    static constexpr int framesCompared = 6;
    const auto sameStack = [](const Event& a, const Event& b) {
        // Shorter stacks match only at equal depth: 3 frames against 8 compares 3 with 6 and
        // differs.
        const int n = std::min(framesCompared, a.numFrames);
        return a.kind == b.kind && n == std::min(framesCompared, b.numFrames)
               && std::equal(a.frames, a.frames + n, b.frames);
    };
    for (int i = 0; i < eventCount; ++i)
    {
        if (events[i].kind != kind)
            continue;
        const auto known = std::find_if(distinct.begin(), distinct.end(),
                                        [&](const auto& d) { return sameStack(events[d.first], events[i]); });
        if (known != distinct.end())
            ++known->second;
        else
            distinct.emplace_back(i, 1);
    }
    // The stable sort keeps equally frequent stacks in the order they first occurred.
    std::stable_sort(distinct.begin(), distinct.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (std::size_t d = 0; d < distinct.size() && static_cast<int>(d) < limit; ++d)
        text += std::to_string(distinct[d].second) + " x " + describe(events[distinct[d].first]);
    // With 7 distinct stacks and a limit of 5, five are described and this line reports 2 more.
    if (static_cast<int>(distinct.size()) > limit)
        text += "... and " + std::to_string(distinct.size() - static_cast<std::size_t>(limit)) + " more stacks\n";
    return text;
}
} // namespace quen::probe
