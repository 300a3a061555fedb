// Concurrency of the framework's shared state, also built alone under ThreadSanitizer:
// parameters set on one thread while another consumes their changed flags, processor listeners
// added and removed while other threads notify, and the translation hook swapped while other
// threads translate.

#include "framework/BaseAudioProcessor.h"
#include "framework/Translation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace quen::audio;

// One thread sets increasing values while another consumes the changed flag the documented way
// (flag first, then the value): the last value set is always picked up, and the values the
// consumer reads never go back.
TEST(ParameterConcurrency, NoChangeIsLostWhileConsumed)
{
    TypedProcessorParameter<float> p;
    p.initialise("x", "", {0.0f, 1e9f}, 0.0f, 0, linearScale);
    constexpr int count = 100000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= count; ++i)
            p.setValue(static_cast<float>(i));
        done = true;
    });

    float applied = 0.0f;
    int decreases = 0;
    int pickedUp = 0;
    for (;;)
    {
        const bool finished = done.load();
        if (p.consumeChange())
        {
            const float v = p.getValue();
            if (v < applied)
                ++decreases;
            applied = v;
            ++pickedUp;
        }
        if (finished && !p.isChanged())
            break;
    }
    writer.join();
    EXPECT_EQ(static_cast<float>(count), applied);
    EXPECT_EQ(0, decreases);
    EXPECT_GT(pickedUp, 0);
}

// A listener that must never be called once its removal returned. Its plain field is written by
// the message thread after the removal and read by every call, so a late call is also a data race
// that ThreadSanitizer reports.
struct Watched : BaseAudioProcessor::Listener
{
    void parameterChanged(int, float, const void*) override { hear(); }
    void parameterGestureBegin(int) override { hear(); }
    void parameterGestureEnd(int) override { hear(); }
    void stateLoaded() override { hear(); }

    void hear()
    {
        if (removed.load())
            lateCalls.fetch_add(1);
        calls.fetch_add(1);
        std::this_thread::yield(); // widen the window in which a removal can overlap a call
        if (removed.load())
            lateCalls.fetch_add(1);
        [[maybe_unused]] volatile int seen = marker; // read only: notifying threads do not race here
    }

    std::atomic<bool> removed{false};
    std::atomic<int> calls{0};
    std::atomic<int> lateCalls{0};
    int marker = 1;
};

class Processor : public BaseAudioProcessor
{
public:
    Processor()
    {
        for (int i = 0; i < 4; ++i)
        {
            const char* names[] = {"p0", "p1", "p2", "p3"};
            values[i].initialise(names[i], "", {0.0f, 1.0f}, 0.0f, 3, linearScale);
            registerParameter(i, &values[i]);
        }
    }
    TypedProcessorParameter<float> values[4];
};

TEST(ListenerConcurrency, NoCallAfterRemovalWhileOtherThreadsNotify)
{
    Processor processor;
    std::atomic<bool> stop{false};
    Watched resident; // stays in the list all along
    processor.addListener(&resident);

    // The audio thread and an automation thread change parameters and notify all the time.
    auto notifier = [&](int index) {
        int step = 0;
        while (!stop.load())
        {
            processor.setParameterValue(index, (step++ % 2 == 0) ? 0.25f : 0.75f, nullptr, true);
            if (step % 64 == 0)
                processor.notifyStateLoaded();
        }
    };
    std::thread audio(notifier, 0);
    std::thread automation(notifier, 1);

    // The message thread adds and removes listeners (also gestures), and destroys each one as soon
    // as its removal returns.
    int late = 0;
    int heard = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    int rounds = 0;
    while (std::chrono::steady_clock::now() < until || rounds < 50)
    {
        auto first = std::make_unique<Watched>();
        auto second = std::make_unique<Watched>();
        processor.addListener(first.get());
        processor.addListener(second.get());
        processor.addListener(first.get());
        processor.beginParameterGesture(2);
        std::this_thread::yield();
        processor.endParameterGesture(2);
        processor.removeListener(first.get());
        first->removed = true;
        first->marker = 2;
        std::this_thread::yield();
        processor.removeListener(second.get());
        second->removed = true;
        second->marker = 2;
        late += first->lateCalls.load() + second->lateCalls.load();
        heard += first->calls.load() + second->calls.load();
        first.reset(); // a late call now would touch freed memory (AddressSanitizer reports it)
        second.reset();
        ++rounds;
    }
    stop = true;
    audio.join();
    automation.join();
    processor.removeListener(&resident);

    EXPECT_EQ(0, late);
    EXPECT_GT(heard, 0);
    EXPECT_GT(resident.calls.load(), 0);
    EXPECT_EQ(0, resident.lateCalls.load());
}

// Listeners that remove themselves from inside a notification on the message thread, while the
// audio thread notifies all the time: nothing blocks for good, and none is called again after its
// removal, on either thread.
TEST(ListenerConcurrency, SelfRemovalInsideNotifications)
{
    Processor processor;
    struct SelfRemover : BaseAudioProcessor::Listener
    {
        explicit SelfRemover(BaseAudioProcessor& p) : owner(p) {}
        void parameterGestureBegin(int index) override
        {
            if (index != 3)
                return; // only the message thread's gestures on parameter 3 remove
            if (gone.load())
                late.fetch_add(1);
            owner.removeListener(this);
            gone = true;
        }
        void parameterChanged(int, float, const void*) override
        {
            if (gone.load())
                late.fetch_add(1);
        }
        BaseAudioProcessor& owner;
        std::atomic<bool> gone{false};
        std::atomic<int> late{0};
    };

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        int step = 0;
        while (!stop.load())
            processor.setParameterValue(0, (step++ % 2 == 0) ? 0.25f : 0.75f, nullptr, true);
    });
    for (int round = 0; round < 300; ++round)
    {
        std::vector<std::unique_ptr<SelfRemover>> removers;
        for (int i = 0; i < 4; ++i)
        {
            removers.push_back(std::make_unique<SelfRemover>(processor));
            processor.addListener(removers.back().get());
        }
        std::this_thread::yield();
        processor.beginParameterGesture(3); // every remover takes itself out during this walk
        processor.endParameterGesture(3);
        for (auto& r : removers)
        {
            EXPECT_TRUE(r->gone.load());
            EXPECT_EQ(0, r->late.load());
        }
    } // the removers are destroyed here; a late call from the audio thread would touch freed memory
    stop = true;
    audio.join();
}

// The hook is swapped while other threads translate: every call sees one hook, whole.
TEST(TranslationConcurrency, HookSwappedWhileOtherThreadsTranslate)
{
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load())
            {
                const std::string s = quen::editing::translate("x");
                if (s != "x" && s != "x-a" && s != "x-b")
                    ++wrong;
            }
        });
    for (int i = 0; i < 2000; ++i)
    {
        const std::string suffix = i % 3 == 0 ? "-a" : "-b";
        if (i % 5 == 0)
            quen::editing::setTranslationFunction(nullptr);
        else
            quen::editing::setTranslationFunction([suffix](const std::string& s) { return s + suffix; });
    }
    stop = true;
    for (auto& t : readers)
        t.join();
    quen::editing::setTranslationFunction(nullptr);
    EXPECT_EQ(0, wrong.load());
}
} // namespace
