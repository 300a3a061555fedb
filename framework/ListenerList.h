#pragma once

// A list of listeners that one thread changes while other threads, the audio thread included,
// call the listeners. Once remove() returns, the removed listener is never called again, so its
// owner may destroy it at once.
//
//     ListenerList<Listener> listeners;
//     listeners.add(&editor);                                         // message thread
//     listeners.call([&](Listener& l) { l.parameterChanged(i, v); }); // any thread
//     listeners.remove(&editor);                                      // message thread
//
// Listeners are called in the order they were added; one added twice is called twice, and remove
// takes out every occurrence. A listener added while a call runs may or may not be called by it.
//
// How: the list is an immutable snapshot that changes replace as a whole. A call registers itself
// in one of two counters (chosen by an epoch that every change flips), walks the snapshot and
// skips entries marked removed. A change publishes the new snapshot, marks removed entries, flips
// the epoch and waits until the calls counted under the old epoch have returned; only then is the
// old snapshot freed.
//
// Threading: call() may run on any number of threads at once; it never blocks, allocates or waits
// for a change (a change that flips the epoch between two of its loads makes it register again).
// add and remove belong to one thread (the message thread). A listener may add or remove listeners
// from inside a call on that thread; the calls in progress there skip a removed one from then on.
// Changes wait for the calls in progress on other threads to return, so they must not be made
// from inside a call on another thread, nor while holding something those calls wait for.
// Allocation: add and remove allocate; call does not.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace quen
{
class ListenerListBase
{
public:
    ListenerListBase();
    ~ListenerListBase();
    ListenerListBase(const ListenerListBase&) = delete;
    ListenerListBase& operator=(const ListenerListBase&) = delete;

    int size() const;

protected:
    struct Entry
    {
        explicit Entry(void* l) : listener(l) {}
        void* const listener;
        std::atomic<bool> removed{false};
    };

    struct Snapshot
    {
        std::vector<Entry*> entries;
    };

    // A call in progress: registered with its list while it lives, linked into its thread's chain
    // of calls in progress.
    class CallScope
    {
    public:
        explicit CallScope(const ListenerListBase& list);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

        const Snapshot& getSnapshot() const { return *snapshot; }

    private:
        friend class ListenerListBase;
        const ListenerListBase& owner;
        unsigned epochIndex;
        const Snapshot* snapshot;
        CallScope* previous;
    };

    void addPointer(void* listener);
    void removePointer(void* listener);

private:
    // Publishes entries as the new snapshot and waits until no other thread can still see the old.
    void publish(std::vector<Entry*> entries);
    int callsOnThisThread(unsigned index) const;
    static CallScope*& callsInProgress(); // this thread's calls in progress, innermost first

    std::atomic<const Snapshot*> current;
    mutable std::atomic<unsigned> epoch{0};
    mutable std::atomic<int> callCounts[2] = {0, 0};

    std::mutex changeLock;
    std::vector<std::unique_ptr<Entry>> entries;           // every entry not yet freed
    std::vector<std::unique_ptr<const Snapshot>> snapshots; // the current one last
};

template <typename Listener>
class ListenerList : public ListenerListBase
{
public:
    void add(Listener* listener) { addPointer(listener); }
    void remove(Listener* listener) { removePointer(listener); }

    // Calls function(listener) for every listener, in order.
    template <typename Function>
    void call(Function&& function) const
    {
        const CallScope scope(*this);
        for (Entry* entry : scope.getSnapshot().entries)
            if (!entry->removed.load())
                function(*static_cast<Listener*>(entry->listener));
    }
};
} // namespace quen
