#include "framework/ListenerList.h"

#include <algorithm>
#include <thread>

namespace quen
{
ListenerListBase::CallScope*& ListenerListBase::callsInProgress()
{
    thread_local CallScope* innermost = nullptr;
    return innermost;
}

ListenerListBase::ListenerListBase()
{
    snapshots.push_back(std::make_unique<const Snapshot>());
    current.store(snapshots.back().get());
}

ListenerListBase::~ListenerListBase() = default;

int ListenerListBase::size() const
{
    return static_cast<int>(current.load()->entries.size());
}

ListenerListBase::CallScope::CallScope(const ListenerListBase& list) : owner(list), previous(callsInProgress())
{
    // Count this call under the epoch it read, and confirm that the epoch did not flip meanwhile:
    // a change that flipped it waits only for the counter of the epoch before.
    for (;;)
    {
        epochIndex = owner.epoch.load() & 1u;
        owner.callCounts[epochIndex].fetch_add(1);
        if ((owner.epoch.load() & 1u) == epochIndex)
            break;
        owner.callCounts[epochIndex].fetch_sub(1);
    }
    snapshot = owner.current.load();
    callsInProgress() = this;
}

ListenerListBase::CallScope::~CallScope()
{
    callsInProgress() = previous;
    owner.callCounts[epochIndex].fetch_sub(1);
}

int ListenerListBase::callsOnThisThread(unsigned index) const
{
    int count = 0;
    for (const CallScope* scope = callsInProgress(); scope != nullptr; scope = scope->previous)
        if (&scope->owner == this && scope->epochIndex == index)
            ++count;
    return count;
}

void ListenerListBase::addPointer(void* listener)
{
    const std::lock_guard<std::mutex> lock(changeLock);
    std::vector<Entry*> next = current.load()->entries;
    entries.push_back(std::make_unique<Entry>(listener));
    next.push_back(entries.back().get());
    publish(std::move(next));
}

void ListenerListBase::removePointer(void* listener)
{
    const std::lock_guard<std::mutex> lock(changeLock);
    std::vector<Entry*> next;
    bool found = false;
    for (Entry* entry : current.load()->entries)
    {
        if (entry->listener == listener)
        {
            entry->removed.store(true); // calls that have not reached it yet skip it
            found = true;
        }
        else
        {
            next.push_back(entry);
        }
    }
    if (found)
        publish(std::move(next));
}

void ListenerListBase::publish(std::vector<Entry*> next)
{
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->entries = std::move(next);
    current.store(snapshot.get());
    snapshots.push_back(std::move(snapshot));

    // Calls that start from here on register under the new epoch and see the new snapshot; wait
    // for those of the old epoch, except the ones this thread is inside.
    const unsigned old = epoch.fetch_add(1) & 1u;
    const int own = callsOnThisThread(old);
    while (callCounts[old].load() != own)
        std::this_thread::yield();

    // Nothing but this thread's own calls can still hold an older snapshot or a removed entry;
    // free them when this thread holds none either.
    if (callsOnThisThread(0) + callsOnThisThread(1) == 0)
    {
        snapshots.erase(snapshots.begin(), snapshots.end() - 1);
        const Snapshot& live = *snapshots.back();
        std::erase_if(entries, [&live](const std::unique_ptr<Entry>& entry) {
            return std::find(live.entries.begin(), live.entries.end(), entry.get()) == live.entries.end();
        });
    }
}
} // namespace quen
