/*
 * Uses each slot's sequence number as its state: equal to a position means free for that position,
 * one more means filled, so producers and the consumer need no lock.
 */
#include "ui/NotificationQueue.h"

#include <cassert>

NotificationQueue::NotificationQueue(std::size_t capacity) : mask(capacity - 1), slots(new Slot[capacity])
{
    // Masking equals a modulo just for powers of two: with 8 slots, mask 7 puts position 10 in
    // slot 2.
    assert(capacity >= 2 && (capacity & mask) == 0);
    for (std::size_t i = 0; i < capacity; ++i)
        slots[i].sequence.store(i, std::memory_order_relaxed);
}

bool NotificationQueue::push(const Entry& entry)
{
    std::size_t position = writePosition.load(std::memory_order_relaxed);
    for (;;)
    {
        Slot& slot = slots[position & mask];
        const std::size_t sequence = slot.sequence.load(std::memory_order_acquire);
        if (sequence == position)
        {
            // The slot is free for this position: claim it.
            if (writePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                slot.entry = entry;
                slot.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (sequence < position)
        {
            // The slot still holds an entry from one lap earlier: full.
            overflow.store(true);
            return false;
        }
        else
        {
            position = writePosition.load(std::memory_order_relaxed);
        }
    }
}

std::optional<NotificationQueue::Entry> NotificationQueue::pop()
{
    Slot& slot = slots[readPosition & mask];
    // A slot that is claimed but not yet published ends the pop, even if later slots are filled,
    // which keeps the order.
    if (slot.sequence.load(std::memory_order_acquire) != readPosition + 1)
        return std::nullopt;
    const Entry entry = slot.entry;
    // With 4 slots, popping position 1 stores 1 + 3 + 1 = 5, the position at which producers next
    // reach this slot. Stored before the copy, it would let them overwrite the entry.
    slot.sequence.store(readPosition + mask + 1, std::memory_order_release);
    ++readPosition;
    return entry;
}
