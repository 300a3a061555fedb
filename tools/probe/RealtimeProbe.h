#pragma once

// What a thread does that an audio thread must not: heap allocations and acquisitions of locks that
// every instance in the process shares. For tests and benchmarks; linking RealtimeProbe.cpp into a
// program replaces, for the whole program, the global operator new family and the C allocation
// functions (malloc, calloc, realloc, reallocarray, posix_memalign, aligned_alloc, memalign, valloc,
// pvalloc), and wraps pthread_mutex_lock, pthread_mutex_trylock and the read and write locks of
// pthread_rwlock. Every replacement forwards to the C library's own implementation.
//
//     quen::probe::prepare();                 // once, before the first scope
//     {
//         quen::probe::AudioThreadScope scope; // this thread is watched from here...
//         engine.process(block, false);
//     }                                        // ...to here
//     EXPECT_EQ(quen::probe::threadCounts().allocations, 0);
//
// Shared locks: a lock counts as shared when it lies in the static storage of a loaded program or
// library (a function-local or namespace-scope mutex such as the FFT layer's plan mutex). Locks
// that are members of an instance, wherever the instance lives, are the instance's own; a process
// singleton made on the heap is not recognised.
//
// Every counted event of a watched thread is recorded (up to eventCapacity of them) with its size
// and call stack, so that a test can tell whose code allocated (findFrameIn) and show where.
//
// Threading: counts and events belong to the thread that made them (thread-local); the total
// allocation count of every thread (allocationCountAllThreads) is atomic. Not for sanitizer builds,
// whose run-time libraries replace the same functions.

#include <cstddef>
#include <string>

namespace quen::probe
{
struct Counts
{
    long long allocations = 0;
    long long sharedLocks = 0;
};

struct Event
{
    enum class Kind
    {
        allocation,
        sharedLock,
    };
    static constexpr int maxFrames = 32;

    Kind kind = Kind::allocation;
    std::size_t size = 0;        // bytes asked for (allocations)
    const void* address = nullptr; // the lock (shared locks)
    int numFrames = 0;
    void* frames[maxFrames] = {};
};

constexpr int eventCapacity = 4096;

// Loads what the stack walk needs, so that the first watched event allocates nothing of its own.
void prepare();

// Watches the calling thread while it lives: its counts and events start from zero. Scopes do not
// nest.
class AudioThreadScope
{
public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;
};

// The calling thread's counts and events of its last (or current) scope.
Counts threadCounts();
int threadEventCount(); // recorded events (at most eventCapacity)
const Event& threadEvent(int index);

// Heap allocations of every thread since the program started, watched or not.
long long allocationCountAllThreads();

// Whether one of the event's frames lies in the loaded object that contains objectAddress (a
// function or variable of that library or program).
bool findFrameIn(const Event& event, const void* objectAddress);

// The event's stack, one frame per line: the object's file name and the frame's offset in it.
std::string describe(const Event& event);

// The calling thread's recorded events of one kind with distinct stacks, the most frequent first, at
// most limit of them, each described once with how often it occurred.
std::string describeDistinct(Event::Kind kind, int limit);
} // namespace quen::probe
