#pragma once

// A bounded queue of processor notifications that any number of threads, the audio thread
// included, push and one thread (the message thread) pops. Pushing never blocks, allocates or
// waits: when the queue is full the notification is dropped and an overflow flag is raised, which
// the consumer reads (and clears) to refresh everything at once instead.
//
//     queue.push({NotificationQueue::Kind::parameter, index, value});   // any thread
//     while (auto entry = queue.pop()) handle(*entry);                   // message thread
//     if (queue.takeOverflow()) refreshAll();
//
// How: a ring of slots, each with a sequence number (a bounded multi-producer queue); producers
// claim a slot by advancing the write position with compare-and-swap, fill it and publish it by
// its sequence number; the consumer reads slots in order once they are published.
//
// Threading: push on any thread; pop and takeOverflow on one thread.
// Allocation: the constructor allocates the ring; nothing else does.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

class NotificationQueue
{
public:
    enum class Kind
    {
        parameter,
        state,
    };

    struct Entry
    {
        Kind kind = Kind::state;
        int index = 0;
        float value = 0.0f;
    };

    // capacity: a power of two.
    explicit NotificationQueue(std::size_t capacity);

    // False (and the overflow flag raised) when the queue is full.
    bool push(const Entry& entry);
    std::optional<Entry> pop();
    // Whether a push was dropped since the last call.
    bool takeOverflow() { return overflow.exchange(false); }

private:
    struct Slot
    {
        std::atomic<std::size_t> sequence { 0 };
        Entry entry;
    };

    const std::size_t mask;
    std::unique_ptr<Slot[]> slots;
    std::atomic<std::size_t> writePosition { 0 };
    std::size_t readPosition = 0;
    std::atomic<bool> overflow { false };
};
