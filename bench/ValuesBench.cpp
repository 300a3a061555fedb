// The cost of the processor's notifications on the notifying thread (a walk of the listener list
// registered with its epoch counter) against a plain loop over a vector of the same listeners,
// and of reading length-prefixed strings from a memory stream.

#include "framework/ListenerList.h"
#include "framework/MemoryStream.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
struct Listener
{
    virtual ~Listener() = default;
    virtual void changed(int index, float value) = 0;
};

struct Sink : Listener
{
    void changed(int index, float value) override { benchmark::DoNotOptimize(total += static_cast<float>(index) + value); }
    float total = 0.0f;
};

void BM_NotifyListenerList(benchmark::State& state)
{
    std::vector<Sink> sinks(static_cast<std::size_t>(state.range(0)));
    quen::ListenerList<Listener> list;
    for (auto& s : sinks)
        list.add(&s);
    int i = 0;
    for (auto _ : state)
    {
        list.call([&](Listener& l) { l.changed(i, 0.5f); });
        ++i;
    }
    for (auto& s : sinks)
        list.remove(&s);
}
BENCHMARK(BM_NotifyListenerList)->Arg(1)->Arg(4);

// The reference: the same calls with no guard at all.
void BM_NotifyPlainVector(benchmark::State& state)
{
    std::vector<Sink> sinks(static_cast<std::size_t>(state.range(0)));
    std::vector<Listener*> list;
    for (auto& s : sinks)
        list.push_back(&s);
    benchmark::DoNotOptimize(list.data());
    int i = 0;
    for (auto _ : state)
    {
        for (Listener* l : list)
            l->changed(i, 0.5f);
        ++i;
    }
}
BENCHMARK(BM_NotifyPlainVector)->Arg(1)->Arg(4);

void BM_ReadLengthPrefixedStrings(benchmark::State& state)
{
    quen::files::MemoryStream stream;
    for (int i = 0; i < 100; ++i)
        stream.writeString("EarlyReflectionMagnitudes");
    for (auto _ : state)
    {
        stream.setPosition(0);
        for (int i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(stream.readString());
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ReadLengthPrefixedStrings);
} // namespace
